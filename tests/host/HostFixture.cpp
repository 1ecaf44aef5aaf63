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
using Steinberg::kNoInterface;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

namespace
{
bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

template <typename Interface, typename Object>
tresult answerQuery (Object* object, const Steinberg::TUID iid, const Steinberg::TUID interfaceIid, void** obj)
{
    if (sameIid (iid, interfaceIid) || sameIid (iid, Steinberg::FUnknown_iid))
    {
        *obj = static_cast<Interface*> (object);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}
} // namespace

//==============================================================================
juce::File bundleUnderTest()
{
    return juce::File (juce::String::fromUTF8 (OSTREVAN_BUNDLE_PATH));
}

juce::File moduleBinary (const juce::File& bundle)
{
    // The VST3 bundle layout names the binary after the bundle, per architecture.
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::String toString (const Steinberg::char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

Tuid toTuid (const Steinberg::TUID id)
{
    Tuid result;
    std::memcpy (result.data(), id, result.size());
    return result;
}

juce::String describe (const Tuid& id)
{
    return juce::String::toHexString (id.data(), (int) id.size(), 0).toUpperCase();
}

//==============================================================================
tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, vst::ParamValue& value)
{
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;

    sampleOffset = points[(size_t) index].offset;
    value = points[(size_t) index].value;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, vst::ParamValue value, int32& index)
{
    auto it = std::lower_bound (points.begin(), points.end(), sampleOffset,
                                [] (const Point& point, int32 offset) { return point.offset < offset; });

    if (it != points.end() && it->offset == sampleOffset)
        it->value = value;
    else
        it = points.insert (it, { sampleOffset, value });

    index = (int32) std::distance (points.begin(), it);
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const Steinberg::TUID queried, void** obj)
{
    return answerQuery<vst::IParamValueQueue> (this, queried, vst::IParamValueQueue_iid, obj);
}

void ParameterChanges::add (vst::ParamID id, int32 sampleOffset, vst::ParamValue value)
{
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
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = (int32) i;
            return queues[i].get();
        }
    }

    queues.push_back (std::make_unique<ParamValueQueue> (id));
    index = (int32) queues.size() - 1;
    return queues.back().get();
}

tresult PLUGIN_API ParameterChanges::queryInterface (const Steinberg::TUID queried, void** obj)
{
    return answerQuery<vst::IParameterChanges> (this, queried, vst::IParameterChanges_iid, obj);
}

