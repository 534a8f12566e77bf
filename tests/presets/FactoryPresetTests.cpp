// The factory presets as hosts and the renderer use them: each .vstpreset loaded into the built
// bundle the way a host loads one, and rendered by tessavore-render against the same values
// given as options.

#include <FactoryPresetWriter.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using tessavore::presets::FactoryPreset;
using tessavore::presets::factoryPresets;

const juce::File bundle { TESSAVORE_BUNDLE_PATH };
const juce::File presetFolder { TESSAVORE_PRESET_DIR };
const juce::File renderer { TESSAVORE_RENDER_PATH };

juce::File presetFile (const FactoryPreset& preset)
{
    return presetFolder.getChildFile (juce::String (preset.name) + ".vstpreset");
}

/** The parameter values written in the processor's state inside a component state or a preset. */
juce::StringPairArray savedValues (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto* end = bytes + data.getSize();
    const std::string open = "<Parameters>", close = "</Parameters>";
    const auto* from = std::search (bytes, end, open.begin(), open.end());
    const auto* to = std::search (from, end, close.begin(), close.end());
    juce::StringPairArray values;

    if (to == end)
        return values;

    if (const auto xml = juce::parseXML (juce::String::fromUTF8 (from, static_cast<int> (to - from) + static_cast<int> (close.size()))))
        for (const auto* child : xml->getChildIterator())
            values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));

    return values;
}

class FactoryPresetTest : public ::testing::TestWithParam<FactoryPreset>
{
};

TEST_P (FactoryPresetTest, LoadedIntoTheBundleLikeAHostItGivesExactlyItsValues)
{
    const auto& preset = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (presetFile (preset).loadFileAsData (file)) << presetFile (preset).getFullPathName();

    const tessavore::host::RawVst3Module module (bundle);
    ASSERT_TRUE (module.isLoaded());
    tessavore::host::RawVst3Plugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    // A host reads the preset's component state into IComponent::setState and hands the same
    // state to the controller, which is what the SDK's own preset loader does.
    Steinberg::MemoryStream stream (file.getData(), static_cast<Steinberg::TSize> (file.getSize()));
    ASSERT_TRUE (Steinberg::Vst::PresetFile::loadPreset (&stream, tessavore::presets::componentClassId (module), plugin.component, plugin.controller));

    // The processor then saves exactly what the preset holds...
    const auto saved = savedValues (plugin.saveState());
    EXPECT_EQ (saved, savedValues (file)) << preset.name;

    // ...which is the preset's values, as near as single precision gets to them.
    const std::pair<const char*, float> expected[] { { "frequency", preset.frequencyHz },
                                                     { "q", preset.q },
                                                     { "parallelAmount", preset.parallelAmountPercent },
                                                     { "saturation", preset.saturationPercent } };
    ASSERT_EQ (saved.size(), 4);

    for (const auto& [id, value] : expected)
        EXPECT_NEAR (saved[id].getDoubleValue(), value, 1.0e-6 * value) << preset.name << ": " << id;
}

/** Runs the renderer; returns its exit code, with its output on failure. */
int render (const juce::StringArray& arguments, juce::String& output)
{
    juce::ChildProcess process;
    juce::StringArray command { renderer.getFullPathName() };
    command.addArray (arguments);

    if (! process.start (command))
        return -1;

    output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return static_cast<int> (process.getExitCode());
}

/** The demo material: drum-like bursts over a bass line, from tessavore-demo-signal. */
juce::File writeTestInput (const juce::File& folder)
{
    const auto file = folder.getChildFile ("input.wav");
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { TESSAVORE_DEMO_SIGNAL_PATH, file.getFullPathName() }) || ! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        ADD_FAILURE() << "cannot write " << file.getFullPathName();

    return file;
}

TEST_P (FactoryPresetTest, RendersBitForBitAsItsValuesGivenAsOptions)
{
    const auto& preset = GetParam();
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto input = writeTestInput (folder);
    const auto withPreset = folder.getChildFile ("preset.wav");
    const auto withOptions = folder.getChildFile ("options.wav");

    juce::String output;
    ASSERT_EQ (render ({ input.getFullPathName(), withPreset.getFullPathName(), "--bit-depth", "32f", "--preset", presetFile (preset).getFullPathName() }, output), 0) << output;
    ASSERT_EQ (render ({ input.getFullPathName(), withOptions.getFullPathName(), "--bit-depth", "32f", "--frequency", juce::String (preset.frequencyHz), "--q", juce::String (preset.q), "--parallel", juce::String (preset.parallelAmountPercent), "--saturation", juce::String (preset.saturationPercent) },
                       output),
               0)
        << output;

    // And by its name, which takes the values from the same table the files are written from.
    const auto byName = folder.getChildFile ("by-name.wav");
    ASSERT_EQ (render ({ input.getFullPathName(), byName.getFullPathName(), "--bit-depth", "32f", "--preset", preset.name }, output), 0) << output;

    juce::MemoryBlock presetRender, optionsRender, nameRender, inputData;
    ASSERT_TRUE (withPreset.loadFileAsData (presetRender) && withOptions.loadFileAsData (optionsRender) && byName.loadFileAsData (nameRender)
                 && input.loadFileAsData (inputData));
    EXPECT_TRUE (presetRender == optionsRender) << preset.name;
    EXPECT_TRUE (nameRender == presetRender) << preset.name;
    // The preset does something: the render is not the input passed through.
    EXPECT_FALSE (presetRender == inputData);

    folder.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets,
                          FactoryPresetTest,
                          ::testing::ValuesIn (factoryPresets),
                          [] (const auto& testInfo)
                          { return juce::String (testInfo.param.name).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").toStdString(); });

TEST (FactoryPresets, TheBuildWritesOneFilePerPresetAndNoOthers)
{
    juce::StringArray expected, found;

    for (const auto& preset : factoryPresets)
        expected.add (juce::String (preset.name) + ".vstpreset");

    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        found.add (file.getFileName());

    expected.sort (false);
    found.sort (false);
    EXPECT_EQ (found, expected);
}

TEST (FactoryPresets, TheRendererRefusesPresetsThatAreNotTessavoreStates)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto input = writeTestInput (folder);

    juce::MemoryBlock good;
    ASSERT_TRUE (presetFile (factoryPresets.front()).loadFileAsData (good));

    // What each damaged copy is, and the bytes changed: offset and new byte.
    const struct
    {
        const char* what;
        size_t size;
        int offset;
        char byte;
    } cases[] {
        { "cut off inside its chunk list", good.getSize() - 10, -1, 0 },
        { "made for another plug-in", good.getSize(), 8, '7' },
        // The component state starts at 48; its "VstW" header and the bank's header come
        // before the processor's "VC2!".
        { "without the processor's state", good.getSize(), 48 + 16 + 160 + 2, 'X' },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock damaged (good.getData(), c.size);

        if (c.offset >= 0)
            static_cast<char*> (damaged.getData())[c.offset] = c.byte;

        const auto file = folder.getChildFile ("damaged.vstpreset");
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

        juce::String output;
        EXPECT_EQ (render ({ input.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(), "--preset", file.getFullPathName() }, output), 6)
            << c.what << ": " << output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists()) << c.what;
    }

    folder.deleteRecursively();
}
} // namespace
