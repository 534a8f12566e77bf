#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** A small LV2 host on lilv, as the factory preset generator and the LV2 tests use it: it loads
    plug-ins, runs them block by block with parameter changes sent as patch:Set messages, collects
    the parameter values the plug-in reports back, and saves and restores state through lilv. */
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
    an input sequence and an output buffer, control ports to their defaults. It runs blocks of
    `blockLength` frames, and announces that length as the maximum unless `minimal`. */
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

    /** Sends a patch:Set of the parameter `uri` with the next block. */
    void setParameter (const std::string& uri, float value);

    /** The signal (one vector per channel) through the plug-in, block by block. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& signal);

    /** One block of silence: delivers pending parameter changes and collects what comes back. */
    void runSilence();

    /** The last value the plug-in reported for each parameter (patch:Set on its output). */
    const std::map<std::string, float>& reportedValues() const { return reported; }

    /** The state the plug-in saves now; the caller frees it with lilv_state_free. */
    LilvState* saveState() const;

    /** Restores a state (from a preset or saveState()). */
    void restoreState (const LilvState* state);

    /** Called with true right before each run() of the plug-in and with false right after. */
    void (*runObserver) (bool running) = nullptr;

private:
    void run (uint32_t length);
    void readOutput();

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
    std::vector<std::pair<std::string, float>> pending;
    std::map<std::string, float> reported;

    struct alignas (8) SequenceBuffer
    {
        LV2_Atom_Sequence header;
        char space[16384];
    };

    std::unique_ptr<SequenceBuffer> inputSequence = std::make_unique<SequenceBuffer>(),
                                    outputSequence = std::make_unique<SequenceBuffer>();
};
} // namespace tessavore::lv2host
