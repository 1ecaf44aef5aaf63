#pragma once

#include "settings/AppSettings.h"

// Reaches what the settings tests must drive and the list accessors that only the
// offset-target and preset code calls.
class AppSettingsTestAccess
{
public:
    // Deletes the object as the framework's shutdown does, so the next getInstance builds a
    // fresh one that reads the files again.
    static void dropInstance() { delete &AppSettings::getInstance(); }

    static std::optional<juce::String> offsetTargetsXml() { return AppSettings::getInstance().getOffsetTargetsXml(); }
    static bool setOffsetTargetsXml (const juce::String& xml) { return AppSettings::getInstance().setOffsetTargetsXml (xml); }
    static juce::String presetsXml() { return AppSettings::getInstance().getCustomWeightedRmsPresetsXml(); }
    static bool setPresetsXml (const juce::String& xml) { return AppSettings::getInstance().setCustomWeightedRmsPresetsXml (xml); }
};
