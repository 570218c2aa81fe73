// How long the editor takes to bring the page to its first meter reading, and what one
// meter tick costs the message thread. Runs its own Xvfb server and a scratch home folder.

#include "EditorWindow.h"
#include "MeterScript.h"

#include "support/MessagePump.h"
#include "support/PrivateDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
// Installed in the page as soon as updateMeters exists; keeps the wall-clock time of the
// first call it sees. A tick that lands between the definition and this poll is missed,
// which makes a run one tick (33 ms) late: the median hides such runs.
const juce::String firstMeterCallProbe = R"(
    (() => {
        if (typeof window.updateMeters !== 'function')
            return null;
        if (window.benchFirstMeterCallAt === undefined) {
            window.benchFirstMeterCallAt = null;
            const pageUpdateMeters = window.updateMeters;
            window.updateMeters = (...readings) => {
                if (window.benchFirstMeterCallAt === null)
                    window.benchFirstMeterCallAt = performance.timeOrigin + performance.now();
                pageUpdateMeters (...readings);
            };
        }
        return window.benchFirstMeterCallAt;
    }) ()
)";

void setCounters (benchmark::State& state, std::vector<double> milliseconds)
{
    if (milliseconds.empty())
        return;

    std::sort (milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["min_ms"] = milliseconds.front();
    state.counters["max_ms"] = milliseconds.back();
}

void editorConstructionToFirstUpdateMeters (benchmark::State& state)
{
    TarselAudioProcessor processor;
    std::vector<double> milliseconds;

    for (auto _ : state)
    {
        const auto startedAt = juce::Time::currentTimeMillis();
        EditorWindow window (processor);
        double firstCallAt = 0.0;

        const auto arrived = pumpUntil ([&]
                                        {
            const auto answer = window.evaluate (firstMeterCallProbe, 1000);
            firstCallAt = answer.has_value() && ! answer->isVoid() ? static_cast<double> (*answer) : 0.0;
            return firstCallAt > 0.0; },
                                        30000);

        if (! arrived)
        {
            state.SkipWithError ("the page never received a meter reading");
            break;
        }

        const auto elapsedMs = firstCallAt - static_cast<double> (startedAt);
        milliseconds.push_back (elapsedMs);
        state.SetIterationTime (elapsedMs / 1000.0);
    }

    setCounters (state, milliseconds);
}

void meterTickWithPageLoaded (benchmark::State& state)
{
    TarselAudioProcessor processor;
    EditorWindow window (processor);

    if (! window.waitForPage())
    {
        state.SkipWithError ("the page never loaded");
        return;
    }

    auto& editor = window.getEditor();
    editor.stopTimer();

    for (auto _ : state)
        editor.timerCallback();

    // Lets the page work through the scripts before the editor closes.
    window.evaluate ("true", 30000);
}

void meterScriptText (benchmark::State& state)
{
    float reading = -60.0f;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (makeMeterScript (reading, reading + 1.0f, 3.25f, reading + 2.0f));
        reading = reading > 0.0f ? -60.0f : reading + 0.125f;
    }
}
}

BENCHMARK (editorConstructionToFirstUpdateMeters)->UseManualTime()->Iterations (15)->Unit (benchmark::kMillisecond);
BENCHMARK (meterTickWithPageLoaded)->Iterations (20000)->Unit (benchmark::kMicrosecond);
BENCHMARK (meterScriptText)->Unit (benchmark::kNanosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    const auto result = runOnPrivateDisplay ([]
                                             {
                                                 benchmark::RunSpecifiedBenchmarks();
                                                 return 0; });

    benchmark::Shutdown();
    return result;
}
