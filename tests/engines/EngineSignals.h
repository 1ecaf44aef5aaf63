#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace enginesignals
{
// One stretch of a test signal: a sine at a peak level in dBFS (EBU Tech 3341 convention), or
// silence when levelDbfs is at or below -200.
struct Segment
{
    double seconds;
    double levelDbfs;
    double frequencyHz = 1000.0;
};

// The same sine in every channel, segment after segment, phase continuous.
inline juce::AudioBuffer<float> render (const std::vector<Segment>& segments, int channels, double sampleRate)
{
    int64_t total = 0;
    for (const auto& segment : segments)
        total += (int64_t) std::llround (segment.seconds * sampleRate);

    juce::AudioBuffer<float> buffer (channels, (int) total);
    buffer.clear();

    int64_t start = 0;
    double phase = 0.0;
    for (const auto& segment : segments)
    {
        const auto length = (int64_t) std::llround (segment.seconds * sampleRate);
        const double amplitude = segment.levelDbfs <= -200.0 ? 0.0 : std::pow (10.0, segment.levelDbfs / 20.0);
        const double step = 2.0 * juce::MathConstants<double>::pi * segment.frequencyHz / sampleRate;

        for (int64_t i = 0; i < length; ++i)
        {
            const auto value = (float) (amplitude * std::sin (phase));
            phase += step;
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, (int) (start + i), value);
        }

        phase = std::fmod (phase, 2.0 * juce::MathConstants<double>::pi);
        start += length;
    }

    return buffer;
}

// A view of samples [start, start + length) of a buffer, without copying.
inline juce::AudioBuffer<float> slice (juce::AudioBuffer<float>& source, int start, int length)
{
    return juce::AudioBuffer<float> (source.getArrayOfWritePointers(), source.getNumChannels(), start, length);
}

// The deliberate offset of the meter against the standard's 48 kHz table: its high-pass
// numerator is divided by a0, which scales every energy by 1/a0².
inline double highPassOffsetLu (double sampleRate)
{
    const double k = std::tan (juce::MathConstants<double>::pi * 38.13547087602444 / sampleRate);
    const double a0 = 1.0 + k / 0.5003270373238773 + k * k;
    return -20.0 * std::log10 (a0);
}
} // namespace enginesignals
