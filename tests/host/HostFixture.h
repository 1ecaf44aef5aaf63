#pragma once

// Shared support of the host tests: they load the built bundle the way a DAW does and talk to
// it through the raw VST3 interfaces, so nothing of the plug-in's own code is linked in.

#include "tools/host/Vst3Host.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trw::host
{
namespace vst = Steinberg::Vst;

using Steinberg::tresult;
using vst3::HostApplication;
using vst3::MemoryStream;
using vst3::Module;
using vst3::moduleBinary;
using vst3::toString;
using vst3::toTuid;
using vst3::Tuid;

// The bundle this build produced.
juce::File bundleUnderTest();

juce::String describe (const Tuid& id);

// One module of the bundle under test for the whole test process, as a DAW keeps a loaded
// plug-in for its session.
std::shared_ptr<Module> sharedModule (juce::String& error);
void releaseSharedModule();

// Lets a host learn which classes a plug-in replaces. The bundled SDK predates it, so it is
// declared here from its published interface.
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    // A UTF-8 JSON array of {"New": class id, "Old": [class ids]} records.
    virtual tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
};

inline const Steinberg::TUID IPluginCompatibility_iid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

//==============================================================================
// Host-side objects the plug-in only borrows for the length of a call: the test owns them, so
// their reference counts own nothing.
class ParamValueQueue final : public vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (vst::ParamID id) : parameterId (id) {}

    vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, vst::ParamValue value, Steinberg::int32& index) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point
    {
        Steinberg::int32 offset;
        vst::ParamValue value;
    };

    vst::ParamID parameterId;
    std::vector<Point> points;
};

// Any number of points per parameter and block, which stock hosts built on JUCE never send.
class ParameterChanges final : public vst::IParameterChanges
{
public:
    // Points of one parameter are kept in sample order; a second point at the same offset
    // replaces the first.
    void add (vst::ParamID id, Steinberg::int32 sampleOffset, vst::ParamValue value);
    void clear() { queues.clear(); }
    bool empty() const noexcept { return queues.empty(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id, Steinberg::int32& index) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

// Records what the edit controller tells its host.
class ComponentHandler final : public vst::IComponentHandler
{
public:
    struct Edit
    {
        vst::ParamID id;
        vst::ParamValue value;
    };

    std::vector<Edit> edits;
    std::vector<Steinberg::int32> restartFlags;

    tresult PLUGIN_API beginEdit (vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API performEdit (vst::ParamID id, vst::ParamValue value) override;
    tresult PLUGIN_API endEdit (vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

//==============================================================================
// One plug-in instance hosted by hand: component and controller created from the factory,
// initialised and connected directly, then driven through IAudioProcessor.
class PluginInstance
{
public:
    static std::unique_ptr<PluginInstance> create (std::shared_ptr<Module> module, juce::String& error);
    static std::unique_ptr<PluginInstance> create (juce::String& error);

    ~PluginInstance();

    vst::IComponent& component() const noexcept { return *parts.component; }
    vst::IAudioProcessor& processor() const noexcept { return *parts.processor; }
    vst::IEditController& controller() const noexcept { return *parts.controller; }
    ComponentHandler& handler() noexcept { return componentHandler; }

    std::vector<vst::ParameterInfo> parameterInfos() const;
    std::optional<vst::ParamID> findParameter (const juce::String& title) const;
    juce::String parameterText (vst::ParamID id, vst::ParamValue value) const;

    // setupProcessing, bus arrangements for numChannels in and out, bus activation,
    // setActive and setProcessing, in a DAW's order. Stops at the first refusal.
    tresult prepare (double sampleRate, int maxBlockSize, int numChannels);
    void stop();

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }

    // One process call on raw channel pointers; in and out may be the same buffers. The
    // transport plays and its position follows the samples processed.
    tresult process (const float* const* in, float* const* out, int numChannels, int numSamples,
                     vst::IParameterChanges* changes);

    // The component's state, and a DAW's restore of it: component first, then the controller.
    std::vector<uint8_t> saveState();
    tresult loadState (const std::vector<uint8_t>& bytes);

    bool transportPlaying = true;

private:
    PluginInstance() = default;

    std::shared_ptr<Module> module;
    HostApplication hostApplication { "Ostrevan host tests" };
    ComponentHandler componentHandler;
    vst3::PluginParts parts;
    bool prepared = false;
    double sampleRate = 0.0;
    int maxBlock = 0;
    Steinberg::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (PluginInstance)
};

// A fresh instance from the shared module; a failure is reported to the running test.
std::unique_ptr<PluginInstance> createPlugin();

//==============================================================================
// A signal as one vector per channel.
using Signal = std::vector<std::vector<float>>;

Signal constantSignal (int numChannels, int length, float value);
Signal noiseSignal (int numChannels, int length, juce::int64 seed);

// Called before each block with the block's first sample and length, to fill the block's
// parameter changes (offsets relative to the block).
using Automation = std::function<void (int blockStart, int blockLength, ParameterChanges& changes)>;

struct AutomationPoint
{
    vst::ParamID id;
    int sample; // from the start of the render
    vst::ParamValue value;
};

// Hands each point to the block holding its sample, at its offset in that block.
Automation automationPoints (std::vector<AutomationPoint> points);

struct Rendered
{
    Signal output;
    tresult result = Steinberg::kResultOk; // the first failing process call, if any
};

// Runs a whole signal through a prepared instance in blocks of blockSize, the last one shorter
// where the length asks for it; input and output buffers are separate, as in most DAWs.
Rendered render (PluginInstance& plugin, const Signal& input, int blockSize, const Automation& automation = {});

//==============================================================================
// The same bundle seen through JUCE's own VST3 hosting.
std::unique_ptr<juce::PluginDescription> describeWithJuce (const juce::File& bundle, juce::String& error);
std::unique_ptr<juce::AudioPluginInstance> createWithJuce (const juce::PluginDescription& description,
                                                           double sampleRate, int blockSize, juce::String& error);
juce::AudioProcessorParameter* findJuceParameter (juce::AudioProcessor& processor, const juce::String& name);

// How many copies of the binary the process has mapped.
int countLoadedCopies (const juce::File& binary);

} // namespace trw::host
