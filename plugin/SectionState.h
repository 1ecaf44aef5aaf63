#pragma once

#include "engines/AnalysisFrame.h"
#include "engines/LearnHistory.h"
#include "engines/ToneMatch.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// The record of one song section. Scalars are atomics so that the audio thread and the editor
// read them without a lock; the vectors and shared pointers are guarded by the section mutex.
struct SectionState
{
    std::atomic<bool> frozen { false };
    std::atomic<float> selfLufs { -120.0f };
    std::atomic<float> partnerLufs { -120.0f };
    std::atomic<float> gainDb { 0.0f };
    std::atomic<float> seconds { 0.0f };
    std::atomic<float> analysisSeconds { 0.0f };
    std::atomic<float> trimStart { 0.0f };
    std::atomic<float> trimEnd { 1.0f };
    std::vector<ExcludedRange> excludedRanges;
    std::vector<double> selfHistory;
    std::vector<double> partnerHistory;
    std::shared_ptr<const std::vector<trw::AnalysisFrame>> selfFrames;
    std::shared_ptr<const std::vector<trw::AnalysisFrame>> partnerFrames;
    std::shared_ptr<const std::vector<trw::CustomRmsFrame>> customSelfFrames;
    std::shared_ptr<const std::vector<trw::CustomRmsFrame>> customPartnerFrames;
    std::shared_ptr<const trw::tone::History> toneHistory;
    std::atomic<bool> toneNeedsRemeasure { false };
    std::atomic<bool> toneGainMatched { false };
    // The learned match (INST minus vocal loudness) that the Tone Match fit weighs the section's
    // spectrum with, kept from the moment a Tone Match change first made the learned gain stale;
    // NaN while the fit follows the learned match. The spectrum stays the one captured before
    // the EQ, so a Learn pass through the EQ must not move its weight.
    std::atomic<float> toneFitMatchDb { std::numeric_limits<float>::quiet_NaN() };
    std::atomic<bool> modeDataMissing { false };
    std::atomic<bool> bypass { false };
    std::atomic<bool> locked { false };
    std::atomic<int32_t> linkGroup { 0 };
    // The learn pass that cleared this record, 0 for none. Never saved: it only tells whether a
    // finished pass is still looking at the record it began on, after undo, redo or a slot
    // switch has put records back.
    std::atomic<uint32_t> learnPass { 0 };

    // The match a learned record adds to its offset (INST minus vocal loudness); nothing without
    // a usable Learn result.
    std::optional<float> learnedMatchDb() const
    {
        const auto self = selfLufs.load();
        const auto partner = partnerLufs.load();

        if (! frozen.load() || self <= -119.5f || partner <= -119.5f)
            return std::nullopt;

        return partner - self;
    }

    SectionState() = default;
    SectionState (const SectionState& other) { *this = other; }

    // Copies field by field, so undo snapshots and A/B slots can hold whole records; callers
    // hold the section mutex for the vectors and pointers.
    SectionState& operator= (const SectionState& other)
    {
        frozen.store (other.frozen.load());
        selfLufs.store (other.selfLufs.load());
        partnerLufs.store (other.partnerLufs.load());
        gainDb.store (other.gainDb.load());
        seconds.store (other.seconds.load());
        analysisSeconds.store (other.analysisSeconds.load());
        trimStart.store (other.trimStart.load());
        trimEnd.store (other.trimEnd.load());
        excludedRanges = other.excludedRanges;
        selfHistory = other.selfHistory;
        partnerHistory = other.partnerHistory;
        selfFrames = other.selfFrames;
        partnerFrames = other.partnerFrames;
        customSelfFrames = other.customSelfFrames;
        customPartnerFrames = other.customPartnerFrames;
        toneHistory = other.toneHistory;
        toneNeedsRemeasure.store (other.toneNeedsRemeasure.load());
        toneGainMatched.store (other.toneGainMatched.load());
        toneFitMatchDb.store (other.toneFitMatchDb.load());
        modeDataMissing.store (other.modeDataMissing.load());
        bypass.store (other.bypass.load());
        locked.store (other.locked.load());
        linkGroup.store (other.linkGroup.load());
        learnPass.store (other.learnPass.load());
        return *this;
    }
};
