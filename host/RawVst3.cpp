/*
 * Drives a VST3 plug-in through the bare Steinberg interfaces, with no JUCE hosting in between.
 * The module opens the shared object and obtains its factory, the plug-in object creates and
 * connects component and controller from it, and the processing object takes the component through
 * setup, activation and process calls. Parameter changes are collected in a list that is passed
 * along with a block. The module has to outlive every object made from its factory, because
 * closing it unmaps their code.
 */
#include "RawVst3.h"

#include <dlfcn.h>

namespace tessavore::host
{
namespace
{
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();

// Returns null for a null object or an unsupported interface. A successful query has already added
// a reference, so owned() adopts it; adding another would leak the object.
template <typename Interface>
Steinberg::IPtr<Interface> queryInterface (Steinberg::FUnknown* object)
{
    Interface* result = nullptr;

    if (object != nullptr && object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) == Steinberg::kResultOk)
        return Steinberg::owned (result);

    return {};
}

/** queryInterface of an object that offers one interface and lives on the host's stack. */
template <typename Interface>
Steinberg::tresult answerQuery (Interface& object, const Steinberg::TUID iid, void** result)
{
    using Steinberg::FUnknownPrivate::iidEqual;

    // Asking for FUnknown or for the interface itself gives the same object. No reference is
    // added, as the object's lifetime follows its scope and not a count.
    if (iidEqual (iid, Steinberg::FUnknown::iid) || iidEqual (iid, Interface::iid))
    {
        *result = &object;
        return Steinberg::kResultOk;
    }

    *result = nullptr;
    return Steinberg::kNoInterface;
}

// Creates the first class of the category that can be instantiated with this interface. A class
// that fails is passed over and the search goes on; null means that none worked.
template <typename Interface>
Steinberg::IPtr<Interface> createFromFactory (Steinberg::IPluginFactory& factory, const char* category)
{
    for (Steinberg::int32 i = 0; i < factory.countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};

        if (factory.getClassInfo (i, &info) != Steinberg::kResultOk || std::strcmp (info.category, category) != 0)
            continue;

        Interface* result = nullptr;

        if (factory.createInstance (info.cid, Interface::iid, reinterpret_cast<void**> (&result)) == Steinberg::kResultOk)
            return Steinberg::owned (result);
    }

    return {};
}
} // namespace

