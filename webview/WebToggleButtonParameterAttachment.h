#pragma once

#include <webview/WebToggleButtonRelay.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace webview
{

// Keeps a parameter and a toggle relay in step. A state from the page sets the parameter to
// 1 or 0 as one complete change gesture, only when it differs; the page sees the parameter as
// on from a real value of 0.5.
class WebToggleButtonParameterAttachment : private WebToggleButtonRelay::Listener
{
public:
    WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameter, WebToggleButtonRelay& relay,
                                        juce::UndoManager* undoManager = nullptr);
    ~WebToggleButtonParameterAttachment() override;

    // Describes the parameter to the page, then sends its current state.
    void sendInitialUpdate();

private:
    void toggleStateChanged (bool newState) override;
    void initialUpdateRequested() override;

    juce::RangedAudioParameter& parameter;
    WebToggleButtonRelay& relay;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (WebToggleButtonParameterAttachment)
};

} // namespace webview
