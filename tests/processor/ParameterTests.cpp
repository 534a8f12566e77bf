/*
 * Pins the plug-in's parameters as a host meets them: order, ids, ranges, conversion from text and
 * to text, and the calls made to state listeners. Each test builds its own
 * TessavoreAudioProcessor, so no value carries over between tests. The layout test walks the
 * parameters by index, because their order is part of what it fixes, while the others look them up
 * by id. Values that have passed through the normalised 0 to 1 range are compared with a
 * tolerance, since that trip in single precision need not return the same float.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The id must be one the layout declares, because the looked-up pointer is dereferenced. The
// reference belongs to the processor and ends with it.
juce::RangedAudioParameter& parameter (TessavoreAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameterState.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

/** Distance between two floats in units in the last place. */
int64_t ulpsBetween (float a, float b)
{
    // Turns a float's bits into an integer that rises with its value. Positive floats keep their
    // bits and negative ones are mirrored below zero, so -0.0 and +0.0 both map to 0 and
    // neighbouring floats always differ by 1.
    const auto ordered = [] (float x)
    {
        int32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits < 0 ? int64_t (std::numeric_limits<int32_t>::min()) - bits : int64_t (bits);
    };
    // Two keys can lie almost 2^32 apart, so the subtraction needs 64 bits.
    return std::llabs (ordered (a) - ordered (b));
}

TEST (Parameters, LayoutHasFourFloatParametersInHostOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
        const char* label;
    };

    // The rows stand in the order the host must see. An interval of 0 leaves the frequency
    // continuous, and a skew below 1 gives the low end more of the travel: with 0.25, half way is
    // 1268.75 Hz.
    const Expected expected[] {
        { "frequency", "Frequency", 20.0f, 20000.0f, 0.0f, 0.25f, 1200.0f, "Hz" },
        { "q", "Q", 0.2f, 12.0f, 0.001f, 0.35f, 1.2f, "" },
        { "parallelAmount", "Parallel Amount", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f, "%" },
        { "saturation", "Saturation", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "%" },
    };

    TessavoreAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops the test here on a mismatch, as the loop indexes both lists up to 3.
    ASSERT_EQ (parameters.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto& e = expected[i];
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (p, nullptr) << e.id;

        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getVersionHint(), 1) << e.id;
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->range.start, e.start) << e.id;
        EXPECT_EQ (p->range.end, e.end) << e.id;
        EXPECT_EQ (p->range.interval, e.interval) << e.id;
        EXPECT_EQ (p->range.skew, e.skew) << e.id;
        EXPECT_FALSE (p->range.symmetricSkew) << e.id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_FALSE (p->isDiscrete());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // Goes through the base class because AudioParameterFloat overrides getDefaultValue
        // privately. The default is stored normalised, so converting it back may miss the declared
        // number by an ulp or two.
        EXPECT_LE (ulpsBetween (p->range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), e.defaultValue), 2) << e.id;

        // This atomic holds the value in plain units, 1200 for the frequency, and not its position
        // between 0 and 1.
        auto* raw = processor.parameterState.getRawParameterValue (e.id);
        ASSERT_NE (raw, nullptr) << e.id;
        EXPECT_LE (ulpsBetween (raw->load(), e.defaultValue), 2) << e.id;
    }
}

// Checks the skew in both directions against the closed form, which for the frequency is a fourth
// power, as 1 / 0.25 = 4.
TEST (Parameters, SkewedRangesMapNormalisedValues)
{
    TessavoreAudioProcessor processor;
    const auto& frequency = parameter (processor, "frequency").getNormalisableRange();
    const auto& q = parameter (processor, "q").getNormalisableRange();
    const auto& amount = parameter (processor, "parallelAmount").getNormalisableRange();

    // Closed forms: v = start + (end - start) * p^(1/skew).
    EXPECT_FLOAT_EQ (frequency.convertFrom0to1 (0.0f), 20.0f);
    // 0.5^4 = 1/16, so the middle of the range is 20 + 1248.75 = 1268.75 Hz.
    EXPECT_FLOAT_EQ (frequency.convertFrom0to1 (0.5f), 20.0f + 19980.0f / 16.0f);
    EXPECT_FLOAT_EQ (frequency.convertFrom0to1 (1.0f), 20000.0f);
    EXPECT_NEAR (frequency.convertFrom0to1 (0.25f), 20.0f + 19980.0f / 256.0f, 1.0e-3);
    EXPECT_NEAR (frequency.convertFrom0to1 (0.75f), 20.0f + 19980.0f * std::pow (0.75, 4.0), 1.0e-2);
    // The inverse takes the fourth root: 1180 / 19980 is about 0.0591, whose fourth root is about
    // 0.493.
    EXPECT_NEAR (frequency.convertTo0to1 (1200.0f), std::pow (1180.0 / 19980.0, 0.25), 1.0e-6);

    // Asks the parameter and not its range, because the parameter also snaps: 0.2 + 11.8 *
    // 0.5^(1/0.35) is about 1.8286, which the grid turns into 1.829.
    EXPECT_NEAR (parameter (processor, "q").convertFrom0to1 (0.5f), 1.829f, 1.0e-6); // snapped to the 0.001 grid
    EXPECT_NEAR (q.convertTo0to1 (1.2f), std::pow (1.0 / 11.8, 0.35), 1.0e-6);

    EXPECT_FLOAT_EQ (amount.convertTo0to1 (35.0f), 0.35f);

    // Out-of-range normalised values clamp.
    EXPECT_FLOAT_EQ (frequency.convertFrom0to1 (-1.0f), 20.0f);
    EXPECT_FLOAT_EQ (frequency.convertFrom0to1 (2.0f), 20000.0f);
}

