// The chart area: a learn-history chart or the spectrum chart behind two tabs, the expanded
// state, and the place the Tone Match panel takes over.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "ui/widgets/Fonts.h"

namespace
{
constexpr juce::uint32 captionColour = 0xff7e7f83;
constexpr int chartTabRadioGroup = 4;
constexpr int spectrumRangeKind = 2;
} // namespace

// Every chart-area child is added hidden; setChartView later decides which of them show, so this
// only wires callbacks and restores settings. The LUFS tab is switched on without notification, so
// its onClick does not run and setChartView is not called from here.
void TarrowinEditor::buildChartTabs()
{
    addChildComponent (spectrumChart);

    // Only the two history charts get the menu look-and-feel; the spectrum chart is not given one
    // here.
    for (auto* chart : { &vocalHistoryChart, &instHistoryChart })
        chart->setMenuLookAndFeel (&menuLookAndFeel);

    chartTitle.setText ("History", juce::dontSendNotification);
    chartTitle.setFont (trw::ui::monoFont (16.0f, juce::Font::bold));
    chartTitle.setColour (juce::Label::textColourId, juce::Colour (captionColour));
    chartTitle.setJustificationType (juce::Justification::centredLeft);
    // The title sits over the chart's header, whose clicks must still reach the chart.
    chartTitle.setInterceptsMouseClicks (false, false);
    addChildComponent (chartTitle);

    for (auto* tab : { &lufsTab, &freqTab })
    {
        tab->setClickingTogglesState (true);
        tab->setRadioGroupId (chartTabRadioGroup);
        tab->setLookAndFeel (&chartTabLookAndFeel);
        addChildComponent (*tab);
    }

    // Tab 0 is the history view and tab 1 the spectrum; setChartView tests chartView against 1.
    lufsTab.onClick = [this] { setChartTab (0); };
    freqTab.onClick = [this] { setChartTab (1); };

    addChildComponent (chartExpandButton);
    chartExpandButton.onClick = [this] { setChartExpanded (! chartExpanded); };

    // The popup is anchored to the display read-out: its x and width come from the toggle layout,
    // y and height are fixed at 8 and 16. For example, displayX 412.6 and displayWidth 80.2 give
    // (413, 8, 80, 16) in chart coordinates, which is then turned into screen coordinates.
    spectrumChart.onDisplayClicked = [this]
    {
        const auto toggles = spectrumChart.getToggleLayout();
        const juce::Rectangle<int> box (juce::roundToInt (toggles.displayX), 8, juce::roundToInt (toggles.displayWidth), 16);
        showRangeEditPopup (spectrumRangeKind, spectrumChart.localAreaToGlobal (box));
    };

    // Tilt, smoothing and the display range come from the saved app settings before the chart is
    // first shown.
    auto& settings = AppSettings::getInstance();
    spectrumChart.setTiltDbPerOct (settings.getSpectrumTiltDbPerOct());
    spectrumChart.setSmoothing (settings.getSpectrumSmoothing());
    applySpectrumRange();

    lufsTab.setToggleState (true, juce::dontSendNotification);
}

// Both toggles are set explicitly, so a call that does not come from a click still leaves exactly
// the chosen tab on. Visibility is then recomputed for the new view.
void TarrowinEditor::setChartTab (int tab)
{
    chartView = tab;
    lufsTab.setToggleState (tab == 0, juce::dontSendNotification);
    freqTab.setToggleState (tab == 1, juce::dontSendNotification);
    setChartView();
    repaint();
}

void TarrowinEditor::setChartExpanded (bool expanded)
{
    // An unchanged value returns before resized(), so repeated calls cost no relayout.
    if (expanded == chartExpanded)
        return;

    chartExpanded = expanded;

    // The button's own flag is only written and repainted when it lags the editor's.
    if (chartExpandButton.expanded != expanded)
    {
        chartExpandButton.expanded = expanded;
        chartExpandButton.repaint();
    }

    // The window layout sizes the chart area from the flag.
    resized();
    repaint();
}

void TarrowinEditor::setChartView()
{
    // Visibility is derived from role, keep mode, the tone panel and chartView. For example,
    // VOCAL, keep mode off, chartView 1 and no tone panel give a visible spectrum, hidden history
    // charts, and visible tabs and expand button. INST shows its view only with no role conflict
    // and the target UI open.
    const auto role = processorRef.getRoleValue();
    const auto keepMode = processorRef.isLoudnessKeepMode();
    const auto tone = tonePanel != nullptr && tonePanel->isVisible();
    const auto vocalView = role == roleVocal && ! keepMode;
    const auto instTargetView = role == roleInst && ! processorRef.roleConflict.load()
                                && processorRef.instTargetUiOpen.load();
    const auto spectrumAvailable = vocalView || instTargetView;
    const auto headerControls = spectrumAvailable && ! tone;

    vocalHistoryChart.setVisible (vocalView && chartView != 1);
    instHistoryChart.setVisible (instTargetView && chartView != 1);
    spectrumChart.setVisible (spectrumAvailable && chartView == 1);
    chartTitle.setVisible (spectrumAvailable);

    lufsTab.setVisible (headerControls);
    // While the tone panel shows, the LUFS tab and the expand button are disabled as well as
    // hidden.
    lufsTab.setEnabled (! tone);
    freqTab.setVisible (headerControls);
    chartExpandButton.setVisible (headerControls);
    chartExpandButton.setEnabled (! tone);

    chartTitle.setText (tone ? "TONE MATCH" : "History", juce::dontSendNotification);

    // Nothing is left to expand; the caller lays the window out again for its own change.
    if (! spectrumAvailable && chartExpanded)
    {
        chartExpanded = false;
        chartExpandButton.expanded = false;
        chartExpandButton.repaint();
    }
}

// The area is the window minus a 46-pixel top strip and a 26-pixel bottom strip. The jmin calls
// keep a tiny window from going negative. For VOCAL with the sidebar or the tone panel shown,
// another 296 pixels come off the left; a 900×600 window then gives (296, 46, 604, 528).
juce::Rectangle<int> TarrowinEditor::getToneMatchPanelArea() const
{
    juce::Rectangle<int> area (0, 0, getWidth(), getHeight());
    area.removeFromTop (juce::jmin (46, area.getHeight()));
    area.removeFromBottom (juce::jmin (area.getHeight(), 26));

    const auto tone = tonePanel != nullptr && tonePanel->isVisible();

    if (processorRef.getRoleValue() == roleVocal && (sidebarVisible || tone))
        area.removeFromLeft (juce::jmin (area.getWidth(), 296));

    return area;
}
