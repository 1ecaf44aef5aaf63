/*
 * Tests the editor's chart area. The table test checks, for each view, chart tab and Tone Match
 * panel state, which of the vocal history, instrument history and spectrum charts and which header
 * controls (title, the two tabs, the expand button) are visible and enabled. Other tests check
 * that tab clicks move chartView between history (0) and spectrum (1), that the expand button lays
 * both charts over the window right of the sidebar and back, and where getToneMatchPanelArea puts
 * the panel at several window sizes. Most cases build their own Scene and OpenEditor, enter the
 * view, set editor fields directly, then let setChartTab, updateLayout or setSize recompute before
 * checking.
 */
#include "ui/EditorFixture.h"

#include "settings/AppSettings.h"
#include "ui/widgets/Fonts.h"

#include <string>
#include <vector>

// The chart area: which chart and header controls show per view, tab and Tone Match panel, the
// tab and expand clicks, and where the Tone Match panel goes.
using namespace editortest;

namespace
{
using Rect = juce::Rectangle<int>;

// The Tone Match panel as the launcher leaves it: made, and shown over the chart area.
void showTonePanel (TarrowinEditor& editor)
{
    // Creating tonePanel and making it visible is all the state the chart logic is judged on here;
    // the table test later hides it again to get the header back.
    editor.tonePanel = std::make_unique<ToneMatchEditor> (editor.processorRef);
    editor.addAndMakeVisible (*editor.tonePanel);
}
} // namespace

using EditorChartArea = EditorTest;

//==================================================================================================
TEST_F (EditorChartArea, BuiltWithTheHistoryTabOnAndTheSpectrumSettings)
{
    const PrivateSettings settings ("ui-chart-area-build");
    // These are stored before the editor opens because the last two checks expect the spectrum
    // chart to have read them while it was being built.
    AppSettings::getInstance().setSpectrumTiltDbPerOct (6.0f);
    AppSettings::getInstance().setSpectrumSmoothing (0.25f);

    auto& editor = *open (addView (scene, View::vocal));

    EXPECT_EQ (editor.chartTitle.getText(), "History");
    const auto font = editor.chartTitle.getFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_EQ (font.getTypefaceName(), trw::ui::monoFont (16.0f, juce::Font::bold).getTypefaceName());
    EXPECT_EQ (uitest::hex (editor.chartTitle.findColour (juce::Label::textColourId)), uitest::hex (juce::Colour (0xff7e7f83)));
    EXPECT_EQ (editor.chartTitle.getJustificationType(), juce::Justification::centredLeft);

    // Both flags start true so the two EXPECT_FALSE checks fail if getInterceptsMouseClicks writes
    // nothing.
    bool selfClicks = true, childClicks = true;
    editor.chartTitle.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks) << "clicks on the title reach the chart header below it";
    EXPECT_FALSE (childClicks);

    for (auto* tab : { &editor.lufsTab, &editor.freqTab })
    {
        SCOPED_TRACE (tab->getButtonText().toStdString());
        // Both tabs share radio group 4 and toggle on click, so turning one on turns the other
        // off; the tab-click test relies on this.
        EXPECT_EQ (tab->getRadioGroupId(), 4);
        EXPECT_TRUE (tab->getClickingTogglesState());
        EXPECT_EQ (&tab->getLookAndFeel(), &editor.chartTabLookAndFeel);
    }

    // A fresh editor starts on chartView 0, the history tab, which is why lufsTab is the toggled
    // one.
    EXPECT_EQ (editor.chartView, 0);
    EXPECT_FALSE (editor.chartExpanded);
    EXPECT_TRUE (editor.lufsTab.getToggleState());
    EXPECT_FALSE (editor.freqTab.getToggleState());

    EXPECT_FLOAT_EQ (editor.spectrumChart.tiltDbPerOct, 6.0f);
    EXPECT_FLOAT_EQ (editor.spectrumChart.smoothing, 0.25f);
}

