/*
 * Tests of AppSettings, a process-wide object that reads a user settings file and an all-users
 * settings file from the XDG folders, repairs out-of-range values as it reads them, and writes the
 * user file as soon as a setter changes a value. Each test runs in a home of its own, with HOME,
 * XDG_CONFIG_HOME and XDG_CONFIG_DIRS pointing inside it, and reload drops the object so the next
 * getInstance reads the files again. writeSettings and readSettings build and parse the
 * framework's PROPERTIES/VALUE file format without going through AppSettings, so the tests can
 * check what is actually on disk.
 */
#include "AppSettingsTestAccess.h"

#include "helpers/MakeFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Non-finite inputs, passed to the setters and to sanitiseRange to reach their fallback to the
// defaults.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

using Values = std::vector<std::pair<juce::String, juce::String>>;

// One key as readSettings finds it in a file.
struct StoredValue
{
    // Either the "val" attribute or, when asElement is set, the child element written as one line
    // without an XML header.
    std::string text;
    bool asElement = false; // an XML value stands as a child element instead of "val"
};

using StoredValues = std::map<std::string, StoredValue>;

// A settings file as the framework writes it: one VALUE element per key.
void writeSettings (const juce::File& file, const Values& values)
{
    // The tag names must match what readSettings and parseXMLIfTagMatches accept, or the file
    // reads as unusable.
    juce::XmlElement root ("PROPERTIES");

    // Pairs are written in the given order; a name given twice becomes two VALUE elements.
    for (const auto& [name, val] : values)
    {
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", name);
        value->setAttribute ("val", val);
    }

    // An ASSERT in a helper returns only from this function: the failure is recorded, but the
    // calling test carries on.
    ASSERT_TRUE (makeFolder (file.getParentDirectory()));
    ASSERT_TRUE (root.writeTo (file));
}

// Maps each VALUE's name to its stored text. On a missing file or another root tag it records a
// failure and returns an empty map, so a later at() in the test throws.
StoredValues readSettings (const juce::File& file)
{
    StoredValues values;
    const auto root = juce::parseXMLIfTagMatches (file, "PROPERTIES");

    if (root == nullptr)
    {
        ADD_FAILURE() << "no settings file at " << file.getFullPathName();
        return values;
    }

    // Only VALUE children count; when a name appears twice, the later element wins in the map.
    for (const auto* value : root->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = value->getStringAttribute ("name").toStdString();

        // A child element takes precedence over the "val" attribute; the list tests use asElement
        // to tell a stored XML list from plain text.
        if (const auto* element = value->getFirstChildElement())
            values[name] = { element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString(), true };
        else
            values[name] = { value->getStringAttribute ("val").toStdString(), false };
    }

    return values;
}

// After reload this creates a new object, which reads the files of the current home.
AppSettings& settings() { return AppSettings::getInstance(); }

// The next getInstance reads the files again, as after the framework shut down.
void reload() { AppSettingsTestAccess::dropInstance(); }

// The values a new object gives when neither file stores a key. The offset targets are absent
// (nullopt) rather than empty, because an empty stored list is a distinct state.
void expectDefaults()
{
    auto& s = settings();
    EXPECT_EQ (s.getEditorZoom(), 1.0f);
    EXPECT_TRUE (s.getZoomLinked());
    EXPECT_TRUE (s.getSidebarVisible());
    EXPECT_TRUE (s.getUpdateChecksEnabled());
    EXPECT_FALSE (s.getLinkMeasurementToTransport());
    EXPECT_EQ (s.getMeterRange().min, -36.0f);
    EXPECT_EQ (s.getMeterRange().max, 0.0f);
    EXPECT_EQ (s.getLearnRange().min, -30.0f);
    EXPECT_EQ (s.getLearnRange().max, -6.0f);
    EXPECT_EQ (s.getSpectrumRange().min, -90.0f);
    EXPECT_EQ (s.getSpectrumRange().max, 0.0f);
    EXPECT_EQ (s.getSpectrumTiltDbPerOct(), 4.5f);
    EXPECT_EQ (s.getSpectrumSmoothing(), 0.5f);
    EXPECT_EQ (s.getLastUpdateCheckUnix(), 0);
    EXPECT_EQ (s.getLatestSeenVersion(), juce::String());
    EXPECT_EQ (s.getLatestSeenUrl(), juce::String());
    EXPECT_FALSE (AppSettingsTestAccess::offsetTargetsXml().has_value());
    EXPECT_EQ (AppSettingsTestAccess::presetsXml(), juce::String());
}

// Sets or unsets one environment variable for its own lifetime and then restores the earlier
// state. Two of these for one name nest correctly because they are destroyed in reverse order.
class ScopedEnvironmentVariable
{
public:
    // Only the pointer to the name is kept, so the name must outlive this object; every caller
    // passes a literal.
    ScopedEnvironmentVariable (const char* nameToUse, const char* value) : name (nameToUse)
    {
        // The getenv result is copied at once, because a later setenv may change the storage it
        // points into.
        if (const auto* old = std::getenv (name))
            previous = old;

        set (value);
    }

