#include "EmbeddedWindow.h"

#include "XErrorTrap.h"

namespace webview::detail
{

namespace
{
    // Deletes the component when its turn in the queue comes. Dropped unrun, either the call
    // could not be posted or the queue is being torn down with JUCE's windowing already gone,
    // which deleting it would bring back: it is left to the end of the process instead.
    class DeferredDeletion
    {
    public:
        explicit DeferredDeletion (std::unique_ptr<juce::XEmbedComponent> c) : component (std::move (c)) {}
        ~DeferredDeletion() { [[maybe_unused]] auto* left = component.release(); }

        void deleteNow() { component.reset(); }

        DeferredDeletion (const DeferredDeletion&) = delete;
        DeferredDeletion& operator= (const DeferredDeletion&) = delete;

    private:
        std::unique_ptr<juce::XEmbedComponent> component;
    };
}

EmbeddedWindow::EmbeddedWindow (juce::Component& parent, unsigned long windowId)
    : component (std::make_unique<juce::XEmbedComponent> (windowId, true, false))
{
    parent.addAndMakeVisible (*component);
}

EmbeddedWindow::~EmbeddedWindow()
{
    {
        // Letting go of the window touches it, and it may have died with its process.
        const ScopedXErrorTrap trap;
        component->removeClient();
    }

    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent (component.get());

    try
    {
        const auto deletion = std::make_shared<DeferredDeletion> (std::move (component));

        if (! juce::MessageManager::callAsync ([deletion]
                                               { deletion->deleteNow(); }))
            deletion->deleteNow(); // no queue, so nothing can be waiting in it
    }
    catch (...)
    {
        // Without memory to post the call, it is left rather than deleted under a queued one.
        [[maybe_unused]] auto* left = component.release();
    }
}

} // namespace webview::detail
