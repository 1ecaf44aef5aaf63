#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <mutex>

// The per-user settings file shared by every instance of the user: Tarrowin/Tarrowin.settings
// in the user's configuration folder. Created on first use, deleted at framework shutdown.
class AppSettings : private juce::DeletedAtShutdown
{
public:
    static AppSettings& getInstance();

    // The file, in XDG_CONFIG_HOME (else ~/.config) on Linux.
    static juce::File getSettingsFile();

    bool getLinkMeasurementToTransport();

    ~AppSettings() override;

private:
    AppSettings();

    std::unique_ptr<juce::PropertiesFile> properties;
    std::mutex propertiesMutex;
};