    // An empty previous means the variable was unset before, so it is unset again.
    ~ScopedEnvironmentVariable() { set (previous ? previous->c_str() : nullptr); }

    // Null unsets the variable while "" sets it to an empty value; the XDG test checks these as
    // separate cases.
    void set (const char* value)
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// Each test gets a home of its own: ctest runs the tests as parallel processes, and the other
// test programs read the shared test home's settings file.
class AppSettingsTest : public ::testing::Test
{
protected:
    // Gives, for example, <test home>/settings/AppSettingsTest.RangeRule. It is evaluated while
    // the fixture is constructed for the running test.
    static juce::File homeForThisTest()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return juce::File (OSTREVAN_TEST_HOME).getChildFile ("settings").getChildFile (juce::String (info->test_suite_name()) + "." + info->name());
    }

    // The environment variables are already set by the member initialisers. Leftovers from an
    // earlier run are deleted, and the object is dropped so the first getInstance reads from this
    // home.
    void SetUp() override
    {
        ASSERT_TRUE (home.deleteRecursively());
        ASSERT_TRUE (makeFolder (home));
        reload();
    }

    // The object is dropped here, before member destruction restores the environment, so anything
    // it writes while being destroyed still lands in this test's home.
    void TearDown() override { reload(); }

    // The XDG_CONFIG_HOME path set below, with Tarrowin/Tarrowin.settings appended.
    juce::File userFile() const { return home.getChildFile (".config/Tarrowin/Tarrowin.settings"); }
    // The first XDG_CONFIG_DIRS entry set below, with the same file path appended.
    juce::File allUsersFile() const { return home.getChildFile ("xdg/Tarrowin/Tarrowin.settings"); }

    // Members are initialised in declaration order, so home must come before the three variables
    // that are built from it.
    const juce::File home = homeForThisTest();
    const ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName().toRawUTF8() };
    const ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8() };
    const ScopedEnvironmentVariable configDirs { "XDG_CONFIG_DIRS", home.getChildFile ("xdg").getFullPathName().toRawUTF8() };
};
} // namespace

