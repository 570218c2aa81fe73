#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace webview::detail
{

// Another process's X window shown over XEmbed inside a component, filling the bounds given.
//
// JUCE's embedding answers every configure of that window with a call posted to the message
// queue that holds a raw pointer to it, so it must outlive every such call: when this goes, it
// lets go of the window at once (which stops new calls and takes it off the screen) but is
// deleted only by a call of its own, posted behind those already queued.
class EmbeddedWindow
{
public:
    EmbeddedWindow (juce::Component& parent, unsigned long windowId);
    ~EmbeddedWindow();

    void setBounds (juce::Rectangle<int> bounds) { component->setBounds (bounds); }

    EmbeddedWindow (const EmbeddedWindow&) = delete;
    EmbeddedWindow& operator= (const EmbeddedWindow&) = delete;

private:
    std::unique_ptr<juce::XEmbedComponent> component;
};

} // namespace webview::detail
