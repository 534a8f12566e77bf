// tessavore-host: loads a VST3 bundle the way a host does and prints what the host sees.
//
//     tessavore-host [BUNDLE]        (default: ~/.vst3/TESSAVORE.vst3)

#include "HostHarness.h"

#include <iostream>

// The exit codes tell failures apart: 2 for a missing bundle folder, 3 for a bundle that lists no
// plug-in, 4 for one that lists a type but cannot be instantiated.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // A relative argument is resolved against the working directory; getChildFile takes an
    // absolute one as it stands.
    const auto bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/TESSAVORE.vst3");

    if (! bundle.isDirectory())
    {
        std::cerr << "tessavore-host: no VST3 bundle at " << bundle.getFullPathName() << "\n";
        return 2;
    }

    const auto types = tessavore::host::scanBundle (bundle);

    if (types.isEmpty())
    {
        std::cerr << "tessavore-host: " << bundle.getFullPathName() << " offers no VST3 plug-in\n";
        return 3;
    }

    juce::String error;
    auto instance = tessavore::host::loadPlugin (bundle, 48000.0, 512, error);

    if (instance == nullptr)
    {
        std::cerr << "tessavore-host: could not instantiate the plug-in: " << error << "\n";
        return 4;
    }

    // getFirst() is dereferenced here, so the empty check above has to stay ahead of it.
    std::cout << "loaded " << bundle.getFullPathName() << "\n"
              << tessavore::host::describePlugin (*types.getFirst(), *instance);
    return 0;
}
