/*
 * Implements the host-side support declared in the header: one module of the built bundle is
 * opened per process, plug-in instances are created from it, and each is driven through prepare,
 * process, saveState and loadState, then stop. ParameterChanges and its ParamValueQueue objects
 * collect each block's automation, which render passes to every process call. ComponentHandler
 * records the edits and restart requests the controller sends back. A PluginInstance tracks
 * whether it is prepared so that prepare and the destructor can shut a running instance down
 * first, and its transport position advances only while transportPlaying is set. The JUCE helpers
 * load the same bundle through JUCE's VST3 hosting, and countLoadedCopies walks the process's
 * mapped objects.
 */
#include "HostFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::host
{
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::kInvalidArgument;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

using vst3::answerQuery;

//==============================================================================
juce::File bundleUnderTest()
{
    // The path comes from a compile-time macro, and the #error above stops the build when the
    // macro is missing.
    return juce::File (juce::String::fromUTF8 (OSTREVAN_BUNDLE_PATH));
}

juce::String describe (const Tuid& id)
{
    // Every byte of the id becomes two hex digits with no separator (the third argument is 0),
    // upper-cased. For example, bytes 0x0a and 0xff give "0AFF".
    return juce::String::toHexString (id.data(), (int) id.size(), 0).toUpperCase();
}

//==============================================================================
tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, vst::ParamValue& value)
{
    // An out-of-range index returns kResultFalse and leaves sampleOffset and value untouched.
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;

    sampleOffset = points[(size_t) index].offset;
    value = points[(size_t) index].value;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, vst::ParamValue value, int32& index)
{
    // The binary search relies on points already being sorted by offset, and only this method
    // inserts points, so the order holds.
    auto it = std::lower_bound (points.begin(), points.end(), sampleOffset,
                                [] (const Point& point, int32 offset) { return point.offset < offset; });

    // A second point at an existing offset overwrites the value instead of adding a duplicate.
    // Adding (64, 0.2) and then (64, 0.7) leaves one point, holding 0.7.
    if (it != points.end() && it->offset == sampleOffset)
        it->value = value;
    else
        it = points.insert (it, { sampleOffset, value });

    // The index reports where the point ended up after insertion. With offsets {0, 128}, adding 64
    // gives index 1.
    index = (int32) std::distance (points.begin(), it);
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const Steinberg::TUID queried, void** obj)
{
    return answerQuery<vst::IParamValueQueue> (this, queried, vst::IParamValueQueue_iid, obj);
}

void ParameterChanges::add (vst::ParamID id, int32 sampleOffset, vst::ParamValue value)
{
    // Neither index is read afterwards; add only needs the queue that addParameterData returns.
    int32 index = 0;
    int32 pointIndex = 0;
    addParameterData (id, index)->addPoint (sampleOffset, value, pointIndex);
}

vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
}

vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const vst::ParamID& id, int32& index)
{
    // The linear search means there is at most one queue per parameter id, and queues keep the
    // order in which each id was first added.
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = (int32) i;
            return queues[i].get();
        }
    }

    // The vector owns the queue, and since addRef and release return 1 without counting, the
    // plug-in never owns it.
    queues.push_back (std::make_unique<ParamValueQueue> (id));
    index = (int32) queues.size() - 1;
    return queues.back().get();
}

tresult PLUGIN_API ParameterChanges::queryInterface (const Steinberg::TUID queried, void** obj)
{
    return answerQuery<vst::IParameterChanges> (this, queried, vst::IParameterChanges_iid, obj);
}

