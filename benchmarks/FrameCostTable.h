#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console output, followed by a table of every benchmark that reports a cost per
// stereo frame ("per_frame"): one row per benchmark, one column per block size, then
// each row's ratio to a baseline benchmark. With repetitions, the fastest repetition is
// taken: on a busy machine that is the figure least disturbed by other work.
class FrameCostTable : public benchmark::ConsoleReporter
{
public:
    explicit FrameCostTable (std::string baselineName);

    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override;

    // Register with a benchmark to make the fastest repetition available to the table.
    static double fastest (const std::vector<double>& values);

private:
    std::string baseline;
    std::vector<std::string> names;
    std::vector<std::string> blockSizes;
    std::map<std::string, std::map<std::string, double>> secondsPerFrame;
};
