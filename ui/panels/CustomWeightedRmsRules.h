#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The Custom Weighted RMS panel's rules that need no component: number texts, band colours, the
// value fields' snapping, the layouts of its header and band rows and its tooltip texts.
namespace cwrms
{
// The band's colour; an index outside 0..5 is clamped into it.
juce::uint32 bandColour (int bandIndex) noexcept;

// "12 dB/oct", "7.5 dB/oct": the whole number when within 0.01 of it (halves round to even).
juce::String formatSlope (double slopeDbPerOct);

// A whole number when within 0.05 of one (halves away from zero), else one decimal.
juce::String formatDb (double valueDb);

// "440 Hz", "440.3 Hz" below 1 kHz, "2.51 kHz" from there.
juce::String formatFrequency (double frequencyHz);

// The value fields' grid: the nearest multiple of the step, then clamped. The framework's own
// interval counts from the range start, which puts a log field's grid off the round numbers.
double snapToStep (double value, double step, double low, double high) noexcept;

//==============================================================================
struct HeaderRowLayout
{
    juce::Rectangle<int> markBounds, titleBounds, titleDividerBounds, presetCaptionBounds, presetBoxBounds,
        saveOpenBounds, deleteBounds, dirtyDotBounds, notAppliedBounds, cancelBounds, applyBounds;
    bool showPresetCaption = true;
    bool showNotAppliedText = true;
};

// The header's places from the widths of the title, the "PRESET" caption and the marker text.
// On a narrow row the marker text goes first, then the caption; the preset box stays 110..196.
HeaderRowLayout computeHeaderRowLayout (juce::Rectangle<int> row, int titleWidth, int presetCaptionWidth,
                                        int markerWidth);

struct BandRowLayout
{
    std::array<juce::Rectangle<int>, 6> pillBounds;
    juce::Rectangle<int> powerBounds, typeBounds, frequencyBounds, gainBounds, qBounds, slopeBounds;
    std::array<int, 3> dividerX {};
    bool showSlopeCaption = true;
};

// The band row: the five controls give up width down to their minimums first (widest margin
// first), then the pills, their gaps and the group spacing shrink.
BandRowLayout computeBandRowLayout (juce::Rectangle<int> row);

struct PanelTooltips
{
    juce::String graph, type, frequency, gain, q, slope, power, presetName, save, deleteText, apply, cancel;
};

// Japanese for language 1, English for any other.
PanelTooltips buildPanelTooltips (int language);
} // namespace cwrms