//==============================================================================
tresult PLUGIN_API ComponentHandler::performEdit (vst::ParamID id, vst::ParamValue value)
{
    edits.push_back ({ id, value });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    restartFlags.push_back (flags);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface (const Steinberg::TUID queried, void** obj)
{
    return answerQuery<vst::IComponentHandler> (this, queried, vst::IComponentHandler_iid, obj);
}

//==============================================================================
namespace
{
// A function-local static, so the module is opened lazily on first use, and sharedModule and
// releaseSharedModule share the same pointer.
std::shared_ptr<Module>& theSharedModule()
{
    static std::shared_ptr<Module> module;
    return module;
}
} // namespace

std::shared_ptr<Module> sharedModule (juce::String& error)
{
    auto& module = theSharedModule();

    // The module opens only while nothing is held, so after a failed open the next call tries
    // again.
    if (module == nullptr)
        module = Module::open (bundleUnderTest(), error);

    return module;
}

void releaseSharedModule()
{
    // Only this holder's reference is dropped; each instance keeps its own shared_ptr copy, so the
    // module stays loaded until those instances are destroyed.
    theSharedModule().reset();
}

//==============================================================================
std::unique_ptr<PluginInstance> PluginInstance::create (juce::String& error)
{
    // A null module returns nullptr, leaving in error whatever sharedModule reported.
    auto module = sharedModule (error);
    return module != nullptr ? create (std::move (module), error) : nullptr;
}

std::unique_ptr<PluginInstance> PluginInstance::create (std::shared_ptr<Module> module, juce::String& error)
{
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<PluginInstance> plugin (new PluginInstance());
    plugin->module = module;

    if (! plugin->parts.create (*module, plugin->hostApplication, plugin->componentHandler, error))
        return {};

    auto* component = plugin->parts.component.get();
    auto* controller = plugin->parts.controller.get();

    // The controller starts from the component's state, as after a DAW loads the plug-in.
    MemoryStream state;
    // If getState fails, the controller keeps whatever state it started with.
    if (component->getState (&state) == kResultOk)
    {
        // The controller reads from a new stream built from the component's bytes, rather than
        // from the stream the component wrote into.
        MemoryStream copy (state.bytes());
        controller->setComponentState (&copy);
    }

    return plugin;
}

PluginInstance::~PluginInstance()
{
    // Processing and activation are switched off before the parts are released.
    stop();
    parts.release();
}

std::vector<vst::ParameterInfo> PluginInstance::parameterInfos() const
{
    std::vector<vst::ParameterInfo> infos;
    const auto count = parts.controller->getParameterCount();

    for (int32 i = 0; i < count; ++i)
    {
        vst::ParameterInfo info {};

        // Parameters whose info query fails are skipped, so the result can be shorter than
        // getParameterCount.
        if (parts.controller->getParameterInfo (i, info) == kResultOk)
            infos.push_back (info);
    }

    return infos;
}

std::optional<vst::ParamID> PluginInstance::findParameter (const juce::String& title) const
{
    // Titles must match exactly, and the first match wins.
    for (const auto& info : parameterInfos())
        if (toString (info.title) == title)
            return info.id;

    return std::nullopt;
}

juce::String PluginInstance::parameterText (vst::ParamID id, vst::ParamValue value) const
{
    vst::String128 text {};

    if (parts.controller->getParamStringByValue (id, value, text) != kResultOk)
        return {};

    return toString (text);
}

tresult PluginInstance::prepare (double newSampleRate, int maxBlockSize, int numChannels)
{
    // Re-preparing a running instance deactivates it first, so the new setup reaches an inactive
    // component.
    stop();

    vst::ProcessSetup setup {};
    setup.processMode = vst::kRealtime;
    setup.symbolicSampleSize = vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = newSampleRate;

    if (const auto result = parts.processor->setupProcessing (setup); result != kResultOk)
        return result;

    // Any channel count other than 1 gets a stereo arrangement.
    auto arrangement = numChannels == 1 ? vst::SpeakerArr::kMono : vst::SpeakerArr::kStereo;

    if (const auto result = parts.processor->setBusArrangements (&arrangement, 1, &arrangement, 1); result != kResultTrue)
        return result;

    for (const auto direction : { vst::kInput, vst::kOutput })
        if (const auto result = parts.component->activateBus (vst::kAudio, direction, 0, true); result != kResultOk)
            return result;

    if (const auto result = parts.component->setActive (true); result != kResultOk)
        return result;

    // Optional for a plug-in; a refusal only matters when it is an error.
    if (const auto result = parts.processor->setProcessing (true); result != kResultOk && result != Steinberg::kNotImplemented)
    {
        // Undoes setActive so a refused setProcessing leaves the component inactive; prepared
        // stays false.
        parts.component->setActive (false);
        return result;
    }

    // The rate and block size are recorded only once every step has succeeded, and the transport
    // restarts at sample 0.
    sampleRate = newSampleRate;
    maxBlock = maxBlockSize;
    position = 0;
    prepared = true;
    return kResultOk;
}

void PluginInstance::stop()
{
    // Does nothing when not prepared, so prepare and the destructor can call it unconditionally.
    if (! prepared)
        return;

    parts.processor->setProcessing (false);
    parts.component->setActive (false);
    prepared = false;
}

tresult PluginInstance::process (const float* const* in, float* const* out, int numChannels, int numSamples,
                                 vst::IParameterChanges* changes)
{
    vst::ProcessContext context {};
    // Tempo and time signature are always reported as valid (120 BPM, 4/4); the kPlaying flag
    // follows transportPlaying.
    context.state = (transportPlaying ? vst::ProcessContext::kPlaying : 0) | vst::ProcessContext::kTempoValid
                  | vst::ProcessContext::kTimeSigValid;
    context.sampleRate = sampleRate;
    context.projectTimeSamples = position;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    // Output parameter changes are collected per call and then discarded.
    ParameterChanges outputChanges;
    const auto result = vst3::process (*parts.processor, in, out, numChannels, numSamples, changes, &outputChanges, context);

    // Three 512-sample blocks with the transport playing move the position to 1536; a stopped
    // transport keeps it fixed.
    if (transportPlaying)
        position += numSamples;

    return result;
}

std::vector<uint8_t> PluginInstance::saveState()
{
    MemoryStream stream;

    // A failed getState yields an empty vector.
    if (parts.component->getState (&stream) != kResultOk)
        return {};

    return stream.bytes();
}

tresult PluginInstance::loadState (const std::vector<uint8_t>& bytes)
{
    MemoryStream stream (bytes);
    // The component's result is returned, but the controller receives the bytes even when the
    // component rejected them.
    const auto result = parts.component->setState (&stream);

    MemoryStream copy (bytes);
    parts.controller->setComponentState (&copy);
    return result;
}

//==============================================================================
Signal constantSignal (int numChannels, int length, float value)
{
    return Signal ((size_t) numChannels, std::vector<float> ((size_t) length, value));
}

Signal noiseSignal (int numChannels, int length, juce::int64 seed)
{
    juce::Random random (seed);
    Signal signal ((size_t) numChannels, std::vector<float> ((size_t) length));

    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = random.nextFloat() * 1.8f - 0.9f;

    return signal;
}

Automation automationPoints (std::vector<AutomationPoint> points)
{
    // The sort is stable, so points with the same sample keep their given order, and with the
    // queue's replace rule the later point of one id wins.
    std::stable_sort (points.begin(), points.end(),
                      [] (const AutomationPoint& a, const AutomationPoint& b) { return a.sample < b.sample; });

    return [points = std::move (points)] (int blockStart, int blockLength, ParameterChanges& changes)
    {
        for (const auto& point : points)
            if (point.sample >= blockStart && point.sample < blockStart + blockLength)
                changes.add (point.id, point.sample - blockStart, point.value);
    };
}

Rendered render (PluginInstance& plugin, const Signal& input, int blockSize, const Automation& automation)
{
    Rendered rendered;
    const auto numChannels = (int) input.size();
    // The length is taken from the first channel; empty input gives length 0 and no process call.
    const auto length = input.empty() ? 0 : (int) input.front().size();

    rendered.output = Signal ((size_t) numChannels, std::vector<float> ((size_t) length, 0.0f));

    ParameterChanges changes;
    std::vector<const float*> in ((size_t) numChannels);
    std::vector<float*> out ((size_t) numChannels);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, length - start);

        // Changes are cleared before each block so points never carry over into the next one.
        changes.clear();
        if (automation)
            automation (start, count, changes);

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            in[c] = input[c].data() + start;
            out[c] = rendered.output[c].data() + start;
        }

        const auto result = plugin.process (in.data(), out.data(), numChannels, count, &changes);

        // Only the first failing result is kept, and rendering continues through every remaining
        // block.
        if (result != kResultOk && rendered.result == kResultOk)
            rendered.result = result;
    }

    return rendered;
}

