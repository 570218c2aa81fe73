// Any bytes as a preset file's content, loaded as the file dialog's choice is loaded. After
// any input every parameter holds a finite value within its range and on its steps; a file
// that is refused changes nothing; what the reader gives (the whole document, and the custom
// state the preset manager passes on) stays within the reader's limits; and reading numbers
// beyond a double's range changes nothing in a document that reads without it.
#include "FuzzedPlugin.h"
#include "FuzzCheck.h"
#include "JsonShape.h"
#include "presets/PresetFiles.h"
#include "SameJsonValue.h"

#include <cmath>
#include <optional>
#include <vector>

namespace
{
std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

bool isFiniteAndInRange (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            return false;

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto real = ranged->convertFrom0to1 (value);
            const auto& range = ranged->getNormalisableRange();
            if (! std::isfinite (real) || real < range.start || real > range.end)
                return false;

            // On one of the values it can hold: a switch at 0 or 1, a float on its step.
            if (ranged->convertTo0to1 (real) != value)
                return false;
        }
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    auto& plugin = FuzzedPlugin::get();
    auto& presets = plugin.processor.presetManager;
    static const auto file = plugin.home.get().getChildFile ("Fuzzed.json");
    const auto& limits = PresetFiles::documentLimits;

    if (! file.replaceWithData (data, size))
        return -1;

    const auto text = file.loadFileAsString();
    const auto document = tarsel::readOutsideJson (text, limits);

    if (document.has_value())
        FUZZ_CHECK (JsonShape::of (*document).isWithin (limits));

    if (const auto withinRange = tarsel::readOutsideJson (text))
        FUZZ_CHECK (document.has_value() && sameJsonValue (*document, *withinRange));

    std::optional<juce::var> customState;
    presets.customStateSetter = [&] (const juce::var& value)
    { customState = value; };

    const auto valuesBefore = parameterValues (plugin.processor);
    const auto nameBefore = presets.getCurrentPresetName();

    if (! presets.loadPresetFromFile (file))
    {
        FUZZ_CHECK (parameterValues (plugin.processor) == valuesBefore);
        FUZZ_CHECK (presets.getCurrentPresetName() == nameBefore);
        FUZZ_CHECK (! customState.has_value());
    }

    // The custom state is a member of the document's own object.
    if (customState.has_value())
        FUZZ_CHECK (JsonShape::of (*customState).isWithin (limits, 1));

    FUZZ_CHECK (isFiniteAndInRange (plugin.processor));
    presets.customStateSetter = nullptr;
    return 0;
}