// Covers how the two paths are resolved. The user file uses XDG_CONFIG_HOME when it is absolute
// and falls back to HOME/.config otherwise. The all-users file uses the first absolute entry of
// XDG_CONFIG_DIRS ("relative/dir:/opt/two" gives /opt/two) and falls back to /etc/xdg.
TEST_F (AppSettingsTest, FilesLieInTheXdgConfigurationFolders)
{
    const auto userInConfig = home.getChildFile (".config/Tarrowin/Tarrowin.settings");
    const auto elsewhere = home.getChildFile ("elsewhere");
    const auto elsewherePath = elsewhere.getFullPathName();

    struct Case
    {
        const char* name;
        const char* configHome; // null: unset
        const char* configDirs;
        juce::File user;
        juce::File allUsers;
    };

    const Case cases[] {
        { "absolute folders", elsewherePath.toRawUTF8(), "/opt/one:/opt/two", elsewhere.getChildFile ("Tarrowin/Tarrowin.settings"), juce::File ("/opt/one/Tarrowin/Tarrowin.settings") },
        { "relative folders are ignored", "relative/config", "relative/dir:/opt/two", userInConfig, juce::File ("/opt/two/Tarrowin/Tarrowin.settings") },
        { "empty", "", "", userInConfig, juce::File ("/etc/xdg/Tarrowin/Tarrowin.settings") },
        { "unset", nullptr, nullptr, userInConfig, juce::File ("/etc/xdg/Tarrowin/Tarrowin.settings") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // These override the fixture's values for one case and restore them at the end of each
        // iteration.
        const ScopedEnvironmentVariable configHomeForCase { "XDG_CONFIG_HOME", c.configHome };
        const ScopedEnvironmentVariable configDirsForCase { "XDG_CONFIG_DIRS", c.configDirs };

        EXPECT_EQ (AppSettings::getSettingsFile().getFullPathName().toStdString(), c.user.getFullPathName().toStdString());
        EXPECT_EQ (AppSettings::getAllUsersSettingsFile().getFullPathName().toStdString(), c.allUsers.getFullPathName().toStdString());
    }
}

// Reading the defaults and then destroying the object creates neither the file nor its folder.
TEST_F (AppSettingsTest, FreshUserGetsEveryDefaultAndNoFileIsWritten)
{
    expectDefaults();
    reload();

    EXPECT_FALSE (userFile().exists());
    EXPECT_FALSE (userFile().getParentDirectory().exists());
}

// Each case stands for a file that yields no usable key: a root other than PROPERTIES, ENTRY
// instead of VALUE, a VALUE without a name, and a VALUE with an empty name. Destroying the object
// must leave such a file exactly as it was.
TEST_F (AppSettingsTest, UnusableFileGivesDefaultsAndIsLeftAsItIs)
{
    struct Case
    {
        const char* name;
        const char* text; // null: no file
    };

    const Case cases[] {
        { "missing", nullptr },
        { "empty", "" },
        { "garbage", "editorZoom=1.5\nzoomLinked=0\n" },
        { "truncated", R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="editorZoom" val="1.5"/><VALUE name="zoomLi)" },
        { "another root", R"(<SETTINGS><VALUE name="editorZoom" val="1.5"/><VALUE name="zoomLinked" val="0"/></SETTINGS>)" },
        { "entries of another kind", R"(<PROPERTIES><ENTRY name="editorZoom" val="1.5"/><VALUE val="0"/><VALUE name="" val="0"/></PROPERTIES>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This also removes the previous case's file; a folder that does not exist still lets the
        // assertion pass.
        ASSERT_TRUE (userFile().getParentDirectory().deleteRecursively());

        if (c.text != nullptr)
        {
            ASSERT_TRUE (makeFolder (userFile().getParentDirectory()));
            // The text is written with no byte-order mark, so the byte-for-byte comparison below
            // can hold.
            ASSERT_TRUE (userFile().replaceWithText (c.text, false, false, "\n"));
        }

        // The first reload makes a new object read this case's file; the second destroys that
        // object to show that destruction writes nothing.
        reload();
        expectDefaults();
        reload();

        EXPECT_EQ (userFile().exists(), c.text != nullptr);
        if (c.text != nullptr)
        {
            EXPECT_EQ (userFile().loadFileAsString().toStdString(), c.text);
        }
    }
}

// A folder at the file's path is treated like a missing file.
TEST_F (AppSettingsTest, FolderInPlaceOfTheFileGivesDefaults)
{
    ASSERT_TRUE (makeFolder (userFile()));
    reload();
    expectDefaults();
}

// Worked repairs from the cases. Zoom is clamped to 0.5..2, and unparsable text such as "abc" ends
// at 0.5, while "nan" gives the default 1.0. Tilt is clamped to 1.5..9, and both NaN and inf give
// 4.5. Smoothing is clamped to 0..1, and -inf gives 0.5. The last check time drops its fraction
// toward zero (-3.7 gives -3), and nan or 1e30 give 0. For meter -1/-2 the values are swapped and
// widened to 3 dB under the top of 0, which gives -3..0. For learn min -5 against the default max
// -6, swapping gives -6..-5, which is widened to -6..-3.
TEST_F (AppSettingsTest, StoredValuesAreRepairedOnReading)
{
    using Read = std::function<double (AppSettings&)>;
    const Read zoom = [] (AppSettings& s) { return s.getEditorZoom(); };
    const Read tilt = [] (AppSettings& s) { return s.getSpectrumTiltDbPerOct(); };
    const Read smoothing = [] (AppSettings& s) { return s.getSpectrumSmoothing(); };
    const Read zoomLinked = [] (AppSettings& s) { return s.getZoomLinked() ? 1.0 : 0.0; };
    const Read sidebar = [] (AppSettings& s) { return s.getSidebarVisible() ? 1.0 : 0.0; };
    const Read updateChecks = [] (AppSettings& s) { return s.getUpdateChecksEnabled() ? 1.0 : 0.0; };
    const Read transportLink = [] (AppSettings& s) { return s.getLinkMeasurementToTransport() ? 1.0 : 0.0; };
    const Read meterMin = [] (AppSettings& s) { return s.getMeterRange().min; };
    const Read meterMax = [] (AppSettings& s) { return s.getMeterRange().max; };
    const Read learnMin = [] (AppSettings& s) { return s.getLearnRange().min; };
    const Read learnMax = [] (AppSettings& s) { return s.getLearnRange().max; };
    const Read spectrumMin = [] (AppSettings& s) { return s.getSpectrumRange().min; };
    const Read spectrumMax = [] (AppSettings& s) { return s.getSpectrumRange().max; };
    const Read lastCheck = [] (AppSettings& s) { return static_cast<double> (s.getLastUpdateCheckUnix()); };

    struct Case
    {
        Values stored;
        const char* reading;
        Read read;
        double expected;
    };

    const Case cases[] {
        { { { "editorZoom", "1.25" } }, "zoom", zoom, 1.25 },
        { { { "editorZoom", "3" } }, "zoom", zoom, 2.0 },
        { { { "editorZoom", "0.1" } }, "zoom", zoom, 0.5 },
        { { { "editorZoom", "abc" } }, "zoom", zoom, 0.5 },
        { { { "editorZoom", "1e300" } }, "zoom", zoom, 2.0 },
        { { { "editorZoom", "-inf" } }, "zoom", zoom, 0.5 },
        { { { "editorZoom", "nan" } }, "zoom", zoom, 1.0 },

        { { { "spectrumTiltDbPerOct", "6" } }, "tilt", tilt, 6.0 },
        { { { "spectrumTiltDbPerOct", "0.5" } }, "tilt", tilt, 1.5 },
        { { { "spectrumTiltDbPerOct", "20" } }, "tilt", tilt, 9.0 },
        { { { "spectrumTiltDbPerOct", "nan" } }, "tilt", tilt, 4.5 },
        { { { "spectrumTiltDbPerOct", "inf" } }, "tilt", tilt, 4.5 },
        { { { "spectrumSmoothing", "0.25" } }, "smoothing", smoothing, 0.25 },
        { { { "spectrumSmoothing", "-1" } }, "smoothing", smoothing, 0.0 },
        { { { "spectrumSmoothing", "2" } }, "smoothing", smoothing, 1.0 },
        { { { "spectrumSmoothing", "-inf" } }, "smoothing", smoothing, 0.5 },

        // A bool is true when the text's integer value is not zero.
        { { { "zoomLinked", "0" } }, "zoomLinked", zoomLinked, 0.0 },
        { { { "zoomLinked", "true" } }, "zoomLinked", zoomLinked, 0.0 },
        { { { "zoomLinked", "2" } }, "zoomLinked", zoomLinked, 1.0 },
        { { { "sidebarVisible", "0" } }, "sidebar", sidebar, 0.0 },
        { { { "updateChecksEnabled", "0" } }, "updateChecks", updateChecks, 0.0 },
        { { { "linkMeasurementToTransport", "1" } }, "transportLink", transportLink, 1.0 },
        { { { "linkMeasurementToTransport", "yes" } }, "transportLink", transportLink, 0.0 },

        { { { "meterRangeMin", "-48" }, { "meterRangeMax", "-6" } }, "meter min", meterMin, -48.0 },
        { { { "meterRangeMin", "-48" }, { "meterRangeMax", "-6" } }, "meter max", meterMax, -6.0 },
        { { { "meterRangeMax", "abc" } }, "meter min", meterMin, -36.0 },
        { { { "meterRangeMax", "abc" } }, "meter max", meterMax, 0.0 },
        { { { "meterRangeMin", "-1" }, { "meterRangeMax", "-2" } }, "meter min", meterMin, -3.0 },
        { { { "meterRangeMin", "-1" }, { "meterRangeMax", "-2" } }, "meter max", meterMax, 0.0 },
        { { { "learnRangeMin", "-200" } }, "learn min", learnMin, -100.0 },
        { { { "learnRangeMin", "-200" } }, "learn max", learnMax, -6.0 },
        { { { "learnRangeMin", "-5" } }, "learn min", learnMin, -6.0 },
        { { { "learnRangeMin", "-5" } }, "learn max", learnMax, -3.0 },
        { { { "spectrumRangeMin", "nan" }, { "spectrumRangeMax", "nan" } }, "spectrum min", spectrumMin, -90.0 },
        { { { "spectrumRangeMin", "nan" }, { "spectrumRangeMax", "nan" } }, "spectrum max", spectrumMax, 0.0 },
        { { { "spectrumRangeMax", "12" } }, "spectrum max", spectrumMax, 0.0 },

        { { { "lastUpdateCheckUnix", "1712345678" } }, "last check", lastCheck, 1712345678.0 },
        { { { "lastUpdateCheckUnix", "1.712345678e+09" } }, "last check", lastCheck, 1712345678.0 },
        { { { "lastUpdateCheckUnix", "1712345678.9" } }, "last check", lastCheck, 1712345678.0 },
        { { { "lastUpdateCheckUnix", "-3.7" } }, "last check", lastCheck, -3.0 },
        { { { "lastUpdateCheckUnix", "nan" } }, "last check", lastCheck, 0.0 },
        { { { "lastUpdateCheckUnix", "1e30" } }, "last check", lastCheck, 0.0 },
    };

    // writeSettings replaces the whole file, so each case reads only its own keys.
    for (const auto& c : cases)
    {
        // The trace names only the first stored pair, which is enough to tell the cases apart.
        SCOPED_TRACE (std::string (c.reading) + " from " + c.stored.front().first.toStdString() + "=" + c.stored.front().second.toStdString());
        writeSettings (userFile(), c.stored);
        reload();
        EXPECT_EQ (c.read (settings()), c.expected);
    }
}

// Repairs happen only in memory: reading and destroying the object leave the file's text
// unchanged. A setter writes back only what was set, so the unclamped "3" stays in the file.
TEST_F (AppSettingsTest, RepairOnReadingLeavesTheStoredTextUntilTheKeyIsWritten)
{
    writeSettings (userFile(), { { "editorZoom", "3" }, { "meterRangeMax", "abc" } });
    const auto written = userFile().loadFileAsString();
    reload();

    EXPECT_EQ (settings().getEditorZoom(), 2.0f);
    EXPECT_EQ (settings().getMeterRange().max, 0.0f);
    reload();
    EXPECT_EQ (userFile().loadFileAsString(), written);

    settings().setMeterRange (-40.0f, -1.0f);
    const auto stored = readSettings (userFile());
    // Numbers are compared by value because their text form is chosen by the framework.
    EXPECT_EQ (std::stod (stored.at ("meterRangeMax").text), -1.0);
    EXPECT_EQ (stored.at ("editorZoom").text, "3");
}

// Traced cases. -200..-99 clamps min to -100 and raises max to -97, 3 dB above it. -40..-39 is
// narrower than 3 dB, so max becomes -37. A NaN min takes the default -36, which lies above the
// given max -50, so the swap gives -50..-36. Two infinities fall back to both defaults. 6 is
// clamped down to the top of 0.
TEST_F (AppSettingsTest, RangeRule)
{
    struct Case
    {
        float min, max, defaultMin, defaultMax;
        float expectedMin, expectedMax;
    };

    // Each row is min, max, default min, default max, then the expected min and max.
    const Case cases[] {
        { -60.0f, -20.0f, -36.0f, 0.0f, -60.0f, -20.0f },
        { -100.0f, -97.0f, -36.0f, 0.0f, -100.0f, -97.0f },
        { -3.0f, 0.0f, -36.0f, 0.0f, -3.0f, 0.0f },
        { 0.0f, -50.0f, -36.0f, 0.0f, -50.0f, 0.0f },     // swapped
        { -1.0f, -2.0f, -36.0f, 0.0f, -3.0f, 0.0f },      // swapped, min clamped, max raised to min + 3
        { -200.0f, -99.0f, -30.0f, -6.0f, -100.0f, -97.0f },
        { -200.0f, -150.0f, -30.0f, -6.0f, -100.0f, -97.0f },
        { -40.0f, -39.0f, -36.0f, 0.0f, -40.0f, -37.0f }, // narrower than 3 dB
        { -10.0f, -10.0f, -36.0f, 0.0f, -10.0f, -7.0f },
        { -20.0f, 6.0f, -36.0f, 0.0f, -20.0f, 0.0f },
        { notANumber, notANumber, -90.0f, 0.0f, -90.0f, 0.0f },
        { notANumber, -50.0f, -36.0f, 0.0f, -50.0f, -36.0f }, // the default min is above the given max
        { -20.0f, infinity, -36.0f, 0.0f, -20.0f, 0.0f },
        { -infinity, -infinity, -30.0f, -6.0f, -30.0f, -6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.min << " .. " << c.max);
        const auto range = AppSettings::sanitiseRange (c.min, c.max, c.defaultMin, c.defaultMax);
        EXPECT_EQ (range.min, c.expectedMin);
        EXPECT_EQ (range.max, c.expectedMax);
    }
}

// Each setter stores both keys of the repaired range, and a new object reads the same range back.
// A NaN learn min, for example, is stored as the default -30 while the given max -10 is kept.
TEST_F (AppSettingsTest, RangeSettersStoreTheRepairedRange)
{
    struct Case
    {
        const char* name;
        std::function<void (AppSettings&)> set;
        std::function<DisplayRange (AppSettings&)> get;
        const char* minKey;
        const char* maxKey;
        double expectedMin, expectedMax;
    };

    const auto meter = [] (AppSettings& s) { return s.getMeterRange(); };
    const auto learn = [] (AppSettings& s) { return s.getLearnRange(); };
    const auto spectrum = [] (AppSettings& s) { return s.getSpectrumRange(); };

    const Case cases[] {
        { "meter in range", [] (AppSettings& s) { s.setMeterRange (-48.0f, -6.0f); }, meter, "meterRangeMin", "meterRangeMax", -48.0, -6.0 },
        { "meter swapped", [] (AppSettings& s) { s.setMeterRange (0.0f, -50.0f); }, meter, "meterRangeMin", "meterRangeMax", -50.0, 0.0 },
        { "meter too narrow", [] (AppSettings& s) { s.setMeterRange (-1.0f, -2.0f); }, meter, "meterRangeMin", "meterRangeMax", -3.0, 0.0 },
        { "learn too low", [] (AppSettings& s) { s.setLearnRange (-200.0f, -99.0f); }, learn, "learnRangeMin", "learnRangeMax", -100.0, -97.0 },
        { "learn min not finite", [] (AppSettings& s) { s.setLearnRange (notANumber, -10.0f); }, learn, "learnRangeMin", "learnRangeMax", -30.0, -10.0 },
        { "spectrum not finite", [] (AppSettings& s) { s.setSpectrumRange (notANumber, notANumber); }, spectrum, "spectrumRangeMin", "spectrumRangeMax", -90.0, 0.0 },
        { "spectrum max too high", [] (AppSettings& s) { s.setSpectrumRange (-72.5f, 10.0f); }, spectrum, "spectrumRangeMin", "spectrumRangeMax", -72.5, 0.0 },
    };

    // All cases share one object and one file; each case looks only at its own two keys.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.set (settings());

        const auto stored = readSettings (userFile());
        ASSERT_EQ (stored.count (c.minKey), 1u);
        ASSERT_EQ (stored.count (c.maxKey), 1u);
        EXPECT_EQ (std::stod (stored.at (c.minKey).text), c.expectedMin);
        EXPECT_EQ (std::stod (stored.at (c.maxKey).text), c.expectedMax);

        reload();
        EXPECT_EQ (c.get (settings()).min, c.expectedMin);
        EXPECT_EQ (c.get (settings()).max, c.expectedMax);
    }
}

// Setters write at once and keep keys they don't know about. Zoom is stored unclamped, as the
// first case shows, while tilt and smoothing are stored already repaired. Bools are stored as "0"
// or "1", and strings verbatim, even when they contain URL or markup characters.
TEST_F (AppSettingsTest, EverySetterSavesAtOnceAndKeepsTheOtherKeys)
{
    writeSettings (userFile(), { { "someoneElsesKey", "kept" } });
    reload();

    struct Expected
    {
        const char* key;
        std::string text;
        // When set, the texts are parsed with stod and compared as numbers.
        bool numeric = false; // compared by value: the number text form is the framework's
    };

    struct Case
    {
        const char* name;
        std::function<void (AppSettings&)> set;
        std::vector<Expected> expected;
    };

    const Case cases[] {
        { "zoom is stored unclamped", [] (AppSettings& s) { s.setEditorZoom (3.0f); }, { { "editorZoom", "3", true } } },
        { "zoom", [] (AppSettings& s) { s.setEditorZoom (1.25f); }, { { "editorZoom", "1.25", true } } },
        { "zoom link", [] (AppSettings& s) { s.setZoomLinked (false); }, { { "zoomLinked", "0" } } },
        { "sidebar", [] (AppSettings& s) { s.setSidebarVisible (false); }, { { "sidebarVisible", "0" } } },
        { "update checks", [] (AppSettings& s) { s.setUpdateChecksEnabled (false); }, { { "updateChecksEnabled", "0" } } },
        { "transport link", [] (AppSettings& s) { s.setLinkMeasurementToTransport (true); }, { { "linkMeasurementToTransport", "1" } } },
        { "tilt too steep", [] (AppSettings& s) { s.setSpectrumTiltDbPerOct (20.0f); }, { { "spectrumTiltDbPerOct", "9", true } } },
        { "tilt too flat", [] (AppSettings& s) { s.setSpectrumTiltDbPerOct (0.0f); }, { { "spectrumTiltDbPerOct", "1.5", true } } },
        { "tilt not finite", [] (AppSettings& s) { s.setSpectrumTiltDbPerOct (notANumber); }, { { "spectrumTiltDbPerOct", "4.5", true } } },
        { "tilt", [] (AppSettings& s) { s.setSpectrumTiltDbPerOct (6.5f); }, { { "spectrumTiltDbPerOct", "6.5", true } } },
        { "smoothing below range", [] (AppSettings& s) { s.setSpectrumSmoothing (-1.0f); }, { { "spectrumSmoothing", "0", true } } },
        { "smoothing not finite", [] (AppSettings& s) { s.setSpectrumSmoothing (infinity); }, { { "spectrumSmoothing", "0.5", true } } },
        { "smoothing", [] (AppSettings& s) { s.setSpectrumSmoothing (0.25f); }, { { "spectrumSmoothing", "0.25", true } } },
        { "last check", [] (AppSettings& s) { s.setLastUpdateCheckUnix (1712345678); }, { { "lastUpdateCheckUnix", "1712345678", true } } },
        { "latest seen", [] (AppSettings& s) { s.setLatestSeen ("1.3.0", "https://example.invalid/releases?v=1.3.0&os=linux"); },
          { { "latestSeenVersion", "1.3.0" }, { "latestSeenUrl", "https://example.invalid/releases?v=1.3.0&os=linux" } } },
        { "fetch attempt", [] (AppSettings& s) { s.setLastFetchAttemptUnix (1712345999); }, { { "lastFetchAttemptUnix", "1712345999", true } } },
        { "fetch status", [] (AppSettings& s) { s.setLastFetchStatus ("HTTP 503"); }, { { "lastFetchStatus", "HTTP 503" } } },
        { "fetch body", [] (AppSettings& s) { s.setLastFetchBodySnippet (R"({"version": "1.3.0", "note": "a < b"})"); },
          { { "lastFetchBodySnippet", R"({"version": "1.3.0", "note": "a < b"})" } } },
    };

    // The cases run in order on one object, so the final reload sees each key's last value, such
    // as zoom 1.25 from the second case rather than 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.set (settings());

        const auto stored = readSettings (userFile());
        EXPECT_EQ (stored.count ("someoneElsesKey"), 1u);

        for (const auto& e : c.expected)
        {
            SCOPED_TRACE (e.key);
            ASSERT_EQ (stored.count (e.key), 1u);
            const auto& value = stored.at (e.key);
            // Even text that looks like markup stays a "val" attribute, never a child element.
            EXPECT_FALSE (value.asElement);

            if (e.numeric)
                EXPECT_EQ (std::stod (value.text), std::stod (e.text)) << value.text;
            else
                EXPECT_EQ (value.text, e.text);
        }
    }

    // What was written is what a new object reads.
    reload();
    auto& s = settings();
    EXPECT_EQ (s.getEditorZoom(), 1.25f);
    EXPECT_FALSE (s.getZoomLinked());
    EXPECT_FALSE (s.getSidebarVisible());
    EXPECT_FALSE (s.getUpdateChecksEnabled());
    EXPECT_TRUE (s.getLinkMeasurementToTransport());
    EXPECT_EQ (s.getSpectrumTiltDbPerOct(), 6.5f);
    EXPECT_EQ (s.getSpectrumSmoothing(), 0.25f);
    EXPECT_EQ (s.getLastUpdateCheckUnix(), 1712345678);
    EXPECT_EQ (s.getLatestSeenVersion(), "1.3.0");
    EXPECT_EQ (s.getLatestSeenUrl(), "https://example.invalid/releases?v=1.3.0&os=linux");
}

