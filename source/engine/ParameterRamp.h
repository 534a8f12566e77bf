#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tessavore::engine
{
/** A parameter's ramp, moving exactly as juce::SmoothedValue<float, Smoothing> does, value for
    value (the same steps, rounded the same way), with one addition: fill() writes a stretch of
    values from one tight loop, where calling getNextValue() for each would test the countdown
    twice a sample. */
template <class Smoothing>
class ParameterRamp
{
public:
    static constexpr bool multiplicative = std::is_same_v<Smoothing, juce::ValueSmoothingTypes::Multiplicative>;

    explicit ParameterRamp (float initial) noexcept : current (initial), target (initial) {}

    /** A ramp of floor(seconds * sampleRate) samples; the value jumps to the target. */
    void reset (double sampleRate, double seconds) noexcept
    {
        stepsToTarget = static_cast<int> (std::floor (seconds * sampleRate));
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        target = current = value;
        countdown = 0;
    }

    /** A target that differs from the present one restarts the ramp from where it stands. */
    void setTargetValue (float value) noexcept
    {
        // The same target again, as most blocks bring it, answers before the tolerance is worked out.
        if (juce::exactlyEqual (value, target) || juce::approximatelyEqual (value, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        countdown = stepsToTarget;

        if constexpr (multiplicative)
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / static_cast<float> (countdown));
        else
            step = (target - current) / static_cast<float> (countdown);
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getTargetValue() const noexcept { return target; }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? advance (current) : target;
        return current;
    }

    /** The next `numValues` values, as as many calls of getNextValue() return them. */
    void fill (float* values, int numValues) noexcept
    {
        auto i = 0;

        if (countdown > 0)
        {
            // The countdown's last step lands on the target exactly, as getNextValue() does.
            const auto steps = std::min (numValues, countdown - 1);
            auto value = current;

            // Four at a time, which halves the loop's own instructions.
            for (; i + 4 <= steps; i += 4)
            {
                values[i] = value = advance (value);
                values[i + 1] = value = advance (value);
                values[i + 2] = value = advance (value);
                values[i + 3] = value = advance (value);
            }

            for (; i < steps; ++i)
                values[i] = value = advance (value);

            current = value;
            countdown -= steps;

            if (i < numValues)
                setCurrentAndTargetValue (target);
        }

        std::fill (values + i, values + numValues, target);
    }

private:
    float advance (float value) const noexcept
    {
        if constexpr (multiplicative)
            return value * step;
        else
            return value + step;
    }

    float current, target, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};
} // namespace tessavore::engine
