#include "PluginEditor.h"

#include "MeterScript.h"
#include "presets/ParameterIds.h"
#include "WebViewDataFolder.h"
#include "WebUiResources.h"

namespace
{
constexpr int editorWidth = 620;
constexpr int editorHeight = 360;
constexpr int meterIntervalMs = 33;

std::unique_ptr<webview::WebSliderParameterAttachment> attachSlider (juce::AudioProcessorValueTreeState& parameters,
                                                                     const char* parameterId,
                                                                     webview::WebSliderRelay& relay)
{
    return std::make_unique<webview::WebSliderParameterAttachment> (*parameters.getParameter (parameterId), relay, nullptr);
}
}

TarselAudioProcessorEditor::TarselAudioProcessorEditor (TarselAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit)
{
    thresholdRelay = std::make_unique<webview::WebSliderRelay> (ParameterIds::threshold);
    ratioRelay = std::make_unique<webview::WebSliderRelay> (ParameterIds::ratio);
    attackTimeRelay = std::make_unique<webview::WebSliderRelay> (ParameterIds::attackTime);
    releaseTimeRelay = std::make_unique<webview::WebSliderRelay> (ParameterIds::releaseTime);
    kneeRelay = std::make_unique<webview::WebSliderRelay> (ParameterIds::knee);
    outputGainRelay = std::make_unique<webview::WebSliderRelay> (ParameterIds::outputGain);
    autoGainRelay = std::make_unique<webview::WebToggleButtonRelay> (ParameterIds::autoGain);

    // The component takes its options once: relays, resources and functions must all be in.
    webView = std::make_unique<webview::WebBrowserComponent> (createWebViewOptions());
    addAndMakeVisible (*webView);

    // Made once the web view is there, so each attachment's first value reaches the page.
    auto& parameters = audioProcessor.apvts;
    thresholdAttachment = attachSlider (parameters, ParameterIds::threshold, *thresholdRelay);
    ratioAttachment = attachSlider (parameters, ParameterIds::ratio, *ratioRelay);
    attackTimeAttachment = attachSlider (parameters, ParameterIds::attackTime, *attackTimeRelay);
    releaseTimeAttachment = attachSlider (parameters, ParameterIds::releaseTime, *releaseTimeRelay);
    kneeAttachment = attachSlider (parameters, ParameterIds::knee, *kneeRelay);
    outputGainAttachment = attachSlider (parameters, ParameterIds::outputGain, *outputGainRelay);
    autoGainAttachment = std::make_unique<webview::WebToggleButtonParameterAttachment> (
        *parameters.getParameter (ParameterIds::autoGain), *autoGainRelay, nullptr);

    webView->goToURL (webview::WebBrowserComponent::getResourceProviderRoot());

    setSize (editorWidth, editorHeight);
    startTimer (meterIntervalMs);
}

// The members then go in reverse order: attachments, web view, relays, and the file
// dialog last, which closes a dialog that is still open.
TarselAudioProcessorEditor::~TarselAudioProcessorEditor()
{
    stopTimer();
}

webview::WebBrowserComponent::Options TarselAudioProcessorEditor::createWebViewOptions()
{
    using Options = webview::WebBrowserComponent::Options;

    // WebView2 and its data folder select WebKitGTK and its data folder on this platform.
    const auto engineOptions = Options::WinWebView2 {}.withUserDataFolder (getWebViewDataFolder());

    return Options {}
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (engineOptions)
        .withNativeIntegrationEnabled()
        .withResourceProvider (getWebUiResource)
        .withOptionsFrom (*thresholdRelay)
        .withOptionsFrom (*ratioRelay)
        .withOptionsFrom (*attackTimeRelay)
        .withOptionsFrom (*releaseTimeRelay)
        .withOptionsFrom (*kneeRelay)
        .withOptionsFrom (*outputGainRelay)
        .withOptionsFrom (*autoGainRelay)
        .withNativeFunction ("savePreset", bindPresetFunction (presetFunctions::savePreset))
        .withNativeFunction ("savePresetWithDialog", [this] (const auto&, Completion completion)
                             { openPresetDialog (presetDialogs::DialogKind::save, presetDialogs::saveChosenPreset, std::move (completion)); })
        .withNativeFunction ("loadPreset", bindPresetFunction (presetFunctions::loadPreset))
        .withNativeFunction ("getPresetList", bindPresetFunction (presetFunctions::getPresetList))
        .withNativeFunction ("getCurrentPreset", bindPresetFunction (presetFunctions::getCurrentPreset))
        .withNativeFunction ("selectNextPreset", bindPresetFunction (presetFunctions::selectNextPreset))
        .withNativeFunction ("selectPreviousPreset", bindPresetFunction (presetFunctions::selectPreviousPreset))
        .withNativeFunction ("deletePreset", bindPresetFunction (presetFunctions::deletePreset))
        .withNativeFunction ("isFactoryPreset", bindPresetFunction (presetFunctions::isFactoryPreset))
        .withNativeFunction ("loadPresetFromFile", [this] (const auto&, Completion completion)
                             { openPresetDialog (presetDialogs::DialogKind::load, presetDialogs::loadChosenPreset, std::move (completion)); });
}

// The preset manager is reached afresh at every call rather than captured.
webview::WebBrowserComponent::NativeFunction TarselAudioProcessorEditor::bindPresetFunction (presetFunctions::Function function)
{
    return [this, function] (const webview::WebBrowserComponent::NativeFunctionArguments& args, const Completion& completion)
    {
        function (audioProcessor.presetManager, args, completion);
    };
}

//==============================================================================
void TarselAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void TarselAudioProcessorEditor::resized()
{
    webView->setBounds (getLocalBounds());
}

void TarselAudioProcessorEditor::timerCallback()
{
    // Read one by one, in the order the page takes them; the audio thread may have written
    // a newer block between two loads, which the meters tolerate.
    const auto input = audioProcessor.inputLevelDb.load();
    const auto output = audioProcessor.outputLevelDb.load();
    const auto gainReduction = audioProcessor.gainReductionDb.load();
    const auto envelope = audioProcessor.envelopeMeterDb.load();

    webView->evaluateJavascript (makeMeterScript (input, output, gainReduction, envelope));
}

//==============================================================================
void TarselAudioProcessorEditor::openPresetDialog (presetDialogs::DialogKind kind, presetDialogs::ChosenFilesAction applyChoice,
                                                   Completion completion)
{
    // A dialog still open closes here, before the new one opens; its request is then
    // answered as a failure by its pending answer.
    fileDialog.reset();

    // std::function wants a copyable callback; the answer itself must stay single.
    auto pending = std::make_shared<presetDialogs::PendingAnswer> (std::move (completion));

    fileDialog = presetDialogs::createPresetFileDialog (kind, audioProcessor.presetManager.getUserFolder(),
                                                        [this, pending, applyChoice] (const juce::Array<juce::File>& chosen)
                                                        { pending->answer (applyChoice (audioProcessor.presetManager, chosen)); });
}
