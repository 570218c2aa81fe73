// Time to take in the worst JSON from outside that is still within the caps: a preset file
// loaded from disk and a message from the page, each up to 1 MiB. Each shape is the largest
// document that the reader's limits accept ("at the limits") and, where the limits refuse
// it, the same shape filled to the size cap ("at the cap").
#include "PluginProcessor.h"
#include "common/OutsideJson.h"

#include <webview/detail/PageProtocol.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int sizeCap = 1 << 20;
const tarsel::OutsideJsonLimits limits;

// A document body: everything but the wrapper that makes it a preset or a page message.
// depth is how many levels the body may open; room, how many bytes it may take.
using Body = std::function<std::string (int depth, size_t room)>;

// Distinct member names in descending order, each with a long shared prefix: every new name
// goes to the front of JUCE's sorted pool of identifiers and compares over the whole prefix.
std::string objectsOfDistinctKeys (int objects, int membersEach, const std::string& prefix)
{
    const int keyCount = objects * membersEach;

    std::string body = "[";
    int key = keyCount;
    for (int o = 0; o < objects; ++o)
    {
        body += o == 0 ? "{" : ",{";
        for (int m = 0; m < membersEach; ++m)
            body += (m == 0 ? "\"" : ",\"") + prefix + std::to_string (key--) + "\":0";
        body += "}";
    }
    return body + "]";
}

std::string manyKeysAtTheLimits (int, size_t room)
{
    // The wrapper's own members count too.
    const auto objects = (limits.maxMembers - 4) / limits.maxMembersPerObject;
    const auto prefixLength = room / static_cast<size_t> (limits.maxMembers) - 16;
    return objectsOfDistinctKeys (objects, limits.maxMembersPerObject, std::string (prefixLength, 'k'));
}

// One object of as many short distinct names as the size cap holds, as the host of a
// hostile file would write it.
std::string manyKeysAtTheCap (int, size_t room) { return objectsOfDistinctKeys (1, static_cast<int> (room / 12), "k"); }

// Arrays nested as deep as allowed, side by side, until the values run out.
std::string nestingAtTheLimits (int depth, size_t room)
{
    const auto perNest = static_cast<size_t> (depth);
    const auto nests = std::min (static_cast<size_t> (limits.maxValues - 8) / perNest, room / (2 * perNest + 1));
    const auto nest = std::string (perNest - 1, '[') + std::string (perNest - 1, ']');

    std::string body = "[";
    for (size_t i = 0; i < nests; ++i)
        body += (i == 0 ? "" : ",") + nest;
    return body + "]";
}

// One string of escapes, a surrogate pair among them, as long as the cap allows.
std::string escapedString (int, size_t room)
{
    const std::string escapes = R"(\u00e9\"\\\n\ud83c\udf9b)";
    std::string body = "\"";
    while (body.size() + escapes.size() + 1 < room)
        body += escapes;
    return body + "\"";
}

// As many short strings, each with escapes, as the values allow.
std::string escapedStrings (int, size_t room)
{
    const std::string element = R"("Lead \"\u00e9\" \ud83c\udf9b")";
    const auto count = std::min (static_cast<size_t> (limits.maxValues - 8), room / (element.size() + 1));

    std::string body = "[" + element;
    for (size_t i = 1; i < count; ++i)
        body += "," + element;
    return body + "]";
}

std::string smallValues (size_t count)
{
    std::string body = "[0";
    for (size_t i = 1; i < count; ++i)
        body += ",0";
    return body + "]";
}

std::string smallValuesAtTheLimits (int, size_t room) { return smallValues (std::min (static_cast<size_t> (limits.maxValues - 8), room / 2)); }
std::string smallValuesAtTheCap (int, size_t room) { return smallValues ((room - 1) / 2); }

std::string presetFile (const Body& body)
{
    const std::string head = R"({"parameters": {"ratio": 0.5}, "x": )";
    return head + body (limits.maxDepth - 1, sizeCap - head.size() - 1) + "}";
}

