#pragma once

#include <cstdint>

namespace trw
{
// How the VST3 client hands every automation point of `section` and `offset_A`..`offset_P` to
// the processor at its sample offset, before the stock last-point-per-block handling.
class SectionAutomationSink
{
public:
    virtual ~SectionAutomationSink() = default;

    // [audio thread] Opens the block's automation: empties the queues.
    virtual void beginAutomationBlock() = 0;
    // [audio thread] normalisedValue 0..1 maps onto sections A..P.
    virtual void addSectionPoint (int32_t sampleOffset, float normalisedValue) = 0;
    // [audio thread] normalisedValue 0..1 maps onto -12..+12 dB.
    virtual void addOffsetPoint (int32_t sectionIndex, int32_t sampleOffset, float normalisedValue) = 0;
    // [host UI thread] The host's VST3 automation state bits.
    virtual void setHostAutomationState (int32_t state) = 0;
};
} // namespace trw
