#pragma once

#include "FactoryPresets.h"

#include <RawVst3.h>

namespace tessavore::presets
{
/** The processor component's class identifier, as the factory lists it. */
Steinberg::FUID componentClassId (const host::RawVst3Module& module);

/** Sets an instance's parameters to a preset's values the way a host does: each value as text
    through the edit controller's own text conversion, then to the processor as a parameter
    change in a process call. Returns false if a parameter is missing or refused. */
bool applyPreset (host::RawVst3Plugin& plugin, const FactoryPreset& preset);

/** A .vstpreset file holding the component state that a fresh instance of the bundle saves at the
    preset's values; empty on failure. */
juce::MemoryBlock makePresetFile (const host::RawVst3Module& module, const FactoryPreset& preset);
} // namespace tessavore::presets
