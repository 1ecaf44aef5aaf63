/*
 * Loads a VST3 bundle's Linux binary and builds one plug-in instance from it, and gives the
 * plug-in a host application object and a byte stream for its state. Module::open runs dlopen on
 * the binary, calls ModuleEntry and keeps the factory. PluginParts::create uses that factory to
 * make the component and its edit controller, initialises both with the host object and connects
 * them; PluginParts::release undoes those steps in reverse. Call release before the last Module
 * reference goes, because the destructor calls ModuleExit and closes the library. MemoryStream
 * keeps a byte vector and a cursor, and process packs one buffer set into a realtime ProcessData
 * call.
 */
#include "tools/host/Vst3Host.h"

#include <algorithm>
#include <dlfcn.h>
#include <utility>

namespace trw::vst3
{
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::kInvalidArgument;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

juce::String toString (const Steinberg::char16* text)
{
    // The SDK's char16 and JUCE's UTF-16 unit are distinct 16-bit types, so the pointer is
    // reinterpreted; reading stops at the terminating zero.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

Tuid toTuid (const Steinberg::TUID id)
{
    Tuid result;
    // TUID is a raw 16-byte array, which cannot be returned or compared by value; the std::array
    // copy can.
    std::memcpy (result.data(), id, result.size());
    return result;
}

juce::File moduleBinary (const juce::File& bundle)
{
    // The VST3 bundle layout names the binary after the bundle, per architecture.
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

//==============================================================================
tresult PLUGIN_API HostApplication::getName (vst::String128 text)
{
    const auto utf16 = name.toUTF16();
    std::memset (text, 0, sizeof (vst::String128));
    // At most 127 units are copied, so the last of the 128 stays zero from the memset; a
    // 200-character name is cut to 127.
    std::memcpy (text, utf16.getAddress(), sizeof (Steinberg::char16) * juce::jmin ((size_t) 127, utf16.length()));
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (Steinberg::TUID, Steinberg::TUID, void** obj)
{
    // Component and controller are connected directly, so no messages need allocating.
    *obj = nullptr;
    // kResultFalse tells the plug-in that this host builds no objects for it.
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface (const Steinberg::TUID queried, void** obj)
{
    return answerQuery<vst::IHostApplication> (this, queried, vst::IHostApplication_iid, obj);
}

//==============================================================================
tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // A negative count, or a null buffer with bytes requested, is refused; zero bytes with a null
    // buffer is a valid no-op.
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;

    // A seek may leave the cursor past the end, so available clamps to zero: with size 10 and
    // position 12, nothing is read and kResultOk is still returned.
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

    // Writing past the end grows the vector, and a gap left by an earlier seek is zero-filled:
    // size 4, position 8, a 3-byte write gives size 11 with bytes 4 to 7 zero.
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

    // Only a negative target is refused; seeking beyond the end is allowed and later reads return
    // nothing.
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
    // Shrinking pulls the cursor back to the new end, so a later read finds zero bytes available.
    position = std::min (position, data.size());
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const Steinberg::TUID queried, void** obj)
{
    // ISizeableStream is answered here because answerQuery handles only one interface besides
    // FUnknown; the cast selects that base's subobject.
    if (sameIid (queried, Steinberg::ISizeableStream_iid))
    {
        *obj = static_cast<Steinberg::ISizeableStream*> (this);
        return kResultOk;
    }

    return answerQuery<Steinberg::IBStream> (this, queried, Steinberg::IBStream_iid, obj);
}

//==============================================================================
tresult process (vst::IAudioProcessor& processor, const float* const* in, float* const* out, int numChannels,
                 int numSamples, vst::IParameterChanges* inputChanges, vst::IParameterChanges* outputChanges,
                 vst::ProcessContext& context)
{
    vst::AudioBusBuffers inputs {};
    inputs.numChannels = numChannels;
    // AudioBusBuffers holds non-const pointers, so the const input array is cast; passing the same
    // arrays for in and out gives in-place processing.
    inputs.channelBuffers32 = const_cast<float**> (in);

    vst::AudioBusBuffers outputs {};
    outputs.numChannels = numChannels;
    outputs.channelBuffers32 = const_cast<float**> (out);

    vst::ProcessData data {};
    data.processMode = vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.inputParameterChanges = inputChanges;
    data.outputParameterChanges = outputChanges;
    data.processContext = &context;

    return processor.process (data);
}

//==============================================================================
std::shared_ptr<Module> Module::open (const juce::File& bundle, juce::String& error)
{
    // For "Foo.vst3" this is Foo.vst3/Contents/x86_64-linux/Foo.so.
    const auto binary = moduleBinary (bundle);

    if (! binary.existsAsFile())
    {
        error = "no plug-in binary at " + binary.getFullPathName();
        return {};
    }

    std::shared_ptr<Module> module (new Module());
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here; RTLD_LOCAL keeps
    // the plug-in's symbols out of later lookups by other libraries.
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
    // ModuleExit is optional; when it is null, the destructor skips it.
    module->exitFunction = reinterpret_cast<bool (*)()> (dlsym (module->handle, "ModuleExit"));
    const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (module->handle, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr)
    {
        error = "the binary does not export ModuleEntry and GetPluginFactory";
        // The returned empty pointer destroys the module, so exit is cleared and the handle taken
        // first: the destructor then neither exits a module that was never entered nor closes the
        // library twice.
        module->exitFunction = nullptr;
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

    // Here the module was entered, so dropping it runs the destructor, which calls ModuleExit and
    // dlclose.
    if (module->pluginFactory == nullptr)
    {
        error = "GetPluginFactory returned no factory";
        return {};
    }

    return module;
}

Module::~Module()
{
    // The factory is released first because its release code lives in the library that is about to
    // be closed.
    pluginFactory = nullptr;

    if (exitFunction != nullptr)
        exitFunction();

    if (handle != nullptr)
        dlclose (handle);
}

std::optional<Tuid> Module::findClass (const char* category) const
{
    const auto count = pluginFactory->countClasses();

    // The first matching class wins; classes whose info cannot be read are skipped.
    for (int32 i = 0; i < count; ++i)
    {
        Steinberg::PClassInfo info {};

        if (pluginFactory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            return toTuid (info.cid);
    }

    return std::nullopt;
}

//==============================================================================
bool PluginParts::create (const Module& module, vst::IHostApplication& host, vst::IComponentHandler& handler,
                          juce::String& error)
{
    const auto componentClass = module.findClass (kVstAudioEffectClass);

    if (! componentClass)
    {
        error = "the factory lists no audio module class";
        return false;
    }

    vst::IComponent* createdComponent = nullptr;

    // createInstance takes the class id as a character pointer, so the Tuid's 16 bytes are passed
    // through a cast.
    if (module.factory().createInstance (reinterpret_cast<Steinberg::FIDString> (componentClass->data()),
                                         vst::IComponent_iid, reinterpret_cast<void**> (&createdComponent))
            != kResultOk
        || createdComponent == nullptr)
    {
        error = "the factory did not create the component";
        return false;
    }

    // The new object already carries one reference, which adopt takes over without adding another.
    component = Steinberg::IPtr<vst::IComponent>::adopt (createdComponent);

    if (component->initialize (&host) != kResultOk)
    {
        error = "the component refused to initialise";
        return false;
    }

    // Each flag is set only after its step succeeds, so release terminates only what was
    // initialised, even after a failure further down.
    componentInitialised = true;
    // FUnknownPtr queries for the interface and stays null when the component lacks it.
    processor = Steinberg::FUnknownPtr<vst::IAudioProcessor> (component);

    if (processor == nullptr)
    {
        error = "the component has no IAudioProcessor";
        return false;
    }

    Steinberg::TUID controllerClass {};

    if (component->getControllerClassId (controllerClass) != kResultOk)
    {
        error = "the component names no controller class";
        return false;
    }

    vst::IEditController* createdController = nullptr;

    if (module.factory().createInstance (controllerClass, vst::IEditController_iid, reinterpret_cast<void**> (&createdController))
            != kResultOk
        || createdController == nullptr)
    {
        error = "the factory did not create the edit controller";
        return false;
    }

    controller = Steinberg::IPtr<vst::IEditController>::adopt (createdController);

    if (controller->initialize (&host) != kResultOk)
    {
        error = "the edit controller refused to initialise";
        return false;
    }

    controllerInitialised = true;
    // The handler is lent as a raw pointer; release clears it before the controller terminates.
    controller->setComponentHandler (&handler);

    componentPoint = Steinberg::FUnknownPtr<vst::IConnectionPoint> (component);
    controllerPoint = Steinberg::FUnknownPtr<vst::IConnectionPoint> (controller);

    // Connecting is optional: if either side lacks IConnectionPoint, create still succeeds, just
    // unconnected.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        connected = true;
    }

    return true;
}

void PluginParts::release()
{
    // Disconnecting comes before either terminate, the reverse of create's order.
    if (connected)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        connected = false;
    }

    componentPoint = nullptr;
    controllerPoint = nullptr;

    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);

        if (controllerInitialised)
            controller->terminate();
    }

    if (component != nullptr && componentInitialised)
        component->terminate();

    // The flags are reset so that a second call of release terminates nothing again.
    componentInitialised = controllerInitialised = false;
    processor = nullptr;
    // References are dropped only after terminate, so the objects are still alive while they shut
    // down.
    controller = nullptr;
    component = nullptr;
}

} // namespace trw::vst3
