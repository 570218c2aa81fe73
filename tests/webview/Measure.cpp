// Prints how long the web view takes to show a page, how long closing it holds the message
// thread, and how much memory its processes use. A measurement, not a test: it checks nothing.

#include "support/MessagePump.h"
#include "support/OpenedPage.h"
#include "support/PrivateDisplay.h"
#include "support/ProcessProbe.h"
#include "support/TestPage.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <sys/prctl.h>

namespace
{
constexpr int runs = 10;

struct Spread
{
    std::vector<double> values;

    void print (const char* label)
    {
        std::sort (values.begin(), values.end());
        std::printf ("  %-44s min %4.0f ms, median %4.0f ms, max %4.0f ms\n", label,
                     values.front(), values[values.size() / 2], values.back());
    }
};

void printMemory (const char* label)
{
    pumpFor (1000); // let the web process settle after its first layout
    const auto processes = probe::webViewProcesses();
    const auto total = probe::memoryOf (processes);
    std::printf ("%s %zu processes, RSS %.1f MiB, PSS %.1f MiB\n", label, processes.size(),
                 static_cast<double> (total.residentKiB) / 1024.0, static_cast<double> (total.proportionalKiB) / 1024.0);

    std::map<std::string, std::vector<probe::Process>> byName;

    for (const auto& p : processes)
        byName[p.name].push_back (p);

    for (const auto& [name, group] : byName)
    {
        const auto memory = probe::memoryOf (group);
        std::printf ("  %-20s x%zu  RSS %6.1f MiB, PSS %6.1f MiB\n", name.c_str(), group.size(),
                     static_cast<double> (memory.residentKiB) / 1024.0, static_cast<double> (memory.proportionalKiB) / 1024.0);
    }
}

int measure()
{
    ParameterHost host;
    Spread toLoad, toReady, toClose;

    for (int i = 0; i < runs; ++i)
    {
        auto page = std::make_unique<OpenedPage> (host);

        if (! page->waitUntilReady())
            return 1;

        toLoad.values.push_back (page->getMillisecondsToFirstLoad());
        toReady.values.push_back (page->getMillisecondsToReady());

        const auto closing = juce::Time::getMillisecondCounterHiRes();
        page.reset();
        toClose.values.push_back (juce::Time::getMillisecondCounterHiRes() - closing);
    }

    std::printf ("Over %d openings:\n", runs);
    toLoad.print ("construction to page loaded:");
    toReady.print ("construction to page script run (native call):");
    toClose.print ("destruction (message thread held):");

    {
        OpenedPage one (host);
        one.waitUntilReady();
        printMemory ("One view open:");
    }

    std::vector<std::unique_ptr<OpenedPage>> four;

    for (int i = 0; i < 4; ++i)
    {
        four.push_back (std::make_unique<OpenedPage> (host));
        four.back()->waitUntilReady();
    }

    printMemory ("Four views open:");
    return 0;
}
}

int main()
{
    prctl (PR_SET_CHILD_SUBREAPER, 1);

    if (! frontEndLibraryIsInstalled())
    {
        std::fprintf (stderr, "Needs JUCE's front-end library\n");
        return 1;
    }

    return runOnPrivateDisplay (measure);
}
