/*
 * Keeps the application's preferences in a per-user XML properties file, backed by an all-users
 * file that the user file falls back to for keys it lacks. One instance is created on first use
 * under a creation mutex. Every getter and setter takes a second mutex and opens both files lazily
 * through userFile(), and each setter writes and saves before returning. Stored numbers are
 * repaired as they are read, and some setters repair them before writing: ranges are sanitised,
 * tilt and smoothing are clamped, and unreadable times read as zero. Offset targets and
 * weighted-RMS presets are stored as XML text under single keys, with presets kept in name order
 * ignoring case.
 */
#include "settings/AppSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
// Guards only the creation and clearing of instance, separate from propertiesMutex, so getInstance
// never waits on file work.
std::mutex creationMutex;
// Set by the first getInstance and not deleted in this file; the destructor clears it so that a
// later getInstance builds a new one.
AppSettings* instance = nullptr;

// These strings are the key names in the file; renaming one makes values already saved under the
// old name unreadable.
constexpr auto editorZoomKey = "editorZoom";
constexpr auto zoomLinkedKey = "zoomLinked";
constexpr auto sidebarVisibleKey = "sidebarVisible";
constexpr auto updateChecksEnabledKey = "updateChecksEnabled";
constexpr auto linkMeasurementToTransportKey = "linkMeasurementToTransport";
constexpr auto meterRangeMinKey = "meterRangeMin";
constexpr auto meterRangeMaxKey = "meterRangeMax";
constexpr auto learnRangeMinKey = "learnRangeMin";
constexpr auto learnRangeMaxKey = "learnRangeMax";
constexpr auto spectrumRangeMinKey = "spectrumRangeMin";
constexpr auto spectrumRangeMaxKey = "spectrumRangeMax";
constexpr auto spectrumTiltKey = "spectrumTiltDbPerOct";
constexpr auto spectrumSmoothingKey = "spectrumSmoothing";
constexpr auto offsetTargetsKey = "offsetTargets";
constexpr auto customWeightedRmsPresetsKey = "customWeightedRmsPresets";
constexpr auto lastUpdateCheckUnixKey = "lastUpdateCheckUnix";
constexpr auto latestSeenVersionKey = "latestSeenVersion";
constexpr auto latestSeenUrlKey = "latestSeenUrl";
constexpr auto lastFetchAttemptUnixKey = "lastFetchAttemptUnix";
constexpr auto lastFetchStatusKey = "lastFetchStatus";
constexpr auto lastFetchBodySnippetKey = "lastFetchBodySnippet";

// Defaults used when a key is absent from both files or its stored value cannot be used.
constexpr float defaultZoom = 1.0f;
constexpr float defaultMeterMin = -36.0f, defaultMeterMax = 0.0f;
constexpr float defaultLearnMin = -30.0f, defaultLearnMax = -6.0f;
constexpr float defaultSpectrumMin = -90.0f, defaultSpectrumMax = 0.0f;
constexpr float defaultTilt = 4.5f;
constexpr float defaultSmoothing = 0.5f;

// Shared by both files; callers flip commonToAllUsers to choose between the per-user and all-users
// locations.
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tarrowin";
    options.filenameSuffix = "settings";
    options.folderName = "Tarrowin";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    // Keys are matched case-sensitively, so the key constants must be spelled exactly as stored.
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Every setter saves at once, so the framework's delayed save finds nothing left to write.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// Repairs run on the stored double before it is narrowed, so a huge hand-edited number
// clamps instead of turning into an infinite float.
float repairZoom (double zoom)
{
    // Only NaN takes the default: an infinite zoom clamps to the nearest end, so +inf gives 2.0
    // while NaN gives 1.0.
    return std::isnan (zoom) ? defaultZoom : static_cast<float> (juce::jlimit (0.5, 2.0, zoom));
}

float repairTilt (double tilt)
{
    // For example, a stored 12 gives 9 and 0.5 gives 1.5; infinities and NaN give 4.5.
    return std::isfinite (tilt) ? static_cast<float> (juce::jlimit (1.5, 9.0, tilt)) : defaultTilt;
}

