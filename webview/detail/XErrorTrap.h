#pragma once

namespace webview::detail
{

// While one of these exists, X errors are ignored instead of reaching the host's handler
// (or Xlib's default one, which ends the process). Used around X calls on the helper's
// window, which may already be gone.
class ScopedXErrorTrap
{
public:
    ScopedXErrorTrap();
    ~ScopedXErrorTrap();

    ScopedXErrorTrap (const ScopedXErrorTrap&) = delete;
    ScopedXErrorTrap& operator= (const ScopedXErrorTrap&) = delete;

private:
    void* previousHandler = nullptr;
};

} // namespace webview::detail
