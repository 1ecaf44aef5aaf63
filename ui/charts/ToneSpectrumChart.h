#pragma once

#include "ui/charts/ToneSpectrumCurves.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The spectrum view of the window: live spectra of this instance and its link partner while a
// Learn pass runs, the learned spectrum of the shown section (average and peak hold), the average
// of all sections, and, while the Tone Match panel is open, the tilt EQ with a draggable pivot and
// fit range. Everything runs on the message thread. The editor feeds it on its 50 ms timer and
// writes a few members directly; the chart reports drags through callbacks and never calls the
// processor.
class SpectrumChart : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    using TonePreview = trw::ui::spectrumchart::TonePreview;
    using LiveCurve = trw::ui::spectrumchart::LiveCurve;
    using SectionSpectrum = trw::ui::spectrumchart::SectionSpectrum;
    using BandAccumulator = trw::ui::spectrumchart::BandAccumulator;
    using SpectrumFrame = trw::ui::spectrumchart::SpectrumFrame;
    using Bands = trw::ui::spectrumchart::Bands;

    static constexpr int numBands = trw::ui::spectrumchart::numBands;
    static constexpr int numSections = trw::ui::spectrumchart::numSections;

    // The fit range's band and its grips, in component pixels, along the top of the plot.
    static constexpr float fitBandTop = 38.0f;
    static constexpr float fitBandHeight = 18.0f;

    enum DragMode : int32_t
    {
        dragNone = 0,
        dragPivotTilt = 1,
        dragRangeLow = 2,
        dragRangeHigh = 3,
        dragRangeWhole = 4
    };

    struct ToggleLayout
    {
        float legendX = 0.0f;
        float totalX = 0.0f;
        float totalWidth = 0.0f;
        float displayX = 0.0f;
        float displayWidth = 0.0f;
    };

    SpectrumChart();
    ~SpectrumChart() override;

    //==============================================================================================
    // Fed by the editor on every tick. A label "VOCAL" is kept as "VO".
    void feedSpectra (std::shared_ptr<LinkSlot> ownSlot, const juce::String& ownLabel, std::shared_ptr<LinkSlot> partnerSlot,
                      const juce::String& partnerLabel);
    // While a Learn pass runs: analyses both rings and accumulates into the selected section. A
    // negative time makes the chart count the section time itself.
    void advanceLive (float sectionSeconds);
    void selectSection (int index, const juce::String& key);

    void resetLiveCurves();
    // index < 0 resets every section. With keepBackup the old record can come back through
    // restoreSection.
    void resetSection (int index, bool keepBackup);
    bool restoreSection (int index);
    void setSectionRange (int index, float start, float end, float seconds, const std::vector<ExcludedRange>& excludedRanges);
    void setSelectedSectionRange (float start, float end, float seconds, const std::vector<ExcludedRange>& excludedRanges);

    void setTonePreview (const TonePreview& preview);
    void setTiltDbPerOct (float tilt);
    void setSmoothing (float amount);
    void setDisplayRange (float minDb, float maxDb);
    trw::ui::AutoRange computeAutoRange (float tilt);
    ToggleLayout getToggleLayout() const;

    void setHeaderRightInset (int inset);
    void setExpanded (bool shouldBeExpanded);
    void setIdleMessage (const juce::String& message);
    // The chart's own tooltip, and the one it shows while the mouse is over the DISPLAY toggle.
    void setChartTooltip (const juce::String& text);
    void setDisplayRangeTooltip (const juce::String& text);

    // Ends a drag in progress.
    void resetHover();

    // The clock behind advanceLive, in milliseconds; a steady high-resolution clock by default.
    void setClock (std::function<double()> millisecondClock);

    //==============================================================================================
    // Component.
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void visibilityChanged() override;

    //==============================================================================================
    // Queries the paint and the mouse share.
    juce::Rectangle<float> plotArea() const noexcept;
    DragMode hitTestDrag (juce::Point<float> position) const;
    bool pivotHandleEnabled() const;
    bool fitRangeEnabled() const;
    juce::Point<float> pivotHandleCentre() const;
    // The fit range's band (x from the low to the high edge) and the grip drawn on one edge.
    juce::Rectangle<float> fitRangeBand() const;
    static juce::Rectangle<float> fitRangeGrip (float edgeX) noexcept;
    // Where the EQ status badge is drawn; empty while there is none.
    juce::Rectangle<float> eqBadgeBounds() const;
    // The Tone Match preview in force: the panel's, else the applied one, else none.
    const TonePreview* activePreview() const noexcept;
    bool previewApplies() const noexcept;
    bool totalActive() const noexcept { return totalOn && ! measuring; }
    juce::Colour ownColour() const noexcept;
    float ownOffsetPixels() const noexcept;
    trw::ui::spectrumchart::LevelMapping levelMapping() const noexcept;
    float floorLevel() const noexcept { return levelMapping().floorLevel(); }
    float currentEqScale() const noexcept;
    // The all-sections own curve as shown (smoothed), depending on TOTAL and the preview.
    Bands shownAllSectionsCurve();
    const Bands& allSectionsAverage();
    // A side's section curves: the own side from a preview that applies, else from the record.
    trw::ui::spectrumchart::SideCurves sectionCurves (bool own) const;

    //==============================================================================================
    std::function<void (int32_t section, float tiltDbPerOct, float pivotHz)> onTiltDrag;
    std::function<void (float lowHz, float highHz)> onFitRangeDrag;
    std::function<void()> onDragStart;
    std::function<void()> onDisplayClicked;

    TonePreview tonePreview;
    TonePreview appliedPreview;
    int32_t eqStatus = 0;
    float eqStatusTilt = 0.0f;
    juce::String eqBadgeText;
    bool showEqBadge = false;
    float smoothing = 0.5f;
    int32_t dragMode = dragNone;
    int32_t dragSection = -1;
    bool pressPending = false;
    std::optional<juce::MouseInputSource> dragSource;
    bool unboundedMouse = false;
    juce::Point<float> lastDragPos;
    float dragEqScaleDb = 1.0f;
    float dragPlotWidth = 1.0f;
    float dragPixelsPerDb = 1.0f;
    double dragTilt = 0.0;
    double dragPivotHz = 1000.0;
    bool inFitRangeCallback = false;
    LiveCurve ownCurve;
    LiveCurve partnerCurve;
    trw::ui::spectrumchart::Scratch ringScratch {};
    std::array<SectionSpectrum, numSections> sections;
    Bands allSectionsCache {};
    bool allSectionsDirty = true;
    std::unique_ptr<std::array<SectionSpectrum, numSections>> sectionBackups;
    uint32_t backupMask = 0;
    int32_t selectedSection = -1;
    juce::String selectionKey;
    float displayMinDb = -90.0f;
    float displayMaxDb = 0.0f;
    float tiltDbPerOct = 4.5f;
    int32_t headerRightInset = 0;
    bool expanded = false;
    juce::Point<float> hoverPos;
    bool hoverActive = false;
    double lastTimeMs = 0.0;
    juce::String idleMessage;
    juce::String chartTooltip;
    juce::String displayRangeTooltip;
    bool hoverDisplayToggle = false;
    bool hoverTotalToggle = false;
    bool totalOn = true;
    bool measuring = false;
    std::array<float, numSections> sectionGainDb {};
    Bands totalCurveDb {};
    float totalGainDb = 0.0f;
    juce::Rectangle<int> ownLegendBounds;
    juce::Rectangle<int> partnerLegendBounds;

private:
    juce::Rectangle<int> displayToggleBounds() const;
    juce::Rectangle<int> totalToggleBounds() const;
    void endUnboundedMovement();
    void updateCursor (DragMode underMouse, juce::Point<float> position);

    // Painting, step by step.
    void paintGrid (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintSectionView (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintLiveView (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintLevelLabels (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintMessage (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintToneOverlay (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintEqBadge (juce::Graphics& g);
    void paintReadout (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintHeader (juce::Graphics& g);

    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumChart)
};
