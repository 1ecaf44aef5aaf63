// The Tone Match launcher: opens the panel under the spectrum chart, switches the chart area to
// the TONE MATCH view (the FREQ tab with the panel shown) and back, and wires the panel, the chart
// and the window together. Every callback captures the window without owning it.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

void TarrowinEditor::openToneMatchPanel()
{
    // The guard against an already visible panel keeps a second call from overwriting
    // savedChartView with the TONE MATCH view itself.
    if (processorRef.getRoleValue() != roleVocal || processorRef.isLoudnessKeepMode()
        || (tonePanel != nullptr && tonePanel->isVisible()))
        return;

    // These are saved before the switch to FREQ so that onClose can restore the view and the
    // expansion the user had.
    savedChartView = chartView;
    savedChartExpanded = chartExpanded;

    // The panel and all its callbacks are built once, on the first opening; later openings reuse
    // them.
    if (tonePanel == nullptr)
    {
        tonePanel = std::make_unique<ToneMatchEditor> (processorRef);
        trw::ui::makeControlsClickOnly (*tonePanel);
        trw::ui::makeSlidersTakeKeys (*tonePanel);
        addChildComponent (*tonePanel, -1);

        tonePanel->onPreviewChanged = [this] (const SpectrumChart::TonePreview& preview)
        {
            spectrumChart.setTonePreview (preview);
            // Only the union of the two sidebar areas is repainted for a preview change, not the
            // whole window.
            repaint (sidebarAreas[0].getUnion (sidebarAreas[1]));
        };

        spectrumChart.onTiltDrag = [this] (int32_t section, float tilt, float pivotHz)
        {
            if (tonePanel != nullptr)
                tonePanel->setTiltAndPivotFromChart (section, tilt, pivotHz);
        };

        spectrumChart.onFitRangeDrag = [this] (float lowHz, float highHz)
        {
            if (tonePanel != nullptr)
                tonePanel->setFitRangeFromChart (lowHz, highHz);
        };

        spectrumChart.onDragStart = [this]
        {
            // A chart drag starts a panel gesture only while the panel is visible, and it takes
            // the focus only if the panel is on screen.
            if (tonePanel == nullptr || ! tonePanel->isVisible())
                return;

            if (tonePanel->isShowing())
                tonePanel->grabKeyboardFocus();

            tonePanel->beginGesture();
        };

        tonePanel->listenForGestureEnd (spectrumChart);

        // Closing clears the chart's hover and tone preview, then restores the saved chart view,
        // the tab toggles and the expansion, and lays the window out again.
        tonePanel->onClose = [this]
        {
            const SpectrumChart::TonePreview inactive;
            if (spectrumChart.dragMode != SpectrumChart::dragNone || spectrumChart.hoverActive)
                spectrumChart.resetHover();

            spectrumChart.setTonePreview (inactive);
            spectrumChart.repaint();
            syncToneMatchState();
            updateToneMatchStatus();

            chartView = savedChartView;
            lufsTab.setToggleState (chartView == 0, juce::dontSendNotification);
            freqTab.setToggleState (chartView == 1, juce::dontSendNotification);
            setChartView();
            setChartExpanded (savedChartExpanded);
            updateLayout();
            resized();
            repaint();
        };
    }

    tonePanel->openForCurrentSection();

    // View 1 is the FREQ tab; both toggles are set quietly so that setChartView alone applies the
    // switch.
    chartView = 1;
    lufsTab.setToggleState (false, juce::dontSendNotification);
    freqTab.setToggleState (true, juce::dontSendNotification);
    setChartView();
    repaint();
    setChartExpanded (true);
    updateLayout();
    resized();
    // Running the tick at once gives the panel its section and the match status without waiting up
    // to 50 ms.
    timerCallback();
}
