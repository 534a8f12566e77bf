#pragma once

#include <array>

/** TESSAVORE's factory presets: what each is for and its four values, as a user would type them
    into the plug-in. The generator writes one .vstpreset per entry; the tests check the files
    against this table. */
namespace tessavore::presets
{
struct FactoryPreset
{
    const char* name; // also the file name, without ".vstpreset"
    const char* purpose;
    float frequencyHz;
    float q;
    float parallelAmountPercent;
    float saturationPercent;
};

// Reasoning, from the plug-in's behaviour: the band is compressed (threshold trailing its own
// average by 8 dB) and added to the untouched input, so the parallel amount is how much of the
// evened-out band is added; Q sets how wide a region is thickened; saturation adds harmonics
// of the band, which is what makes low bands audible on small speakers.
inline constexpr std::array<FactoryPreset, 7> factoryPresets { {
    // Kick fundamentals sit at 50-90 Hz; a moderately narrow band avoids the bass guitar's mud
    // above, a little drive adds the upper harmonics that carry weight on small speakers.
    { "Kick Weight", "weight and punch for kick drums, around 70 Hz", 70.0f, 1.4f, 35.0f, 15.0f },
    // Snare crack lives around 2 kHz; Q 2 keeps the ring and the hi-hat spill out of the band.
    { "Snare Crack", "crack and snap for snares, around 2 kHz", 2000.0f, 2.0f, 40.0f, 20.0f },
    // A broad, clean band at 3 kHz: presence that follows the singer's level, no drive.
    { "Vocal Presence", "steady presence for lead vocals, around 3 kHz", 3000.0f, 1.0f, 30.0f, 0.0f },
    // A wide top band, compressed so that sibilant peaks do not jump out; clean.
    { "Air", "open air on vocals, overheads or a mix, around 11 kHz", 11000.0f, 0.7f, 25.0f, 0.0f },
    // Bass growl is in the upper harmonics around 700 Hz; heavy drive turns them into grit
    // while the fundamentals pass untouched.
    { "Bass Growl", "grit and growl for bass guitar and synth bass, around 700 Hz", 700.0f, 1.5f, 50.0f, 60.0f },
    // Body of toms, acoustic guitar and piano sits around 250 Hz; a touch of drive for warmth.
    { "Low-Mid Body", "body and warmth for toms, acoustic guitar and piano, around 250 Hz", 250.0f, 1.0f, 35.0f, 10.0f },
    // Very wide and gentle, centred in the mids: the whole programme moves together a little.
    { "Gentle Band Glue", "gentle glue for a bus or a mix, broad band around 1 kHz", 1000.0f, 0.5f, 20.0f, 0.0f },
} };

/** A preset's four values in the parameters' host order, that of tessavore::parameters::all. */
inline constexpr std::array<float, 4> valuesOf (const FactoryPreset& preset)
{
    return { preset.frequencyHz, preset.q, preset.parallelAmountPercent, preset.saturationPercent };
}
} // namespace tessavore::presets
