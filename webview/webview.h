#pragma once

// Everything the editor needs from the web-view layer.

#include <webview/WebBrowserComponent.h>
#include <webview/WebSliderRelay.h>
#include <webview/WebToggleButtonRelay.h>
#include <webview/WebSliderParameterAttachment.h>
#include <webview/WebToggleButtonParameterAttachment.h>