std::string pageMessage (const Body& body)
{
    const std::string head = R"({"eventId":"x","payload":)";
    return head + body (webview::detail::pageJsonLimits.maxDepth - 1, sizeCap - head.size() - 1) + "}";
}

// Identifiers stay in JUCE's pool until it is collected: without collecting, every run
// after the first would find its names there already and skip the costly insertions.
void collectIdentifiers (benchmark::State& state)
{
    state.PauseTiming();
    juce::StringPool::getGlobalPool().garbageCollect();
    state.ResumeTiming();
}

void describe (benchmark::State& state, const std::string& text, bool accepted)
{
    state.SetLabel (std::to_string (text.size()) + " bytes, " + (accepted ? "accepted" : "refused"));
}

// The preset manager's log lines, dropped: one is written for every refused file.
struct QuietLog : private juce::Logger
{
    QuietLog() { juce::Logger::setCurrentLogger (this); }
    ~QuietLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String&) override {}
};

void loadPresetFile (benchmark::State& state, const Body& body)
{
    const QuietLog quiet;
    TarselAudioProcessor processor;
    const auto text = presetFile (body);
    const auto file = processor.presetManager.getUserFolder().getParentDirectory().getChildFile ("Outside.json");
    file.replaceWithData (text.data(), text.size());

    bool loaded = false;
    for (auto _ : state)
    {
        loaded = processor.presetManager.loadPresetFromFile (file);
        collectIdentifiers (state);
    }

    describe (state, text, loaded);
    file.deleteFile();
}

void parsePageMessage (benchmark::State& state, const Body& body)
{
    const auto text = pageMessage (body);
    const auto message = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));

    bool parsed = false;
    for (auto _ : state)
    {
        parsed = webview::detail::parsePageMessage (message).has_value();
        collectIdentifiers (state);
    }

    describe (state, text, parsed);
}

// A stream of messages whose names are all new: JUCE's pool keeps names after their
// message is gone, and would grow with every message until its own collection 30 s later.
void parsePageMessagesOfNewNames (benchmark::State& state)
{
    const auto objects = (limits.maxMembers - 4) / limits.maxMembersPerObject;
    const auto message = [objects] (int number)
    {
        const auto text = R"({"eventId":"x","payload":)" + objectsOfDistinctKeys (objects, limits.maxMembersPerObject, std::to_string (number) + "-") + "}";
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    };

    int number = 0;
    auto next = message (number);
    bool parsed = false;
    for (auto _ : state)
    {
        parsed = webview::detail::parsePageMessage (next).has_value();

        state.PauseTiming();
        next = message (++number);
        state.ResumeTiming();
    }

    state.SetLabel (std::to_string (next.getNumBytesAsUTF8()) + " bytes each, " + (parsed ? "accepted" : "refused"));
}

struct Shape
{
    const char* name;
    Body body;
};

const Shape shapes[] = {
    { "many-keys-at-the-limits", manyKeysAtTheLimits },
    { "many-keys-at-the-cap", manyKeysAtTheCap },
    { "nesting-at-the-bound", nestingAtTheLimits },
    { "long-string-of-escapes", escapedString },
    { "many-strings-of-escapes", escapedStrings },
    { "many-small-values-at-the-limits", smallValuesAtTheLimits },
    { "many-small-values-at-the-cap", smallValuesAtTheCap },
};

const bool registered = []
{
    for (const auto& shape : shapes)
    {
        benchmark::RegisterBenchmark ((std::string ("OutsideInput/PresetFile/") + shape.name).c_str(), loadPresetFile, shape.body)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("OutsideInput/PageMessage/") + shape.name).c_str(), parsePageMessage, shape.body)
            ->Unit (benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark ("OutsideInput/PageMessage/many-keys-new-names-each-time", parsePageMessagesOfNewNames)
        ->Unit (benchmark::kMillisecond);
    return true;
}();
}