//==================================================================================================
// Each row starts expanded, so the rows without a spectrum also show the collapse.
TEST_F (EditorChartArea, ViewPerRoleTabAndToneMatchPanel)
{
    struct Row
    {
        View view;
        int tab;
        bool tone;
        bool vocalChart, instChart, spectrum, title, header, headerEnabled, expanded;
        const char* titleText;
    };

    // Views without a chart show no chart and no header, and end collapsed even though every row
    // starts expanded. instTarget shows the instrument history on tab 0. With the Tone Match
    // panel, the title reads TONE MATCH, the tabs and expand button are hidden and disabled, and
    // the expansion is kept.
    const std::vector<Row> table {
        //                          tab tone   vocal  inst   spec   title  header enabled expanded
        { View::noRole,             0, false, false, false, false, false, false, true,  false, "History" },
        { View::noRole,             1, false, false, false, false, false, false, true,  false, "History" },
        { View::instStatus,         0, false, false, false, false, false, false, true,  false, "History" },
        { View::instStatus,         1, false, false, false, false, false, false, true,  false, "History" },
        { View::instConflict,       0, false, false, false, false, false, false, true,  false, "History" },
        { View::instConflict,       1, false, false, false, false, false, false, true,  false, "History" },
        { View::vocalKeep,          0, false, false, false, false, false, false, true,  false, "History" },
        { View::vocalKeep,          1, false, false, false, false, false, false, true,  false, "History" },
        { View::instTarget,         0, false, false, true,  false, true,  true,  true,  true,  "History" },
        { View::instTarget,         1, false, false, false, true,  true,  true,  true,  true,  "History" },
        { View::vocal,              0, false, true,  false, false, true,  true,  true,  true,  "History" },
        { View::vocal,              1, false, false, false, true,  true,  true,  true,  true,  "History" },
        { View::vocal,              0, true,  true,  false, false, true,  false, false, true,  "TONE MATCH" },
        { View::vocal,              1, true,  false, false, true,  true,  false, false, true,  "TONE MATCH" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (viewName (row.view) + " tab " + std::to_string (row.tab) + (row.tone ? " with Tone Match" : ""));
        // Each row uses its own Scene so roles and view state from earlier rows cannot leak in.
        Scene local;
        OpenEditor editor (addView (local, row.view));
        enterView (editor, row.view);
        auto& e = *editor;

        if (row.tone)
            showTonePanel (e);

        // Both expansion flags are set by hand rather than by clicking, because several views hide
        // the expand button; the expanded column then shows whether setChartTab collapsed the
        // chart.
        e.chartExpanded = true;
        e.chartExpandButton.expanded = true;
        e.setChartTab (row.tab);

        EXPECT_EQ (e.chartView, row.tab);
        EXPECT_EQ (e.lufsTab.getToggleState(), row.tab == 0);
        EXPECT_EQ (e.freqTab.getToggleState(), row.tab == 1);

        EXPECT_EQ (e.vocalHistoryChart.isVisible(), row.vocalChart);
        EXPECT_EQ (e.instHistoryChart.isVisible(), row.instChart);
        EXPECT_EQ (e.spectrumChart.isVisible(), row.spectrum);
        EXPECT_EQ (e.chartTitle.isVisible(), row.title);
        EXPECT_EQ (e.chartTitle.getText(), row.titleText);

        for (auto* control : std::initializer_list<juce::Component*> { &e.lufsTab, &e.freqTab, &e.chartExpandButton })
            EXPECT_EQ (control->isVisible(), row.header) << control->getName();

        EXPECT_EQ (e.lufsTab.isEnabled(), row.headerEnabled);
        EXPECT_EQ (e.chartExpandButton.isEnabled(), row.headerEnabled);
        // freqTab is checked outside the table because it stays enabled in every row, with or
        // without the panel.
        EXPECT_TRUE (e.freqTab.isEnabled()) << "the Tone Match panel leaves the spectrum tab's enablement alone";

        EXPECT_EQ (e.chartExpanded, row.expanded);
        EXPECT_EQ (e.chartExpandButton.expanded, row.expanded);

        if (row.tone)
        {
            // Closing the panel gives the header back.
            e.tonePanel->setVisible (false);
            // After the panel is hidden, setChartView recomputes the header. The checks expect the
            // History title and a visible, enabled tab and expand button.
            e.setChartView();
            EXPECT_EQ (e.chartTitle.getText(), "History");
            EXPECT_TRUE (e.lufsTab.isVisible() && e.lufsTab.isEnabled());
            EXPECT_TRUE (e.chartExpandButton.isVisible() && e.chartExpandButton.isEnabled());
        }
    }
}

//==================================================================================================
TEST_F (EditorChartArea, TabClicksSwitchBetweenHistoryAndSpectrum)
{
    for (const auto view : { View::vocal, View::instTarget })
    {
        SCOPED_TRACE (viewName (view));
        Scene local;
        OpenEditor editor (addView (local, view));
        enterView (editor, view);
        auto& e = *editor;
        // Takes the history chart that matches the view: vocal for VOCAL, instrument for INST
        // target.
        auto& history = view == View::vocal ? e.vocalHistoryChart : e.instHistoryChart;

        // click aims at the centre of the tab, so empty bounds would make it miss; this stops the
        // test early instead.
        ASSERT_FALSE (e.freqTab.getBounds().isEmpty());
        ASSERT_TRUE (history.isVisible());

        click (e.freqTab, centreOf (e.freqTab));
        EXPECT_EQ (e.chartView, 1);
        EXPECT_TRUE (e.freqTab.getToggleState());
        EXPECT_FALSE (e.lufsTab.getToggleState());
        EXPECT_TRUE (e.spectrumChart.isVisible());
        EXPECT_FALSE (history.isVisible());

        // JUCE leaves a radio-group toggle button on when it is clicked while already on, so
        // chartView stays 1.
        click (e.freqTab, centreOf (e.freqTab));
        EXPECT_EQ (e.chartView, 1) << "a second click on the open tab keeps it";
        EXPECT_TRUE (e.freqTab.getToggleState());

        click (e.lufsTab, centreOf (e.lufsTab));
        EXPECT_EQ (e.chartView, 0);
        EXPECT_TRUE (e.lufsTab.getToggleState());
        EXPECT_FALSE (e.freqTab.getToggleState());
        EXPECT_FALSE (e.spectrumChart.isVisible());
        EXPECT_TRUE (history.isVisible());
    }
}

//==================================================================================================
TEST_F (EditorChartArea, ExpandButtonLaysTheChartOverTheWindow)
{
    struct Case
    {
        View view;
        bool sidebar;
        Rect expanded;
    };

    // The window is 972 wide and the chart area starts at y 46. On VOCAL with the sidebar, the
    // area starts at x 296, giving a width of 972 - 296 = 676. Without the sidebar it spans the
    // full 972.
    const std::vector<Case> cases {
        { View::vocal, true, { 296, 46, 676, 540 } },
        { View::vocal, false, { 0, 46, 972, 540 } },
        { View::instTarget, true, { 0, 46, 972, 540 } }, // the sidebar belongs to the VOCAL view
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (viewName (c.view) + (c.sidebar ? " with sidebar" : " without sidebar"));
        Scene local;
        OpenEditor editor (addView (local, c.view));
        enterView (editor, c.view);
        auto& e = *editor;
        e.sidebarVisible = c.sidebar;
        e.updateLayout();
        // The expected rectangles assume a 972-wide window, so the test stops if the layout chose
        // another width.
        ASSERT_EQ (e.getWidth(), c.expanded.getRight());

        auto& history = c.view == View::vocal ? e.vocalHistoryChart : e.instHistoryChart;
        const auto normal = history.getBounds();
        ASSERT_FALSE (normal.isEmpty());
        ASSERT_TRUE (e.chartExpandButton.isVisible());

        click (e.chartExpandButton, centreOf (e.chartExpandButton));
        EXPECT_TRUE (e.chartExpanded);
        EXPECT_TRUE (e.chartExpandButton.expanded);
        EXPECT_EQ (text (history.getBounds()), text (c.expanded));
        EXPECT_EQ (text (e.spectrumChart.getBounds()), text (c.expanded));
        // After expanding, the button sits 16 px inside the area's right edge, for example 972 -
        // 16 = 956.
        EXPECT_EQ (e.chartExpandButton.getRight(), c.expanded.getRight() - 16);

        // An unchanged state lays nothing out again.
        history.setBounds (normal);
        // history was moved back to its normal bounds by hand. Asking again for the state it
        // already has must leave those bounds alone, which shows that an unchanged state does no
        // new layout.
        e.setChartExpanded (true);
        EXPECT_EQ (text (history.getBounds()), text (normal));
        // resized restores the expanded layout, so the next click collapses from real expanded
        // bounds rather than the bounds set by hand.
        e.resized();

        click (e.chartExpandButton, centreOf (e.chartExpandButton));
        EXPECT_FALSE (e.chartExpanded);
        EXPECT_FALSE (e.chartExpandButton.expanded);
        EXPECT_EQ (text (history.getBounds()), text (normal));
        EXPECT_EQ (text (e.spectrumChart.getBounds()), text (normal));
    }
}

//==================================================================================================
TEST_F (EditorChartArea, ToneMatchPanelArea)
{
    struct Case
    {
        const char* name;
        View view;
        bool sidebar, tone;
        int width, height;
        Rect area;
    };

    // A width of 0 keeps the size updateLayout chose. The open panel reserves the sidebar's 296 px
    // even when the sidebar is off. A window 40 high puts the top at 40 with 0 height. A 200-wide
    // window clamps the left edge to 200 and the width to 0.
    const std::vector<Case> cases {
        { "VOCAL with sidebar", View::vocal, true, false, 0, 0, { 296, 46, 676, 540 } },
        { "VOCAL without sidebar", View::vocal, false, false, 0, 0, { 0, 46, 972, 540 } },
        { "VOCAL without sidebar, panel open", View::vocal, false, true, 0, 0, { 296, 46, 676, 540 } },
        { "INST target", View::instTarget, true, false, 0, 0, { 0, 46, 972, 540 } },
        { "lower than the header", View::vocal, true, false, 972, 40, { 296, 40, 676, 0 } },
        { "no room below the header", View::vocal, true, false, 972, 60, { 296, 46, 676, 0 } },
        { "narrower than the sidebar", View::vocal, true, false, 200, 300, { 200, 46, 0, 228 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        OpenEditor editor (addView (local, c.view));
        enterView (editor, c.view);
        auto& e = *editor;
        e.sidebarVisible = c.sidebar;

        if (c.tone)
            showTonePanel (e);

        e.updateLayout();

        // Only the cases that give a size resize the window; the others keep the size from
        // updateLayout.
        if (c.width > 0)
        {
            e.sizeReassertCount = 3;
            e.setSize (c.width, c.height);
        }

        EXPECT_EQ (text (e.getToneMatchPanelArea()), text (c.area));
    }
}
