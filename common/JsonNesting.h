#pragma once

#include <juce_core/juce_core.h>

namespace tarsel
{
/** True when no array or object in text is nested deeper than maxDepth.

    JUCE's JSON reader recurses once per nesting level with no bound of its own, so
    text from outside is measured with this before the reader sees it. The scan reads
    strings the way that reader does (double or single quotes, a backslash taking the
    next character whatever it is), so brackets inside strings are not counted and no
    bracket the reader would descend into is missed. Text the reader would refuse may
    be counted differently, which only matters for text that is refused anyway.
*/
inline bool isJsonNestedWithin (const juce::String& text, int maxDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
}
}