float repairSmoothing (double smoothing)
{
    return std::isfinite (smoothing) ? static_cast<float> (juce::jlimit (0.0, 1.0, smoothing)) : defaultSmoothing;
}

juce::int64 toUnixSeconds (double stored)
{
    // Converting a double outside the int64 range is undefined; such a hand-edited time counts
    // as never checked.
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Written as a negated in-range test so that NaN, which fails every comparison, also returns
    // 0; a stored 1e19 is above 2^63 and returns 0.
    if (! (stored > -limit && stored < limit))
        return 0;

    // Truncates toward zero, so a stored 12.9 reads as 12.
    return static_cast<juce::int64> (stored);
}

// Callers pass trimmed names; comparison ignores case, so "flat" and "STANDARD K" are rejected as
// well.
bool isReservedPresetName (const juce::String& name)
{
    // The built-in curves, which the preset menu lists beside the user's.
    return name.compareIgnoreCase ("Standard K") == 0 || name.compareIgnoreCase ("Flat") == 0;
}

#if JUCE_LINUX || JUCE_BSD
juce::File settingsFileIn (const juce::File& configFolder)
{
    // Gives <config folder>/Tarrowin/Tarrowin.settings for both the per-user and all-users files.
    return configFolder.getChildFile ("Tarrowin").getChildFile ("Tarrowin.settings");
}
#endif
} // namespace

//==============================================================================
AppSettings& AppSettings::getInstance()
{
    // The lock spans both the check and the creation, so two threads arriving first still build
    // only one instance.
    const std::lock_guard<std::mutex> lock (creationMutex);

    if (instance == nullptr)
        instance = new AppSettings();

    return *instance;
}

juce::File AppSettings::getSettingsFile()
{
   #if JUCE_LINUX || JUCE_BSD
    // Empty when unset, which isAbsolutePath rejects, so an unset variable also leads to
    // ~/.config.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // The XDG base-directory rules ignore a relative XDG_CONFIG_HOME.
    return settingsFileIn (juce::File::isAbsolutePath (configHome)
                               ? juce::File (configHome)
                               : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config"));
   #else
    // On other platforms the framework's per-user default location for these options is used.
    return settingsOptions().getDefaultFile();
   #endif
}

juce::File AppSettings::getAllUsersSettingsFile()
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's own choice on Linux is /var, which is not where configuration lives.
    const auto configDirs = juce::StringArray::fromTokens (
        juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_DIRS", {}), ":", {});

    // The first absolute entry wins; relative and empty entries are skipped, so
    // "rel::/opt/cfg:/etc/xdg" uses /opt/cfg.
    for (const auto& dir : configDirs)
        if (juce::File::isAbsolutePath (dir))
            return settingsFileIn (juce::File (dir));

    // Also reached when XDG_CONFIG_DIRS is unset or has no absolute entry.
    return settingsFileIn (juce::File ("/etc/xdg"));
   #else
    auto options = settingsOptions();
    options.commonToAllUsers = true;
    return options.getDefaultFile();
   #endif
}

AppSettings::AppSettings() = default;

AppSettings::~AppSettings()
{
    {
        // Clears the pointer only when it refers to this object, so destroying some other
        // AppSettings leaves the shared one registered.
        const std::lock_guard<std::mutex> lock (creationMutex);
        if (instance == this)
            instance = nullptr;
    }

    // Waits for any getter or setter still using the files before they are destroyed.
    const std::lock_guard<std::mutex> lock (propertiesMutex);

    // The user file saves what is still unsaved and must go before the fallback it points to.
    userProperties.reset();
    allUsersProperties.reset();
}

//==============================================================================
juce::PropertiesFile& AppSettings::userFile()
{
    // Both files are created together here, so a non-null userProperties implies
    // allUsersProperties exists, which saveIfNeeded relies on. Every caller holds propertiesMutex.
    if (userProperties == nullptr)
    {
        auto options = settingsOptions();

        options.commonToAllUsers = true;
        allUsersProperties = std::make_unique<juce::PropertiesFile> (getAllUsersSettingsFile(), options);

        options.commonToAllUsers = false;
        userProperties = std::make_unique<juce::PropertiesFile> (getSettingsFile(), options);
        // Reads of keys the user file lacks go on to the all-users file, while setters write only
        // to the user file.
        userProperties->setFallbackPropertySet (allUsersProperties.get());
    }

    return *userProperties;
}

// Needs propertiesMutex held and userFile() called first. The && short-circuits: the all-users
// file is saved only after the user file saves, and a failure of either returns false.
bool AppSettings::saveIfNeeded()
{
    // A file is only marked changed when a stored text really changed, so an unchanged value
    // writes nothing.
    return userProperties->saveIfNeeded() && allUsersProperties->saveIfNeeded();
}

bool AppSettings::getBool (const char* key, bool defaultValue)
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    return userFile().getBoolValue (key, defaultValue);
}

