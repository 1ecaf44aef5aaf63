/*
 * Tests the range popup against one VOCAL window that has one partner VOCAL. That window lives in
 * its own private settings folder and sits on a headless screen. openPopup and commit find the
 * popup inside the call-out box the editor holds, type into its fields, press OK and pump
 * messages. storedValue parses the settings XML from disk each time, so the checks see what was
 * written and not what the settings object holds. range and meterRanges format display ranges to
 * one decimal, so one string compares every meter at once. TearDown dismisses any call-out still
 * open and lets the message loop delete it before the windows and the settings are dropped.
 */
#include "ui/EditorFixture.h"

#include "settings/AppSettings.h"
#include "ui/editor/EditorShared.h"
#include "ui/panels/RangeEditPopup.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

// The display ranges typed in the range popup: what each kind of display opens with, what OK
// stores in the settings file (read back from the file itself) and hands to the displays, what
// Cancel leaves alone, where the popup opens, and that the chart headers keep clear of the
// expand button.
using namespace editortest;

namespace
{
// The value the settings file itself holds for a key.
juce::String storedValue (const char* key)
{
    // The file is parsed again on each call; a missing or unparsable file gives null and so an
    // empty string.
    const auto xml = juce::XmlDocument::parse (AppSettings::getSettingsFile());

    if (xml == nullptr)
        return {};

    // Each child holds one property, with its key in the name attribute and its text in val; the
    // first child whose name matches wins.
    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");

    return {};
}

// Formats both ends with one decimal place: -36 and 0 give "-36.0..0.0", as the expected strings
// are written.
std::string range (float min, float max)
{
    return juce::String (min, 1).toStdString() + ".." + juce::String (max, 1).toStdString();
}

std::string meterRanges (TarrowinEditor& editor)
{
    // The order is the vocal meter, the instrument meter, then each partner meter; with the one
    // partner SetUp adds, this gives three ranges.
    std::string result = range (editor.vocalMeter.rangeMin, editor.vocalMeter.rangeMax) + " "
                         + range (editor.instMeter.rangeMin, editor.instMeter.rangeMax);

    for (auto& bar : editor.partnerMeters)
        result += " " + range (bar->rangeMin, bar->rangeMax);

    return result;
}
} // namespace

