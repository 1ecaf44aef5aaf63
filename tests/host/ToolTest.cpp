// The headless host tool, run as a user would run it.

#include "HostFixture.h"

#include "helpers/MakeFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

#ifndef OSTREVAN_HOST_TOOL
 #error "OSTREVAN_HOST_TOOL must name the ostrevan-host executable"
#endif

namespace trw::host
{
namespace
{
// The outcome of one tool run, as checked by the tests.
struct ToolRun
{
    // Stays at -1 when the process could not be started.
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool (const juce::StringArray& arguments)
{
    // The executable path comes from the build-time macro, and the test's arguments follow it.
    juce::StringArray command { juce::String::fromUTF8 (OSTREVAN_HOST_TOOL) };
    command.addArray (arguments);

    ToolRun run;
    juce::ChildProcess process;

    if (! process.start (command))
        return run;

    // Output is read before waiting, since readAllProcessOutput keeps reading until the process
    // closes its output.
    run.output = process.readAllProcessOutput();
    // A timeout of -1 waits without limit.
    process.waitForProcessToFinish (-1);
    run.exitCode = (int) process.getExitCode();
    return run;
}
} // namespace

TEST (HostTool, RendersTheTestSignalThroughTheBundle)
{
    constexpr double sampleRate = 44100.0;
    // The .wav suffix gives the tool a WAV path; TemporaryFile deletes the file when it goes out
    // of scope.
    const juce::TemporaryFile wavFile (".wav");

    const auto run = runTool ({ "--bundle", bundleUnderTest().getFullPathName(), "--out",
                                wavFile.getFile().getFullPathName(), "--seconds", "0.25", "--rate", "44100" });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Name: Ostrevan")) << run.output;
    EXPECT_TRUE (run.output.contains ("Vendor: Halvorne")) << run.output;
    EXPECT_TRUE (run.output.contains ("SDK \"VST 3.7.12\"")) << run.output;
    EXPECT_TRUE (run.output.contains ("Parameters: 21")) << run.output;

    // The generated pair is at -12 dBFS and nothing is applied with default parameters.
    const auto peaks = run.output.fromFirstOccurrenceOf ("Peak: ", false, false);
    // The text after the first "Peak: " starts with one channel's peak, and the text after "left,
    // " holds the other.
    ASSERT_TRUE (peaks.isNotEmpty()) << run.output;
    EXPECT_NEAR (peaks.getDoubleValue(), -12.0, 0.02) << run.output;
    EXPECT_NEAR (peaks.fromFirstOccurrenceOf ("left, ", false, false).getDoubleValue(), -12.0, 0.02) << run.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.getFile().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, sampleRate);
    // 0.25 s × 44100 Hz = 11025 frames.
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) 11025);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));

    // With every parameter on its default the plug-in passes the signal; what remains is the
    // 24-bit rounding of the file.
    const auto amplitude = std::pow (10.0, -12.0 / 20.0);
    // The left channel carries 440 Hz and the right 660 Hz, each at -12 dBFS (amplitude about
    // 0.251).
    const double frequencies[] = { 440.0, 660.0 };

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); i += 11)
        {
            const auto expected = amplitude * std::sin (juce::MathConstants<double>::twoPi * frequencies[channel] * i / sampleRate);
            // One 24-bit step is 2^-23 ≈ 1.19e-7, so rounding error stays well inside 1e-6; every
            // 11th sample is checked.
            ASSERT_NEAR (audio.getSample (channel, i), expected, 1.0e-6) << "channel " << channel << " sample " << i;
        }
}

TEST (HostTool, FailsClearly)
{
    const juce::TemporaryFile notABundle (".vst3");
    // makeFolder turns the temporary path into a directory named like a bundle but empty, so the
    // tool finds it yet can load nothing from it.
    ASSERT_TRUE (makeFolder (notABundle.getFile()));

    struct Case
    {
        const char* label;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };

    // Argument errors exit with 1, a missing bundle with 2, and an unloadable bundle with 3; each
    // case also needs its message in the output.
    const Case cases[] = {
        { "missing bundle", { "--bundle", "/nonexistent/Ostrevan.vst3" }, 2, "bundle not found" },
        { "empty bundle", { "--bundle", notABundle.getFile().getFullPathName() }, 3, "no VST3 plug-in could be loaded" },
        { "unknown option", { "--colour", "blue" }, 1, "unknown option --colour" },
        { "missing value", { "--bundle" }, 1, "--bundle needs a value" },
        { "zero length", { "--seconds", "0" }, 1, "--seconds must be" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }
}

} // namespace trw::host
