#pragma once

#include "PluginProcessor.h"
#include "PresetFileDialogs.h"
#include "PresetNativeFunctions.h"

#include <webview/webview.h>

#include <memory>

// The plug-in window: one web view showing the page, a relay and attachment per parameter,
// the page's ten preset functions, and a timer that pushes the meter readings.
class TarselAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer
{
public:
    explicit TarselAudioProcessorEditor (TarselAudioProcessor&);
    ~TarselAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    using Completion = webview::WebBrowserComponent::NativeFunctionCompletion;

    webview::WebBrowserComponent::Options createWebViewOptions();
    webview::WebBrowserComponent::NativeFunction bindPresetFunction (presetFunctions::Function);

    void openPresetDialog (presetDialogs::DialogKind, presetDialogs::ChosenFilesAction, Completion);

    TarselAudioProcessor& audioProcessor;

    std::unique_ptr<NativeFileDialog> fileDialog;

    // The relays come before the web view and the attachments after it, so that on
    // destruction the attachments let go of their relays first and the web view, which
    // holds every relay as a listener, goes before the relays.
    std::unique_ptr<webview::WebSliderRelay> thresholdRelay;
    std::unique_ptr<webview::WebSliderRelay> ratioRelay;
    std::unique_ptr<webview::WebSliderRelay> attackTimeRelay;
    std::unique_ptr<webview::WebSliderRelay> releaseTimeRelay;
    std::unique_ptr<webview::WebSliderRelay> kneeRelay;
    std::unique_ptr<webview::WebSliderRelay> outputGainRelay;
    std::unique_ptr<webview::WebToggleButtonRelay> autoGainRelay;

    std::unique_ptr<webview::WebBrowserComponent> webView;

    std::unique_ptr<webview::WebSliderParameterAttachment> thresholdAttachment;
    std::unique_ptr<webview::WebSliderParameterAttachment> ratioAttachment;
    std::unique_ptr<webview::WebSliderParameterAttachment> attackTimeAttachment;
    std::unique_ptr<webview::WebSliderParameterAttachment> releaseTimeAttachment;
    std::unique_ptr<webview::WebSliderParameterAttachment> kneeAttachment;
    std::unique_ptr<webview::WebSliderParameterAttachment> outputGainAttachment;
    std::unique_ptr<webview::WebToggleButtonParameterAttachment> autoGainAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarselAudioProcessorEditor)
};
