// What a VST3 host sees of the built bundle, asked through the module's own interfaces.

#include "RawVst3.h"

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;
using tessavore::host::RawVst3Module;
using tessavore::host::RawVst3Plugin;
using tessavore::host::toString;

// Pins down the identity and contracts that hosts and saved projects depend on: exported symbols,
// factory records, class ids, parameters, units, buses and the state format. The fixture loads the
// module, the factory tests query its class records directly, and the later tests create instances
// from it and question their controller, component or processor. Expected values are written out
// as literals instead of being taken from the plug-in's own headers, so a changed id or default
// shows up as a failure. ASSERT guards what later lines dereference or index, while EXPECT lets
// the remaining checks run.
const juce::File bundle { TESSAVORE_BUNDLE_PATH };

// A TUID is 16 raw bytes with no terminator, so the length is given explicitly; a zero byte inside
// an id would otherwise cut the string short.
std::string bytesOf (const TUID id) { return std::string (reinterpret_cast<const char*> (id), 16); }

// Ids can hold unprintable bytes, so they are compared as hex to keep a failure message readable.
std::string hex (const std::string& bytes)
{
    return juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())).toStdString();
}

class HostRegistration : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test and destroys it after the test body returns,
    // so the module outlives the plug-in instances and interface pointers held in the body's
    // locals.
    RawVst3Module module { bundle };
};

TEST_F (HostRegistration, ModuleExportsOnlyTheThreeVst3EntryPoints)
{
    ASSERT_TRUE (module.isLoaded()) << bundle.getFullPathName();
    EXPECT_NE (module.findSymbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (module.findSymbol ("ModuleEntry"), nullptr);
    EXPECT_NE (module.findSymbol ("ModuleExit"), nullptr);
    EXPECT_EQ (module.findSymbol ("createPluginFilter"), nullptr);

    // Every defined dynamic symbol of the shared object, as the dynamic linker sees them.
    juce::ChildProcess nm;
    // The bundle is a directory, while nm needs the shared object within it.
    const auto so = RawVst3Module::sharedObjectInside (bundle);
    ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", so.getFullPathName() }));
    auto lines = juce::StringArray::fromLines (nm.readAllProcessOutput().trim());
    // A blank line would add an empty name and break the exact comparison below.
    lines.removeEmptyStrings();
    juce::StringArray names;

    // nm prints address, type and name, as in "0000000000001234 T ModuleExit", so the text after
    // the last space is the symbol whatever the width of the address.
    for (const auto& line : lines)
        names.add (line.fromLastOccurrenceOf (" ", false, false));

    // The sort is case-sensitive and makes the comparison independent of nm's own order. One extra
    // exported symbol is enough to change the joined string.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "GetPluginFactory,ModuleEntry,ModuleExit");
}

TEST_F (HostRegistration, FactoryRecordNamesTheVendor)
{
    ASSERT_TRUE (module.isLoaded());
    PFactoryInfo info {};
    ASSERT_EQ (module.getFactory()->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "quillastro");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    // The literal also pins the numeric value that a host reads, apart from the SDK's name for it.
    EXPECT_EQ (info.flags, 16);
}

TEST_F (HostRegistration, FactoryExportsThreeClassesWithVst2CompatibleIds)
{
    struct Expected
    {
        const char* category;
        const char* subCategories;
        std::string cid;
    };

    // The rows are in factory order, since the loop matches them by index. Each id must fill
    // exactly 16 bytes: the first is "VST", "Tsvr" and "tessavore", 3 + 4 + 9, and the last is
    // eight raw bytes plus eight characters. "Tsvr" is also the plug-in code that the state test
    // looks for in the saved bank.
    const Expected expected[] {
        { "Audio Module Class", "Fx", "VSTTsvrtessavore" },
        { "Component Controller Class", "Fx", "VSETsvrtessavore" },
        { "Plugin Compatibility Class", "", std::string ("\xAB\xCD\xEF\x01\xC0\xDE\xF0\x0D", 8) + "QlstTsvr" },
    };

    ASSERT_TRUE (module.isLoaded());
    auto* factory = module.getFactory();
    ASSERT_EQ (factory->countClasses(), 3);

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);
    // queryInterface hands over a reference that the caller must release. owned() adopts it
    // without adding another, so the pointer is released once, on every later way out of the test.
    const IPtr<IPluginFactory2> owned2 = owned (factory2);

    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);

        EXPECT_EQ (hex (bytesOf (info.cid)), hex (expected[i].cid));
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.subCategories, expected[i].subCategories);
        EXPECT_STREQ (info.name, "TESSAVORE");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.vendor, "quillastro");
        EXPECT_STREQ (info.version, "0.1.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
    }
}

