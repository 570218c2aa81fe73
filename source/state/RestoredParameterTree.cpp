#include "RestoredParameterTree.h"

#include "LegalParameterValues.h"

#include "common/DecimalNumbers.h"

#include <cmath>
#include <map>

namespace
{
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier customStateType ("CustomState");
const juce::Identifier dataKey ("data");

float valueTheParameterTakes (const juce::RangedAudioParameter& parameter, const std::optional<juce::String>& text)
{
    // Read as the tree state reads a property, the number at the text's start in single
    // precision. JUCE's own reader takes a text with no number at its start (an empty one,
    // blanks, a word) as 0, which the range would turn into a setting that nobody saved (a
    // 0 dB threshold, a 1:1 ratio), and overflows on a long exponent.
    const auto number = text.has_value() ? tarsel::readLeadingNumber (text->toRawUTF8()) : std::nullopt;
    const auto value = number.has_value() ? static_cast<float> (*number) : std::nanf ("");

    if (std::isnan (value))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    return legalRealValue (parameter, value);
}

juce::ValueTree parameterChild (const juce::String& id, float value)
{
    juce::ValueTree child (parameterType);
    child.setProperty (idKey, id, nullptr);
    child.setProperty (valueKey, value, nullptr);
    return child;
}

// A parameter of a later version (or any child naming no parameter) is kept for the saves to
// come, as its text, so that opening and saving a session here does not lose its values.
bool isKeptAsText (const juce::String& id, const std::optional<juce::String>& value)
{
    const auto fits = [] (const juce::String& text)
    { return text.getNumBytesAsUTF8() <= SavedStateFields::maxKeptParameterTextBytes; };

    return fits (id) && (! value.has_value() || fits (*value));
}

juce::ValueTree textChild (const juce::String& id, const std::optional<juce::String>& value)
{
    juce::ValueTree child (parameterType);
    child.setProperty (idKey, id, nullptr);
    if (value.has_value())
        child.setProperty (valueKey, *value, nullptr);
    return child;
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

juce::ValueTree makeRestoredParameterTree (const SavedStateFields& fields,
                                           const juce::AudioProcessorValueTreeState& state)
{
    juce::ValueTree tree (fields.rootTag);

    // Found by id here: the tree may also hold hundreds of children that name no parameter.
    std::map<juce::String, juce::ValueTree> childOfParameter;
    std::size_t keptChildren = 0;

    for (const auto& [id, text] : fields.parameterValues)
    {
        if (const auto* parameter = state.getParameter (id))
        {
            const auto value = valueTheParameterTakes (*parameter, text);

            if (auto found = childOfParameter.find (id); found != childOfParameter.end())
                found->second.setProperty (valueKey, value, nullptr);
            else
                tree.appendChild (childOfParameter[id] = parameterChild (id, value), nullptr);
        }
        else if (isKeptAsText (id, text) && keptChildren++ < SavedStateFields::maxKeptParameterChildren)
        {
            tree.appendChild (textChild (id, text), nullptr);
        }
    }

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
