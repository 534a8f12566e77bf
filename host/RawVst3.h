#pragma once

#include <juce_core/juce_core.h>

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

juce::String toString (const Steinberg::Vst::String128 text);
} // namespace tessavore::host
