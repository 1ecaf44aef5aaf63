#include "settings/AppSettings.h"

namespace
{
std::mutex creationMutex;
AppSettings* instance = nullptr;

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tarrowin";
    options.folderName = "Tarrowin";
    options.filenameSuffix = "settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

AppSettings& AppSettings::getInstance()
{
    const std::lock_guard<std::mutex> lock (creationMutex);

    if (instance == nullptr)
        instance = new AppSettings();

    return *instance;
}

juce::File AppSettings::getSettingsFile()
{
    auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // The XDG base-directory rules ignore a relative XDG_CONFIG_HOME.
    const auto base = juce::File::isAbsolutePath (configHome)
                          ? juce::File (configHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    return base.getChildFile ("Tarrowin").getChildFile ("Tarrowin.settings");
}

AppSettings::AppSettings()
    : properties (std::make_unique<juce::PropertiesFile> (getSettingsFile(), settingsOptions()))
{
}

AppSettings::~AppSettings()
{
    const std::lock_guard<std::mutex> lock (creationMutex);
    if (instance == this)
        instance = nullptr;
}

bool AppSettings::getLinkMeasurementToTransport()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    return properties->getBoolValue ("linkMeasurementToTransport", false);
}
