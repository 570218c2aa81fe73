#pragma once

namespace webview
{

// Something that adds its own part to a set of options, e.g. a relay that needs an event
// listener and initialisation data in the web browser component's options.
template <typename OptionsType>
class OptionsBuilder
{
public:
    virtual ~OptionsBuilder() = default;
    virtual OptionsType buildOptions (const OptionsType& initialOptions) = 0;
};

} // namespace webview
