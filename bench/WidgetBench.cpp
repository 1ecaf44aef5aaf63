// Painting costs of the window's widgets, on the message thread of a window that repaints at
// 20 frames per second: the Offset Gain slider with its target glow (16 nested fills) and a
// tooltip of 300 Japanese characters (laid out twice: once for its bounds, once to draw).

#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/OffsetSlider.h"
#include "ui/widgets/OffsetSliderLF.h"

#include <benchmark/benchmark.h>

namespace
{
void offsetSliderWithTargetGlow (benchmark::State& state)
{
    OffsetSliderLF lookAndFeel;
    OffsetSlider slider;
    slider.setLookAndFeel (&lookAndFeel);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (-12.0, 12.0, 0.1);
    slider.setValue (2.5);
    slider.showTargetRange = true;
    slider.targetLo = -3.0f;
    slider.targetHi = 4.0f;
    slider.setBounds (0, 0, 400, 44);

    juce::Image image (juce::Image::ARGB, 400, 44, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        slider.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (200, 20));
    }

    slider.setLookAndFeel (nullptr);
}

void japaneseTooltipOf300Characters (benchmark::State& state)
{
    FlatLookAndFeel lookAndFeel;
    juce::String text;
    const auto sentence = juce::String (juce::CharPointer_UTF8 (
        "\xe3\x82\xbb\xe3\x82\xaf\xe3\x82\xb7\xe3\x83\xa7\xe3\x83\xb3\xe3\x81\x94\xe3\x81\xa8\xe3\x81\xae\xe3\x82\xaa\xe3\x83\x95"
        "\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x82\x92\xe8\xaa\xbf\xe6\x95\xb4\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82"));
    while (text.length() < 300)
        text += sentence;
    text = text.substring (0, 300);

    juce::Image image (juce::Image::ARGB, 400, 400, true);
    for (auto _ : state)
    {
        const auto bounds = lookAndFeel.getTooltipBounds (text, { 900, 300 }, { 0, 0, 1280, 800 });
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
        benchmark::DoNotOptimize (image.getPixelAt (20, 20));
    }
}
} // namespace

BENCHMARK (offsetSliderWithTargetGlow)->Unit (benchmark::kMicrosecond);
BENCHMARK (japaneseTooltipOf300Characters)->Unit (benchmark::kMicrosecond);
