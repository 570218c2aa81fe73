#pragma once

#include <juce_core/juce_core.h>

// Same value and same kinds all the way down: var's own == compares objects by identity.
inline bool sameJsonValue (const juce::var& a, const juce::var& b)
{
    if (auto* objectA = a.getDynamicObject())
    {
        auto* objectB = b.getDynamicObject();
        if (objectB == nullptr || objectA->getProperties().size() != objectB->getProperties().size())
            return false;

        for (int i = 0; i < objectA->getProperties().size(); ++i)
            if (objectA->getProperties().getName (i) != objectB->getProperties().getName (i)
                || ! sameJsonValue (objectA->getProperties().getValueAt (i), objectB->getProperties().getValueAt (i)))
                return false;

        return true;
    }

    if (auto* arrayA = a.getArray())
    {
        auto* arrayB = b.getArray();
        if (arrayB == nullptr || arrayA->size() != arrayB->size())
            return false;

        for (int i = 0; i < arrayA->size(); ++i)
            if (! sameJsonValue (arrayA->getReference (i), arrayB->getReference (i)))
                return false;

        return true;
    }

    // Exact, and true for two equal infinities (JUCE compares doubles by their difference).
    if (a.isDouble() && b.isDouble())
        return static_cast<double> (a) == static_cast<double> (b);

    return a.equalsWithSameType (b);
}
