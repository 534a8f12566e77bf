// tessavore-presets: writes TESSAVORE's factory presets as .vstpreset files, each holding the
// component state the built plug-in saves at the preset's values.
//
//     tessavore-presets BUNDLE OUTPUT_FOLDER

#include "FactoryPresetWriter.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tessavore-presets BUNDLE OUTPUT_FOLDER\n";
        return 2;
    }

    // Declared before the module, so that at exit the module is destroyed first, while JUCE is
    // still initialised.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
    const auto bundle = workingDirectory.getChildFile (argv[1]);
    const auto outputFolder = workingDirectory.getChildFile (argv[2]);

    const tessavore::host::RawVst3Module module (bundle);

    if (! module.isLoaded())
    {
        std::cerr << "tessavore-presets: cannot load the VST3 bundle " << bundle.getFullPathName() << "\n";
        return 1;
    }

    // A folder that already exists counts as success, so the tool can run again into the same one.
    if (! outputFolder.createDirectory())
    {
        std::cerr << "tessavore-presets: cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& preset : tessavore::presets::factoryPresets)
    {
        // The preset's name becomes the file name unchanged, for example "Kick Weight.vstpreset",
        // so two presets of the same name would overwrite each other.
        const auto file = outputFolder.getChildFile (juce::String (preset.name) + ".vstpreset");
        const auto data = tessavore::presets::makePresetFile (module, preset);

        // An empty block means the plug-in gave no state. The first failure ends the run, and
        // files written before it stay in the folder.
        if (data.isEmpty() || ! file.replaceWithData (data.getData(), data.getSize()))
        {
            std::cerr << "tessavore-presets: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        std::cout << "wrote " << file.getFullPathName() << "\n";
    }

    return 0;
}
