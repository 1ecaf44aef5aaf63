#pragma once

#include "engines/LearnHistory.h"
#include "ui/charts/ToneSpectrumCurves.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The learn history of one section (or of the INST) as level curves over time, with a trim
// window and excluded intervals the user edits with the mouse. It only holds copies: the editor
// feeds it through the setters and writes the edits it reports back to the processor.
class LearnHistoryChart : public juce::Component,
                          public juce::SettableTooltipClient
{
public:
    enum DragMode
    {
        noDrag = 0,
        dragTrimStart = 1,
        dragTrimEnd = 2,
        dragRangeStart = 3,
        dragRangeEnd = 4,
        dragNewExclusion = 5
    };

    // Series indices of the legend toggles.
    enum Series
    {
        selfSeries = 0,
        totalSeries = 1,
        partnerSeries = 2
    };

    using RangesCallback = std::function<void (float trimStart, float trimEnd, const std::vector<ExcludedRange>& excluded)>;

    // What the header holds for the current size and state.
    struct HeaderLayout
    {
        juce::String rangeText;
        juce::String legendLabel;          // the +TOTAL toggle's label; empty without the curve
        juce::Rectangle<int> rangeLabel;   // clickable range pill
        float legendX = 0.0f;              // where the legend starts
        float legendLimit = 0.0f;          // the legend never starts left of this, if the pill can give way
    };

    LearnHistoryChart();
    ~LearnHistoryChart() override;

    //==============================================================================
    void setData (const HistoryChartData& data);
    void clear();
    // A live reading while learning: finite levels clamped to -100..0.
    void appendPoint (float self, float partner, bool belowGate);
    void setExcludedRanges (const std::vector<ExcludedRange>& ranges);
    void setTrimWindow (float start, float end, bool editable);
    void setSeconds (float seconds);
    void setLufsRange (float low, float high);
    void setGainCurve (float offsetDb, bool show);
    void setTargetLine (float lufs, bool show);
    void setOnRangesChanged (RangesCallback callback);
    void setOnRangeLabelClicked (std::function<void()> callback);
    void setUnit (const juce::String& unitText);
    void setInstMode (bool shouldBeInstMode);
    void setJapanese (bool shouldBeJapanese);
    void setRangeTooltip (const juce::String& text);
    // The tooltip away from the range label and the trim handles.
    void setChartTooltip (const juce::String& text);
    // Drawn while the chart has no data.
    void setEmptyText (const juce::String& text);
    void setTitleWidth (int width);
    void setHeaderRightInset (int inset);
    void setExpanded (bool shouldBeExpanded);
    // What the right-click menu draws with: the window's menu look-and-feel, which its owner
    // keeps alive as long as the chart. Without one the menu takes the framework's default look,
    // which has neither the theme nor a Japanese face.
    void setMenuLookAndFeel (juce::LookAndFeel* newLookAndFeel);
    juce::LookAndFeel* getMenuLookAndFeel() const noexcept { return menuLookAndFeel; }

    //==============================================================================
    // The display range the AUTO button proposes: the extremes of what is drawn inside the trim
    // window and outside the excluded ranges.
    trw::ui::AutoRange computeAutoRange() const;

    // The range pill in the coordinates of the top-level component, where the range popup opens.
    juce::Rectangle<int> getRangeLabelBoundsInTopLevel() const;

    HeaderLayout layoutHeader() const;

    float getTrimStart() const noexcept { return trimStart; }
    float getTrimEnd() const noexcept { return trimEnd; }
    float getSeconds() const noexcept { return seconds; }
    bool isEditable() const noexcept { return editable; }
    int getDragMode() const noexcept { return dragMode; }
    int getRevision() const noexcept { return revision; }
    int getFrameCount() const noexcept;
    const std::vector<ExcludedRange>& getExcludedRanges() const noexcept { return excludedRanges; }
    float getLufsMin() const noexcept { return lufsMin; }
    float getLufsMax() const noexcept { return lufsMax; }
    bool isSeriesHidden (int series) const noexcept;

    // Geometry in component pixels.
    juce::Rectangle<int> plotBounds() const noexcept;
    // Where the empty-chart text goes: the gap between the lines drawn across the plot nearest
    // its middle that holds the text, so that no line strikes it through.
    juce::Rectangle<int> emptyTextArea() const;
    float fractionToX (float fraction) const noexcept;
    float valueToY (float value) const noexcept;

    // The right-click menu at a point (empty where none opens) and what a choice in a menu opened
    // now does: the choice is void once the data, the trim window or the ranges changed since.
    juce::PopupMenu createRangeMenu (juce::Point<float> position, int& rangeIndex) const;
    std::function<void (int)> rangeMenuResponder (int rangeIndex);

    static juce::String rangeLabelText (float low, float high);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;

private:
    float minimumTrimWidth() const noexcept;
    float fractionAt (float x) const noexcept;
    void notifyRangesChanged();
    int hitTestEdge (juce::Point<float> p) const;
    void cancelDrag();
    void showRangeMenu (juce::Point<float> position);
    void removeExcludedRange (int index);
    void updateHover (juce::Point<float> p);
    void updatePointer (juce::Point<float> p);
    bool hasFrames() const noexcept { return ! selfLufs.empty() || ! partnerLufs.empty(); }
    // The TARGET LUFS line is drawn while it is on and its level lies inside the level range, clear
    // of both edges.
    bool targetLineShown() const noexcept
    {
        return showTarget && lufsMin + 0.01f < targetLufs && targetLufs < lufsMax - 0.01f;
    }

    // Painting (LearnHistoryChartPaint.cpp).
    void paintCurves (juce::Graphics& g, const juce::RectangleList<int>& active, const juce::RectangleList<int>& dimmed);
    void paintGrid (juce::Graphics& g);
    void paintHeader (juce::Graphics& g);
    void paintFooter (juce::Graphics& g);
    void paintMarkers (juce::Graphics& g);
    void paintReadout (juce::Graphics& g);

    std::function<void()> onRangeLabelClicked;
    bool hoverInPlot = false;
    float hoverX = 0.0f;
    float hoverY = 0.0f;
    juce::String unit { "LUFS" };
    std::vector<float> selfLufs;
    std::vector<float> partnerLufs;
    std::vector<bool> belowGate;
    float seconds = 0.0f;
    float trimStart = 0.0f;
    float trimEnd = 1.0f;
    bool editable = false;
    int dragMode = noDrag;
    RangesCallback onRangesChanged;
    std::vector<ExcludedRange> excludedRanges;
    std::vector<ExcludedRange> savedRanges;
    float savedTrimStart = 0.0f;
    float savedTrimEnd = 1.0f;
    float dragAnchor = 0.0f;
    int dragRangeIndex = -1;
    int revision = 0;
    bool japanese = false;
    juce::LookAndFeel* menuLookAndFeel = nullptr;
    bool suppressMouseUp = false;
    bool dragCancelled = false;
    float lufsMin = -30.0f;
    float lufsMax = -6.0f;
    float gainOffsetDb = 0.0f;
    bool showGainCurve = false;
    bool instMode = false;
    float targetLufs = -18.0f;
    bool showTarget = false;
    bool hoverOnRangeLabel = false;
    juce::String rangeTooltip { "Change the displayed LUFS range" };
    juce::String chartTooltip;
    juce::String emptyText;
    int titleWidth = -1;
    int headerRightInset = 0;
    bool expanded = false;
    std::array<bool, 3> seriesHidden {};
    std::array<juce::Rectangle<int>, 3> legendHitRects {};

    JUCE_DECLARE_WEAK_REFERENCEABLE (LearnHistoryChart)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnHistoryChart)
};

namespace trw::ui
{
// The learn-history chart's display-range text, in the coordinates of the top-level component.
juce::Rectangle<int> historyChartRangeArea (const LearnHistoryChart& chart);

// The chart's grids: steps picked nearest in log scale, and the values their lines stand at.
double historyTimeGridStep (double seconds);
std::vector<double> historyTimeGridLines (double seconds);
double historyLevelGridStep (double low, double high);
std::vector<double> historyLevelGridLines (double low, double high);

// A whole number when within 0.05 of one, else one decimal.
juce::String historyLevelText (double value);
} // namespace trw::ui