TEST (Parameters, TextEntersThroughTheFrameworksConversion)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expectedPlain;
    };

    // Text without a number reads as 0, and the result is then clamped and snapped. "2 kHz"
    // therefore gives 2, as the unit is not applied, and is lifted to the minimum of 20. "12.345"
    // lies between two steps of 0.01 and goes to the upper one.
    const Case cases[] {
        { "q", "3.14159", 3.142f },
        { "saturation", "150", 100.0f },
        { "saturation", "no number here", 0.0f },
        { "saturation", "", 0.0f },
        { "parallelAmount", "-7", 0.0f },
        { "parallelAmount", "12.345", 12.35f },
        { "frequency", "2 kHz", 20.0f },
        { "frequency", "440", 440.0f },
        { "q", "0", 0.2f },
    };

    TessavoreAudioProcessor processor;

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        const auto plain = p.convertFrom0to1 (p.getValueForText (c.text));
        // The relative part covers large values such as 440; the absolute part keeps a margin
        // where the expected value is 0.
        EXPECT_NEAR (plain, c.expectedPlain, c.expectedPlain * 1.0e-6f + 1.0e-5f) << c.id << " \"" << c.text << "\"";
    }
}

TEST (Parameters, DefaultsReadAsFixedDecimalTexts)
{
    TessavoreAudioProcessor processor;

    // Seven decimals for the continuous frequency; the default's single-precision round trip
    // through the normalised range lands a few ulps off 1200 with glibc.
    const auto frequencyText = parameter (processor, "frequency").getCurrentValueAsText();
    // Each question mark matches exactly one character, so the pattern fixes the number of
    // decimals while letting the value fall on either side of 1200.
    EXPECT_TRUE (frequencyText.matchesWildcard ("1200.???????", false) || frequencyText.matchesWildcard ("1199.???????", false))
        << frequencyText;
    EXPECT_LE (ulpsBetween (frequencyText.getFloatValue(), 1200.0f), 2);

    // The number of decimals follows the interval: three for 0.001, two for 0.01.
    EXPECT_EQ (parameter (processor, "q").getCurrentValueAsText(), "1.200");
    EXPECT_EQ (parameter (processor, "parallelAmount").getCurrentValueAsText(), "35.00");
    EXPECT_EQ (parameter (processor, "saturation").getCurrentValueAsText(), "0.00");

    // A maximum length cuts the text.
    EXPECT_EQ (parameter (processor, "q").getText (parameter (processor, "q").getValue(), 3), "1.2");
}

TEST (Parameters, StateListenersHearEveryChangeWhileTheyAreAddedAndNoneAfter)
{
    // The framework skips its listener bookkeeping for a parameter nobody listens to; adding and
    // removing listeners must switch that on and off at the right moments.
    struct Recorder final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float value) override
        {
            EXPECT_EQ (id, "q");
            heard.push_back (value);
        }

        std::vector<float> heard;
    };

    // The arguments to setValueNotifyingHost below are normalised positions, while listeners
    // receive plain values. What they heard is therefore compared with the raw value read just
    // after each change.
    TessavoreAudioProcessor processor;
    auto& q = parameter (processor, "q");
    const auto* raw = processor.parameterState.getRawParameterValue ("q");
    Recorder first, second;

    q.setValueNotifyingHost (0.2f); // nobody listens yet
    processor.parameterState.addParameterListener ("q", &first);
    processor.parameterState.addParameterListener ("q", &second);
    q.setValueNotifyingHost (0.4f);
    const auto atPointFour = raw->load();
    processor.parameterState.removeParameterListener ("q", &first);
    q.setValueNotifyingHost (0.6f); // the second still listens
    const auto atPointSix = raw->load();
    processor.parameterState.removeParameterListener ("q", &second);
    q.setValueNotifyingHost (0.8f);

    // The first recorder was added after 0.2 and removed before 0.6, so it hears one change; the
    // second stays for one more.
    EXPECT_EQ (first.heard, std::vector<float> ({ atPointFour }));
    EXPECT_EQ (second.heard, std::vector<float> ({ atPointFour, atPointSix }));

    // Every value reaches the processor, listened to or not.
    EXPECT_FLOAT_EQ (atPointFour, q.convertFrom0to1 (0.4f));
    EXPECT_FLOAT_EQ (atPointSix, q.convertFrom0to1 (0.6f));
    EXPECT_FLOAT_EQ (raw->load(), q.convertFrom0to1 (0.8f));
}
} // namespace
