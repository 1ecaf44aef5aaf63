// Painting cost of a meter bar, on the message thread of a window that repaints its meters at
// 20 frames per second: the vocal bar with everything drawn (scale, reference segment, marker and
// caption, ticks, both peaks, the number).

#include "ui/widgets/MeterBars.h"

#include <benchmark/benchmark.h>

namespace
{
void vocalMeterBarPaint (benchmark::State& state)
{
    VocalMeterBar bar;
    bar.setBounds (0, 0, 66, 320);
    bar.showScale = true;
    bar.level = -9.4f;
    bar.referenceLevel = -14.0f;
    bar.markerLevel = -16.0f;
    bar.markerColour = juce::Colour (0xffe0922f);
    bar.setCaptionText ("-16");
    bar.peakLeft = -4.0f;
    bar.peakRight = -5.5f;

    juce::Image image (juce::Image::ARGB, 66, 320, true);
    float wobble = 0.0f;
    for (auto _ : state)
    {
        // A new level every frame, as the meter moves.
        wobble = wobble > 2.0f ? 0.0f : wobble + 0.1f;
        bar.level = -9.4f - wobble;

        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (30, 200));
    }
}
} // namespace

BENCHMARK (vocalMeterBarPaint)->Unit (benchmark::kMicrosecond);