juce::String toString (const Steinberg::Vst::String128 text)
{
    // Reads UTF-16 up to the terminating zero, so the text must be terminated within its 128
    // units.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

//==============================================================================
juce::File RawVst3Module::sharedObjectInside (const juce::File& bundle)
{
    // The folder of this process's own architecture, the only one it can load.
#if defined(__x86_64__)
    constexpr auto architecture = "x86_64-linux";
#elif defined(__aarch64__)
    constexpr auto architecture = "aarch64-linux";
#else
#error "No VST3 bundle folder known for this processor"
#endif
    // The library carries the bundle's name: on x86-64, Gain.vst3 leads to
    // Gain.vst3/Contents/x86_64-linux/Gain.so.
    return bundle.getChildFile ("Contents").getChildFile (architecture).getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

RawVst3Module::RawVst3Module (const juce::File& bundle)
{
    // RTLD_NOW resolves all functions at once, so a missing symbol fails here and not in the
    // middle of a call. RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of
    // libraries loaded later.
    handle = dlopen (sharedObjectInside (bundle).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return;

    const auto entry = reinterpret_cast<ModuleEntryFunction> (findSymbol ("ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactoryFunction> (findSymbol ("GetPluginFactory"));

    // VST3 on Linux wants ModuleEntry, given the library handle, to succeed before the factory is
    // requested. The factory stays null if any step fails, and that is how users of the module
    // detect it.
    if (entry != nullptr && getFactory != nullptr && entry (handle))
        factory = getFactory();
}

RawVst3Module::~RawVst3Module()
{
    if (factory != nullptr)
    {
        // The order matters: the factory goes first, then ModuleExit lets the library clean up,
        // and only then may the code be unmapped by dlclose.
        factory->release();

        if (const auto exit = reinterpret_cast<ModuleExitFunction> (findSymbol ("ModuleExit")))
            exit();
    }

    if (handle != nullptr)
        dlclose (handle);
}

void* RawVst3Module::findSymbol (const char* name) const
{
    // A library that did not open yields null here, so callers need to check only the symbol.
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}

//==============================================================================
RawVst3Plugin::RawVst3Plugin (const RawVst3Module& module)
{
    auto* factory = module.getFactory();

    if (factory == nullptr)
        return;

    component = createFromFactory<Steinberg::Vst::IComponent> (*factory, kVstAudioEffectClass);

    // Dropping a component that did not initialise keeps the destructor from calling terminate()
    // on it, and a null component marks the whole plug-in as unusable.
    if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
    {
        component = nullptr;
        return;
    }

    // The processor is another interface of the same component, not a second object. It is null if
    // the component does not offer it, and processing relies on it being there.
    audioProcessor = queryInterface<Steinberg::Vst::IAudioProcessor> (component);

    Steinberg::TUID controllerId {};

    // The component names the class of its controller, which the same factory then creates as a
    // separate object.
    if (component->getControllerClassId (controllerId) == Steinberg::kResultOk)
    {
        Steinberg::Vst::IEditController* created = nullptr;

        if (factory->createInstance (controllerId, Steinberg::Vst::IEditController::iid, reinterpret_cast<void**> (&created)) == Steinberg::kResultOk)
            controller = Steinberg::owned (created);
    }

    // Without a working controller the component stays usable, so audio and component state still
    // work. The connection points then remain null.
    if (controller == nullptr || controller->initialize (nullptr) != Steinberg::kResultOk)
    {
        controller = nullptr;
        return;
    }

    componentConnection = queryInterface<Steinberg::Vst::IConnectionPoint> (component);
    controllerConnection = queryInterface<Steinberg::Vst::IConnectionPoint> (controller);

    // The two halves exchange messages only if both offer a connection point, and each has to be
    // told about the other.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }
}

RawVst3Plugin::~RawVst3Plugin()
{
    // Teardown reverses the constructor: disconnect, then end the controller, then the component.
    // Disconnecting first keeps either half from messaging one that has already been terminated.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    if (controller != nullptr)
        controller->terminate();

    if (component != nullptr)
        component->terminate();
}

juce::MemoryBlock RawVst3Plugin::saveState() const
{
    Steinberg::MemoryStream stream;

    // A missing component and a failed save both give an empty block, which the caller cannot tell
    // from an empty state.
    if (component == nullptr || component->getState (&stream) != Steinberg::kResultOk)
        return {};

    // The memory block copies the bytes, as the stream's own memory goes at the end of this
    // function.
    return { stream.getData(), static_cast<size_t> (stream.getSize()) };
}

bool RawVst3Plugin::restoreState (const juce::MemoryBlock& state)
{
    if (component == nullptr)
        return false;

    // The stream works on the block's memory without copying it. The cast is there because its
    // constructor takes a non-const pointer, though the state is only meant to be read.
    Steinberg::MemoryStream componentStream (const_cast<void*> (state.getData()), static_cast<Steinberg::TSize> (state.getSize()));

    if (component->setState (&componentStream) != Steinberg::kResultOk)
        return false;

    // The controller needs a stream of its own, since the component has moved the first one's
    // position. False at this point can mean that the component already took the new state and
    // only the controller refused it.
    Steinberg::MemoryStream controllerStream (const_cast<void*> (state.getData()), static_cast<Steinberg::TSize> (state.getSize()));
    return controller == nullptr || controller->setComponentState (&controllerStream) == Steinberg::kResultOk;
}

//==============================================================================
void ParameterChangeList::add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value)
{
    // Used twice: first it receives the queue's position, then the position of the new point, and
    // neither is needed afterwards. If no queue is available, the change is dropped.
    Steinberg::int32 index = 0;

    if (auto* queue = addParameterData (id, index))
        queue->addPoint (sampleOffset, value, index);
}

Steinberg::int32 PLUGIN_API ParameterChangeList::getParameterCount()
{
    return static_cast<Steinberg::int32> (queues.size());
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API ParameterChangeList::getParameterData (Steinberg::int32 index)
{
    // An index that is negative or past the end gives null.
    return juce::isPositiveAndBelow (index, getParameterCount()) ? &queues[static_cast<size_t> (index)] : nullptr;
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API ParameterChangeList::addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index)
{
    // Each parameter has one queue, so a repeated ID returns the existing queue, even when the
    // list is full.
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i].getParameterId() == id)
        {
            index = static_cast<Steinberg::int32> (i);
            return &queues[i];
        }
    }

    // Room is made once and the list does not grow after that. Callers hold pointers to the
    // queues, and a reallocation would leave them dangling; so when the reserved room is used up,
    // a further parameter gets null.
    if (queues.capacity() == 0)
        queues.reserve (64);

    if (queues.size() == queues.capacity())
        return nullptr;

    // Taken before the queue is appended, when the count equals the new queue's position.
    index = getParameterCount();
    return &queues.emplace_back (id);
}

Steinberg::tresult PLUGIN_API ParameterChangeList::queryInterface (const Steinberg::TUID queriedIid, void** object)
{
    return answerQuery<Steinberg::Vst::IParameterChanges> (*this, queriedIid, object);
}

Steinberg::tresult PLUGIN_API ParameterChangeList::Queue::getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value)
{
    // A bad index returns an error and leaves both output arguments as they were.
    if (! juce::isPositiveAndBelow (index, getPointCount()))
        return Steinberg::kInvalidArgument;

    std::tie (sampleOffset, value) = points[static_cast<size_t> (index)];
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API ParameterChangeList::Queue::addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index)
{
    index = getPointCount();
    // Points stay in the order of the calls and are not sorted, so they should be added with
    // rising sample offsets, as VST3 expects them within a queue.
    points.emplace_back (sampleOffset, value);
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API ParameterChangeList::Queue::queryInterface (const Steinberg::TUID queriedIid, void** object)
{
    return answerQuery<Steinberg::Vst::IParamValueQueue> (*this, queriedIid, object);
}

//==============================================================================
RawVst3Processing::RawVst3Processing (RawVst3Plugin& pluginToDrive, int channels)
    : RawVst3Processing (pluginToDrive,
                         channels == 1 ? Steinberg::Vst::SpeakerArr::kMono : Steinberg::Vst::SpeakerArr::kStereo,
                         channels == 1 ? Steinberg::Vst::SpeakerArr::kMono : Steinberg::Vst::SpeakerArr::kStereo,
                         channels,
                         channels)
{
}

// Arrangements and channel counts are separate, and nothing here checks that they agree. That lets
// a caller request one arrangement and pass buffers for another. The plug-in is not touched before
// start().
RawVst3Processing::RawVst3Processing (RawVst3Plugin& pluginToDrive,
                                      Steinberg::Vst::SpeakerArrangement requestedInputToUse,
                                      Steinberg::Vst::SpeakerArrangement requestedOutputToUse,
                                      int inputChannelsToUse,
                                      int outputChannelsToUse)
    : plugin (pluginToDrive),
      requestedInput (requestedInputToUse),
      requestedOutput (requestedOutputToUse),
      inputChannels (inputChannelsToUse),
      outputChannels (outputChannelsToUse)
{
}

RawVst3Processing::~RawVst3Processing()
{
    // Undoes start() in reverse, processing off before the component is deactivated. If start()
    // was not called, there is nothing to undo.
    if (active)
    {
        plugin.audioProcessor->setProcessing (false);
        plugin.component->setActive (false);
    }
}

Steinberg::tresult RawVst3Processing::start (double sampleRate, int maximumBlockSize)
{
    // The answer is kept apart from the return value, and a refusal does not stop the start: the
    // plug-in may keep an arrangement of its own, so callers that depend on the layout look at
    // this result.
    arrangementResult = plugin.audioProcessor->setBusArrangements (&requestedInput, 1, &requestedOutput, 1);
    plugin.component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true);
    plugin.component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true);

    Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maximumBlockSize, sampleRate };
    // VST3 allows setup only while the component is inactive, so this precedes setActive(). Its
    // result is what start() returns, though activation follows either way.
    const auto result = plugin.audioProcessor->setupProcessing (setup);

    plugin.component->setActive (true);
    plugin.audioProcessor->setProcessing (true);
    active = true;
    return result;
}