// Setting a value equal to the stored one writes nothing, so the hand-edited file, its comment
// included, survives byte for byte. The same holds for the setLatestSeen pair. A real change
// rewrites the file in the framework's own format.
TEST_F (AppSettingsTest, UnchangedValueLeavesTheFileAlone)
{
    ASSERT_TRUE (makeFolder (userFile().getParentDirectory()));
    const juce::String handWritten = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- edited by hand -->
<PROPERTIES>
  <VALUE name="zoomLinked" val="1"/>
  <VALUE name="latestSeenVersion" val="1.2.0"/>
  <VALUE name="latestSeenUrl" val="https://example.invalid/1.2.0"/>
</PROPERTIES>
)";
    ASSERT_TRUE (userFile().replaceWithText (handWritten, false, false, "\n"));
    reload();

    settings().setZoomLinked (true);
    settings().setLatestSeen ("1.2.0", "https://example.invalid/1.2.0");
    EXPECT_EQ (userFile().loadFileAsString(), handWritten);

    settings().setZoomLinked (false);
    EXPECT_NE (userFile().loadFileAsString(), handWritten);
    EXPECT_EQ (readSettings (userFile()).at ("zoomLinked").text, "0");
}

// The layering works per key. editorZoom comes from the user file, sidebarVisible and
// meterRangeMin come from the all-users file, and meterRangeMax comes from the user file, so one
// range can draw from both. The all-users presets apply, but its offset targets do not. Writes go
// only to the user file.
TEST_F (AppSettingsTest, AllUsersFileFillsOnlyKeysTheUserFileLacks)
{
    writeSettings (allUsersFile(), { { "editorZoom", "1.5" },
                                     { "sidebarVisible", "0" },
                                     { "meterRangeMin", "-60" },
                                     { "offsetTargets", "<offsetTargets/>" },
                                     { "customWeightedRmsPresets", "<customWeightedRmsPresets/>" } });
    writeSettings (userFile(), { { "editorZoom", "1.25" }, { "meterRangeMax", "-10" } });
    const auto allUsersText = allUsersFile().loadFileAsString();
    reload();

    auto& s = settings();
    EXPECT_EQ (s.getEditorZoom(), 1.25f);
    EXPECT_FALSE (s.getSidebarVisible());
    EXPECT_EQ (s.getMeterRange().min, -60.0f);
    EXPECT_EQ (s.getMeterRange().max, -10.0f);
    EXPECT_TRUE (s.getZoomLinked());
    EXPECT_FALSE (AppSettingsTestAccess::offsetTargetsXml().has_value()) << "only the user file decides on the default targets";
    EXPECT_EQ (AppSettingsTestAccess::presetsXml(), "<customWeightedRmsPresets/>");

    // true is also the default, but it is still stored, since otherwise the all-users "0" would
    // apply again after reload.
    s.setSidebarVisible (true);
    s.setEditorZoom (0.75f);
    reload();

    EXPECT_EQ (allUsersFile().loadFileAsString(), allUsersText);
    EXPECT_EQ (readSettings (userFile()).at ("sidebarVisible").text, "1");
    EXPECT_TRUE (settings().getSidebarVisible());
    EXPECT_EQ (settings().getEditorZoom(), 0.75f);
}

