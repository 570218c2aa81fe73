#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** Wraps text (any bytes) the way a host's saved state carries it: the magic number, the
    length field (the text's size unless one is given), the text and a closing zero.
*/
inline juce::MemoryBlock stateBlobOf (const std::string& text, std::optional<juce::int32> length = {})
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (length.value_or (static_cast<juce::int32> (text.size())));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
