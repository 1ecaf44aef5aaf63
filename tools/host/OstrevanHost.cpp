// A headless host for the built bundle: loads it through JUCE's VST3 hosting, lists what a DAW
// would see, and renders a test signal through it into a WAV file. With --view it hosts the
// plug-in's windows instead, as a Linux DAW does (ViewHost.h).

#include "ViewHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#ifndef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

namespace
{
// Process exit statuses; each failure of the render path has its own code, so a caller can tell a
// missing bundle from a plug-in that loads but fails to render.
enum ExitCode
{
    exitOk = 0,
    exitUsage = 1,
    exitNoBundle = 2,
    exitLoadFailed = 3,
    exitRenderFailed = 4
};

// The seconds and sampleRate defaults are checked against their limits at the end of
// parseArguments; viewOptions is used only with --view and gets its bundle copied from bundle once
// parsing is done.
struct Options
{
    juce::File bundle;
    juce::File output;
    double seconds = 2.0;
    double sampleRate = 48000.0;
    bool view = false;
    trw::viewhost::Options viewOptions;
};

// Every processBlock gets at most 512 samples, and the last block may be shorter; the two channels
// match the stereo layout set in run and the two tones of the test signal.
constexpr int blockSize = 512;
constexpr int numChannels = 2;

void printUsage()
{
    std::cerr << "usage: ostrevan-host [--bundle PATH] [--out FILE.wav] [--seconds S] [--rate R]\n"
                 "       ostrevan-host --view [--bundle PATH] [--roles ROLE,...] [--levels DB,...] [--chain S,T]\n"
                 "                     [--loop shared|own]\n"
                 "  --bundle   the VST3 bundle to load (default ~/.vst3/Ostrevan.vst3)\n"
                 "  --out      the WAV file to write (default ostrevan-host.wav)\n"
                 "  --seconds  length of the rendered signal (default 2)\n"
                 "  --rate     sample rate in Hz (default 48000)\n"
                 "  --view     host the plug-in's windows on the X display, driven by commands on stdin:\n"
                 "             open I, close I, size I, scale I S, window I, state I, load I BASE64,\n"
                 "             loudness I, key I K, keys I, param TITLE, edits, blocks, gain DB, quit\n"
                 "  --roles    one instance per role: none, inst or vocal (default none)\n"
                 "  --levels   the test signal's level per instance in dBFS, -60 to 0 (default -20 each)\n"
                 "  --chain    instance T plays instance S's output through a gain the gain command sets\n"
                 "  --loop     one run loop for all windows (shared, default) or one per window (own)\n";
}

// Only a leading ~/ is expanded; any other path goes through getChildFile of the working
// directory, which returns an absolute path unchanged.
juce::File resolve (const juce::String& path)
{
    if (path.startsWith ("~/"))
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (path.substring (2));

    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

std::optional<Options> parseArguments (const juce::StringArray& args)
{
    Options options;
    // The defaults are set before parsing, and any flag overwrites them.
    options.bundle = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Ostrevan.vst3");
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile ("ostrevan-host.wav");

    // Records whether a view-only flag appeared, so the check after the loop works in any flag
    // order, with --roles before --view for example.
    auto viewOnly = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // --view is the only flag that takes no value.
        if (arg == "--view")
        {
            options.view = true;
            continue;
        }

        // Every other flag, known or not, needs a following argument, so an unknown flag in last
        // place is reported as needing a value.
        if (i + 1 >= args.size())
        {
            std::cerr << "error: " << arg << " needs a value\n";
            return std::nullopt;
        }

        // The next argument is taken as the value whatever it looks like: --out --view writes to a
        // file named --view and leaves view mode off.
        const auto value = args[++i];

        // Later flags win, so a repeated --bundle replaces the earlier one; text that is not a
        // number reads as 0 for --seconds and --rate and is then refused by the range checks.
        if (arg == "--bundle")
            options.bundle = resolve (value);
        else if (arg == "--out")
            options.output = resolve (value);
        else if (arg == "--seconds")
            options.seconds = value.getDoubleValue();
        else if (arg == "--rate")
            options.sampleRate = value.getDoubleValue();
        else if (arg == "--roles")
        {
            // Each view parser returns an empty optional on bad text, which ends parsing with the
            // usage message.
            const auto roles = trw::viewhost::parseRoles (value);

            if (! roles)
            {
                std::cerr << "error: --roles takes a comma-separated list of none, inst and vocal\n";
                return std::nullopt;
            }

            options.viewOptions.roles = *roles;
            viewOnly = true;
        }
        else if (arg == "--levels")
        {
            const auto levels = trw::viewhost::parseLevels (value);

            if (! levels)
            {
                std::cerr << "error: --levels takes a comma-separated list of dBFS values from -60 to 0\n";
                return std::nullopt;
            }

            options.viewOptions.levels = *levels;
            viewOnly = true;
        }
        else if (arg == "--chain")
        {
            const auto chain = trw::viewhost::parseChain (value);

            if (! chain)
            {
                std::cerr << "error: --chain takes two instance indices, the source before the target, as in 0,1\n";
                return std::nullopt;
            }

            // The pair comes back as source then target.
            options.viewOptions.chainSource = chain->first;
            options.viewOptions.chainTarget = chain->second;
            viewOnly = true;
        }
        else if (arg == "--loop")
        {
            const auto loop = trw::viewhost::parseLoopMode (value);

            if (! loop)
            {
                std::cerr << "error: --loop is shared or own\n";
                return std::nullopt;
            }

            options.viewOptions.loop = *loop;
            viewOnly = true;
        }
        else
        {
            std::cerr << "error: unknown option " << arg << "\n";
            return std::nullopt;
        }
    }

    // Checked only after every flag has been read.
    if (viewOnly && ! options.view)
    {
        std::cerr << "error: --roles, --levels, --chain and --loop only go with --view\n";
        return std::nullopt;
    }

    // The target is compared with the number of roles, whichever of --roles and --chain came
    // first.
    if (options.viewOptions.chainTarget >= (int) options.viewOptions.roles.size())
    {
        std::cerr << "error: --chain names an instance that --roles does not create\n";
        return std::nullopt;
    }

    // Copied after all flags, so --bundle given anywhere on the line also applies to the window
    // host.
    options.viewOptions.bundle = options.bundle;

    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (! (options.seconds > 0.0 && options.seconds <= 3600.0))
    {
        std::cerr << "error: --seconds must be above 0 and at most 3600\n";
        return std::nullopt;
    }

    // The same negated form as the --seconds check above, so a NaN rate is refused as well.
    if (! (options.sampleRate >= 8000.0 && options.sampleRate <= 768000.0))
    {
        std::cerr << "error: --rate must be between 8000 and 768000\n";
        return std::nullopt;
    }

    return options;
}

juce::String hex (const juce::uint8* bytes, int size)
{
    // Two upper-case hex digits per byte with no separators: a 16-byte class id gives 32
    // characters.
    return juce::String::toHexString (bytes, size, 0).toUpperCase();
}

// The factory's own words, which JUCE's description leaves out: vendor, classes, SDK version.
void printFactory (const juce::File& bundle)
{
    // Only the x86_64 Linux binary is looked at, named after the bundle: Name.vst3 gives
    // Contents/x86_64-linux/Name.so; if it does not open, nothing is printed.
    const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");

    // JUCE already holds the binary open and entered, so this only takes another reference.
    juce::DynamicLibrary library;
    if (! library.open (binary.getFullPathName()))
        return;

    using FactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*) ();
    const auto getFactory = reinterpret_cast<FactoryFunction> (library.getFunction ("GetPluginFactory"));
    if (getFactory == nullptr)
        return;

