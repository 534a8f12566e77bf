// One host-level case through the built bundle, for counting instructions under callgrind:
//
//   tessavore_host_level_run CASE BLOCK_SIZE FRAMES [--dry]
//
// processes FRAMES frames (whole blocks) of the case's programme. With --dry it does everything
// else the same (loads, starts, fills every block) but never calls process(): the instructions
// the two runs differ by, divided by FRAMES, are what the plug-in costs a frame. CASE is one of
// the names in HostLevelProgramme.h.

#include "HostLevelProgramme.h"

#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    using namespace tessavore::bench;

    if (argc < 4 || argc > 5 || (argc == 5 && std::string (argv[4]) != "--dry"))
    {
        std::cerr << "usage: " << argv[0] << " CASE BLOCK_SIZE FRAMES [--dry]\n";
        return 2;
    }

    const std::string caseName = argv[1];
    const auto blockSize = std::stoi (argv[2]);
    const auto frames = std::stoll (argv[3]);
    const auto dry = argc == 5;

    const NamedHostCase* found = nullptr;

    for (const auto& c : hostLevelCases)
        if (c.name == caseName)
            found = &c;

    if (found == nullptr || blockSize <= 0 || frames < 0 || frames % blockSize != 0)
    {
        std::cerr << argv[0] << ": unknown case, or FRAMES not a whole number of blocks\n";
        return 2;
    }

    const tessavore::host::RawVst3Module module (juce::File { TESSAVORE_BUNDLE_PATH });
    HostLevelRun run (module, found->value, blockSize);

    if (! run.isValid())
    {
        std::cerr << argv[0] << ": the bundle did not load\n";
        return 1;
    }

    for (juce::int64 done = 0; done < frames; done += blockSize)
    {
        if (dry)
            run.fillNextBlock();
        else
            run.processNextBlock();
    }

    // Every output sample is finite, whatever the input; a run that breaks that is no figure.
    return std::isfinite (run.output()[0]) ? 0 : 1;
}
