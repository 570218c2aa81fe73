/*
 * Drives a page shown by a separate helper process. start launches the helper with a filtered
 * environment and queues a start message with the user script, data folders and allowed origin.
 * The helper's messages and its end arrive on the pipe thread and are reposted to the message
 * thread through a weak reference. The window named by viewReady is embedded once the owner has a
 * native peer, and OwnerWatcher keeps it the owner's size. Scripts and resources larger than
 * maxPayloadBytes are refused rather than sent.
 */
#include "HelperEngine.h"

#include "HelperEnvironment.h"
#include "HelperLocation.h"
#include "PageProtocol.h"
#include "PrivateFolder.h"

// The host's own environment, which makeHelperEnvironment filters before the helper is started
// with it.
extern char** environ;

namespace webview::detail
{

namespace
{
    // Sent as the first field of every start message.
    constexpr const char* resourceScheme = "juce";

    std::string toWire (const juce::String& text) { return text.toStdString(); }

    // A message sent whole past this could be taken for a helper that has stopped reading and
    // end the view; failing the one script or resource is better.
    constexpr std::size_t roomForHeaders = 4096;
    // With maxMessageBytes at 32 MiB / 2 = 16,777,216, this leaves 16,777,216 - 4096 = 16,773,120
    // bytes for a script or resource body.
    constexpr auto maxPayloadBytes = HelperProcess::maxMessageBytes - roomForHeaders;
    static_assert (HelperProcess::maxMessageBytes <= wire::maxBodySize, "the helper must accept every message sent");
    static_assert (BrowserEngine::anyPage == wire::anyPage, "page numbers pass to the helper as they are");

    void log (const juce::String& line) { juce::Logger::writeToLog ("[WebView] " + line); }
}

// The view can only be embedded once the owner sits in a native window, and must then follow
// the owner's size.
class HelperEngine::OwnerWatcher final : public juce::ComponentMovementWatcher
{
public:
    OwnerWatcher (juce::Component& ownerToWatch, HelperEngine& e) : ComponentMovementWatcher (&ownerToWatch), engine (e) {}

    // A peer gained or lost may change whether embedding can happen, so embedIfPossible checks all
    // of its conditions again.
    void componentPeerChanged() override { engine.embedIfPossible(); }
    void componentMovedOrResized (bool, bool) override { engine.fitToOwner(); }
    // Visibility needs no action, but ComponentMovementWatcher declares this pure virtual, so it
    // must be overridden.
    void componentVisibilityChanged() override {}