    // adopt takes the reference that GetPluginFactory returns without adding one, so the release
    // on leaving scope balances it.
    const auto factory = Steinberg::IPtr<Steinberg::IPluginFactory>::adopt (getFactory());
    if (factory == nullptr)
        return;

    Steinberg::PFactoryInfo info {};
    if (factory->getFactoryInfo (&info) == Steinberg::kResultOk)
        std::cout << "Factory vendor: " << info.vendor << "\n";

    // Null when the factory lacks IPluginFactory2; each class then falls back to the basic info
    // below.
    const Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2 (factory.get());
    const auto count = factory->countClasses();

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        Steinberg::PClassInfo2 classInfo {};

        // The richer info is tried first for each class, and the basic info only when it is
        // missing or fails.
        if (factory2 != nullptr && factory2->getClassInfo2 (i, &classInfo) == Steinberg::kResultOk)
        {
            std::cout << "Class " << i << ": " << classInfo.category << " \"" << classInfo.name << "\" "
                      << hex ((const juce::uint8*) classInfo.cid, 16) << " sub \"" << classInfo.subCategories
                      << "\" version " << classInfo.version << " SDK \"" << classInfo.sdkVersion << "\"\n";
        }
        else
        {
            Steinberg::PClassInfo basic {};
            if (factory->getClassInfo (i, &basic) == Steinberg::kResultOk)
                std::cout << "Class " << i << ": " << basic.category << " \"" << basic.name << "\" "
                          << hex ((const juce::uint8*) basic.cid, 16) << "\n";
        }
    }
}

