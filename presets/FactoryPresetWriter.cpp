/*
 * Produces the bytes of a .vstpreset by driving a real plug-in instance instead of composing the
 * state by hand. makePresetFile creates the instance, and applyPreset finds parameters by title,
 * has the controller turn text into normalised values, and delivers them in one block of silence.
 * The state is saved only after that block, under the class identifier read from the factory.
 */
#include "FactoryPresetWriter.h"

#include <Parameters.h>

#include <utility>

namespace tessavore::presets
{
namespace
{
/** The host parameter number of the parameter titled `title`, or none. */
std::optional<Steinberg::Vst::ParamID> findParameter (Steinberg::Vst::IEditController& controller, const juce::String& title)
{
    // Titles must match exactly, and the first match wins.
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};

        if (controller.getParameterInfo (i, info) == Steinberg::kResultOk && host::toString (info.title) == title)
            return info.id;
    }

    return std::nullopt;
}

std::optional<double> normalisedValueOfText (Steinberg::Vst::IEditController& controller, Steinberg::Vst::ParamID id, const juce::String& text)
{
    Steinberg::Vst::String128 vstText {};
    // The limit is in bytes, not characters: a String128 holds 128 UTF-16 units, so 256 bytes.
    text.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (vstText), sizeof (vstText));

    Steinberg::Vst::ParamValue normalised = 0.0;

    if (controller.getParamValueByString (id, vstText, normalised) != Steinberg::kResultOk)
        return std::nullopt;

    return normalised;
}
} // namespace

Steinberg::FUID componentClassId (const host::RawVst3Module& module)
{
    auto* factory = module.getFactory();

    // A null factory skips the loop and yields the empty identifier.
    for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};

        if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            return Steinberg::FUID::fromTUID (info.cid);
    }

    return {};
}

bool applyPreset (host::RawVst3Plugin& plugin, const FactoryPreset& preset)
{
    host::ParameterChangeList changes;

    for (size_t i = 0; i < preset.values.size(); ++i)
    {
        const auto value = preset.values[i];
        const auto id = findParameter (*plugin.controller, tessavore::parameters::all[i].name);

        if (! id.has_value())
            return false;

        const auto normalised = normalisedValueOfText (*plugin.controller, *id, juce::String (value));

        if (! normalised.has_value())
            return false;

        // Offset 0 makes the change due at the first sample of the block.
        changes.add (*id, 0, *normalised);
    }

    host::RawVst3Processing processing (plugin, 2);

    if (processing.start (48000.0, 64) != Steinberg::kResultOk)
        return false;

    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    // The text conversion only computed numbers; this call is what hands them to the processor.
    return processing.processInPlace (silence, &changes) == Steinberg::kResultOk;
}

juce::MemoryBlock makePresetFile (const host::RawVst3Module& module, const FactoryPreset& preset)
{
    host::RawVst3Plugin plugin (module);

    if (! plugin.isValid() || ! applyPreset (plugin, preset))
        return {};

    Steinberg::MemoryStream stream;

    // No controller is passed, so the file holds component state alone.
    if (! Steinberg::Vst::PresetFile::savePreset (&stream, componentClassId (module), plugin.component))
        return {};

    // The block copies the bytes, since the stream ends with this function.
    return { stream.getData(), static_cast<size_t> (stream.getSize()) };
}
} // namespace tessavore::presets
