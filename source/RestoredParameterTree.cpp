/*
 * Turns already-read saved fields into the tree the parameter state reads: PARAM children holding
 * id and value, plus an optional CustomState child. Each saved value that names a known parameter
 * becomes the value that parameter would take. Parameters the save never names are then added with
 * their current value.
 */
#include "RestoredParameterTree.h"

#include <cmath>

namespace
{
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier customStateType ("CustomState");
const juce::Identifier dataKey ("data");

float valueTheParameterTakes (const juce::RangedAudioParameter& parameter, const std::optional<juce::String>& text)
{
    // Read as the tree state reads a property: the text's number, in single precision.
    const auto value = text.has_value() ? static_cast<float> (text->getDoubleValue()) : std::nanf ("");

    // Missing text, or text that reads as NaN, falls back to the parameter's default in real
    // units.
    if (std::isnan (value))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    // The round trip through 0..1 clamps to the range and snaps to the step; for example threshold
    // text "-75" becomes -60.
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}

juce::ValueTree parameterChild (const juce::String& id, float value)
{
    juce::ValueTree child (parameterType);
    child.setProperty (idKey, id, nullptr);
    child.setProperty (valueKey, value, nullptr);
    return child;
}

juce::StringArray identifiersWithoutChild (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& state)
{
    juce::StringArray missing;

    // Only parameters with a string ID can be matched against the id properties.
    for (auto* parameter : state.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (! tree.getChildWithProperty (idKey, withId->paramID).isValid())
                missing.add (withId->paramID);

    // The tree state itself would append them in this order.
    missing.sort (false);
    return missing;
}
}

juce::ValueTree makeRestoredParameterTree (const SavedStateFields& fields,
                                           const juce::AudioProcessorValueTreeState& state)
{
    juce::ValueTree tree (fields.rootTag);

    // The tree only ever holds one child per parameter, so finding one is cheap.
    for (const auto& [id, text] : fields.parameterValues)
        if (const auto* parameter = state.getParameter (id))
        {
            const auto value = valueTheParameterTakes (*parameter, text);

            // A repeated id updates the same child, so the last occurrence wins and the tree keeps
            // one child per parameter.
            if (auto child = tree.getChildWithProperty (idKey, id); child.isValid())
                child.setProperty (valueKey, value, nullptr);
            else
                tree.appendChild (parameterChild (id, value), nullptr);
        }

    // Runs after the saved values, so only parameters the save never named get a child holding
    // their live value.
    for (const auto& id : identifiersWithoutChild (tree, state))
        tree.appendChild (parameterChild (id, state.getRawParameterValue (id)->load()), nullptr);

    if (fields.customStateData.has_value())
    {
        juce::ValueTree custom (customStateType);
        custom.setProperty (dataKey, *fields.customStateData, nullptr);
        tree.appendChild (custom, nullptr);
    }

    return tree;
}
