/*
 * Extends the console reporter so that, after the usual output, a table compares the cost per
 * stereo frame of each benchmark across block sizes. ReportRuns keeps one "per_frame" value for
 * each benchmark function and argument string. Names and block sizes are kept in the order first
 * reported. Finalize then prints a row of nanoseconds for each name, followed by each name's ratio
 * to the baseline. Cells with no value print as "-".
 */
#include "FrameCostTable.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

FrameCostTable::FrameCostTable (std::string baselineName) : baseline (std::move (baselineName)) {}

double FrameCostTable::fastest (const std::vector<double>& values)
{
    // An empty list gives 0.0, which the table treats as a missing value.
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}

void FrameCostTable::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        const auto counter = run.counters.find ("per_frame");
        // With repetitions, only the "fastest" aggregate counts; the per-repetition runs and the
        // other statistics are skipped.
        const auto isFastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "fastest";
        // A benchmark run without repetitions produces no aggregate, so its single iteration run
        // is used instead.
        const auto isOnlyRun = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (counter == run.counters.end() || run.error_occurred || ! (isFastest || isOnlyRun))
            continue;

        const auto& name = run.run_name.function_name;
        const auto& blockSize = run.run_name.args;
        if (std::find (names.begin(), names.end(), name) == names.end())
            names.push_back (name);
        if (std::find (blockSizes.begin(), blockSizes.end(), blockSize) == blockSizes.end())
            blockSizes.push_back (blockSize);
        // A later report for the same name and block size overwrites the earlier value.
        secondsPerFrame[name][blockSize] = counter->second.value;
    }
}

void FrameCostTable::Finalize()
{
    ConsoleReporter::Finalize();
    // If no run reported "per_frame", no table is printed.
    if (names.empty())
        return;

    constexpr int labelWidth = 48, columnWidth = 10;
    auto& out = GetOutputStream();
    const auto at = [this] (const std::string& name, const std::string& blockSize)
    {
        const auto row = secondsPerFrame.find (name);
        if (row == secondsPerFrame.end())
            return 0.0;
        const auto value = row->second.find (blockSize);
        return value == row->second.end() ? 0.0 : value->second;
    };
    const auto printRow = [&] (const std::string& label, auto valueFor)
    {
        out << std::left << std::setw (labelWidth) << label << std::right << std::fixed << std::setprecision (3);
        for (const auto& blockSize : blockSizes)
        {
            const auto value = valueFor (blockSize);
            out << std::setw (columnWidth);
            if (value > 0.0)
                out << value;
            else
                out << "-";
        }
        out << "\n";
    };

    out << "\n"
        << std::left << std::setw (labelWidth) << "ns per stereo frame, block size:" << std::right;
    for (const auto& blockSize : blockSizes)
        out << std::setw (columnWidth) << blockSize;
    out << "\n";

    for (const auto& name : names)
        printRow (name, [&] (const std::string& blockSize)
                  { return at (name, blockSize) * 1.0e9; });

    out << "\n";
    for (const auto& name : names)
        if (name != baseline)
            printRow (name + " / " + baseline,
                      [&] (const std::string& blockSize)
                      {
                          const auto base = at (baseline, blockSize);
                          // A missing baseline cell gives 0.0, which prints "-". For example, 4.2
                          // ns against 2.1 ns prints 2.000.
                          return base > 0.0 ? at (name, blockSize) / base : 0.0;
                      });
    out << std::flush;
}
