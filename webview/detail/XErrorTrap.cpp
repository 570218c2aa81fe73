#include "XErrorTrap.h"

#include <X11/Xlib.h>

#include <dlfcn.h>

namespace webview::detail
{

namespace
{
    int ignoreError (Display*, XErrorEvent*) { return 0; }

    using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

    // JUCE loads Xlib at run time rather than linking it, so it is looked up the same way;
    // if it is not loaded there is no X connection and nothing to trap.
    SetErrorHandler findSetErrorHandler()
    {
        static const auto function = []
        {
            void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
            return library != nullptr ? reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")) : nullptr;
        }();

        return function;
    }
}

ScopedXErrorTrap::ScopedXErrorTrap()
{
    if (auto* setErrorHandler = findSetErrorHandler())
        previousHandler = reinterpret_cast<void*> (setErrorHandler (&ignoreError));
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    if (auto* setErrorHandler = findSetErrorHandler())
        setErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
}

} // namespace webview::detail