// A list setter stores the XML as a child element. The same object returns the given text, header
// included, while a new object returns the element as one line without the header. An empty list
// is stored as empty "val" text and reads back as an empty string, not as absence.
TEST_F (AppSettingsTest, ListTextsAreStoredAsXmlElementsAndReadBackAsText)
{
    const juce::String targets = R"(<?xml version="1.0" encoding="UTF-8"?> <offsetTargets><target name="Lead &amp; Double" lo="-2.0" hi="2.0"/></offsetTargets>)";
    const juce::String presets = R"(<?xml version="1.0" encoding="UTF-8"?> <customWeightedRmsPresets><preset name="Air"><slot index="0" enabled="1"/></preset></customWeightedRmsPresets>)";

    EXPECT_TRUE (AppSettingsTestAccess::setOffsetTargetsXml (targets));
    EXPECT_TRUE (AppSettingsTestAccess::setPresetsXml (presets));
    EXPECT_EQ (AppSettingsTestAccess::offsetTargetsXml(), std::optional<juce::String> (targets));

    auto stored = readSettings (userFile());
    EXPECT_TRUE (stored.at ("offsetTargets").asElement);
    EXPECT_TRUE (stored.at ("customWeightedRmsPresets").asElement);

    reload();
    EXPECT_EQ (AppSettingsTestAccess::offsetTargetsXml(),
               std::optional<juce::String> (R"(<offsetTargets><target name="Lead &amp; Double" lo="-2.0" hi="2.0"/></offsetTargets>)"));
    EXPECT_EQ (AppSettingsTestAccess::presetsXml(),
               R"(<customWeightedRmsPresets><preset name="Air"><slot index="0" enabled="1"/></preset></customWeightedRmsPresets>)");

    // An emptied list is still a stored list, not the absence that brings the defaults back.
    EXPECT_TRUE (AppSettingsTestAccess::setOffsetTargetsXml ({}));
    stored = readSettings (userFile());
    EXPECT_FALSE (stored.at ("offsetTargets").asElement);
    EXPECT_EQ (stored.at ("offsetTargets").text, "");
    reload();
    EXPECT_EQ (AppSettingsTestAccess::offsetTargetsXml(), std::optional<juce::String> (juce::String()));
}