    using ComponentMovementWatcher::componentMovedOrResized;
    using ComponentMovementWatcher::componentVisibilityChanged;

private:
    HelperEngine& engine;
};

HelperEngine::HelperEngine() = default;

// The watcher goes first so that no resize or peer change reaches the engine while it is being
// torn down. The embedded window is released before the process ends.
HelperEngine::~HelperEngine()
{
    ownerWatcher.reset();
    removeEmbeddedView();
    process.reset();
}

void HelperEngine::start (juce::Component& ownerComponent, const Setup& setup, Events& eventReceiver)
{
    owner = &ownerComponent;
    events = &eventReceiver;
    ownerWatcher = std::make_unique<OwnerWatcher> (ownerComponent, *this);

    // Posted calls may still be queued after this engine is destroyed. The weak reference turns
    // each such call into a no-op instead of a call on a dangling engine.
    const juce::WeakReference<HelperEngine> weakThis (this);
    const auto helper = findHelperExecutable();

    HelperProcess::Callbacks callbacks;
    callbacks.messageReceived = [weakThis] (wire::Message&& message)
    {
        // The message is moved into the posted call because the pipe thread's copy does not
        // outlive this callback.
        juce::MessageManager::callAsync ([weakThis, m = std::move (message)]
                                         {
            if (auto* engine = weakThis.get())
                engine->handle (m); });
    };
    callbacks.ended = [weakThis]
    {
        juce::MessageManager::callAsync ([weakThis]
                                         {
            if (auto* engine = weakThis.get())
                engine->helperEnded(); });
    };

    process = HelperProcess::launch (helper.getFullPathName().toStdString(), makeHelperEnvironment (environ), std::move (callbacks));

    // A helper that failed to start is reported through the same posted path as one that ended.
    // engineEnded therefore arrives after start returns, never from inside it.
    if (process == nullptr)
    {
        log ("Could not start the web view helper " + helper.getFullPathName());
        juce::MessageManager::callAsync ([weakThis]
                                         {
            if (auto* engine = weakThis.get())
                engine->helperEnded(); });
        return;
    }

    juce::String dataFolder, cacheFolder;
    bool ephemeral = false;

    // With no userDataFolder, both folder fields are sent empty and the ephemeral flag is 0.
    if (setup.userDataFolder != juce::File())
    {
        // Cookies, storage and cache of the page: another user who could reach them could
        // read or plant them, so anything but a private folder is refused.
        const auto root = setup.userDataFolder.getChildFile ("WebKitGTK");

        if (makePrivateFolder (root))
        {
            dataFolder = root.getChildFile ("Data").getFullPathName();
            cacheFolder = root.getChildFile ("Cache").getFullPathName();
        }
        else
        {
            log ("The data folder " + root.getFullPathName() + " is not private to this user; the page's data is kept in memory only");
            ephemeral = true;
        }
    }

    // The fields are, in order: scheme, user script, data folder, cache folder, allowed origin,
    // and ephemeral flag "1" or "0". The helper reads them by position, so this order must not
    // change.
    send ({ wire::MessageType::start,
            { resourceScheme, toWire (setup.userScript), toWire (dataFolder), toWire (cacheFolder),
              toWire (setup.allowedOrigin), ephemeral ? "1" : "0" } });
}

void HelperEngine::navigate (const juce::String& url)
{
    send ({ wire::MessageType::navigate, { toWire (url) } });
}

bool HelperEngine::evaluate (std::uint64_t requestId, const juce::String& script)
{
    return sendScript (requestId, script, anyPage);
}

// Request id 0 marks a script sent only to deliver an event, not one whose result the caller asked
// for.
bool HelperEngine::emitEvent (const juce::String& eventId, const juce::String& payloadJson, std::uint64_t page)
{
    return sendScript (0, makeEmitScript (eventId, payloadJson), page);
}

// The size is checked in UTF-8 bytes after conversion. For example, 5,000,000 four-byte characters
// come to 20,000,000 bytes, which exceeds 16,773,120, so the script is refused even though its
// character count is lower. Returning false lets the caller fail that one request.
bool HelperEngine::sendScript (std::uint64_t requestId, const juce::String& script, std::uint64_t page)
{
    auto text = toWire (script);

    if (text.size() > maxPayloadBytes)
    {
        log ("Script too large to send (" + juce::String (text.size()) + " bytes), not run");
        return false;
    }

    send ({ wire::MessageType::evaluate, { std::to_string (requestId), std::move (text), std::to_string (page) } });
    return true;
}

// An oversized resource is still answered, as not found, so the request gets a response. When
// found, the bytes go out unchanged as the last field.
void HelperEngine::answerResource (std::uint64_t requestId, bool found, const juce::String& mimeType,
                                   const std::vector<std::byte>& data)
{
    if (found && data.size() > maxPayloadBytes)
    {
        log ("Resource too large to serve (" + juce::String (data.size()) + " bytes), answered as not found");
        found = false;
    }

    send ({ wire::MessageType::resourceResponse,
            { std::to_string (requestId), found ? "1" : "0", toWire (mimeType),
              found ? std::string (reinterpret_cast<const char*> (data.data()), data.size()) : std::string() } });
}

// Before start, and after helperEnded has reset the process, messages are dropped silently.
void HelperEngine::send (const wire::Message& message)
{
    if (process != nullptr)
        process->send (message);
}

// Runs on the message thread. Each case checks the field count and parses its number field; a
// message that fails either check is ignored. Text fields that are not valid UTF-8 arrive as empty
// strings.
void HelperEngine::handle (const wire::Message& message)
{
    const auto& f = message.fields;
    std::uint64_t number = 0;

    switch (message.type)
    {
        case wire::MessageType::viewReady:
            if (f.size() == 1 && wire::parseUnsigned (f[0], number))
            {
                // For example, a viewReady field of "4194305" becomes the window to embed.
                // Embedding then waits until the owner also has a peer.
                plugWindow = static_cast<unsigned long> (number);
                embedIfPossible();
            }
            break;

        case wire::MessageType::pageMessage:
            if (f.size() == 3 && wire::parseUnsigned (f[2], number))
                events->pageMessageReceived (textFromHelper (f[0]), { textFromHelper (f[1]), number });
            break;

        case wire::MessageType::resourceRequest:
            if (f.size() == 2 && wire::parseUnsigned (f[0], number))
                events->resourceRequested (number, textFromHelper (f[1]));
            break;

        case wire::MessageType::evaluationResult:
            if (f.size() == 3 && wire::parseUnsigned (f[0], number))
                events->evaluationFinished (number, f[1] == "1", textFromHelper (f[2]));
            break;

        case wire::MessageType::pageLoaded:
            if (f.size() == 1)
                events->pageLoaded (textFromHelper (f[0]));
            break;

        // These types only travel from host to helper, so receiving one is ignored.
        case wire::MessageType::start:
        case wire::MessageType::navigate:
        case wire::MessageType::evaluate:
        case wire::MessageType::resourceResponse:
        default:
            break;
    }
}

// Both a failed launch and the ended callback lead here, and hasEnded makes sure the end is logged
// and reported only once.
void HelperEngine::helperEnded()
{
    if (hasEnded)
        return;

    hasEnded = true;
    log ("The web view helper has ended; the editor shows no page");

    removeEmbeddedView();
    process.reset(); // reaps it now rather than when the editor closes
    events->engineEnded();
}

// Called both on viewReady and on a peer change. Whichever of the two comes last does the
// embedding, and an existing view is never replaced.
void HelperEngine::embedIfPossible()
{
    if (embeddedView != nullptr || plugWindow == 0 || hasEnded || owner->getPeer() == nullptr)
        return;

    embeddedView = std::make_unique<EmbeddedWindow> (*owner, plugWindow);
    fitToOwner();
}

void HelperEngine::removeEmbeddedView()
{
    embeddedView.reset();
}

void HelperEngine::fitToOwner()
{
    if (embeddedView != nullptr)
        embeddedView->setBounds (owner->getLocalBounds());
}

} // namespace webview::detail