// One lock spans the write and the save, so no other setter's value lands between them.
void AppSettings::setValueAndSave (const char* key, const juce::var& value)
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    userFile().setValue (key, value);
    saveIfNeeded();
}

DisplayRange AppSettings::getRange (const char* minKey, const char* maxKey, float defaultMin, float defaultMax)
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    auto& file = userFile();

    // Narrowing happens before sanitiseRange, so a stored 1e40 becomes an infinite float and is
    // replaced by the default.
    return sanitiseRange (static_cast<float> (file.getDoubleValue (minKey, defaultMin)),
                          static_cast<float> (file.getDoubleValue (maxKey, defaultMax)),
                          defaultMin,
                          defaultMax);
}

void AppSettings::setRange (const char* minKey, const char* maxKey, float min, float max, float defaultMin, float defaultMax)
{
    // Sanitised before the lock is taken; only the repaired pair is stored, so this setter never
    // writes an inverted or too narrow range.
    const auto range = sanitiseRange (min, max, defaultMin, defaultMax);

    const std::lock_guard<std::mutex> lock (propertiesMutex);
    auto& file = userFile();
    file.setValue (minKey, static_cast<double> (range.min));
    file.setValue (maxKey, static_cast<double> (range.max));
    saveIfNeeded();
}

DisplayRange AppSettings::sanitiseRange (float min, float max, float defaultMin, float defaultMax)
{
    // Each non-finite end falls back to its own default on its own, leaving the other end as
    // given.
    if (! std::isfinite (min))
        min = defaultMin;

    if (! std::isfinite (max))
        max = defaultMax;

    // A reversed pair is swapped, so (10, -50) becomes (-50, 10) rather than being rejected.
    if (min > max)
        std::swap (min, max);

    // Capping min at -3 leaves room for the 3 dB minimum span below 0.
    min = juce::jlimit (-100.0f, -3.0f, min);
    // Max is kept at least 3 above min and at most 0: (-50, 10) gives max 0, (-200, -150) gives
    // (-100, -97), and (-2, -1) gives (-3, 0).
    max = juce::jlimit (min + 3.0f, 0.0f, max);
    return { min, max };
}

//==============================================================================
float AppSettings::getEditorZoom()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    // Zoom is repaired only when read; setEditorZoom stores whatever value it is given.
    return repairZoom (userFile().getDoubleValue (editorZoomKey, defaultZoom));
}

void AppSettings::setEditorZoom (float zoom)
{
    setValueAndSave (editorZoomKey, static_cast<double> (zoom));
}

// The second argument is the value returned when neither file holds the key.
bool AppSettings::getZoomLinked() { return getBool (zoomLinkedKey, true); }
void AppSettings::setZoomLinked (bool linked) { setValueAndSave (zoomLinkedKey, linked); }

bool AppSettings::getSidebarVisible() { return getBool (sidebarVisibleKey, true); }
void AppSettings::setSidebarVisible (bool visible) { setValueAndSave (sidebarVisibleKey, visible); }

bool AppSettings::getUpdateChecksEnabled() { return getBool (updateChecksEnabledKey, true); }
void AppSettings::setUpdateChecksEnabled (bool enabled) { setValueAndSave (updateChecksEnabledKey, enabled); }

