/*
 * Drives a prepared processor block by block at 48 kHz with 512-sample blocks and checks what
 * reaches the output and the shared link slot. ProcessorRig sets a matching mono or stereo bus
 * layout before prepareToPlay and feeds buffers through processBlock with an empty MIDI buffer.
 * learn marks a section frozen with given self and partner levels. The role parameter picks the
 * path: 0 passes audio untouched and publishes nothing, 1 writes ring and peaks without section
 * gain, and 2 applies section gain through the 3 ms ramp. Most tests run a settling block first,
 * so the second block shows a ramp or a steady gain.
 */
#include "helpers/ProcessorTestAccess.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// One prepared processor fed blocks on the test's thread, as a host's audio thread would.
struct ProcessorRig
{
    // The layout is set before prepareToPlay, so the processor is prepared with the channel count
    // the test will feed.
    explicit ProcessorRig (int channels = 2) : access (processor)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (rate, blockSize);
    }

    juce::AudioBuffer<float> process (juce::AudioBuffer<float> block)
    {
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        return block;
    }

    juce::AudioBuffer<float> processConstant (int numSamples, float value = 0.5f)
    {
        // The block has as many channels as the processor's input, every sample set to value; with
        // the default 0.5, tests divide the output by 0.5 to read the gain.
        return process (testsignals::constant (processor.getTotalNumInputChannels(), numSamples, value));
    }

    void learn (int section, float selfLufs, float partnerLufs)
    {
        // frozen marks the section as learned, so its gain becomes partner minus self plus offset
        // instead of the offset alone.
        auto& record = processor.getSection (section);
        record.selfLufs.store (selfLufs);
        record.partnerLufs.store (partnerLufs);
        record.frozen.store (true);
    }

    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access;
};

} // namespace

TEST (ProcessorAudio, WithoutARolePassesAudioBitExactAndWritesNoRing)
{
    ProcessorRig rig;
    rig.access.setParameter ("offset_A", 6.0f);
    rig.learn (0, -30.0f, -20.0f);

    // Eight consecutive sine blocks, each starting where the last ended, must come out bit for bit
    // even though an offset and a learned section are set.
    for (int i = 0; i < 8; ++i)
    {
        const auto input = testsignals::sine (2, blockSize, rate, 997.0, 0.7f, (int64_t) i * blockSize);
        ASSERT_TRUE (testsignals::sameSamples (rig.process (input), input)) << "block " << i;
    }

    // The ring stays empty, the meters stay at the -120 floor and the output gain stays at 0 dB,
    // so nothing of the measuring or gain path ran.
    EXPECT_EQ (rig.processor.getLinkSlot()->ringCount.load(), 0);
    EXPECT_FLOAT_EQ (rig.processor.outputGainDb.load(), 0.0f);
    EXPECT_FLOAT_EQ (rig.processor.vocalShortTermLufs.load(), -120.0f);
    EXPECT_FLOAT_EQ (rig.processor.vocalPeakDb[0].load(), -120.0f);
}

TEST (ProcessorAudio, InstAppliesNoSectionGain)
{
    ProcessorRig rig;
    // Role 1 reads back as roleInst in the slot. The 6 dB offset is ignored, yet the block still
    // goes into the ring.
    rig.access.setParameter ("role", 1.0f);
    rig.access.setParameter ("offset_A", 6.0f);

    const auto input = testsignals::sine (2, blockSize, rate, 440.0, 0.5f);
    EXPECT_TRUE (testsignals::sameSamples (rig.process (input), input));
    EXPECT_EQ (rig.processor.getLinkSlot()->role.load(), roleInst);
    EXPECT_EQ (rig.processor.getLinkSlot()->ringCount.load(), blockSize);
}

TEST (ProcessorAudio, VocalOffsetReachesTheOutputThroughTheThreeMillisecondRamp)
{
    ProcessorRig rig;
    rig.access.setParameter ("role", 2.0f);
    // A first block at 0 dB, so the ramp in the next block starts from unity.
    rig.processConstant (blockSize);

    rig.access.setParameter ("offset_A", 6.0f);
    const auto out = rig.processConstant (blockSize);
    const auto target = dbToGain (6.0f);

    // At 48 kHz the ramp is 144 samples: sample k is the input times 1 + (1.995 - 1) * k / 144,
    // and dividing by the 0.5 input reads that gain.
    for (int k = 0; k <= 144; ++k)
        ASSERT_NEAR (out.getSample (0, k) / 0.5f, 1.0f + (target - 1.0f) * (float) k / 144.0f, 1.0e-5f) << k;

    EXPECT_NEAR (out.getSample (1, blockSize - 1) / 0.5f, target, 1.0e-5f);
    EXPECT_NEAR (rig.processor.outputGainDb.load(), 6.0f, 1.0e-4f);

    // The readout reports section 0 with its 6 dB offset and the 6 dB total it produces.
    const auto readout = rig.processor.readGainReadout();
    EXPECT_EQ (readout.section, 0);
    EXPECT_FLOAT_EQ (readout.offsetDb, 6.0f);
    EXPECT_FLOAT_EQ (readout.totalDb, 6.0f);
}

