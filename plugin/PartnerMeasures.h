#pragma once

#include "engines/CustomRmsMeter.h"
#include "engines/CustomWeighting.h"
#include "engines/LoudnessMeter.h"
#include "plugin/LinkSlot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

using LearnMeters = std::array<trw::LoudnessMeter, 16>;
using LearnCustomMeters = std::array<trw::CustomRmsMeter, 16>;

// The learn meters of one side of a pass, one per section. Only one section of a set records at
// a time, so one set holds one 30-minute recording reserve, handed to the section that starts
// learning; a pass records its first 30 minutes and integrates all of it.
namespace learnmeters
{
constexpr size_t recordingBlocks = trw::CustomRmsMeter::recordedFramesCapacity;

// Prepares every meter of a set (allocates) and gives the reserve to `recordingSection`.
void prepare (LearnMeters& meters, LearnCustomMeters& customMeters, int recordingSection, double sampleRate,
              const trw::CustomWeightingBands& bands, int64_t generation);

// [audio thread] Moves the reserve to `section`'s meters without allocating.
void moveRecording (LearnMeters& meters, LearnCustomMeters& customMeters, int32_t& recordingSection, int section) noexcept;
} // namespace learnmeters

// The measuring state the INST keeps for one VOCAL partner. Made and prepared on the message
// thread when the pairing changes; from then on the audio thread owns everything but the
// custom meters' band hand-over, which the message thread writes.
struct PartnerMeasure
{
    std::shared_ptr<LinkSlot> slot;
    LearnMeters meters;
    int32_t startSeen = 0;
    LearnCustomMeters customMeters;
    int32_t stopSeen = 0;
    int32_t activeSection = -1;
    int32_t recordingSection = 0;
    // Set by the audio thread when it takes the record up, so the counters it starts from are
    // the ones of that block.
    bool adopted = false;

    void prepare (double sampleRate, const trw::CustomWeightingBands& bands, int64_t generation);
};

// The partner slots and their measuring records as the audio thread sees them in one block.
struct PartnerMeasureSet
{
    LinkSlotList slots;
    std::vector<std::shared_ptr<PartnerMeasure>> records;
    PartnerMeasureSet* nextRetired = nullptr;
};

// Hands partner lists with ready-made measuring records from the message thread to the audio
// thread without a lock, and the sets the audio thread is done with back to be freed: the
// audio thread only swaps pointers, so it never allocates, frees or waits for a pairing change.
class PartnerMeasureHandover
{
public:
    PartnerMeasureHandover();
    ~PartnerMeasureHandover();

    // [message thread, the owner's link mutex held] The set for a new partner list: records of
    // slots that stay are carried over, new slots get records prepared here. Frees the sets the
    // audio thread has retired since the last call.
    void post (const LinkSlotList& slots, double sampleRate, const trw::CustomWeightingBands& bands, int64_t generation);

    // [message thread, the owner's link mutex held] Hands a new curve to the custom meters of
    // every record of the newest set.
    void publishBands (const trw::CustomWeightingBands& bands, int64_t generation);

    // [no block running, the owner's link mutex held] Prepares every record again.
    void prepare (double sampleRate, const trw::CustomWeightingBands& bands, int64_t generation);

    // [audio thread] Takes up the newest posted set, if any, and returns the set of this block;
    // it stays valid until the next call.
    const PartnerMeasureSet& acquire() noexcept;

    // [audio thread] The set the last acquire returned.
    const PartnerMeasureSet& current() const noexcept { return *audioSet; }

private:
    void freeRetired() noexcept;

    std::atomic<PartnerMeasureSet*> pending { nullptr };
    std::atomic<PartnerMeasureSet*> retired { nullptr };
    PartnerMeasureSet* audioSet = nullptr;
    std::vector<std::shared_ptr<PartnerMeasure>> postedRecords;

    JUCE_DECLARE_NON_COPYABLE (PartnerMeasureHandover)
};