// A failed write keeps the new value in memory, and the write is attempted again either by the
// next setter or when the object is destroyed.
TEST_F (AppSettingsTest, FailedWriteKeepsTheValueAndIsRetried)
{
    struct Case
    {
        const char* name;
        std::function<void()> retry;
    };

    const Case cases[] {
        { "by the next setter", [] { settings().setZoomLinked (false); } },
        { "at destruction", [] { reload(); } },
    };

    const auto folder = userFile().getParentDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (folder.deleteRecursively());
        // Each case starts with no folder and a new object.
        reload();

        // A plain file where the folder belongs makes every write fail.
        ASSERT_TRUE (makeFolder (folder.getParentDirectory()));
        // This creates a plain file named Tarrowin in .config, so the folder for the settings file
        // cannot be made.
        ASSERT_TRUE (folder.replaceWithText ("in the way"));
        settings().setSidebarVisible (false);
        EXPECT_FALSE (settings().getSidebarVisible());
        EXPECT_FALSE (userFile().exists());

        ASSERT_TRUE (folder.deleteFile());
        // The folder can now be created; either retry must write the still-pending sidebarVisible
        // of false.
        c.retry();

        ASSERT_TRUE (userFile().existsAsFile());
        EXPECT_EQ (readSettings (userFile()).at ("sidebarVisible").text, "0");
    }
}