TEST (ProcessorAudio, LearnedSectionPlaysPartnerMinusSelfPlusOffset)
{
    ProcessorRig rig;
    rig.access.setParameter ("role", 2.0f);
    rig.access.setParameter ("offset_A", -2.0f);
    // Partner -20 minus self -30 is 10 dB, and the -2 dB offset gives 8 dB. The first block's
    // 144-sample ramp is long over, so sample 10 of the second block already holds it.
    rig.learn (0, -30.0f, -20.0f);

    rig.processConstant (blockSize);
    const auto out = rig.processConstant (blockSize);

    EXPECT_NEAR (out.getSample (0, 10) / 0.5f, dbToGain (8.0f), 1.0e-5f);
    EXPECT_FLOAT_EQ (rig.processor.getSection (0).gainDb.load(), 8.0f);
}

TEST (ProcessorAudio, SectionsThatMustPlayAtUnity)
{
    struct Case
    {
        const char* name;
        float partnerLufs;
        bool bypass;
        bool learning;
    };

    // Each case must leave the 0.5 input untouched despite a 5 dB offset: a learned section whose
    // partner sits at the -120 floor, a bypassed section and a section being learned.
    const Case cases[] = {
        { "learned without an INST level", -120.0f, false, false },
        { "bypassed", -20.0f, true, false },
        { "learning", -20.0f, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig;
        rig.access.setParameter ("role", 2.0f);
        rig.access.setParameter ("offset_A", 5.0f);
        rig.learn (0, -30.0f, c.partnerLufs);
        rig.processor.getSection (0).bypass.store (c.bypass);
        if (c.learning)
            rig.access.vocalLearnSection() = 0;

        rig.processConstant (blockSize);
        const auto out = rig.processConstant (blockSize);
        EXPECT_FLOAT_EQ (out.getSample (0, blockSize - 1), 0.5f);
    }
}

TEST (ProcessorAudio, VocalPublishesRingAndPeaks)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        ProcessorRig rig (channels);
        rig.access.setParameter ("role", 2.0f);

        auto input = testsignals::constant (channels, 300, 0.25f);
        // With two channels the right one is -0.75, so the ring's mean is (0.25 - 0.75) / 2 =
        // -0.25, while mono writes its 0.25 unchanged.
        if (channels == 2)
            juce::FloatVectorOperations::fill (input.getWritePointer (1), -0.75f, 300);
        rig.process (input);

        const auto& slot = *rig.processor.getLinkSlot();
        EXPECT_EQ (slot.ringCount.load(), 300);
        EXPECT_FLOAT_EQ (slot.ring[299], channels == 1 ? 0.25f : -0.25f) << "a mono block writes its one channel whole";
        EXPECT_FLOAT_EQ (slot.ringSampleRate.load(), (float) rate);

        // Peaks are in dB per channel: 0.25 is about -12.04 dB and 0.75 about -2.50 dB. Mono
        // reports its one channel for both, the slot mirrors the processor, and the INST meter
        // stays at the floor.
        EXPECT_NEAR (rig.processor.vocalPeakDb[0].load(), 20.0f * std::log10 (0.25f), 1.0e-4f);
        EXPECT_NEAR (rig.processor.vocalPeakDb[1].load(), 20.0f * std::log10 (channels == 1 ? 0.25f : 0.75f), 1.0e-4f);
        EXPECT_FLOAT_EQ (slot.peakDb[1].load(), rig.processor.vocalPeakDb[1].load());
        EXPECT_FLOAT_EQ (rig.processor.instPeakDb[0].load(), -120.0f);
    }
}

TEST (ProcessorAudio, PeakHoldDecaysWithAThreeHundredFiftyMillisecondConstant)
{
    ProcessorRig rig;
    rig.access.setParameter ("role", 1.0f);
    // A full-scale block sets the INST peak hold to 0 dB, then a silent block lets it decay.
    rig.processConstant (blockSize, 1.0f);
    rig.processConstant (blockSize, 0.0f);

    // Decay over one block is exp(-(512 / 48000) / 0.35), about 0.970, which is about -0.265 dB.
    const auto decay = std::exp (-((double) blockSize / rate) / 0.35);
    EXPECT_NEAR (rig.processor.instPeakDb[0].load(), 20.0 * std::log10 (decay), 1.0e-3);
}

TEST (ProcessorAudio, EmptyBlockWritesNothingAndKeepsTheGain)
{
    ProcessorRig rig;
    rig.access.setParameter ("role", 2.0f);
    rig.access.setParameter ("offset_A", 3.0f);
    rig.processConstant (blockSize);

    // A zero-length block must neither advance the ring count from 512 nor move the gain off 3 dB.
    rig.processConstant (0);

    EXPECT_EQ (rig.processor.getLinkSlot()->ringCount.load(), blockSize);
    EXPECT_NEAR (rig.processor.outputGainDb.load(), 3.0f, 1.0e-4f);
}

