#pragma once

#include "helpers/ProcessorRig.h"

#include <cmath>

namespace testrig
{
// The learn rigs' levels: a VOCAL sine and an INST sine 10 dB above it, fed in host blocks.
constexpr int blockSize = 512;
constexpr float vocalAmplitude = 0.05f;
const float instAmplitude = vocalAmplitude * decibelsToGain (10.0f);

inline int blocksFor (double seconds)
{
    return (int) std::ceil (seconds * sampleRate / blockSize);
}
} // namespace testrig
