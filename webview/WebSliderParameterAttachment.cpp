/*
 * Bridges one ranged parameter and one slider relay through a juce::ParameterAttachment: parameter
 * changes reach the attachment's callback as real values and go out through the relay, while page
 * events arrive as relay listener calls and become gesture calls on the attachment. The parameter
 * and relay are held by reference and must outlive this object, since the destructor still calls
 * into the relay.
 */
#include "WebSliderParameterAttachment.h"

namespace webview
{

WebSliderParameterAttachment::WebSliderParameterAttachment (juce::RangedAudioParameter& p, WebSliderRelay& r,
                                                            juce::UndoManager* undoManager)
    : parameter (p),
      relay (r),
      attachment (
          p, [this] (float realValue)
          { relay.setValue (realValue); },
          undoManager)
{
    relay.addListener (this);
    sendInitialUpdate();
}

WebSliderParameterAttachment::~WebSliderParameterAttachment()
{
    relay.removeListener (this);
}

void WebSliderParameterAttachment::sendInitialUpdate()
{
    // Properties go first, so the page has the range before the value that the attachment then
    // sends.
    relay.emitEvent (makeProperties());
    attachment.sendInitialUpdate();
}

juce::var WebSliderParameterAttachment::makeProperties() const
{
    const auto& range = parameter.getNormalisableRange();
    auto properties = WebSliderRelay::makeEvent (detail::eventTypes::propertiesChanged);
    auto* object = properties.getDynamicObject();

    object->setProperty ("start", range.start);
    object->setProperty ("end", range.end);
    object->setProperty ("skew", range.skew);
    object->setProperty ("name", parameter.getName (100));
    object->setProperty ("label", parameter.getLabel());
    object->setProperty ("numSteps", parameter.getNumSteps());
    object->setProperty ("interval", range.interval);
    object->setProperty ("parameterIndex", parameter.getParameterIndex());
    return properties;
}

void WebSliderParameterAttachment::sliderValueChanged (WebSliderRelay*)
{
    // Reads back the value that handlePageEvent stored just before calling its listeners.
    attachment.setValueAsPartOfGesture (relay.getValue());
}

void WebSliderParameterAttachment::sliderDragStarted (WebSliderRelay*) { attachment.beginGesture(); }
void WebSliderParameterAttachment::sliderDragEnded (WebSliderRelay*) { attachment.endGesture(); }
void WebSliderParameterAttachment::initialUpdateRequested (WebSliderRelay*) { sendInitialUpdate(); }

} // namespace webview
