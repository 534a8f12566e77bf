#include "RawVst3.h"

#include <dlfcn.h>

namespace tessavore::host
{
namespace
{
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();

juce::File sharedObjectInside (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents")
        .getChildFile ("x86_64-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

template <typename Interface>
Steinberg::IPtr<Interface> queryInterface (Steinberg::FUnknown* object)
{
    Interface* result = nullptr;

    if (object != nullptr && object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) == Steinberg::kResultOk)
        return Steinberg::owned (result);

    return {};
}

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
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

//==============================================================================
RawVst3Module::RawVst3Module (const juce::File& bundle)
{
    handle = dlopen (sharedObjectInside (bundle).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return;

    const auto entry = reinterpret_cast<ModuleEntryFunction> (findSymbol ("ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactoryFunction> (findSymbol ("GetPluginFactory"));

    if (entry != nullptr && getFactory != nullptr && entry (handle))
        factory = getFactory();
}

RawVst3Module::~RawVst3Module()
{
    if (factory != nullptr)
    {
        factory->release();

        if (const auto exit = reinterpret_cast<ModuleExitFunction> (findSymbol ("ModuleExit")))
            exit();
    }

    if (handle != nullptr)
        dlclose (handle);
}

void* RawVst3Module::findSymbol (const char* name) const
{
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}

//==============================================================================
RawVst3Plugin::RawVst3Plugin (const RawVst3Module& module)
{
    auto* factory = module.getFactory();

    if (factory == nullptr)
        return;

    component = createFromFactory<Steinberg::Vst::IComponent> (*factory, kVstAudioEffectClass);

    if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
    {
        component = nullptr;
        return;
    }

    audioProcessor = queryInterface<Steinberg::Vst::IAudioProcessor> (component);

    Steinberg::TUID controllerId {};

    if (component->getControllerClassId (controllerId) == Steinberg::kResultOk)
    {
        Steinberg::Vst::IEditController* created = nullptr;

        if (factory->createInstance (controllerId, Steinberg::Vst::IEditController::iid, reinterpret_cast<void**> (&created)) == Steinberg::kResultOk)
            controller = Steinberg::owned (created);
    }

    if (controller == nullptr || controller->initialize (nullptr) != Steinberg::kResultOk)
    {
        controller = nullptr;
        return;
    }

    componentConnection = queryInterface<Steinberg::Vst::IConnectionPoint> (component);
    controllerConnection = queryInterface<Steinberg::Vst::IConnectionPoint> (controller);

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }
}

RawVst3Plugin::~RawVst3Plugin()
{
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

    if (component == nullptr || component->getState (&stream) != Steinberg::kResultOk)
        return {};

    return { stream.getData(), static_cast<size_t> (stream.getSize()) };
}

bool RawVst3Plugin::restoreState (const juce::MemoryBlock& state)
{
    if (component == nullptr)
        return false;

    Steinberg::MemoryStream componentStream (const_cast<void*> (state.getData()), static_cast<Steinberg::TSize> (state.getSize()));

    if (component->setState (&componentStream) != Steinberg::kResultOk)
        return false;

    Steinberg::MemoryStream controllerStream (const_cast<void*> (state.getData()), static_cast<Steinberg::TSize> (state.getSize()));
    return controller == nullptr || controller->setComponentState (&controllerStream) == Steinberg::kResultOk;
}
} // namespace tessavore::host
