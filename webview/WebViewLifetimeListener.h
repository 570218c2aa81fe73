#pragma once

namespace webview
{

class WebBrowserComponent;

// Told when a web browser component that was built with it in its options comes and goes,
// so that relays know where to send their events.
class WebViewLifetimeListener
{
public:
    virtual ~WebViewLifetimeListener() = default;
    virtual void webViewConstructed (WebBrowserComponent*) = 0;
    virtual void webViewDestructed (WebBrowserComponent*) = 0;
};

} // namespace webview
