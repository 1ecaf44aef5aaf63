#pragma once

#include "engines/CustomWeighting.h"
#include "engines/ToneMatchSettings.h"
#include "engines/ToneSpectrum.h"
#include "ui/charts/ToneSpectrumChart.h"
#include "ui/panels/ToneRangeSlider.h"
#include "ui/panels/ToneTiltSlider.h"
#include "ui/widgets/ClickOnlyControls.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/SvgIconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

class TarrowinProcessor;

// The Tone Match panel, docked at the bottom of the chart area of a VOCAL window: EQ power,
// strength and fit range of the shown section, and its tilt and pivot by knob or by dragging in
// the spectrum chart. It edits a copy of the processor's settings and applies every change at
// once, so the EQ is heard while the user edits.
class ToneMatchEditor : public juce::Component,
                        private juce::Timer
{
public:
    explicit ToneMatchEditor (TarrowinProcessor& processor);
    ~ToneMatchEditor() override;

    // Draws the panel's knobs, fit range and text buttons.
    class Look : public FlatLookAndFeel
    {
    public:
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    };

    void openForCurrentSection();
    void closePanel();
    void refreshControls();
    // The captions, button texts and tooltip in the instance's language: part of every refresh,
    // and what the window calls when it switches its language while the panel is open.
    void applyTexts();
    // A refit after a gain change takes no undo step of its own: it belongs to the step that
    // changed the gain.
    void pushSettingsToProcessor (bool refitAfterGainChange = false);
    void reloadFromProcessor (bool refitAfterGainChange = false);
    // true for the fit range, false for the strength.
    void applyGlobalToSections (bool rangeEdit);
    void selectSection (int index);
    void setTiltAndPivotFromChart (int section, float tiltDbPerOct, float pivotHz);
    void setFitRangeFromChart (float lowHz, float highHz);
    void updatePreview();

    // A drag (knob or chart) is one undo step: the step is taken when it begins, and the changes
    // until it ends apply without further steps.
    void beginGesture();
    void endGesture();
    // Escape during a drag of the panel's knobs, its fit range or the chart: the processor is
    // back as at the press (unless a Learn pass began meanwhile), the gesture's undo step is
    // withdrawn, the panel shows what the processor applies and refits at its next tick if a
    // gain moved, and the rest of the drag changes nothing. False when no drag runs.
    bool cancelDrag();
    // Ends the gesture of a chart drag on its mouse-up; the chart has no end callback of its own.
    void listenForGestureEnd (juce::Component& chart);
    juce::MouseListener& gestureEndListener() noexcept { return gestureEnd; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override { trw::ui::takeBackFocusFromClosedField (*this, cause); }

    std::function<void()> onClose;
    std::function<void (const SpectrumChart::TonePreview&)> onPreviewChanged;

    int getSectionIndex() const noexcept { return sectionIndex; }
    bool isPanelOpen() const noexcept { return isOpen; }
    const trw::ToneMatchSettings& getModel() const noexcept { return model; }

private:
    struct GestureEnd : public juce::MouseListener
    {
        explicit GestureEnd (ToneMatchEditor& panel) : owner (panel) {}
        void mouseUp (const juce::MouseEvent&) override { owner.endGesture(); }
        ToneMatchEditor& owner;
    };

    bool learning() const;
    bool sectionLocked (int section) const;
    bool vocalRole() const;
    bool sameSection (int dragSection) const noexcept { return dragSection < 0 || dragSection == sectionIndex; }
    void setGlobalsFromSection (int section);
    void onStrengthChanged();
    void onTiltChanged();
    void onPivotChanged();
    void onResetClicked();
    void onPowerClicked();
    void onFitRangeChanged();
    void onFitRangeDragEnd();
    void onFieldEdited();
    void closeTextEntries();
    // Keeps the section's applied fit in the model where the refit differs from it inaudibly.
    void keepInaudibleRefit (const trw::ToneMatchSettings& current, int section);
    void updateEnablement();
    void notePress();
    bool dragRunning() const noexcept;
    // True, showing the panel's values again, while the rest of a cancelled drag arrives.
    bool ignoreCancelledDrag();

    TarrowinProcessor* processor = nullptr;
    Look look;
    juce::Component content;

    juce::TextButton closeButton;
    juce::TextButton resetButton;
    SvgIconButton powerButton;
    juce::Slider strengthKnob;
    juce::Slider pivotKnob;
    ToneRangeSlider fitRange;
    ToneTiltSlider tiltKnob;
    juce::Label lowField;
    juce::Label highField;
    juce::Label title;
    juce::Label sectionCaption;
    juce::Label strengthCaption;
    juce::Label fitRangeCaption;
    juce::Label tiltCaption;
    juce::Label pivotCaption;

    trw::ToneMatchSettings model;
    trw::ToneMatchSettings baseline;
    int lastLockedMask = 0;
    std::array<uint64_t, trw::tone::numSections> sectionRevisions {};
    trw::SpectrumSnapshot bandStats;
    int sectionIndex = 0;
    int strengthDragSection = -1;
    int rangeDragSection = -1;
    int tiltDragSection = -1;
    int pivotDragSection = -1;
    int64_t previewGeneration = 0;

    trw::CustomWeightingFilterSet newCurve;
    trw::CustomWeightingFilterSet currentCurve;
    SpectrumChart::Bands newCurveDb {};
    SpectrumChart::Bands currentCurveDb {};
    float newTilt = 0.0f;
    float currentTilt = 0.0f;
    float newPivotHz = 1000.0f;
    float currentPivotHz = 1000.0f;
    double filterRate = 0.0;

    bool refreshing = false;
    bool reloading = false;
    bool isOpen = false;
    // Set while a reload takes in a change made elsewhere: every section keeps the fit the
    // processor applies.
    bool showApplied = false;
    bool gestureOpen = false;
    bool rangeRefitPending = false;
    uint64_t gestureUndoStep = 0;
    bool dragCancelled = false;

    GestureEnd gestureEnd { *this };
    juce::Component::SafePointer<juce::Component> gestureChart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneMatchEditor)
};