class EditorDisplayRanges : public EditorTest
{
protected:
    void SetUp() override
    {
        // ctest runs each test as a process of its own, side by side: one folder per test.
        settings.emplace (std::string ("ui-display-ranges-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The private settings are set up before any window opens, so every window reads its
        // ranges from this test's own folder, where no settings file exists yet. addView with one
        // partner adds an INST, the shown VOCAL and one more VOCAL, so scene[2] is the partner.
        vocal = &addView (scene, View::vocal, 1);
        window = &open (*vocal);
        // Every test starts from language 0; WhatEachKindOpensWith switches to 1 for its Japanese
        // check.
        editor().setTooltipLanguage (0);
        // Puts the editor into a headless top-level window, so getScreenBounds, which places the
        // popup, has a window to measure from.
        screen.emplace (editor());
    }

    void TearDown() override
    {
        // A call-out is deleted through a posted message after dismiss, so the pump that follows
        // is what removes the boxes before the windows close.
        for (auto& opened : editors)
            if (opened->get() != nullptr)
                if (auto* box = (*opened)->currentCallOut.getComponent())
                    box->dismiss();

        pumpMessages (30);
        // The screen lets go of the editor before the base TearDown closes the windows and clears
        // the scene; the settings are dropped only after both are gone.
        screen.reset();
        EditorTest::TearDown();
        settings.reset();
    }

    TarrowinEditor& editor() { return **window; }
    // Null when no call-out is open or once the open one has been deleted.
    juce::CallOutBox* box() { return editor().currentCallOut.getComponent(); }

    RangeEditPopup& openPopup (int kind)
    {
        // The anchor is a 10 by 10 square at the editor's top-left corner on screen; the popup is
        // then looked up inside the call-out box the editor holds.
        editor().showRangeEditPopup (kind, editor().getScreenBounds().withSize (10, 10));
        auto* popup = findIn<RangeEditPopup> (box());
        EXPECT_NE (popup, nullptr);
        return *popup;
    }

    // Types into the popup's fields and presses OK.
    void commit (int kind, const juce::String& min, const juce::String& max, const juce::String& tilt = {},
                 const juce::String& smoothing = {})
    {
        // Tilt and smoothing left empty keep what the popup opened with. OK is run through its
        // callback, and the 20 ms pump lets the box's dismissal go through.
        auto& popup = openPopup (kind);
        popup.minEditor.setText (min);
        popup.maxEditor.setText (max);

        if (tilt.isNotEmpty())
            popup.tiltEditor.setText (tilt);

        if (smoothing.isNotEmpty())
            popup.smoothingEditor.setText (smoothing);

        popup.okButton.onClick();
        pumpMessages (20);
    }

    // These are optional so that they are built and destroyed in the order SetUp and TearDown
    // give, not in member order.
    std::optional<PrivateSettings> settings;
    TarrowinProcessor* vocal = nullptr;
    OpenEditor* window = nullptr;
    std::optional<OnScreen> screen;
};

//==================================================================================================
TEST_F (EditorDisplayRanges, WhatEachKindOpensWith)
{
    struct Case
    {
        int kind;
        const char* title;
        const char* min;
        const char* max;
        bool tiltRow, smoothingRow, autoButton;
    };

    // Kind 0 sets the level meters, kind 1 the history charts and kind 2 the spectrum, as the
    // commits in the next test show.
    const std::vector<Case> cases { { 0, "LUFS Display Range", "-36", "0", false, false, false },
                                    { 1, "LUFS Display Range", "-30", "-6", false, false, true },
                                    { 2, "DISPLAY", "-90", "0", true, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        auto& popup = openPopup (c.kind);
        EXPECT_EQ (popup.minEditor.getText(), c.min);
        EXPECT_EQ (popup.maxEditor.getText(), c.max);
        EXPECT_EQ (popup.tiltEditor.isVisible(), c.tiltRow);
        EXPECT_EQ (popup.smoothingEditor.isVisible(), c.smoothingRow);
        EXPECT_EQ (popup.autoButton.isVisible(), c.autoButton);
        // The height is a base of 12 + 134, plus 64 for the tilt and smoothing rows and 40 for the
        // auto button: kind 0 gives 146, kind 1 gives 186 and kind 2 gives 250.
        EXPECT_EQ (popup.getHeight(), 12 + 134 + (c.tiltRow ? 64 : 0) + (c.autoButton ? 40 : 0)) << c.title;

        if (c.kind == 2)
        {
            EXPECT_EQ (popup.tiltEditor.getText(), "4.5");
            EXPECT_EQ (popup.smoothingEditor.getText(), "50");
        }

        // Empty charts have nothing to propose.
        if (c.autoButton)
        {
            EXPECT_FALSE (popup.autoButton.isEnabled());
        }
    }

    editor().setTooltipLanguage (1);
    auto& japanese = openPopup (0);
    EXPECT_EQ (japanese.resetButton.getButtonText(), juce::String::fromUTF8 ("リセット"));
    // In Japanese the base is 14 + 134, so kind 0 is 148 high, two pixels more than the English
    // 146.
    EXPECT_EQ (japanese.getHeight(), 14 + 134);
}

TEST_F (EditorDisplayRanges, OkStoresTheRepairedRangeAndEveryDisplayOfTheWindowTakesIt)
{
    ASSERT_FALSE (editor().partnerMeters.empty());
    // Vocal, instrument and the one partner meter all open at the default -36..0.
    EXPECT_EQ (meterRanges (editor()), "-36.0..0.0 -36.0..0.0 -36.0..0.0");

    // A typed -2..-1 is repaired on OK to -3..0. That one repaired range reaches both the file and
    // every meter of the window.
    commit (0, "-2", "-1");
    EXPECT_EQ (storedValue ("meterRangeMin"), "-3.0");
    EXPECT_EQ (storedValue ("meterRangeMax"), "0.0");
    EXPECT_EQ (meterRanges (editor()), "-3.0..0.0 -3.0..0.0 -3.0..0.0");

    // A min above the max is swapped: -10 and -40 come back as -40..-10.
    commit (0, "-10", "-40");
    EXPECT_EQ (meterRanges (editor()), "-40.0..-10.0 -40.0..-10.0 -40.0..-10.0");

    commit (1, "-50", "-20");
    EXPECT_EQ (range (editor().vocalHistoryChart.getLufsMin(), editor().vocalHistoryChart.getLufsMax()), "-50.0..-20.0");
    EXPECT_EQ (range (editor().instHistoryChart.getLufsMin(), editor().instHistoryChart.getLufsMax()), "-50.0..-20.0");

    // Values out of range are held: min -120 becomes -100, max 5 becomes 0, tilt 12 becomes 9 and
    // smoothing -20 becomes 0.
    commit (2, "-120", "5", "12", "-20");
    EXPECT_EQ (storedValue ("spectrumRangeMin"), "-100.0");
    EXPECT_EQ (storedValue ("spectrumRangeMax"), "0.0");
    EXPECT_EQ (storedValue ("spectrumTiltDbPerOct"), "9.0");
    EXPECT_EQ (storedValue ("spectrumSmoothing"), "0.0");
    EXPECT_EQ (editor().spectrumChart.displayMinDb, -100.0f);
    EXPECT_EQ (editor().spectrumChart.tiltDbPerOct, 9.0f);
    EXPECT_EQ (editor().spectrumChart.smoothing, 0.0f);

    // Smoothing is typed as a percentage: 75 is stored and used as 0.75.
    commit (2, "-60", "-6", "3", "75");
    EXPECT_EQ (storedValue ("spectrumTiltDbPerOct"), "3.0");
    EXPECT_EQ (storedValue ("spectrumSmoothing"), "0.75");
    EXPECT_EQ (editor().spectrumChart.smoothing, 0.75f);

    // The tilt the window uses is 4.5 when not finite, else held to 1.5..9.
    EXPECT_EQ (trw::editor::clampSpectrumTiltDbPerOct (std::nanf ("")), 4.5f);
    EXPECT_EQ (trw::editor::clampSpectrumTiltDbPerOct (0.0f), 1.5f);
    EXPECT_EQ (trw::editor::clampSpectrumTiltDbPerOct (6.0f), 6.0f);
}

TEST_F (EditorDisplayRanges, CancelAndAClickOutsideStoreNothing)
{
    // The raw text of the file is compared, so any write at all fails the test, even one of
    // unchanged values.
    const auto before = AppSettings::getSettingsFile().loadFileAsString();

    for (const auto kind : { 0, 1, 2 })
    {
        SCOPED_TRACE (kind);
        auto& popup = openPopup (kind);
        popup.minEditor.setText ("-20");
        // Reset refills the fields between the two edits; neither edit may survive Cancel.
        popup.resetButton.onClick();
        popup.minEditor.setText ("-20");
        popup.cancelButton.onClick();
        pumpMessages (20);
        EXPECT_EQ (box(), nullptr);

        auto& outside = openPopup (kind);
        outside.minEditor.setText ("-20");
        // This is the call the modal manager makes for a click outside the box.
        box()->inputAttemptWhenModal();
        pumpMessages (20);
        EXPECT_EQ (box(), nullptr);
    }

    EXPECT_EQ (AppSettings::getSettingsFile().loadFileAsString(), before);
    EXPECT_EQ (editor().vocalMeter.rangeMin, -36.0f);
}

TEST_F (EditorDisplayRanges, AnotherWindowKeepsItsRangesUntilItAppliesTheStoredOnes)
{
    // scene[2] is the partner VOCAL; its window opens before any commit.
    auto& other = open (scene[2]);
    commit (0, "-24", "0");
    commit (1, "-40", "-10");
    commit (2, "-72", "0");

    // The defaults stay: meter -36, history -30 and spectrum -90, the same values
    // WhatEachKindOpensWith opens with.
    EXPECT_EQ (other->vocalMeter.rangeMin, -36.0f);
    EXPECT_EQ (other->vocalHistoryChart.getLufsMin(), -30.0f);
    EXPECT_EQ (other->spectrumChart.displayMinDb, -90.0f);

    // A new window on the same instance reads the stored ranges when it opens.
    auto& reopened = open (scene[2]);
    EXPECT_EQ (meterRanges (*reopened), "-24.0..0.0 -24.0..0.0 -24.0..0.0");
    EXPECT_EQ (reopened->vocalHistoryChart.getLufsMin(), -40.0f);
    EXPECT_EQ (reopened->instHistoryChart.getLufsMax(), -10.0f);
    EXPECT_EQ (reopened->spectrumChart.displayMinDb, -72.0f);
}

TEST_F (EditorDisplayRanges, EachPopupOpensAtItsControlWhereverTheWindowIsAndAtAnyZoom)
{
    // The window is moved and zoomed, so each anchor is converted from its chart into the editor's
    // coordinates rather than taken as fixed numbers.
    editor().getTopLevelComponent()->setTopLeftPosition (200, 150);
    editor().setChartTab (1);
    editor().applyZoom (1.5f);

    struct Control
    {
        const char* name;
        std::function<void()> click;
        std::function<juce::Rectangle<int>()> anchor; // in the window's coordinates
    };

    const std::vector<Control> controls {
        { "spectrum DISPLAY toggle", [this] { editor().spectrumChart.onDisplayClicked(); },
          [this]
          {
              const auto toggles = editor().spectrumChart.getToggleLayout();
              return editor().getLocalArea (&editor().spectrumChart,
                                            juce::Rectangle<float> (toggles.displayX, 8.0f, toggles.displayWidth, 16.0f)
                                                .toNearestInt());
          } },
        { "history chart range text",
          [this]
          {
              // The history chart sits on tab 0 while the test set tab 1, so the click switches
              // tabs first.
              editor().setChartTab (0);
              auto& chart = editor().vocalHistoryChart;
              click (chart, chart.layoutHeader().rangeLabel.getCentre().toFloat());
          },
          [this]
          {
              return editor().getLocalArea (&editor().vocalHistoryChart,
                                            editor().vocalHistoryChart.layoutHeader().rangeLabel);
          } },
    };

    for (const auto& control : controls)
    {
        SCOPED_TRACE (control.name);
        control.click();
        ASSERT_NE (box(), nullptr);
        const auto anchor = control.anchor();
        const auto bounds = box()->getBounds();
        // Besides sitting next to its anchor, the box must fit wholly inside the editor.
        EXPECT_TRUE (editor().getLocalBounds().contains (bounds)) << text (bounds);
        // Beside its anchor: touching it or no further than a few pixels away.
        EXPECT_TRUE (bounds.expanded (4).intersects (anchor)) << text (bounds) << " anchor " << text (anchor);
        box()->dismiss();
        pumpMessages (20);
    }
}

TEST_F (EditorDisplayRanges, ChartHeadersKeepClearOfTheExpandButton)
{
    // One PNG is written for each of the eight combinations, for looking at; nothing compares
    // them.
    const auto folder = juce::File (OSTREVAN_UI_OUTPUT_DIR).getChildFile ("display-ranges");

    for (const auto sidebar : { true, false })
        for (const auto expanded : { false, true })
            for (const auto tab : { 0, 1 })
            {
                const auto name = juce::String ("header-") + (sidebar ? "sidebar" : "nosidebar")
                                  + (expanded ? "-expanded" : "") + (tab == 0 ? "-history" : "-spectrum");
                SCOPED_TRACE (name);

                // triggerClick posts its click, so the pump below lets it run before the layout is
                // set and measured.
                if (editor().sidebarVisible != sidebar)
                    editor().sidebarToggle->triggerClick();

                pumpMessages (10);
                editor().setChartExpanded (expanded);
                editor().setChartTab (tab);
                // One timer callback runs before anything is measured.
                window->tick();

                const auto expand = editor().chartExpandButton.getBounds();
                const auto tabs = editor().freqTab.getBounds();

                if (tab == 0)
                {
                    auto& chart = editor().vocalHistoryChart;
                    const auto label = editor().getLocalArea (&chart, chart.layoutHeader().rangeLabel);
                    // The range label must lie strictly between the tab strip on its left and the
                    // expand button on its right.
                    EXPECT_LT (label.getRight(), expand.getX()) << text (label) << " / " << text (expand);
                    EXPECT_GT (label.getX(), tabs.getRight()) << text (label) << " / " << text (tabs);
                }
                else
                {
                    auto& chart = editor().spectrumChart;
                    const auto toggles = chart.getToggleLayout();
                    // The toggle layout is in chart coordinates, so the chart's x moves it into
                    // the editor's. The DISPLAY toggle must end left of the expand button, and the
                    // legend must start right of the tabs.
                    const auto x = (float) chart.getX();
                    EXPECT_LT (x + toggles.displayX + toggles.displayWidth, (float) expand.getX());
                    EXPECT_GT (x + toggles.legendX, (float) tabs.getRight());
                }

                writePng (render (editor()), folder, name + ".png");
            }
}

