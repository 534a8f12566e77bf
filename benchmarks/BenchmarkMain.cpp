#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The benchmarks run on a JUCE message thread, as the editor and a host's calls do.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