TEST_F (HostRegistration, CompatibilityClassDeclaresNoReplacedPlugins)
{
    ASSERT_TRUE (module.isLoaded());
    auto* factory = module.getFactory();
    PClassInfo info {};
    // Index 2 is the compatibility class, in the order checked by the test above.
    ASSERT_EQ (factory->getClassInfo (2, &info), kResultOk);

    IPluginCompatibility* compatibility = nullptr;
    ASSERT_EQ (factory->createInstance (info.cid, IPluginCompatibility::iid, reinterpret_cast<void**> (&compatibility)), kResultOk);
    const IPtr<IPluginCompatibility> owner = owned (compatibility);

    MemoryStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    // The size is passed along because the stream's bytes need not end in a zero.
    const juce::String json (juce::CharPointer_UTF8 (stream.getData()), static_cast<size_t> (stream.getSize()));
    // Whitespace is dropped so that only the content counts: an empty array, meaning no plug-in is
    // listed as replaced.
    EXPECT_EQ (json.removeCharacters (" \n\r\t"), "[]");
}

TEST_F (HostRegistration, ParametersAreTheFourPlusTheFrameworksBypass)
{
    struct Expected
    {
        Vst::ParamID id;
        const char* title;
        const char* units;
        double defaultNormalised;
        // Null means the loop skips the text check. That applies to the frequency, which is
        // checked after the loop, and to the bypass.
        const char* defaultText;
        bool bypass;
    };

    // Defaults are normalised through a skewed range. For Q, a default of 1.2 gives (1.2 - 0.2) /
    // 11.8 = 0.0847, and raising that to 0.35 gives about 0.42. For the frequency, 1180 / 19980 =
    // 0.0591, whose fourth root is about 0.493.
    const Expected expected[] {
        { 0x7BD3855C, "Frequency", "Hz", std::pow (1180.0 / 19980.0, 0.25), nullptr, false },
        { 113, "Q", "", std::pow (1.0 / 11.8, 0.35), "1.200", false },
        { 0x6662893F, "Parallel Amount", "%", 0.35, "35.00", false },
        { 0x7242FBD2, "Saturation", "%", 0.0, "0.00", false },
        { 0x62797073, "Bypass", "", 0.0, nullptr, true },
    };

    RawVst3Plugin plugin (module);
    ASSERT_TRUE (plugin.isValid());
    auto& controller = *plugin.controller;
    ASSERT_EQ (controller.getParameterCount(), 5);

    for (int32 i = 0; i < 5; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.title);
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);

        EXPECT_EQ (info.id, e.id);
        EXPECT_EQ (toString (info.title), e.title);
        EXPECT_EQ (toString (info.units), e.units);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        EXPECT_NEAR (info.defaultNormalizedValue, e.defaultNormalised, 1.0e-6);
        EXPECT_TRUE ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, e.bypass);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsProgramChange), 0);
        // In VST3 a step count of 1 is a two-state switch and 0 is a continuous parameter.
        EXPECT_EQ (info.stepCount, e.bypass ? 1 : 0);

        if (e.defaultText != nullptr)
        {
            Vst::String128 text {};
            ASSERT_EQ (controller.getParamStringByValue (info.id, info.defaultNormalizedValue, text), kResultOk);
            EXPECT_EQ (toString (text), e.defaultText);
        }
    }

    // The frequency's default text: seven decimals, within 2 ulps of 1200 on any maths library.
    Vst::String128 text {};
    // Nothing has been set on this instance, so its current value stands for the default.
    ASSERT_EQ (controller.getParamStringByValue (0x7BD3855C, controller.getParamNormalized (0x7BD3855C), text), kResultOk);
    // Each question mark matches exactly one character, which fixes the count at seven decimals.
    // The second pattern allows for rounding that lands just below 1200.
    EXPECT_TRUE (toString (text).matchesWildcard ("1200.???????", false) || toString (text).matchesWildcard ("1199.???????", false)) << toString (text);
    // Between 1024 and 2048 neighbouring floats lie 2^-13, about 0.000122, apart, so two steps are
    // 0.000244 and fit within the tolerance.
    EXPECT_NEAR (toString (text).getDoubleValue(), 1200.0, 2.5e-4);
}

