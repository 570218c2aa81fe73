#pragma once

#include "common/OutsideJson.h"

#include <algorithm>

// What a value read from outside JSON holds, measured on the value itself: a fuzz target
// checks it against the reader's limits, so a reader that went deeper or took more than
// they allow is caught even where it did not crash.
struct JsonShape
{
    int depth = 0; // arrays and objects open at once, the value's own included
    int values = 0;
    int members = 0;
    int widestObject = 0;

    static JsonShape of (const juce::var& value)
    {
        JsonShape shape;
        shape.measure (value, 1);
        return shape;
    }

    // Within limits for a value that sits `enclosingLevels` deep inside the document read.
    bool isWithin (const tarsel::OutsideJsonLimits& limits, int enclosingLevels = 0) const
    {
        return depth + enclosingLevels <= limits.maxDepth && values <= limits.maxValues
               && members <= limits.maxMembers && widestObject <= limits.maxMembersPerObject;
    }

private:
    void measure (const juce::var& value, int level)
    {
        ++values;

        if (auto* object = value.getDynamicObject())
        {
            depth = std::max (depth, level);
            const auto& properties = object->getProperties();
            members += properties.size();
            widestObject = std::max (widestObject, properties.size());

            for (const auto& member : properties)
                measure (member.value, level + 1);
        }
        else if (auto* array = value.getArray())
        {
            depth = std::max (depth, level);

            for (const auto& element : *array)
                measure (element, level + 1);
        }
    }
};
