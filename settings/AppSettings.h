#pragma once

#include "settings/CustomWeightedRmsPresets.h"
#include "settings/OffsetTargets.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A level range of one of the displays, in dB. After repair: -100 <= min <= -3 and
// min + 3 <= max <= 0.
struct DisplayRange
{
    float min = 0.0f;
    float max = 0.0f;
};

// The per-user preferences shared by every instance of the user: Tarrowin/Tarrowin.settings in
// the user's configuration folder, with a read-only file of the same name for all users behind
// it. Created on first use, deleted at framework shutdown; a later getInstance reads the file
// again. Getters repair what they read, so hand-edited files never reach the callers out of
// range; setters write the file at once on the calling thread.
class AppSettings : private juce::DeletedAtShutdown
{
public:
    static AppSettings& getInstance();

    // XDG_CONFIG_HOME (else ~/.config) on Linux, the user's application-data folder elsewhere.
    static juce::File getSettingsFile();

    // Read only, for keys the user file lacks: the first XDG_CONFIG_DIRS entry (else /etc/xdg)
    // on Linux, the all-users application-data folder elsewhere.
    static juce::File getAllUsersSettingsFile();

    // The zoom is clamped to 0.5..2 on reading only; the editor clamps before it stores.
    float getEditorZoom();
    void setEditorZoom (float zoom);

    bool getZoomLinked();
    void setZoomLinked (bool linked);

    bool getSidebarVisible();
    void setSidebarVisible (bool visible);

    bool getUpdateChecksEnabled();
    void setUpdateChecksEnabled (bool enabled);

    bool getLinkMeasurementToTransport();
    void setLinkMeasurementToTransport (bool linked);

    DisplayRange getMeterRange();
    void setMeterRange (float min, float max);

    DisplayRange getLearnRange();
    void setLearnRange (float min, float max);

    DisplayRange getSpectrumRange();
    void setSpectrumRange (float min, float max);

    float getSpectrumTiltDbPerOct();
    void setSpectrumTiltDbPerOct (float dbPerOctave);

    float getSpectrumSmoothing();
    void setSpectrumSmoothing (float smoothing);

    // Whole seconds since 1970-01-01 UTC; 0 means never checked.
    juce::int64 getLastUpdateCheckUnix();
    void setLastUpdateCheckUnix (juce::int64 seconds);

    juce::String getLatestSeenVersion();
    juce::String getLatestSeenUrl();
    void setLatestSeen (const juce::String& version, const juce::String& url);

    // Diagnostics of the update check: written for whoever reads the file, never read back.
    void setLastFetchAttemptUnix (juce::int64 seconds);
    void setLastFetchStatus (const juce::String& status);
    void setLastFetchBodySnippet (const juce::String& snippet);

    // The range rule every range getter and setter applies, with that range's defaults.
    static DisplayRange sanitiseRange (float min, float max, float defaultMin, float defaultMax);

    // "Main" (-2..2) and "Harmony" (-10..-5) until the user first stores a list; after that the
    // stored list, even an empty one. A stored text that cannot be read gives an empty list.
    OffsetTargetList getOffsetTargets();
    // True when the files saved (or had nothing to save).
    bool setOffsetTargets (const OffsetTargetList& targets);

    // Sorted by name ignoring case, as the last save left them.
    std::vector<CustomWeightedRmsPreset> getCustomWeightedRmsPresets();
    // Replaces the preset whose name matches ignoring case (it takes the new spelling), else adds
    // one. False for an empty, reserved or over-long name, which changes nothing; else the save
    // result.
    bool saveCustomWeightedRmsPreset (const juce::String& name, const trw::CustomWeightingBands& bands);
    // Removes every preset whose name matches ignoring case. False, writing nothing, when none
    // did; else the save result.
    bool deleteCustomWeightedRmsPreset (const juce::String& name);

private:
    friend class AppSettingsTestAccess;

    AppSettings();
    ~AppSettings() override;

    // The offset-target and preset lists are kept as the XML text their own codecs write and
    // parse (OffsetTargets.h, CustomWeightedRmsPresets.h). The targets' default list applies only while the user file lacks the key, so
    // absence is reported (the all-users file is not asked).
    std::optional<juce::String> getOffsetTargetsXml();
    bool setOffsetTargetsXml (const juce::String& xml);
    juce::String getCustomWeightedRmsPresetsXml();
    bool setCustomWeightedRmsPresetsXml (const juce::String& xml);

    // Both need propertiesMutex held.
    juce::PropertiesFile& userFile();
    bool saveIfNeeded();

    DisplayRange getRange (const char* minKey, const char* maxKey, float defaultMin, float defaultMax);
    void setRange (const char* minKey, const char* maxKey, float min, float max, float defaultMin, float defaultMax);
    bool getBool (const char* key, bool defaultValue);
    void setValueAndSave (const char* key, const juce::var& value);

    // Opened on first use, not at construction, so merely creating the object touches no file.
    std::unique_ptr<juce::PropertiesFile> allUsersProperties;
    std::unique_ptr<juce::PropertiesFile> userProperties;

    // The message thread and the update thread both get and set.
    std::mutex propertiesMutex;

    JUCE_DECLARE_NON_COPYABLE (AppSettings)
};
