#include "plugin/LinkSlot.h"

LinkSlot::LinkSlot()
{
    for (auto& peak : peakDb)
        peak.store (-120.0f);

    keepReading.sampleRate = 48000.0;
}

void LinkSlot::writeRing (const float* left, const float* right, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
        ring[(size_t) ((ringCount + k) & ringMask)] = (left[k] + right[k]) * 0.5f;

    ringCount += numSamples;
}

std::shared_ptr<const std::string> LinkSlot::getInstanceName() const
{
    if (auto name = loadSharedSnapshot (instanceName))
        return name;

    return std::make_shared<const std::string>();
}

void LinkSlot::setInstanceName (std::string name)
{
    storeSharedSnapshot (instanceName, std::shared_ptr<const std::string> (std::make_shared<const std::string> (std::move (name))));
}