TEST_F (HostRegistration, OneRootUnitAndOneProgramNamedDefault)
{
    RawVst3Plugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (plugin.controller->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);
    const IPtr<Vst::IUnitInfo> owner = owned (units);

    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (toString (unit.name), "Root Unit");

    // The framework lists the single program; its name must not be blank.
    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 name {};
    // The name is looked up by the list's own id, read just above, and not by the list's index.
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (toString (name), "Default");
}

TEST_F (HostRegistration, ProcessesThirtyTwoBitOnlyWithoutLatencyOrTail)
{
    RawVst3Plugin plugin (module);
    ASSERT_TRUE (plugin.isValid());
    auto& processor = *plugin.audioProcessor;

    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample32), kResultTrue);
    // Any result other than kResultTrue counts as a refusal, so the test does not depend on which
    // code is returned.
    EXPECT_NE (processor.canProcessSampleSize (Vst::kSample64), kResultTrue);
    EXPECT_EQ (processor.getLatencySamples(), 0u);
    EXPECT_EQ (processor.getTailSamples(), Vst::kNoTail);

    EXPECT_EQ (plugin.component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (plugin.component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (plugin.component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (plugin.component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    Vst::BusInfo input {};
    ASSERT_EQ (plugin.component->getBusInfo (Vst::kAudio, Vst::kInput, 0, input), kResultOk);
    EXPECT_EQ (toString (input.name), "Input");
    EXPECT_EQ (input.channelCount, 2);
}

TEST_F (HostRegistration, AcceptsMonoAndStereoArrangementsOnlyAndAdoptsTheNearestOtherwise)
{
    // A refused arrangement leaves the plug-in in the nearest one it runs, which the host reads
    // back: the requested output if the plug-in runs it on both sides, else the requested input,
    // else as it was (stereo, for a fresh instance).
    struct Case
    {
        Vst::SpeakerArrangement input, output;
        bool accepted;
        Vst::SpeakerArrangement adopted;
    };

    using namespace Vst::SpeakerArr;
    // Two rows traced: stereo to mono is refused, but mono runs on both sides, so the requested
    // output wins and mono is adopted. With mono to 5.1 the output cannot be run, so the requested
    // input decides and the result is mono again.
    const Case cases[] {
        { kMono, kMono, true, kMono },
        { kStereo, kStereo, true, kStereo },
        { kMono, kStereo, false, kStereo },
        { kStereo, kMono, false, kMono },
        { kMono, k51, false, kMono },
        { k30Cine, kMono, false, kMono },
        { k30Cine, k30Cine, false, kStereo },
        { k51, k51, false, kStereo },
        { kEmpty, kEmpty, false, kStereo },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.input << " -> " << c.output);
        // Each case needs a new instance, because a refused request can still change the
        // arrangement and the last rows expect the stereo a fresh one starts with.
        RawVst3Plugin plugin (module);
        ASSERT_TRUE (plugin.isValid());

        // The call takes non-const pointers, so it gets copies of the constant table entries.
        auto in = c.input, out = c.output;
        EXPECT_EQ (plugin.audioProcessor->setBusArrangements (&in, 1, &out, 1) == kResultTrue, c.accepted);

        // Zero is the empty arrangement, which no row expects to be adopted, so a value left
        // unwritten would fail the checks below.
        Vst::SpeakerArrangement adoptedInput = 0, adoptedOutput = 0;
        ASSERT_EQ (plugin.audioProcessor->getBusArrangement (Vst::kInput, 0, adoptedInput), kResultTrue);
        ASSERT_EQ (plugin.audioProcessor->getBusArrangement (Vst::kOutput, 0, adoptedOutput), kResultTrue);
        EXPECT_EQ (adoptedInput, c.adopted);
        EXPECT_EQ (adoptedOutput, c.adopted);
    }
}

TEST_F (HostRegistration, StateTravelsInTheVst2CompatibleEnvelope)
{
    RawVst3Plugin source (module);
    ASSERT_TRUE (source.isValid());

    const Vst::ParamID frequencyId = 0x7BD3855C, qId = 113;
    source.controller->setParamNormalized (frequencyId, 0.3);
    // (3.0 - 0.2) / 11.8 = 0.237, and raised to 0.35 that is about 0.604. A value off the grid
    // could be snapped and then come back different from what was set.
    const auto qNormalised = std::pow ((3.0 - 0.2) / 11.8, 0.35); // q = 3, on its 0.001 grid
    source.controller->setParamNormalized (qId, qNormalised);

    const auto state = source.saveState();
    ASSERT_GT (state.getSize(), 60u);
    const auto text = state.toString();
    const auto* data = static_cast<const char*> (state.getData());

    // "VstW" envelope around a VST2 bank chunk for plug-in "Tsvr", version 0x100.
    EXPECT_EQ (std::string (data, 4), "VstW");
    // The state is binary and may contain zero bytes, so the search covers its full size instead
    // of stopping at the first zero.
    const auto findBytes = [&] (const std::string& needle)
    {
        const std::string haystack (data, state.getSize());
        return haystack.find (needle);
    };
    const auto ccnk = findBytes ("CcnK");
    const auto fbch = findBytes ("FBCh");
    ASSERT_NE (ccnk, std::string::npos);
    ASSERT_NE (fbch, std::string::npos);
    // Offsets count from the bank's "FBCh" magic: four bytes of magic and four of format version,
    // then the plug-in code at 8, the plug-in version at 12 and the program count at 16, with the
    // integers big-endian.
    EXPECT_EQ (std::string (data + fbch + 8, 4), "Tsvr");
    // 0x100 is version 0.1.0 with one byte for each part: 0, 1, 0.
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (data + fbch + 12), 0x100u);
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (data + fbch + 16), 1u);

    const auto blob = findBytes ("VC2!");
    ASSERT_NE (blob, std::string::npos);
    EXPECT_NE (findBytes ("<Parameters>"), std::string::npos);
    EXPECT_NE (findBytes ("JUCEPrivateData"), std::string::npos);
    // The framework's private data follows the plug-in's own parameter blob.
    EXPECT_GT (findBytes ("JUCEPrivateData"), blob);

    // A second instance starts from defaults, so matching values can only have come from the
    // restored state.
    RawVst3Plugin destination (module);
    ASSERT_TRUE (destination.isValid());
    ASSERT_TRUE (destination.restoreState (state));
    EXPECT_NEAR (destination.controller->getParamNormalized (frequencyId), 0.3, 1.0e-6);
    EXPECT_NEAR (destination.controller->getParamNormalized (qId), qNormalised, 1.0e-6);
    // Saving again must reproduce the state byte for byte, so loading and saving a project does
    // not alter it.
    EXPECT_EQ (destination.saveState(), state);
}
} // namespace
