#pragma once

#include <juce_graphics/juce_graphics.h>

// What the editor's sources share besides the class itself.
class TarrowinProcessor;

namespace trw::editor
{
// Shown by every read-out that has no value: an em dash.
extern const juce::String noValueText;

// The Tone Match panel's band at the bottom of its area; the expanded chart takes the rest.
constexpr int toneMatchPanelHeight = 136;

// A value in tenths as the read-outs write it: "-" below zero, "+" at or above it when asked,
// then the whole part, "." and the tenth ("+0.0", "-0.5").
juce::String formatTenths (int tenths, bool withPlus);

// The small bar under a section row: -30..-10 LUFS across the area, the learned loudness filled,
// the gain's move from it in orange (up) or grey (down), and a marker where the gain lands.
void drawSectionLevelStrip (juce::Graphics& g, juce::Rectangle<float> area, float selfLufs, float gainDb, bool complete);

// The processor's measurement mode clamped to 0..2 (LUFS, K-weighted RMS, Custom Weighted RMS).
int clampedMeasurementMode (const TarrowinProcessor& processor);

// round (value * 10), computed in double.
int toTenths (double value);
} // namespace trw::editor

namespace trw::editor
{
// The spectrum's display tilt in dB per octave as the window uses it: 4.5 for a value that is
// not finite, else held to 1.5..9.
float clampSpectrumTiltDbPerOct (float tiltDbPerOct);
} // namespace trw::editor
