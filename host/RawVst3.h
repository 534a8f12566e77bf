#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

/** Direct access to a VST3 module's own interfaces, for what a framework's hosted view hides:
    the factory record, class infos, parameter infos, program lists, processing setup and the
    raw component state. */
namespace tessavore::host
{
class RawVst3Module
{
public:
    /** Loads the shared object inside a Linux .vst3 bundle and calls its module entry. */
    explicit RawVst3Module (const juce::File& bundle);
    ~RawVst3Module();

    bool isLoaded() const noexcept { return factory != nullptr; }
    Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }

    /** The address of an exported symbol, or null. */
    void* findSymbol (const char* name) const;

    /** The shared object inside a Linux .vst3 bundle that this process can load. */
    static juce::File sharedObjectInside (const juce::File& bundle);

private:
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RawVst3Module)
};

/** One instance as a host builds it: component and controller created from the factory,
    initialised and connected to each other. */
class RawVst3Plugin
{
public:
    explicit RawVst3Plugin (const RawVst3Module& module);
    ~RawVst3Plugin();

    bool isValid() const noexcept { return component != nullptr && controller != nullptr && audioProcessor != nullptr; }

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> audioProcessor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;

    /** The component's state, as a host stores it in a project. */
    juce::MemoryBlock saveState() const;
    bool restoreState (const juce::MemoryBlock& state);

private:
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;

    JUCE_DECLARE_NON_COPYABLE (RawVst3Plugin)
};

/** The parameter changes a host hands to process(): one queue of points per parameter. */
class ParameterChangeList final : public Steinberg::Vst::IParameterChanges
{
public:
    /** Adds a point (sample offset, normalised value) to the parameter's queue. */
    void add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value);

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        explicit Queue (Steinberg::Vst::ParamID idToUse) : id (idToUse) {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points.size()); }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        Steinberg::Vst::ParamID id;
        std::vector<std::pair<Steinberg::int32, double>> points;
    };

    // Queues never move once handed out: the list is reserved up front.
    std::vector<Queue> queues;
};

/** Drives an instance's audio processing through the raw interfaces, as a host's engine does:
    bus arrangement, processing setup, activation, then process() calls. */
class RawVst3Processing
{
public:
    /** Mono or stereo on both sides, asked for and handed over alike. */
    RawVst3Processing (RawVst3Plugin& plugin, int numChannels);

    /** A host that asks for one arrangement and then hands process() buses of the given channel
        counts, which need not match it. */
    RawVst3Processing (RawVst3Plugin& plugin,
                       Steinberg::Vst::SpeakerArrangement requestedInput,
                       Steinberg::Vst::SpeakerArrangement requestedOutput,
                       int inputChannels,
                       int outputChannels);

    ~RawVst3Processing();

    /** Arranges the buses, sets up processing and activates; returns setupProcessing's result. */
    Steinberg::tresult start (double sampleRate, int maximumBlockSize);

    /** What setBusArrangements answered in start(). */
    Steinberg::tresult getArrangementResult() const noexcept { return arrangementResult; }

    /** Processes channels of `numSamples` samples. Inputs and outputs may be the same buffers;
        either may hold null channel pointers. Returns process()'s result. */
    Steinberg::tresult process (float* const* inputs,
                                float* const* outputs,
                                int numSamples,
                                Steinberg::Vst::IParameterChanges* changes = nullptr);

    /** Processes `buffer` in place. */
    Steinberg::tresult processInPlace (juce::AudioBuffer<float>& buffer, Steinberg::Vst::IParameterChanges* changes = nullptr);

private:
    RawVst3Plugin& plugin;
    Steinberg::Vst::SpeakerArrangement requestedInput, requestedOutput;
    int inputChannels, outputChannels;
    Steinberg::tresult arrangementResult = Steinberg::kNotInitialized;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (RawVst3Processing)
};

juce::String toString (const Steinberg::Vst::String128 text);
} // namespace tessavore::host
