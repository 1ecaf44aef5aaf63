#pragma once

#include "engines/CustomWeighting.h"
#include "settings/CustomWeightedRmsPresets.h"
#include "ui/panels/ConfirmDialog.h"
#include "ui/panels/CustomWeightedRmsRules.h"
#include "ui/widgets/CallbackComponent.h"
#include "ui/widgets/ClickOnlyControls.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/SettingsMenuLF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class TarrowinProcessor;

namespace cwrms
{
// A recessed rounded well (corner 4) with a shadow line under its top edge, at an opacity of 0..1.
void drawInsetBox (juce::Graphics& g, juce::Rectangle<float> bounds, float opacity);
// The well, outlined in a colour unless that is the plain border colour.
void drawFieldBox (juce::Graphics& g, juce::Rectangle<float> bounds, juce::uint32 outlineColour, float opacity);
// A text editor that lets the box drawn behind it show: transparent, light text, accent caret.
void applyEditorColours (juce::TextEditor& editor);
} // namespace cwrms

// The Custom Weighted RMS panel, laid over the whole window while the six-band curve is edited.
// Every control works on a pending copy of the curve; the processor's curve is only read here.
class CustomWeightedRmsEditor : public juce::Component
{
public:
    //==============================================================================
    // Shows the value text while it is typed; clicks pass through to the field's slider.
    class ValueField : public juce::Label
    {
    public:
        ValueField();
        void paint (juce::Graphics&) override {}

    protected:
        void editorShown (juce::TextEditor* editor) override;
        void editorAboutToBeHidden (juce::TextEditor* editor) override;
    };

    // A number adjusted by dragging up or down, or typed after a click.
    class ScrubField : public juce::Component
    {
    public:
        class Slider : public juce::Slider
        {
        public:
            Slider();

            // Ends a press in progress; onCancel undoes a drag. Returns whether a press was in
            // progress.
            bool cancelGesture();

            std::function<void()> onClick;
            // A drag ended by Escape: the owner puts back what it had at the press.
            std::function<void()> onCancel;
            double proportion = 0.0;
            float downY = 0.0f;
            float lastY = 0.0f;
            bool dragging = false;
            bool armed = false;

            void mouseEnter (const juce::MouseEvent& e) override;
            void mouseExit (const juce::MouseEvent& e) override;
            void mouseDown (const juce::MouseEvent& e) override;
            void mouseDrag (const juce::MouseEvent& e) override;
            void mouseUp (const juce::MouseEvent& e) override;
            void paint (juce::Graphics&) override {}
            bool keyPressed (const juce::KeyPress& key) override;

        private:
            void repaintField();
        };

        ScrubField();

        void setUnit (const juce::String& text);
        void setInactive (bool shouldBeInactive);
        void setAccentColour (juce::uint32 colour);
        // Shows a value without calling onChange; the unit follows it on a frequency field.
        void showValue (double value);
        // Takes the typed text: a number with an optional unit, or the last value back.
        void commitTypedText();

        bool isTyping() const { return valueField.isBeingEdited(); }

        void paint (juce::Graphics& g) override;
        void resized() override;

