/*
 * Bridges one parameter and one toggle relay with a juce::ParameterAttachment: parameter values
 * become on/off states for the page, and states from the page become whole gestures on the
 * parameter.
 */
#include "WebToggleButtonParameterAttachment.h"

namespace webview
{

WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment (juce::RangedAudioParameter& p,
                                                                        WebToggleButtonRelay& r,
                                                                        juce::UndoManager* undoManager)
    : parameter (p),
      relay (r),
      attachment (
          p, [this] (float realValue)
          { relay.setToggleState (realValue >= 0.5f); },
          undoManager)
{
    relay.addListener (this);
    sendInitialUpdate();
}

WebToggleButtonParameterAttachment::~WebToggleButtonParameterAttachment()
{
    relay.removeListener (this);
}

void WebToggleButtonParameterAttachment::sendInitialUpdate()
{
    // Unlike the slider, only the name and index are sent; no range goes to the page.
    auto properties = WebToggleButtonRelay::makeEvent (detail::eventTypes::propertiesChanged);
    properties.getDynamicObject()->setProperty ("name", parameter.getName (100));
    properties.getDynamicObject()->setProperty ("parameterIndex", parameter.getParameterIndex());
    relay.emitEvent (properties);

    attachment.sendInitialUpdate();
}

void WebToggleButtonParameterAttachment::toggleStateChanged (bool newState)
{
    // One complete gesture per change, since the toggle relay reports no drag start or end.
    attachment.setValueAsCompleteGesture (newState ? 1.0f : 0.0f);
}

void WebToggleButtonParameterAttachment::initialUpdateRequested()
{
    sendInitialUpdate();
}

} // namespace webview
