#include "tests/helpers/TestHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// Processors need JUCE's message manager, as in a host.
int main (int argc, char** argv)
{
    // Before any benchmark runs, so none of them reads or writes the developer's settings file.
    useTestHome();

    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
