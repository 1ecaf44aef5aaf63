#pragma once

#include <juce_core/juce_core.h>

struct DynamicsComparison;

namespace trw
{
namespace tone
{
    struct SectionStatus;
} // namespace tone
} // namespace trw

// Texts the window shows in English or Japanese. A language int means Japanese only when it is 1
// (the instance's tooltipLang); a Japanese flag means Japanese when it is non-zero.

// Measurement mode names and units: 1 K-RMS, 2 Custom RMS, anything else LUFS.
juce::String modeShortName (int mode);
juce::String lufsUnitText (int nonLufs);
juce::String remeasureText (int language, int mode);

// Tooltips.
juce::String lockedWhileMeasuringText (int language);
juce::String lufsRangeTooltipText (int language);
juce::String graphSwitchTooltipText (int language);

// An offset target's window: "-2.0 ～ +2.0 dB", with the full-width tilde.
juce::String offsetTargetRangeText (float lowDb, float highDb);

// An empty target name means no target is selected.
juce::String offsetTargetStatusText (int language, const juce::String& targetName, const juce::String& rangeText);

// The role block of an INST instance; role is drawn emphasised between heading and roleSuffix.
struct RoleStatusTexts
{
    juce::String heading;
    juce::String role;
    juce::String roleSuffix;
    juce::String body;
};

RoleStatusTexts roleConflictText (int japanese, bool conflict, int connectedVocals);

// Frequency labels and the per-section EQ badge.
juce::String kHzText (float frequencyHz, bool compact);
juce::String eqAuditionText (const trw::tone::SectionStatus& status, int japanese);

// Dynamics readings in LU; "—" when there is not enough data.
juce::String dynamicsValueText (bool valid, double valueLu);
juce::String dynamicsTooltipText (bool valid, int language);
juce::String dynamicsDifferenceText (const DynamicsComparison& comparison);
