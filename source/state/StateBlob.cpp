/*
 * Checks the 8-byte header of a host's state blob and hands the text it frames to
 * SavedStateFields::read.
 */
#include "StateBlob.h"

#include <algorithm>
#include <cstring>

namespace StateBlob
{
namespace
{
    constexpr juce::uint32 magicNumber = 0x21324356;
    constexpr int headerBytes = 8;
}

std::optional<SavedStateFields> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return std::nullopt;

    // Read as signed, a length with its top bit set becomes negative and is refused below.
    const auto declaredLength = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (declaredLength <= 0)
        return std::nullopt;

    const auto* text = bytes + headerBytes;
    // For example, 20 bytes that declare 100 leave min (12, 100) = 12 bytes, and a zero byte at
    // offset 5 cuts that to 5.
    const auto available = static_cast<std::size_t> (std::min (sizeInBytes - headerBytes, declaredLength));
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));

    return SavedStateFields::read (text, zero != nullptr ? static_cast<std::size_t> (zero - text) : available);
}
}
