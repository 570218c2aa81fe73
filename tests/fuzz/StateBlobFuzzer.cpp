// Any bytes as the saved state a host hands back.
#include "FuzzedPlugin.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return -1;

    FuzzedPlugin::get().processor.setStateInformation (data, static_cast<int> (size));
    return 0;
}
