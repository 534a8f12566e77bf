#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** A small LV2 host on lilv, as the factory preset generator and the LV2 tests use it: it loads
    plug-ins, runs them block by block with its input control ports set as a host sets them, and
    saves and restores state and port values through lilv. */
namespace tessavore::lv2host
{
/** URIs to numbers and back: the host's urid:map and urid:unmap features. */
class UridMap
{
public:
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                              { return static_cast<UridMap*> (handle)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
                                  { return static_cast<const UridMap*> (handle)->unmap (urid); } };

private:
    std::vector<std::string> uris;
};

/** A lilv world holding every plug-in on LV2_PATH, or one bundle only. */
class World
{
public:
    World();
    explicit World (const std::string& bundleFolder);

    LilvWorld* get() const { return world.get(); }
    const LilvPlugin* findPlugin (const std::string& uri) const;

    /** The presets of a plug-in, by label: their URIs. */
    std::map<std::string, std::string> presetsOf (const LilvPlugin* plugin) const;

private:
    std::unique_ptr<LilvWorld, void (*) (LilvWorld*)> world;
};

/** The features a host gives at instantiation: urid:map and urid:unmap, and unless
    `minimal`, the options (maximum block length) and bounded block lengths. */
class Features
{
public:
    Features (UridMap& urids, int32_t maximumBlockLength, bool minimal = false);

    const LV2_Feature* const* get() const { return list.data(); }

private:
    int32_t maximumBlockLength;
    LV2_Options_Option options[2];
    LV2_Feature map, unmap, optionsFeature, bounded;
    std::vector<const LV2_Feature*> list;
};

/** One running instance, every port connected: audio to channel buffers, the sequence ports to
    an input sequence and an output buffer, control ports to values of the host's own, starting
    at their defaults. It runs blocks of `blockLength` frames, and announces that length as the
    maximum unless `minimal`. */
class Instance
{
public:
    Instance (const World& world, const LilvPlugin* plugin, UridMap& urids, double sampleRate, int blockLength = 256, bool minimal = false);
    ~Instance();

    bool isValid() const { return instance != nullptr; }
    size_t numChannels() const { return inputs.size(); }
    LilvInstance* get() const { return instance; }
    const LilvPlugin* getPlugin() const { return plugin; }

    void activate();
    void deactivate();

    /** Sets the control port `symbol` for the next block; false if there is no such input port. */
    bool setControl (const std::string& symbol, float value);

    /** The host's value of the control port `symbol`, if the plug-in has it. */
    std::optional<float> control (const std::string& symbol) const;

    /** The index of the port `symbol`, if the plug-in has it. */
    std::optional<uint32_t> portIndex (const std::string& symbol) const;

    /** The signal (one vector per channel) through the plug-in, block by block. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& signal);

    /** One block of silence: delivers pending parameter changes and collects what comes back. */
    void runSilence();

    /** The state the plug-in saves now, with the values of the control ports `portSymbols` as a
        host saves them beside it; the caller frees it with lilv_state_free. */
    LilvState* saveState (const std::vector<std::string>& portSymbols = {}) const;

    /** Restores a state (from a preset or saveState()): the plug-in's own state, and unless
        `withPortValues` is false, the port values it holds into the host's control ports, as
        hosts restore presets and sessions. */
    void restoreState (const LilvState* state, bool withPortValues = true);

    /** Only the port values a state holds, into the host's control ports (as a host that applies
        presets as port values alone does); how many there were. */
    int applyPortValues (const LilvState* state);

    /** What the plug-in's saved state holds for each parameter ID, read from the text that
        TESSAVORE keeps in its state; empty if the plug-in saves no such text. */
    std::map<std::string, double> savedParameterValues() const;

    /** Called with true right before each run() of the plug-in and with false right after. */
    void (*runObserver) (bool running) = nullptr;

private:
    void run (uint32_t length);

    struct AudioPort
    {
        uint32_t index;
        bool isInput;
        size_t buffer;
    };

    const World& world;
    const LilvPlugin* plugin;
    UridMap& urids;
    const int blockLength;
    Features features;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<AudioPort> audioPorts;
    std::map<std::string, uint32_t> portIndices, inputControls;

    struct alignas (8) SequenceBuffer
    {
        LV2_Atom_Sequence header;
        char space[16384];
    };

    std::unique_ptr<SequenceBuffer> inputSequence = std::make_unique<SequenceBuffer>(),
                                    outputSequence = std::make_unique<SequenceBuffer>();
};
} // namespace tessavore::lv2host
