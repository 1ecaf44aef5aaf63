#pragma once

// The state chunk's document as the host tests read and edit it: the processor's part of a chunk
// is the framework's binary XML wrapper, which the client's trailer follows.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace trw::host
{
inline std::unique_ptr<juce::XmlElement> chunkXml (const std::vector<uint8_t>& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
}

inline std::vector<uint8_t> chunkBytes (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

inline juce::String doubleBlob (size_t count, double value)
{
    const std::vector<double> values (count, value);
    return juce::MemoryBlock (values.data(), values.size() * sizeof (double)).toBase64Encoding();
}

inline juce::XmlElement* sectionChild (juce::XmlElement& parent, int index)
{
    for (auto* child : parent.getChildWithTagNameIterator ("section"))
        if (child->getIntAttribute ("idx", -1) == index)
            return child;
    return nullptr;
}
} // namespace trw::host
