#pragma once

#include <webview/WebSliderRelay.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace webview
{

// Keeps a parameter and a slider relay in step. Values from the page are real values; they set
// the parameter only when they differ from it, inside a change gesture only between the page's
// drag-start and drag-end events. Every parameter change, from any thread, reaches the relay on
// the message thread.
class WebSliderParameterAttachment : private WebSliderRelay::Listener
{
public:
    WebSliderParameterAttachment (juce::RangedAudioParameter& parameter, WebSliderRelay& relay,
                                  juce::UndoManager* undoManager = nullptr);
    ~WebSliderParameterAttachment() override;

    // Describes the parameter to the page, then sends its current value.
    void sendInitialUpdate();

private:
    void sliderValueChanged (WebSliderRelay*) override;
    void sliderDragStarted (WebSliderRelay*) override;
    void sliderDragEnded (WebSliderRelay*) override;
    void initialUpdateRequested (WebSliderRelay*) override;

    juce::var makeProperties() const;

    juce::RangedAudioParameter& parameter;
    WebSliderRelay& relay;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (WebSliderParameterAttachment)
};

} // namespace webview
