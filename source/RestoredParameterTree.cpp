#include "RestoredParameterTree.h"

#include <cmath>

namespace
{
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");
const juce::Identifier parameterType ("PARAM");

float valueTheParameterTakes (const juce::RangedAudioParameter& parameter, const juce::var& property)
{
    // Read as the tree state reads it: the property's number, in single precision.
    const auto value = static_cast<float> (property);

    if (std::isnan (value))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}

juce::StringArray identifiersWithoutChild (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& state)
{
    juce::StringArray missing;

    for (auto* parameter : state.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (! tree.getChildWithProperty (idKey, withId->paramID).isValid())
                missing.add (withId->paramID);

    // The tree state itself would append them in this order.
    missing.sort (false);
    return missing;
}
}

juce::ValueTree makeRestoredParameterTree (const juce::XmlElement& document,
                                           const juce::AudioProcessorValueTreeState& state)
{
    auto tree = juce::ValueTree::fromXml (document);

    for (auto child : tree)
        if (const auto* parameter = state.getParameter (child[idKey].toString()))
            if (const auto* value = child.getPropertyPointer (valueKey))
                child.setProperty (valueKey, valueTheParameterTakes (*parameter, *value), nullptr);

    for (const auto& id : identifiersWithoutChild (tree, state))
    {
        juce::ValueTree child (parameterType);
        child.setProperty (idKey, id, nullptr);
        child.setProperty (valueKey, state.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}
