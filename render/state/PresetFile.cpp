#include "state/PresetFile.h"

#include "state/StateFile.h"

#include <FactoryPresets.h>
#include <PluginProcessor.h>

namespace tessavore::render
{
namespace
{
// A preset is a few hundred bytes; the cap keeps arbitrary files from being read whole.
constexpr juce::int64 maximumPresetSize = 1 << 20;

// The processor component's class identifier, as the preset's header writes it: the ASCII text
// "VSTTsvrtessavore" in hexadecimal.
constexpr char componentClassId[] = "565354547376727465737361766F7265";

[[noreturn]] void failPreset (const juce::File& file, const juce::String& problem)
{
    throw RenderFailure { ExitCode::badStateFile,
                          "preset file '" + file.getFullPathName() + "' " + problem
                              + "; expected a .vstpreset of TESSAVORE" };
}

/** Bounds-checked reads from the file's bytes; any read past the end fails the preset. */
class Reader
{
public:
    Reader (const juce::MemoryBlock& dataToRead, const juce::File& fileRead) : data (dataToRead), file (fileRead) {}

    juce::Span<const char> bytes (size_t offset, size_t count) const
    {
        if (offset > data.getSize() || count > data.getSize() - offset)
            failPreset (file, "ends early");

        return { static_cast<const char*> (data.getData()) + offset, count };
    }

    bool textAt (size_t offset, const char* text) const
    {
        const auto span = bytes (offset, std::strlen (text));
        return std::equal (span.begin(), span.end(), text);
    }

    juce::uint32 bigEndian32 (size_t offset) const { return juce::ByteOrder::bigEndianInt (bytes (offset, 4).data()); }
    juce::uint32 littleEndian32 (size_t offset) const { return juce::ByteOrder::littleEndianInt (bytes (offset, 4).data()); }
    juce::uint64 littleEndian64 (size_t offset) const { return juce::ByteOrder::littleEndianInt64 (bytes (offset, 8).data()); }

private:
    const juce::MemoryBlock& data;
    const juce::File& file;
};

/** Offset and size of the component state ("Comp" chunk) of a .vstpreset. */
std::pair<size_t, size_t> componentChunk (const Reader& reader, const juce::File& file)
{
    // Header: "VST3", version, the class identifier as 32 characters, the chunk list's offset.
    if (! reader.textAt (0, "VST3"))
        failPreset (file, "does not start with \"VST3\"");

    if (! reader.textAt (8, componentClassId))
        failPreset (file, "belongs to another plug-in");

    const auto listOffset = static_cast<size_t> (reader.littleEndian64 (40));

    if (! reader.textAt (listOffset, "List"))
        failPreset (file, "has no chunk list");

    // Entries: identifier, offset and size.
    const auto entries = reader.littleEndian32 (listOffset + 4);

    for (juce::uint32 i = 0; i < entries; ++i)
    {
        const auto entry = listOffset + 8 + static_cast<size_t> (i) * 20;

        if (reader.textAt (entry, "Comp"))
            return { static_cast<size_t> (reader.littleEndian64 (entry + 4)), static_cast<size_t> (reader.littleEndian64 (entry + 12)) };
    }

    failPreset (file, "holds no component state");
}
} // namespace

const presets::FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : presets::factoryPresets)
        if (name.trim().equalsIgnoreCase (preset.name))
            return &preset;

    return nullptr;
}

juce::String factoryPresetNames()
{
    juce::StringArray names;

    for (const auto& preset : presets::factoryPresets)
        names.add (preset.name);

    return names.joinIntoString (", ");
}

void applyFactoryPreset (const presets::FactoryPreset& preset, juce::AudioProcessorValueTreeState& parameters)
{
    const std::pair<const char*, float> values[] {
        { tessavore::parameters::frequency.id, preset.frequencyHz },
        { tessavore::parameters::q.id, preset.q },
        { tessavore::parameters::parallelAmount.id, preset.parallelAmountPercent },
        { tessavore::parameters::saturation.id, preset.saturationPercent },
    };

    for (const auto& [id, value] : values)
    {
        auto* parameter = parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

juce::MemoryBlock loadPresetState (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters)
{
    if (file.isDirectory())
        throw RenderFailure { ExitCode::badStateFile,
                              "--preset " + quoted (file) + " is a folder; give a .vstpreset file in it, or a factory preset by name: " + factoryPresetNames() };

    if (! file.existsAsFile())
        throw RenderFailure { ExitCode::badStateFile,
                              "--preset " + quoted (file) + " is neither a preset file nor a factory preset; the factory presets are " + factoryPresetNames() };

    if (file.getSize() > maximumPresetSize)
        failPreset (file, "is too large to be a preset");

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        failPreset (file, "cannot be read");

    const Reader reader (data, file);
    const auto [component, componentSize] = componentChunk (reader, file);

    // The component state of the plug-in's VST3 build: a "VstW" header, then a VST2-compatible
    // bank ("CcnK", "FBCh", the plug-in code "Tsvr") whose opaque chunk starts with the
    // processor's blob, followed by the framework's own private data.
    if (! reader.textAt (component, "VstW"))
        failPreset (file, "holds a component state without the \"VstW\" header");

    const auto bank = component + 8 + reader.bigEndian32 (component + 4);

    if (! reader.textAt (bank, "CcnK") || ! reader.textAt (bank + 8, "FBCh") || ! reader.textAt (bank + 16, "Tsvr"))
        failPreset (file, "holds a component state that is not a TESSAVORE bank");

    constexpr size_t bankHeaderSize = 160; // through the chunk's size field
    const auto chunk = bank + bankHeaderSize;
    const auto chunkSize = reader.bigEndian32 (bank + bankHeaderSize - 4);

    if (chunk + chunkSize > component + componentSize)
        failPreset (file, "holds a bank chunk larger than its component state");

    if (! reader.textAt (chunk, "VC2!"))
        failPreset (file, "holds no TESSAVORE state");

    const auto blobSize = static_cast<size_t> (reader.littleEndian32 (chunk + 4)) + 9;

    if (blobSize > chunkSize)
        failPreset (file, "holds a TESSAVORE state longer than its chunk");

    const auto blob = reader.bytes (chunk, blobSize);
    return checkedState (juce::MemoryBlock (blob.data(), blob.size()), file, parameters);
}
} // namespace tessavore::render