TEST (ProcessorAudio, PrepareReturnsTheBlockStateButKeepsLearnedSections)
{
    ProcessorRig rig;
    rig.access.setParameter ("role", 2.0f);
    // Partner -24 minus self -30 gives a 6 dB learned gain.
    rig.learn (0, -30.0f, -24.0f);
    rig.processConstant (blockSize);

    // Preparing again empties the ring and returns the gain to unity, but keeps the section
    // learned and takes the new rate.
    rig.processor.prepareToPlay (44100.0, blockSize);

    EXPECT_EQ (rig.processor.getLinkSlot()->ringCount.load(), 0);
    EXPECT_FLOAT_EQ (rig.access.gainStage().currentGain, 1.0f);
    EXPECT_TRUE (rig.processor.getSection (0).frozen.load());
    EXPECT_DOUBLE_EQ (rig.processor.getSampleRateForLink(), 44100.0);

    // The learned gain comes back in over the 44.1 kHz ramp.
    const auto out = rig.processConstant (blockSize);
    const auto target = dbToGain (6.0f);
    // At 44.1 kHz the ramp is 132 samples, so sample 66 is halfway and sample 132 holds the 6 dB
    // target.
    EXPECT_NEAR (out.getSample (0, 66) / 0.5f, 1.0f + (target - 1.0f) * 66.0f / 132.0f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, 132) / 0.5f, target, 1.0e-5f);
}

TEST (ProcessorAudio, OffsetChangesOutsideTheParameterPathForceARamp)
{
    ProcessorRig rig;
    rig.access.setParameter ("role", 2.0f);
    rig.processConstant (blockSize);

    // Locking the section and setting its frozen offset goes around the parameter; raising the
    // change counter is what makes the stage ramp to -6 dB.
    rig.processor.getSection (0).locked.store (true);
    rig.processor.frozenOffset[0].store (-6.0f);
    rig.processor.offsetChangeCounter.fetch_add (1);

    const auto out = rig.processConstant (blockSize);
    const auto target = dbToGain (-6.0f);
    // Sample 72 is half of the 144-sample ramp, so it sits halfway from unity to the -6 dB gain of
    // about 0.501.
    EXPECT_NEAR (out.getSample (0, 72) / 0.5f, 1.0f + (target - 1.0f) * 0.5f, 1.0e-5f);
    EXPECT_FLOAT_EQ (rig.access.gainStage().carriedOffset[0], -6.0f);
}

TEST (ProcessorAudio, BlockCounterRisesByOnePerBlockEmptyOrNot)
{
    ProcessorRig rig;
    EXPECT_EQ (rig.processor.blockCounter.load(), 0u);

    uint64_t expected = 0;
    // Empty blocks count too, so the four blocks raise the counter from 0 to 4.
    for (const int size : { blockSize, 0, 64, blockSize })
    {
        rig.processConstant (size);
        EXPECT_EQ (rig.processor.blockCounter.load(), ++expected) << size;
    }
}

TEST (ProcessorAudio, AudioTimeHoldsTheRateTheLengthAndTheClockOfTheLastBlock)
{
    struct Case
    {
        double sampleRate;
        int numSamples;
        float role;
    };

    // The high-resolution millisecond counter converted to seconds, the clock that blockSeconds is
    // compared with.
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };

    for (const auto& c : { Case { 44100.0, 64, 0.0f }, Case { 44100.0, 512, 2.0f }, Case { 96000.0, 64, 1.0f },
                           Case { 96000.0, 512, 0.0f } })
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.numSamples) + " samples, role "
                      + juce::String (c.role));
        ProcessorRig rig;
        rig.access.setParameter ("role", c.role);
        rig.processor.prepareToPlay (c.sampleRate, c.numSamples);
        const auto& slot = *rig.processor.getLinkSlot();

        double previous = 0.0;
        for (int block = 0; block < 3; ++block)
        {
            // The clock must have moved since the last block, or moving forward proves nothing.
            while (now() <= previous)
            {
            }

            const auto before = now();
            rig.processConstant (c.numSamples);
            const auto after = now();

            LinkSlot::AudioTime time;
            ASSERT_TRUE (slot.readAudioTime (time));
            EXPECT_DOUBLE_EQ (time.sampleRate, c.sampleRate);
            EXPECT_EQ (time.numSamples, c.numSamples);
            // blockSeconds must fall between clock readings taken just before and just after the
            // block, and rise past the previous block's value.
            EXPECT_GE (time.blockSeconds, before);
            EXPECT_LE (time.blockSeconds, after);
            EXPECT_GT (time.blockSeconds, previous);
            previous = time.blockSeconds;
        }
    }
}
