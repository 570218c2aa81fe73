// setStateInformation for the costliest shapes of state a host may hand back within the
// reader's 1 MiB cap, each at or just past a bound of the reader. The target is at most
// 100 ms for any of them, on whatever thread the host calls from.
#include "state/BoundedXmlReader.h"
#include "PluginProcessor.h"
#include "state/SavedStateFields.h"
#include "StateBlobText.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace
{
constexpr auto cap = BoundedXmlReader::maxTextBytes;

std::string repeated (const std::string& text, std::size_t times)
{
    std::string result;
    result.reserve (text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// As many copies of `unit` as fit in the cap beside `fixedBytes` of other text.
std::size_t copiesWithinTheCap (const std::string& unit, std::size_t fixedBytes)
{
    return (cap - fixedBytes) / unit.size();
}

// The shape: one element holding attributes up to the cap, far past the bound.
std::string manyAttributes()
{
    const std::string start = "<Parameters currentPreset=\"A\"", end = "/>";
    std::string text = start;
    for (int i = 0; text.size() + end.size() + 16 < cap; ++i)
        text += " a" + std::to_string (i) + "=\"x\"";
    return text + end;
}

// The bound's worth of attributes on one element, their values filling the cap.
std::string longAttributesAtTheBound()
{
    const auto perValue = cap / BoundedXmlReader::maxAttributesPerElement - 16;
    std::string text = "<Parameters currentPreset=\"A\"";
    for (int i = 1; i < BoundedXmlReader::maxAttributesPerElement; ++i)
        text += " a" + std::to_string (i) + "=\"" + std::string (perValue, 'x') + "\"";
    return text + "/>";
}

// The bound's worth of PARAM children naming a parameter, their ids padded out so that
// they fill the cap: each is kept, looked up and applied.
std::string manyElements()
{
    const auto count = static_cast<std::size_t> (BoundedXmlReader::maxElements - 1);
    const auto padding = std::string ((cap - 64) / count - 37, ' ');
    return "<Parameters>" + repeated ("<PARAM" + padding + " id=\"threshold\" value=\"-5.0\"/>", count) + "</Parameters>";
}

// The bound's worth of text runs, filling the cap.
std::string manyTextRuns()
{
    const auto count = static_cast<std::size_t> (BoundedXmlReader::maxTextRuns);
    const auto run = std::string ((cap - 64) / count - 8, 'x');
    return "<Parameters>" + repeated (run + "<!---->", count - 1) + run + "</Parameters>";
}

// Chains of elements as deep as the reader goes, as many as the element bound allows.
std::string nestingAtTheBound()
{
    const auto depth = static_cast<std::size_t> (BoundedXmlReader::maxDepth - 1);
    const auto chains = static_cast<std::size_t> (BoundedXmlReader::maxElements - 1) / depth;
    return "<Parameters>" + repeated (repeated ("<a>", depth) + repeated ("</a>", depth), chains) + "</Parameters>";
}

// A name and custom state data made of character references filling the cap: each expands
// on reading and is escaped again when measured for the next save.
std::string longValuesWithReferences()
{
    const std::string quote = "&quot;", letter = "&#233;";
    const auto dataReferences = SavedStateFields::maxWrittenCustomStateBytes / 6 - 16;
    const auto nameReferences = copiesWithinTheCap (letter, dataReferences * quote.size() + 128);
    return "<Parameters currentPreset=\"" + repeated (letter, nameReferences) + "\"><CustomState data=\""
           + repeated (quote, dataReferences) + "\"/></Parameters>";
}

void restoreState (benchmark::State& state, const std::function<std::string()>& makeText)
{
    const auto text = makeText();
    if (text.size() > cap)
    {
        state.SkipWithError ("the state is larger than the cap");
        return;
    }

    // A name that is refused is logged on each restore; writing the log is not the reader's cost.
    struct DroppedLines : juce::Logger
    {
        DroppedLines() { juce::Logger::setCurrentLogger (this); }
        ~DroppedLines() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String&) override {}
    } droppedLines;

    TarselAudioProcessor processor;
    const auto blob = stateBlobOf (text);

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    state.SetLabel (std::to_string (text.size()) + " bytes");
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations()) * static_cast<std::int64_t> (text.size()));
}
}

BENCHMARK_CAPTURE (restoreState, manyAttributes, manyAttributes)->Name ("OutsideInput/State/ManyAttributesOnOneElement")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreState, longAttributes, longAttributesAtTheBound)->Name ("OutsideInput/State/LongAttributesAtTheBound")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreState, manyElements, manyElements)->Name ("OutsideInput/State/ManyElements")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreState, manyTextRuns, manyTextRuns)->Name ("OutsideInput/State/ManyTextRuns")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreState, nesting, nestingAtTheBound)->Name ("OutsideInput/State/NestingAtTheBound")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreState, references, longValuesWithReferences)->Name ("OutsideInput/State/LongValuesWithReferences")->Unit (benchmark::kMillisecond);