        std::function<void (double)> onChange;
        std::function<juce::String (double)> formatValue;
        Slider slider;
        ValueField valueField;
        juce::String label;
        juce::String unit;
        juce::uint32 accentColour = 0xff7cf2c8;
        juce::Rectangle<int> unitBounds;
        bool inactive = false;
        bool frequencyUnits = false;
        double lastValue = 0.0;
        double unitScale = 1.0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrubField)
    };

    class NameEditor : public juce::TextEditor
    {
    public:
        NameEditor();
        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;
    };

    class BandPill : public juce::Button
    {
    public:
        BandPill();

        std::function<void()> onDoubleClick;
        int bandIndex = 0;
        bool bandEnabled = true;
        bool selected = false;

        void mouseDoubleClick (const juce::MouseEvent& e) override;

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    class IconButton : public juce::Button
    {
    public:
        explicit IconButton (int iconKind);

        int kind = 0; // 0 power, 1 save, 2 delete
        juce::uint32 iconColour = 0xffb9c1bb;
        juce::uint32 accentColour = 0xff7cf2c8;
        float toggledOutlineAlpha = 1.0f;
        float toggledFillAlpha = 0.12f;

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    class PanelButtonLF : public FlatLookAndFeel
    {
    public:
        explicit PanelButtonLF (int buttonKind) : kind (buttonKind) {}

        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

        int kind = 0; // 0 primary, 1 secondary
    };

    // The combo boxes; a box's "caption" property adds a small header at its left.
    class MenuLF : public SettingsMenuLF
    {
    public:
        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
        juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    };

    //==============================================================================
    // The response of the pending curve, with a node per band to drag.
    class ResponseGraph : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        struct PlotArea
        {
            float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f, range = 24.0f;
            float right() const noexcept { return left + width; }
            float bottom() const noexcept { return top + height; }
        };

        struct NodeStyle
        {
            float radius = 0.0f;
            float outlineThickness = 0.0f;
            juce::uint32 haloColour = 0, fillColour = 0, outlineColour = 0, ringColour = 0, labelColour = 0;
        };

        class RangeSelector : public juce::Component
        {
        public:
            class SegmentLF : public FlatLookAndFeel
            {
            public:
                void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool highlighted, bool down) override;
                void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
            };

            static constexpr std::array<int, 4> rangesDb { 3, 6, 12, 30 };

            explicit RangeSelector (ResponseGraph& owningGraph);
            ~RangeSelector() override;

            void updateToggles();
            void updateTooltips (const juce::String& prefix);

            void paint (juce::Graphics& g) override;
            void resized() override;

            ResponseGraph& graph;
            SegmentLF segmentLF;
            std::array<juce::TextButton, 4> segments;
        };

        explicit ResponseGraph (CustomWeightedRmsEditor& owningPanel);

        // Ends a node drag, putting the curve back as it was at the press. Returns whether one ran.
        bool cancelDrag();

        PlotArea plotArea() const;
        juce::Point<float> nodePosition (int band, const PlotArea& plot) const;
        int hitTestNode (juce::Point<float> position, const PlotArea& plot, bool includeBypassed) const;
        void rebuildCurves (const PlotArea& plot);

        static double xToFrequency (double x) noexcept;
        static float frequencyX (const PlotArea& plot, double frequencyHz) noexcept;
        static float levelY (const PlotArea& plot, double levelDb) noexcept;
        static NodeStyle nodeStyle (int band, bool enabled, bool selected, bool hovered) noexcept;
        // The readout's texts for a band: frequency, then gain, Q and slope as the type uses them.
        juce::StringArray readoutLines (int band) const;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void resized() override;

        CustomWeightedRmsEditor* owner;
        RangeSelector rangeSelector;
        bool dragging = false;
        bool curvesDirty = true;
        int hoverBand = -1;
        juce::Point<float> lastMousePosition;
        double dragX = 0.0;
        double dragGain = 0.0;
        PlotArea cachedPlot;
        juce::Path totalCurve;
        std::array<juce::Path, 6> bandCurves;

    private:
        // What painting fills: the curves stroked (dashed for bypassed bands) and the selected
        // band's area, kept with the curves, with the selection and band states they were made for.
        struct Outlines
        {
            std::array<juce::Path, 6> bands;
            juce::Path selectedArea;
            juce::Path total;
            int selectedBand = -1;
            std::array<bool, 6> enabled {};
        };

        // The recessed background at the context's pixel scale; its gradient spans the whole graph.
        struct Background
        {
            juce::Image image;
            juce::Rectangle<int> bounds;
            float scale = 0.0f;
        };

        void rebuildOutlines (const PlotArea& plot);
        bool outlinesMatchBands() const;
        void paintBackground (juce::Graphics& g);
        void buildCurve (juce::Path& path, const trw::CustomWeightingBands& bands, double sampleRate,
                         const PlotArea& plot) const;
        void paintLevelGrid (juce::Graphics& g, const PlotArea& plot) const;
        void paintFrequencyGrid (juce::Graphics& g, const PlotArea& plot) const;
        void paintBandCurve (juce::Graphics& g, int band) const;
        void paintNode (juce::Graphics& g, int band, const PlotArea& plot) const;
        void paintReadout (juce::Graphics& g, const PlotArea& plot) const;

        Outlines outlines;
        Background background;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResponseGraph)
    };

    //==============================================================================
    explicit CustomWeightedRmsEditor (TarrowinProcessor& processorToEdit);
    ~CustomWeightedRmsEditor() override;

    void selectBand (int index);
    // Loads the selected band into the band controls without running their actions.
    void syncSelectedBandControls();
    // Enable states, colours and tooltips of the band controls from the pending curve.
    void refreshBandControls();
    void onBandEdited (bool syncControls);
    // Shows the first preset the pending curve equals, or "Custom".
    void syncPresetSelection();
    // A drag keeps the curve and the preset of its press; Escape puts them back, so a cancelled
    // drag leaves the curve, the preset shown and the mark of unapplied changes as they were.
    void notePress();
    void cancelPress();
    bool hasPendingChanges() const;
    juce::String filterTypeName (int type) const;
    // The language the texts were last set in: the processor's at the last opening.
    bool isJapanese() const;

    // Texts and tooltips in the processor's language; they stay until the next opening.
    void updateTexts();
    void layoutHeader();
    void layoutBandRow();

    // Apply asks first only when measured results or a running measurement would be lost.
    void requestApply();
    void applyPending();
    void showConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                      std::function<void()> action, juce::Component* keysOnCancel = nullptr);
    void cancel();

    void rebuildPresetMenu();
    void updateSaveConfirmEnabled();
    void setSavePanelOpen (bool open);
    void closeSavePanel();
    static bool isValidPresetName (const juce::String& name);
    int indexOfUserPreset (const juce::String& name) const;
    void confirmSavePreset();
    void savePresetAs (const juce::String& name);
    void confirmDeletePreset();
    void deletePreset (const juce::String& name);
    // Puts the band row's controls on their places and gives the slope box its caption or none.
    void applyBandRowLayout (const cwrms::BandRowLayout& layout);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override { trw::ui::takeBackFocusFromClosedField (*this, cause); }
    void resized() override;

    // The band row's choices.
    static constexpr std::array<double, 8> slopeChoicesDbPerOct { 96, 72, 48, 36, 30, 24, 18, 12 };

    // Computed by the layout and read by paint.
    juce::Rectangle<int> contentBounds, graphBounds, bandRowBounds;
    cwrms::HeaderRowLayout headerLayout;
    cwrms::BandRowLayout bandLayout;
    bool showPresetCaption = true;
    bool showNotAppliedText = true;
    bool showSlopeCaption = true;

    FlatLookAndFeel panelLookAndFeel;
    MenuLF menuLookAndFeel;
    PanelButtonLF primaryButtonLookAndFeel { 0 };
    PanelButtonLF secondaryButtonLookAndFeel { 1 };
    ConfirmDialog confirmDialog;
    TarrowinProcessor* processor;
    int textLanguage = 0;
    trw::CustomWeightingBands pendingBands;
    int selectedBand = 0;
    int dragBand = -1;
    int presetId = 0;
    float verticalRangeDb = 12.0f;
    std::vector<CustomWeightedRmsPreset> userPresets;
    ResponseGraph graph;
    trw::ui::ClickOnlyComboBox typeBox;
    trw::ui::ClickOnlyComboBox slopeBox;
    trw::ui::ClickOnlyComboBox presetBox;
    IconButton powerButton { 0 };
    std::array<BandPill, 6> bandPills;
    CallbackComponent savePanel;
    NameEditor presetNameEditor;
    IconButton saveOpenButton { 1 };
    IconButton deleteButton { 2 };
    juce::TextButton saveConfirmButton;
    juce::TextButton saveCloseButton;
    juce::TextButton cancelButton;
    juce::TextButton applyButton;
    ScrubField frequencyField;
    ScrubField gainField;
    ScrubField qField;

private:
    struct Press
    {
        trw::CustomWeightingBands bands;
        int presetId = 0;
    };

    std::array<ScrubField*, 3> valueFields() { return { &frequencyField, &gainField, &qField }; }
    void buildValueFields();
    void clearPresetSelection();
    void pickPreset();
    void applyNameFont();
    void paintHeader (juce::Graphics& g);
    void paintSavePanel (juce::Graphics& g);
    juce::Font smallCaptionFont (const juce::String& text) const;
    juce::String text (const char* english, const char* japanese) const;

    Press atPress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomWeightedRmsEditor)
};