void printParameters (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    std::cout << "Parameters: " << parameters.size() << "\n";

    for (auto* parameter : parameters)
    {
        const auto defaultValue = parameter->getDefaultValue();
        const auto steps = parameter->getNumSteps();
        // A step count equal to JUCE's default marks a parameter with no explicit steps, which is
        // printed as continuous.
        const auto stepsText = steps == juce::AudioProcessor::getDefaultNumParameterSteps() ? juce::String ("continuous")
                                                                                             : juce::String (steps);
        juce::String id;
        // Only hosted parameters carry an id; any other parameter prints an empty one.
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            id = withId->getParameterID();

        // Fixed-width columns: the name is cut at 64 characters and padded to 12, and the default
        // is shown both raw, to 6 decimals, and as the plug-in's own text.
        std::cout << juce::String (parameter->getParameterIndex()).paddedLeft (' ', 3) << "  "
                  << parameter->getName (64).paddedRight (' ', 12) << "  id " << id.paddedRight (' ', 10)
                  << "  unit " << ("\"" + parameter->getLabel() + "\"").paddedRight (' ', 6)
                  << "  default " << juce::String (defaultValue, 6) << " "
                  << ("(\"" + parameter->getText (defaultValue, 64) + "\")").paddedRight (' ', 9)
                  << "  steps " << stepsText << "\n";
    }
}

// A 440 Hz sine on the left and 660 Hz on the right, at -12 dBFS.
void fillTestSignal (juce::AudioBuffer<float>& buffer, juce::int64 firstSample, double sampleRate)
{
    // -12 dB is a gain of about 0.251.
    const auto amplitude = juce::Decibels::decibelsToGain (-12.0f);
    const double frequencies[numChannels] = { 440.0, 660.0 };

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        // The phase comes from the absolute sample index, so consecutive blocks join without a
        // jump; at 48 kHz the 440 Hz step is about 0.0576 rad per sample.
        const auto step = juce::MathConstants<double>::twoPi * frequencies[channel] / sampleRate;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = amplitude * (float) std::sin (step * (double) (firstSample + i));
    }
}