bool AppSettings::getLinkMeasurementToTransport() { return getBool (linkMeasurementToTransportKey, false); }
void AppSettings::setLinkMeasurementToTransport (bool linked) { setValueAndSave (linkMeasurementToTransportKey, linked); }

DisplayRange AppSettings::getMeterRange()
{
    return getRange (meterRangeMinKey, meterRangeMaxKey, defaultMeterMin, defaultMeterMax);
}

void AppSettings::setMeterRange (float min, float max)
{
    setRange (meterRangeMinKey, meterRangeMaxKey, min, max, defaultMeterMin, defaultMeterMax);
}

DisplayRange AppSettings::getLearnRange()
{
    return getRange (learnRangeMinKey, learnRangeMaxKey, defaultLearnMin, defaultLearnMax);
}

void AppSettings::setLearnRange (float min, float max)
{
    setRange (learnRangeMinKey, learnRangeMaxKey, min, max, defaultLearnMin, defaultLearnMax);
}

DisplayRange AppSettings::getSpectrumRange()
{
    return getRange (spectrumRangeMinKey, spectrumRangeMaxKey, defaultSpectrumMin, defaultSpectrumMax);
}

void AppSettings::setSpectrumRange (float min, float max)
{
    setRange (spectrumRangeMinKey, spectrumRangeMaxKey, min, max, defaultSpectrumMin, defaultSpectrumMax);
}

float AppSettings::getSpectrumTiltDbPerOct()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    return repairTilt (userFile().getDoubleValue (spectrumTiltKey, defaultTilt));
}

void AppSettings::setSpectrumTiltDbPerOct (float dbPerOctave)
{
    // Repaired before storing, so the file holds the clamped value, for example 9 for a requested
    // 12.
    setValueAndSave (spectrumTiltKey, static_cast<double> (repairTilt (dbPerOctave)));
}

float AppSettings::getSpectrumSmoothing()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    return repairSmoothing (userFile().getDoubleValue (spectrumSmoothingKey, defaultSmoothing));
}

void AppSettings::setSpectrumSmoothing (float smoothing)
{
    setValueAndSave (spectrumSmoothingKey, static_cast<double> (repairSmoothing (smoothing)));
}

//==============================================================================
juce::int64 AppSettings::getLastUpdateCheckUnix()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    // Stored as a double; 0 stands for a time never written or one toUnixSeconds could not
    // convert.
    return toUnixSeconds (userFile().getDoubleValue (lastUpdateCheckUnixKey, 0.0));
}

void AppSettings::setLastUpdateCheckUnix (juce::int64 seconds)
{
    // A double holds whole seconds exactly up to 2^53, so realistic times read back unchanged.
    setValueAndSave (lastUpdateCheckUnixKey, static_cast<double> (seconds));
}

juce::String AppSettings::getLatestSeenVersion()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    // Returns empty text when the key was never written.
    return userFile().getValue (latestSeenVersionKey, {});
}

juce::String AppSettings::getLatestSeenUrl()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    return userFile().getValue (latestSeenUrlKey, {});
}

void AppSettings::setLatestSeen (const juce::String& version, const juce::String& url)
{
    // Both values are written under one lock and saved once, so no other call sees a new version
    // paired with the old URL.
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    auto& file = userFile();
    file.setValue (latestSeenVersionKey, version);
    file.setValue (latestSeenUrlKey, url);
    saveIfNeeded();
}

void AppSettings::setLastFetchAttemptUnix (juce::int64 seconds)
{
    setValueAndSave (lastFetchAttemptUnixKey, static_cast<double> (seconds));
}

void AppSettings::setLastFetchStatus (const juce::String& status)
{
    setValueAndSave (lastFetchStatusKey, status);
}

void AppSettings::setLastFetchBodySnippet (const juce::String& snippet)
{
    setValueAndSave (lastFetchBodySnippetKey, snippet);
}

