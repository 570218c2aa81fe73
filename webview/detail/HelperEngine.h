#pragma once

#include <webview/detail/BrowserEngine.h>
#include <webview/detail/EmbeddedWindow.h>
#include <webview/detail/HelperProcess.h>

#include <juce_gui_extra/juce_gui_extra.h>

namespace webview::detail
{

// Shows the page with WebKitGTK in the helper process, its window embedded over XEmbed.
// Whatever happens to the helper, the host goes on: its end is logged and reported, and the
// component is left showing whatever lies behind it.
class HelperEngine final : public BrowserEngine
{
public:
    HelperEngine();
    ~HelperEngine() override;

    void start (juce::Component& ownerComponent, const Setup& setup, Events& eventReceiver) override;
    void navigate (const juce::String& url) override;
    bool evaluate (std::uint64_t requestId, const juce::String& script) override;
    bool emitEvent (const juce::String& eventId, const juce::String& payloadJson, std::uint64_t page) override;
    void answerResource (std::uint64_t requestId, bool found, const juce::String& mimeType,
                         const std::vector<std::byte>& data) override;

private:
    class OwnerWatcher;

    void handle (const wire::Message& message);
    void helperEnded();
    void embedIfPossible();
    void removeEmbeddedView();
    void fitToOwner();
    void send (const wire::Message& message);
    bool sendScript (std::uint64_t requestId, const juce::String& script, std::uint64_t page);

    juce::Component* owner = nullptr;
    Events* events = nullptr;
    std::unique_ptr<HelperProcess> process;
    std::unique_ptr<OwnerWatcher> ownerWatcher;
    std::unique_ptr<EmbeddedWindow> embeddedView;
    unsigned long plugWindow = 0;
    bool hasEnded = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HelperEngine)
    JUCE_DECLARE_NON_COPYABLE (HelperEngine)
};

} // namespace webview::detail
