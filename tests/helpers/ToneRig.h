#pragma once

#include "helpers/ProcessorRig.h"

#include <array>
#include <cmath>

namespace testrig
{
// A VOCAL singing white noise through a tilt of the test's choice and an INST on its own noise, in
// lockstep: Learn passes give sections with spectrum captures whose fitted slopes differ by the
// tilts' difference.
struct ToneRig
{
    static constexpr int blockSize = 512;

    ToneRig()
    {
        for (auto* processor : { &vocal, &inst })
            processor->prepareToPlay (sampleRate, blockSize);
        setRole (inst, roleInst);
        setRole (vocal, roleVocal);
        run (1);
    }

    void useTilt (float dbPerOct)
    {
        tilt = trw::tone::designTilt (dbPerOct, sampleRate, 1000.0);
        memory = {};
    }

    // The VOCAL's output of the last block.
    juce::AudioBuffer<float> run (int blocks)
    {
        juce::AudioBuffer<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> vocalBlock (2, blockSize), instBlock (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto y = (float) filtered (0.1 * (random.nextDouble() * 2.0 - 1.0));
                vocalBlock.setSample (0, i, y);
                vocalBlock.setSample (1, i, y);
                const auto z = 0.2f * (random.nextFloat() * 2.0f - 1.0f);
                instBlock.setSample (0, i, z);
                instBlock.setSample (1, i, z);
            }

            lastInput.makeCopyOf (vocalBlock);
            juce::MidiBuffer midi;
            vocal.processBlock (vocalBlock, midi);
            inst.processBlock (instBlock, midi);
            out = vocalBlock;
        }
        return out;
    }

    void select (int section)
    {
        setParameter (vocal, "section", (float) section);
        vocal.handleUpdateNowIfNeeded();
        run (2);
    }

    void learn (int section, double seconds)
    {
        select (section);
        vocal.toggleLearn();
        run ((int) std::ceil (seconds * sampleRate / blockSize));
        vocal.toggleLearn();
        for (int i = 0; i < 8 && ! vocal.getSection (section).frozen.load(); ++i)
            run (1);
    }

    // Section A on flat noise, B on noise tilted by +3 dB/oct; A is selected afterwards.
    void learnFlatAndTilted (double seconds = 3.0)
    {
        useTilt (0.0f);
        learn (0, seconds);
        useTilt (3.0f);
        learn (1, seconds);
        useTilt (0.0f);
        select (0);
    }

    double filtered (double x)
    {
        if (! tilt.enabled)
            return x;

        for (int s = 0; s < tilt.stageCount; ++s)
        {
            const auto& bq = tilt.stages[(size_t) s];
            auto& m = memory[(size_t) s];
            const auto y = bq.b0 * x + m.z1;
            m.z1 = bq.b1 * x - bq.a1 * y + m.z2;
            m.z2 = bq.b2 * x - bq.a2 * y;
            x = y;
        }
        return x;
    }

    TarrowinProcessor inst, vocal;
    // The VOCAL's input of the last block.
    juce::AudioBuffer<float> lastInput;
    juce::Random random { 1234 };
    trw::ToneFilterChain tilt;
    std::array<trw::FilterChainState::Memory, trw::CustomWeightingFilterSet::maxStages> memory {};
};
} // namespace testrig
