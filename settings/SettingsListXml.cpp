#include "settings/SettingsListXml.h"

namespace
{
// Text elements have no place in a tree, and the framework asserts when it meets one.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}
} // namespace

namespace settingslist
{
juce::String write (const juce::ValueTree& root)
{
    return root.toXmlString (juce::XmlElement::TextFormat().singleLine());
}

juce::ValueTree parse (const juce::String& xml)
{
    const auto element = juce::parseXML (xml);

    if (element == nullptr)
        return {};

    removeTextElements (*element);
    return juce::ValueTree::fromXml (*element);
}
} // namespace settingslist