//==============================================================================
std::optional<juce::String> AppSettings::getOffsetTargetsXml()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    auto& file = userFile();

    // An absent key gives nullopt, while a key holding empty text still returns that text;
    // getOffsetTargets treats the two differently.
    if (! file.containsKey (offsetTargetsKey))
        return std::nullopt;

    return file.getValue (offsetTargetsKey);
}

bool AppSettings::setOffsetTargetsXml (const juce::String& xml)
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    userFile().setValue (offsetTargetsKey, xml);
    // Returns the save result so that the caller can report a failed write.
    return saveIfNeeded();
}

juce::String AppSettings::getCustomWeightedRmsPresetsXml()
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    return userFile().getValue (customWeightedRmsPresetsKey, {});
}

bool AppSettings::setCustomWeightedRmsPresetsXml (const juce::String& xml)
{
    const std::lock_guard<std::mutex> lock (propertiesMutex);
    userFile().setValue (customWeightedRmsPresetsKey, xml);
    return saveIfNeeded();
}

//==============================================================================
OffsetTargetList AppSettings::getOffsetTargets()
{
    // A present key is parsed even when its text is empty, so the built-in defaults apply only
    // when the key is missing.
    if (const auto xml = getOffsetTargetsXml())
        return offsetTargetsFromXmlString (*xml);

    // Not written to the file, so a user who never edits the list keeps no key.
    return { { "Main", -2.0f, 2.0f }, { "Harmony", -10.0f, -5.0f } };
}

bool AppSettings::setOffsetTargets (const OffsetTargetList& targets)
{
    return setOffsetTargetsXml (offsetTargetsToXmlString (targets));
}

std::vector<CustomWeightedRmsPreset> AppSettings::getCustomWeightedRmsPresets()
{
    return presetsFromXmlString (getCustomWeightedRmsPresetsXml());
}

bool AppSettings::saveCustomWeightedRmsPreset (const juce::String& name, const trw::CustomWeightingBands& bands)
{
    const auto trimmed = name.trim();

    // The length limit and reserved-name check apply to the trimmed name, so surrounding spaces
    // neither count nor get stored.
    if (trimmed.isEmpty() || trimmed.length() > CustomWeightedRmsPreset::maxNameLength || isReservedPresetName (trimmed))
        return false;

    auto sanitised = bands;
    trw::weighting::sanitiseBands (sanitised);

    // Reads the current list through its own locked call, then writes the whole list back as one
    // XML text.
    auto presets = getCustomWeightedRmsPresets();
    // Finds the first entry equal ignoring case; it is overwritten with the new spelling, so
    // saving "warm" over "Warm" stores "warm".
    const auto match = std::find_if (presets.begin(), presets.end(), [&trimmed] (const CustomWeightedRmsPreset& p) {
        return p.name.compareIgnoreCase (trimmed) == 0;
    });

    // Saving under a name that differs only in case is a rename, not a second preset.
    if (match != presets.end())
        *match = { trimmed, sanitised };
    else
        presets.push_back ({ trimmed, sanitised });

    // Keeps the stored list in name order ignoring case after every save.
    std::sort (presets.begin(), presets.end(), [] (const CustomWeightedRmsPreset& a, const CustomWeightedRmsPreset& b) {
        return a.name.compareIgnoreCase (b.name) < 0;
    });

    return setCustomWeightedRmsPresetsXml (presetsToXmlString (presets));
}

bool AppSettings::deleteCustomWeightedRmsPreset (const juce::String& name)
{
    const auto trimmed = name.trim();
    auto presets = getCustomWeightedRmsPresets();

    // Removes every entry equal to the trimmed name ignoring case, so "  Warm " deletes "warm".
    const auto removed = std::remove_if (presets.begin(), presets.end(), [&trimmed] (const CustomWeightedRmsPreset& p) {
        return p.name.compareIgnoreCase (trimmed) == 0;
    });

    // With no match, nothing is written and false is returned.
    if (removed == presets.end())
        return false;

    presets.erase (removed, presets.end());
    return setCustomWeightedRmsPresetsXml (presetsToXmlString (presets));
}