//==============================================================================
tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;

    const auto available = position < data.size() ? data.size() - position : 0;
    const auto count = std::min ((size_t) numBytes, available);

    if (count > 0)
        std::memcpy (buffer, data.data() + position, count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;

    if (position + (size_t) numBytes > data.size())
        data.resize (position + (size_t) numBytes);

    if (numBytes > 0)
        std::memcpy (data.data() + position, buffer, (size_t) numBytes);

    position += (size_t) numBytes;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;

    switch (mode)
    {
        case kIBSeekSet: base = 0; break;
        case kIBSeekCur: base = (int64) position; break;
        case kIBSeekEnd: base = (int64) data.size(); break;
        default: return kInvalidArgument;
    }

    if (base + pos < 0)
        return kResultFalse;

    position = (size_t) (base + pos);

    if (result != nullptr)
        *result = (int64) position;

    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64) position;
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = (int64) data.size();
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    data.resize ((size_t) size);
    position = std::min (position, data.size());
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const Steinberg::TUID queried, void** obj)
{
    if (sameIid (queried, Steinberg::ISizeableStream_iid))
    {
        *obj = static_cast<Steinberg::ISizeableStream*> (this);
        return kResultOk;
    }

    return answerQuery<Steinberg::IBStream> (this, queried, Steinberg::IBStream_iid, obj);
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

tresult PLUGIN_API HostApplication::getName (vst::String128 name)
{
    const auto text = juce::String ("Ostrevan host tests").toUTF16();
    std::memset (name, 0, sizeof (vst::String128));
    std::memcpy (name, text.getAddress(), sizeof (Steinberg::char16) * juce::jmin ((size_t) 127, text.length()));
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (Steinberg::TUID, Steinberg::TUID, void** obj)
{
    // Component and controller are connected directly, so no messages need allocating.
    *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface (const Steinberg::TUID queried, void** obj)
{
    return answerQuery<vst::IHostApplication> (this, queried, vst::IHostApplication_iid, obj);
}

//==============================================================================
namespace
{
std::shared_ptr<Module>& sharedModule()
{
    static std::shared_ptr<Module> module;
    return module;
}
} // namespace

std::shared_ptr<Module> Module::open (const juce::File& bundle, juce::String& error)
{
    const auto binary = moduleBinary (bundle);

    if (! binary.existsAsFile())
    {
        error = "no plug-in binary at " + binary.getFullPathName();
        return {};
    }

    std::shared_ptr<Module> module (new Module());
    module->handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (module->handle == nullptr)
    {
        error = "dlopen failed: " + juce::String (dlerror());
        return {};
    }

    // A Linux host enters the module before anything else and leaves it last.
    using EntryFunction = bool (*) (void*);
    using FactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*) ();

    const auto entry = reinterpret_cast<EntryFunction> (dlsym (module->handle, "ModuleEntry"));
    module->exitFunction = reinterpret_cast<bool (*)()> (dlsym (module->handle, "ModuleExit"));
    const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (module->handle, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr)
    {
        error = "the binary does not export ModuleEntry and GetPluginFactory";
        dlclose (std::exchange (module->handle, nullptr));
        return {};
    }

    if (! entry (module->handle))
    {
        error = "ModuleEntry refused";
        module->exitFunction = nullptr;
        dlclose (std::exchange (module->handle, nullptr));
        return {};
    }

    // The factory comes with one reference, which the module now owns.
    module->pluginFactory = Steinberg::IPtr<Steinberg::IPluginFactory>::adopt (getFactory());

    if (module->pluginFactory == nullptr)
    {
        error = "GetPluginFactory returned no factory";
        return {};
    }

    return module;
}

std::shared_ptr<Module> Module::shared (juce::String& error)
{
    auto& module = sharedModule();

    if (module == nullptr)
        module = open (bundleUnderTest(), error);

    return module;
}

void Module::releaseShared()
{
    sharedModule().reset();
}

Module::~Module()
{
    pluginFactory = nullptr;

    if (exitFunction != nullptr)
        exitFunction();

    if (handle != nullptr)
        dlclose (handle);
}

std::optional<Tuid> Module::findClass (const char* category) const
{
    const auto count = pluginFactory->countClasses();

    for (int32 i = 0; i < count; ++i)
    {
        Steinberg::PClassInfo info {};

        if (pluginFactory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            return toTuid (info.cid);
    }

    return std::nullopt;
}

//==============================================================================
std::unique_ptr<PluginInstance> PluginInstance::create (juce::String& error)
{
    auto module = Module::shared (error);
    return module != nullptr ? create (std::move (module), error) : nullptr;
}

std::unique_ptr<PluginInstance> PluginInstance::create (std::shared_ptr<Module> module, juce::String& error)
{
    std::unique_ptr<PluginInstance> plugin (new PluginInstance());
    plugin->module = module;

    const auto componentClass = module->findClass (kVstAudioEffectClass);

    if (! componentClass)
    {
        error = "the factory lists no audio module class";
        return {};
    }

    vst::IComponent* component = nullptr;

    if (module->factory().createInstance (reinterpret_cast<Steinberg::FIDString> (componentClass->data()),
                                          vst::IComponent_iid, reinterpret_cast<void**> (&component))
            != kResultOk
        || component == nullptr)
    {
        error = "the factory did not create the component";
        return {};
    }

    plugin->componentPtr = Steinberg::IPtr<vst::IComponent>::adopt (component);

    if (component->initialize (&plugin->hostApplication) != kResultOk)
    {
        error = "the component refused to initialise";
        return {};
    }

    plugin->componentInitialised = true;

    plugin->processorPtr = Steinberg::FUnknownPtr<vst::IAudioProcessor> (component);

    if (plugin->processorPtr == nullptr)
    {
        error = "the component has no IAudioProcessor";
        return {};
    }

    Steinberg::TUID controllerClass {};

    if (component->getControllerClassId (controllerClass) != kResultOk)
    {
        error = "the component names no controller class";
        return {};
    }

    vst::IEditController* controller = nullptr;

    if (module->factory().createInstance (controllerClass, vst::IEditController_iid, reinterpret_cast<void**> (&controller))
            != kResultOk
        || controller == nullptr)
    {
        error = "the factory did not create the edit controller";
        return {};
    }

    plugin->controllerPtr = Steinberg::IPtr<vst::IEditController>::adopt (controller);

    if (controller->initialize (&plugin->hostApplication) != kResultOk)
    {
        error = "the edit controller refused to initialise";
        return {};
    }

    plugin->controllerInitialised = true;
    controller->setComponentHandler (&plugin->componentHandler);

    plugin->componentConnection = Steinberg::FUnknownPtr<vst::IConnectionPoint> (component);
    plugin->controllerConnection = Steinberg::FUnknownPtr<vst::IConnectionPoint> (controller);

    if (plugin->componentConnection != nullptr && plugin->controllerConnection != nullptr)
    {
        plugin->componentConnection->connect (plugin->controllerConnection);
        plugin->controllerConnection->connect (plugin->componentConnection);
        plugin->connected = true;
    }

    // The controller starts from the component's state, as after a DAW loads the plug-in.
    MemoryStream state;
    if (component->getState (&state) == kResultOk)
    {
        MemoryStream copy (state.bytes());
        controller->setComponentState (&copy);
    }

    return plugin;
}

PluginInstance::~PluginInstance()
{
    stop();

    if (connected)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    componentConnection = nullptr;
    controllerConnection = nullptr;

    if (controllerPtr != nullptr)
    {
        controllerPtr->setComponentHandler (nullptr);

        if (controllerInitialised)
            controllerPtr->terminate();
    }

    if (componentPtr != nullptr && componentInitialised)
        componentPtr->terminate();

    processorPtr = nullptr;
    controllerPtr = nullptr;
    componentPtr = nullptr;
}

std::vector<vst::ParameterInfo> PluginInstance::parameterInfos() const
{
    std::vector<vst::ParameterInfo> infos;
    const auto count = controllerPtr->getParameterCount();

    for (int32 i = 0; i < count; ++i)
    {
        vst::ParameterInfo info {};

        if (controllerPtr->getParameterInfo (i, info) == kResultOk)
            infos.push_back (info);
    }

    return infos;
}

std::optional<vst::ParamID> PluginInstance::findParameter (const juce::String& title) const
{
    for (const auto& info : parameterInfos())
        if (toString (info.title) == title)
            return info.id;

    return std::nullopt;
}

juce::String PluginInstance::parameterText (vst::ParamID id, vst::ParamValue value) const
{
    vst::String128 text {};

    if (controllerPtr->getParamStringByValue (id, value, text) != kResultOk)
        return {};

    return toString (text);
}

tresult PluginInstance::prepare (double newSampleRate, int maxBlockSize, int numChannels)
{
    stop();

    vst::ProcessSetup setup {};
    setup.processMode = vst::kRealtime;
    setup.symbolicSampleSize = vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = newSampleRate;

    if (const auto result = processorPtr->setupProcessing (setup); result != kResultOk)
        return result;

    auto arrangement = numChannels == 1 ? vst::SpeakerArr::kMono : vst::SpeakerArr::kStereo;

    if (const auto result = processorPtr->setBusArrangements (&arrangement, 1, &arrangement, 1); result != kResultTrue)
        return result;

    for (const auto direction : { vst::kInput, vst::kOutput })
        if (const auto result = componentPtr->activateBus (vst::kAudio, direction, 0, true); result != kResultOk)
            return result;

    if (const auto result = componentPtr->setActive (true); result != kResultOk)
        return result;

    // Optional for a plug-in; a refusal only matters when it is an error.
    if (const auto result = processorPtr->setProcessing (true); result != kResultOk && result != Steinberg::kNotImplemented)
    {
        componentPtr->setActive (false);
        return result;
    }

    sampleRate = newSampleRate;
    maxBlock = maxBlockSize;
    position = 0;
    prepared = true;
    return kResultOk;
}

void PluginInstance::stop()
{
    if (! prepared)
        return;

    processorPtr->setProcessing (false);
    componentPtr->setActive (false);
    prepared = false;
}

tresult PluginInstance::process (const float* const* in, float* const* out, int numChannels, int numSamples,
                                 vst::IParameterChanges* changes)
{
    vst::AudioBusBuffers inputs {};
    inputs.numChannels = numChannels;
    inputs.channelBuffers32 = const_cast<float**> (in);

    vst::AudioBusBuffers outputs {};
    outputs.numChannels = numChannels;
    outputs.channelBuffers32 = const_cast<float**> (out);

    vst::ProcessContext context {};
    context.state = (transportPlaying ? vst::ProcessContext::kPlaying : 0) | vst::ProcessContext::kTempoValid
                  | vst::ProcessContext::kTimeSigValid;
    context.sampleRate = sampleRate;
    context.projectTimeSamples = position;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    ParameterChanges outputChanges;

    vst::ProcessData data {};
    data.processMode = vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

    const auto result = processorPtr->process (data);

    if (transportPlaying)
        position += numSamples;

    return result;
}

std::vector<uint8_t> PluginInstance::saveState()
{
    MemoryStream stream;

    if (componentPtr->getState (&stream) != kResultOk)
        return {};

    return stream.bytes();
}

tresult PluginInstance::loadState (const std::vector<uint8_t>& bytes)
{
    MemoryStream stream (bytes);
    const auto result = componentPtr->setState (&stream);

    MemoryStream copy (bytes);
    controllerPtr->setComponentState (&copy);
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
    const auto length = input.empty() ? 0 : (int) input.front().size();

    rendered.output = Signal ((size_t) numChannels, std::vector<float> ((size_t) length, 0.0f));

    ParameterChanges changes;
    std::vector<const float*> in ((size_t) numChannels);
    std::vector<float*> out ((size_t) numChannels);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, length - start);

        changes.clear();
        if (automation)
            automation (start, count, changes);

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            in[c] = input[c].data() + start;
            out[c] = rendered.output[c].data() + start;
        }

        const auto result = plugin.process (in.data(), out.data(), numChannels, count, &changes);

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

            if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0
                && juce::File (juce::String::fromUTF8 (info->dlpi_name)).getLinkedTarget() == s.target)
                ++s.count;

            return 0;
        },
        &search);

    return search.count;
}

std::unique_ptr<PluginInstance> createPlugin()
{
    juce::String error;
    auto plugin = PluginInstance::create (error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

} // namespace trw::host