int run (const Options& options)
{
    if (! options.bundle.isDirectory())
    {
        std::cerr << "error: bundle not found: " << options.bundle.getFullPathName() << "\n";
        return exitNoBundle;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, options.bundle.getFullPathName());

    if (types.isEmpty())
    {
        std::cerr << "error: no VST3 plug-in could be loaded from " << options.bundle.getFullPathName() << "\n";
        return exitLoadFailed;
    }

    // Only the first type found in the bundle is described and rendered.
    const auto& description = *types.getFirst();

    std::cout << "Bundle: " << options.bundle.getFullPathName() << "\n"
              << "Name: " << description.name << "\n"
              << "Vendor: " << description.manufacturerName << "\n"
              << "Version: " << description.version << "\n"
              << "Category: " << description.category << "\n"
              << "Format: " << description.pluginFormatName << "\n"
              << "Unique id: " << juce::String::toHexString (description.uniqueId) << "\n"
              << "Identifier: " << description.createIdentifierString() << "\n"
              << "Channels: " << description.numInputChannels << " in, " << description.numOutputChannels << " out\n";

    printFactory (options.bundle);

    juce::String error;
    // Created at the requested rate with the fixed block size that prepareToPlay repeats below.
    auto instance = format.createInstanceFromDescription (description, options.sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        std::cerr << "error: could not create the plug-in: " << (error.isEmpty() ? juce::String ("unknown reason") : error) << "\n";
        return exitLoadFailed;
    }

    printParameters (*instance);

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());

    // The render path needs stereo in and out; a plug-in that refuses that layout ends the run
    // with the load-failed code.
    if (! instance->setBusesLayout (stereo))
    {
        std::cerr << "error: the plug-in refuses stereo in and out\n";
        return exitLoadFailed;
    }

    // Marked non-realtime because the blocks are rendered offline as fast as possible.
    instance->setNonRealtime (true);
    instance->prepareToPlay (options.sampleRate, blockSize);

    // Deleted first because JUCE's file output stream writes at the end of an existing file, which
    // would leave the old contents in front.
    options.output.deleteFile();
    auto stream = options.output.createOutputStream();

    if (stream == nullptr)
    {
        std::cerr << "error: cannot write " << options.output.getFullPathName() << "\n";
        return exitRenderFailed;
    }

    juce::WavAudioFormat wav;
    // A 24-bit WAV with no metadata; the writer is handed the stream's raw pointer.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), options.sampleRate, numChannels, 24, {}, 0));

    if (writer == nullptr)
    {
        std::cerr << "error: no 24-bit WAV writer for " << options.sampleRate << " Hz\n";
        return exitRenderFailed;
    }

    // Released only once the writer exists; on the failure path above, the unique_ptr still owns
    // and deletes the stream.
    stream.release(); // the writer owns it now

    // 2 s at 48000 Hz gives 96000 samples: 187 full blocks and a last one of 256.
    const auto totalSamples = (juce::int64) std::llround (options.seconds * options.sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    float peak[numChannels] = {};

    for (juce::int64 done = 0; done < totalSamples; done += blockSize)
    {
        const auto count = (int) juce::jmin ((juce::int64) blockSize, totalSamples - done);
        // Shrinks the buffer only for the last block, and avoidReallocating keeps its memory.
        buffer.setSize (numChannels, count, false, false, true);
        fillTestSignal (buffer, done, options.sampleRate);

        // Cleared each block so events the plug-in wrote are never fed back to it as input.
        midi.clear();
        instance->processBlock (buffer, midi);

        // The peak is measured after processing, so it is the plug-in's output level.
        for (int channel = 0; channel < numChannels; ++channel)
            peak[channel] = juce::jmax (peak[channel], buffer.getMagnitude (channel, 0, count));

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, count))
        {
            std::cerr << "error: writing " << options.output.getFullPathName() << " failed\n";
            return exitRenderFailed;
        }
    }

    // Destroying the writer finishes the WAV file before the plug-in is released and the summary
    // is printed.
    writer.reset();
    instance->releaseResources();
    instance.reset();

    // Silence prints as -150.00 dBFS rather than minus infinity.
    const auto toDb = [] (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -150.0f), 2); };

    std::cout << "Rendered " << totalSamples << " samples at " << options.sampleRate << " Hz in blocks of " << blockSize << "\n"
              << "Output: " << options.output.getFullPathName() << "\n"
              << "Peak: " << toDb (peak[0]) << " dBFS left, " << toDb (peak[1]) << " dBFS right\n";

    return exitOk;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Help is looked for anywhere on the line, before parsing, so it wins over any other error.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        printUsage();
        return exitOk;
    }

    const auto options = parseArguments (args);

    if (! options)
    {
        // Any parse error prints the usage after its own message and exits with status 1.
        printUsage();
        return exitUsage;
    }

    // The window host runs the plug-in's message thread itself and needs none of JUCE's.
    if (options->view)
        return trw::viewhost::run (options->viewOptions);

    // Plug-in loading wants JUCE's message manager on this thread; no display is opened.
    const juce::ScopedJuceInitialiser_GUI juce;
    // The exit code from run becomes the process status.
    return run (*options);
}