// An object reads the file only when it is created. A later write rewrites the whole file from
// memory, so another process's zoomLinked key is dropped and editorZoom goes back to "1.5".
TEST_F (AppSettingsTest, FileIsReadOncePerObjectAndTheLastWriterWins)
{
    writeSettings (userFile(), { { "editorZoom", "1.5" } });
    reload();
    EXPECT_EQ (settings().getEditorZoom(), 1.5f);

    // Another process's edit is not seen, and this process's next write replaces it.
    writeSettings (userFile(), { { "editorZoom", "0.75" }, { "zoomLinked", "0" } });
    EXPECT_EQ (settings().getEditorZoom(), 1.5f);
    EXPECT_TRUE (settings().getZoomLinked());

    settings().setSidebarVisible (false);
    const auto stored = readSettings (userFile());
    EXPECT_EQ (stored.at ("editorZoom").text, "1.5");
    EXPECT_EQ (stored.count ("zoomLinked"), 0u);

    writeSettings (userFile(), { { "editorZoom", "0.75" } });
    reload();
    EXPECT_EQ (settings().getEditorZoom(), 0.75f);
}

// Repeated getInstance calls return one object, and eight threads calling it at once after a
// reload also share a single object.
TEST_F (AppSettingsTest, OneObjectServesTheWholeProcess)
{
    // Every instance of the plug-in in the host shares it: what one editor sets, another reads.
    auto& first = AppSettings::getInstance();
    auto& second = AppSettings::getInstance();
    EXPECT_EQ (&first, &second);
    first.setSidebarVisible (false);
    EXPECT_FALSE (second.getSidebarVisible());

    reload();
    // Each thread writes only its own slot, and the inner scope joins every thread before the
    // slots are read.
    std::vector<AppSettings*> created (8, nullptr);
    {
        std::vector<std::thread> threads;
        for (auto& result : created)
            threads.emplace_back ([&result] { result = &AppSettings::getInstance(); });

        for (auto& t : threads)
            t.join();
    }

    for (const auto* result : created)
        EXPECT_EQ (result, created.front());
}

