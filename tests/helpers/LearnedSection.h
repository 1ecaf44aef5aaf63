#pragma once

#include "helpers/ProcessorTestAccess.h"

#include <cmath>

namespace testrig
{
// A section learned by hand: LUFS histories 6 dB apart and Custom Weighted RMS frames of the
// processor's current curve, 4 dB apart.
inline void learnByHand (TarrowinProcessor& processor, int index)
{
    using FramesPointer = std::shared_ptr<const std::vector<trw::CustomRmsFrame>>;

    TarrowinProcessorTestAccess access (processor);
    auto& section = processor.getSection (index);
    const auto generation = (int64_t) processor.getCustomSettingsGeneration();
    const auto frames = [generation] (double level)
    { return FramesPointer (std::make_shared<const std::vector<trw::CustomRmsFrame>> (60, trw::CustomRmsFrame { 4800 * level, 4800, generation })); };

    const std::lock_guard<std::mutex> lock (access.sectionMutex());
    section.selfHistory.assign (57, 0.001);
    section.partnerHistory.assign (57, 0.001 * std::pow (10.0, 0.6));
    section.customSelfFrames = frames (0.001);
    section.customPartnerFrames = frames (0.001 * std::pow (10.0, 0.4));
    section.analysisSeconds.store (6.0f);
    section.frozen.store (true);
    processor.remeasureSection (index);
}
} // namespace testrig