//==============================================================================
std::unique_ptr<juce::PluginDescription> describeWithJuce (const juce::File& bundle, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "JUCE found no plug-in in " + bundle.getFullPathName();
        return {};
    }

    // When the bundle holds several types, only a copy of the first description is returned.
    return std::make_unique<juce::PluginDescription> (*types.getFirst());
}

std::unique_ptr<juce::AudioPluginInstance> createWithJuce (const juce::PluginDescription& description,
                                                           double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findJuceParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (256) == name)
            return parameter;

    return nullptr;
}

int countLoadedCopies (const juce::File& binary)
{
    struct Search
    {
        juce::File target;
        int count = 0;
    } search { binary.getLinkedTarget(), 0 };

    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* context)
        {
            auto& s = *static_cast<Search*> (context);

            // Entries with a null or empty name are skipped.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0
                && juce::File (juce::String::fromUTF8 (info->dlpi_name)).getLinkedTarget() == s.target)
                ++s.count;

            // Returning 0 tells dl_iterate_phdr to keep walking every mapped object.
            return 0;
        },
        &search);

    return search.count;
}

std::unique_ptr<PluginInstance> createPlugin()
{
    juce::String error;
    auto plugin = PluginInstance::create (error);
    // EXPECT_NE records the failure with the error text but still returns, so callers must check
    // for null themselves.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

} // namespace trw::host
