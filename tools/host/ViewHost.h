#pragma once

// `ostrevan-host --view`: hosts plug-in instances the way a Linux DAW does, through the raw VST3
// interfaces. Audio runs on its own thread; the main thread is the plug-in's message thread and
// serves its run loop, the host's X windows and a line protocol on stdin/stdout that opens,
// resizes, scales and closes the plug-in's windows.

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace trw::viewhost
{
enum class LoopMode
{
    shared, // one run loop for every window, as most DAWs hand out
    own     // a run loop per window, all served by the same main loop
};

struct Options
{
    juce::File bundle;
    std::vector<double> roles { 0.0 }; // the role parameter's normalized value, one per instance
    LoopMode loop = LoopMode::shared;
    std::vector<double> levels; // the test signal's dBFS per instance; -20 where none is given
    // An effect chain: the target's input is the source's output through the host's gain
    // instead of the test signal. -1 for none.
    int chainSource = -1, chainTarget = -1;
};

// "inst,vocal,none" as normalized role values; nothing when a word is unknown or the list empty.
std::optional<std::vector<double>> parseRoles (const juce::String& text);
// "-14,-20" as dBFS values; nothing when a word is not a number from -60 to 0 or the list is empty.
std::optional<std::vector<double>> parseLevels (const juce::String& text);
// "0,1": the source's and the target's instance index, the source first; nothing otherwise.
std::optional<std::pair<int, int>> parseChain (const juce::String& text);
std::optional<LoopMode> parseLoopMode (const juce::String& text);

// Runs until `quit` or the end of stdin; returns the process's exit code.
int run (const Options& options);

} // namespace trw::viewhost