// Two threads set different keys at the same time, and the final file holds the last value of
// every key from both. Zoom ends at 0.5 + 100/100 = 1.5, and sidebarVisible ends true because 100
// is even.
TEST_F (AppSettingsTest, MessageAndUpdateThreadsCanSetAtTheSameTime)
{
    constexpr int writes = 100;

    std::thread updateThread ([] {
        for (int i = 1; i <= writes; ++i)
        {
            settings().setLastFetchStatus ("attempt " + juce::String (i));
            settings().setLatestSeen ("1." + juce::String (i), "https://example.invalid/" + juce::String (i));
        }
    });

    for (int i = 1; i <= writes; ++i)
    {
        settings().setEditorZoom (0.5f + static_cast<float> (i) / 100.0f);
        settings().setSidebarVisible (i % 2 == 0);
    }

    updateThread.join();

    const auto stored = readSettings (userFile());
    EXPECT_EQ (stored.at ("lastFetchStatus").text, "attempt 100");
    EXPECT_EQ (stored.at ("latestSeenVersion").text, "1.100");
    EXPECT_EQ (stored.at ("latestSeenUrl").text, "https://example.invalid/100");
    // 0.5f + 1.0f is exactly 1.5, so an exact comparison of the parsed text holds.
    EXPECT_EQ (std::stod (stored.at ("editorZoom").text), static_cast<double> (0.5f + 1.0f));
    EXPECT_EQ (stored.at ("sidebarVisible").text, "1");
}
