#pragma once

// The host's side of the raw VST3 interfaces, as the host tool and the host tests both drive a
// bundle: the module entered as a Linux host must, the objects a host lends a plug-in, and a
// component with its controller created, initialised and connected as a DAW does. Nothing of the
// plug-in's own code is linked in.

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's interface definitions live in the hosting library; here only their declarations.
#ifndef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace trw::vst3
{
namespace vst = Steinberg::Vst;

using Steinberg::tresult;
using Tuid = std::array<uint8_t, 16>;

inline bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

// queryInterface for an object that implements one interface besides FUnknown.
template <typename Interface, typename Object>
tresult answerQuery (Object* object, const Steinberg::TUID queried, const Steinberg::TUID interfaceIid, void** obj)
{
    if (sameIid (queried, interfaceIid) || sameIid (queried, Steinberg::FUnknown_iid))
    {
        *obj = static_cast<Interface*> (object);
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

juce::String toString (const Steinberg::char16* text);
Tuid toTuid (const Steinberg::TUID id);

// The Linux binary inside a bundle.
juce::File moduleBinary (const juce::File& bundle);

//==============================================================================
// Objects a host lends the plug-in for as long as it may use them: their owner keeps them, so
// their reference counts own nothing.
class HostApplication final : public vst::IHostApplication
{
public:
    explicit HostApplication (juce::String hostName) : name (std::move (hostName)) {}

    tresult PLUGIN_API getName (vst::String128 name) override;
    tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    juce::String name;
};

// A growable in-memory stream, sizeable like the ones DAWs hand to getState/setState.
class MemoryStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<uint8_t> initial) : data (std::move (initial)) {}

    const std::vector<uint8_t>& bytes() const noexcept { return data; }

    tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    tresult PLUGIN_API tell (Steinberg::int64* pos) override;
    tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<uint8_t> data;
    size_t position = 0;
};

// One realtime process call of 32-bit samples: one input and one output bus of numChannels
// channels (the same pointers for in-place processing), with the changes and the context given.
tresult process (vst::IAudioProcessor& processor, const float* const* in, float* const* out, int numChannels,
                 int numSamples, vst::IParameterChanges* inputChanges, vst::IParameterChanges* outputChanges,
                 vst::ProcessContext& context);

//==============================================================================
// The bundle's binary, opened and entered as a host must before asking for the factory, and
// left again when the last user lets go.
class Module
{
public:
    static std::shared_ptr<Module> open (const juce::File& bundle, juce::String& error);

    ~Module();

    Steinberg::IPluginFactory& factory() const noexcept { return *pluginFactory; }
    void* nativeHandle() const noexcept { return handle; }
    bool exportsExit() const noexcept { return exitFunction != nullptr; }

    template <typename Interface>
    Steinberg::FUnknownPtr<Interface> factoryAs() const
    {
        return Steinberg::FUnknownPtr<Interface> (pluginFactory.get());
    }

    // The first class of a category, as a host picks the processor and its controller.
    std::optional<Tuid> findClass (const char* category) const;

private:
    Module() = default;

    void* handle = nullptr;
    bool (*exitFunction)() = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> pluginFactory;

    JUCE_DECLARE_NON_COPYABLE (Module)
};

//==============================================================================
// One instance's component and edit controller, created from the module's first audio module
// class, initialised with the host's application object and connected directly, as a DAW does.
struct PluginParts
{
    // On a failure the error says which step refused; what was done before it stays for release.
    bool create (const Module& module, vst::IHostApplication& host, vst::IComponentHandler& handler,
                 juce::String& error);

    // Undoes what create did, in a DAW's order; the caller has stopped processing first.
    void release();

    Steinberg::IPtr<vst::IComponent> component;
    Steinberg::IPtr<vst::IAudioProcessor> processor;
    Steinberg::IPtr<vst::IEditController> controller;
    Steinberg::IPtr<vst::IConnectionPoint> componentPoint, controllerPoint;
    bool componentInitialised = false, controllerInitialised = false, connected = false;
};

} // namespace trw::vst3
