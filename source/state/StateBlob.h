#pragma once

#include "SavedStateFields.h"

#include <optional>

// The block of bytes the host keeps for an instance, as JUCE's copyXmlToBinary writes it:
// the magic number 0x21324356 ("VC2!"), the XML text's length in bytes, the UTF-8 text and
// a zero byte, integers little-endian.
namespace StateBlob
{
/** Unwraps the XML document from a blob the way getXmlFromBinary does: at least 9 bytes,
    the magic number, a positive length, and the text up to that length, the data's end
    or the first zero byte, whichever comes first; and reads its fields. Nothing also
    stands for text that BoundedXmlReader refuses.
*/
std::optional<SavedStateFields> read (const void* data, int sizeInBytes);
}