Steinberg::tresult RawVst3Processing::process (float* const* inputs,
                                               float* const* outputs,
                                               int numSamples,
                                               Steinberg::Vst::IParameterChanges* changes)
{
    // The bus structures live only for this call and hold pointers to the caller's channels. Each
    // pointer array needs at least as many entries as the channel count given at construction.
    Steinberg::Vst::AudioBusBuffers inputBus, outputBus;
    inputBus.numChannels = inputChannels;
    inputBus.channelBuffers32 = const_cast<float**> (inputs);
    outputBus.numChannels = outputChannels;
    outputBus.channelBuffers32 = const_cast<float**> (outputs);

    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    // Must not exceed the maximum block size passed to start(), for which the plug-in has prepared
    // itself.
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    // May be null when no parameter changes in this block.
    data.inputParameterChanges = changes;
    return plugin.audioProcessor->process (data);
}

Steinberg::tresult RawVst3Processing::processInPlace (juce::AudioBuffer<float>& buffer, Steinberg::Vst::IParameterChanges* changes)
{
    auto* const* channels = buffer.getArrayOfWritePointers();
    // Input and output share the same channel pointers, so the plug-in overwrites what it reads.
    // The buffer needs as many channels as the larger of the two counts.
    return process (channels, channels, buffer.getNumSamples(), changes);
}
} // namespace tessavore::host
