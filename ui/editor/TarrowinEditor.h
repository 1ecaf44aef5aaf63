#pragma once

#include "engines/CustomWeighting.h"
#include "engines/FxGainMatchEngine.h"
#include "engines/LearnHistory.h"
#include "engines/ToneMatchSettings.h"
#include "engines/ToneSpectrum.h"
#include "plugin/LinkSlot.h"
#include "settings/OffsetTargets.h"
#include "ui/charts/LearnHistoryChart.h"
#include "ui/charts/ToneSpectrumChart.h"
#include "ui/panels/CustomWeightedRmsEditor.h"
#include "ui/panels/FxGainMatchEditor.h"
#include "ui/panels/LoudnessKeepEditor.h"
#include "ui/panels/ToneMatchEditor.h"
#include "ui/widgets/ABToggleLF.h"
#include "ui/widgets/BellLookAndFeel.h"
#include "ui/widgets/CallbackComponent.h"
#include "ui/widgets/ChartExpandButton.h"
#include "ui/widgets/ChartTabLF.h"
#include "ui/widgets/ChevronNavButton.h"
#include "ui/widgets/ClickOnlyControls.h"
#include "ui/widgets/DynamicsDisplay.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/LangToggleLF.h"
#include "ui/widgets/LinkAllLF.h"
#include "ui/widgets/MeterBars.h"
#include "ui/widgets/OffsetSlider.h"
#include "ui/widgets/OffsetSliderLF.h"
#include "ui/widgets/OffsetTargetButtonLF.h"
#include "ui/widgets/ProgressButton.h"
#include "ui/widgets/RClickButton.h"
#include "ui/widgets/RailModeButton.h"
#include "ui/widgets/ResizeGrip.h"
#include "ui/widgets/RoleTabButton.h"
#include "ui/widgets/RoleTabLF.h"
#include "ui/widgets/SectionRowButton.h"
#include "ui/widgets/SettingsMenuLF.h"
#include "ui/widgets/SquareCallOutBoxLF.h"
#include "ui/widgets/SvgIconButton.h"
#include "ui/widgets/TitleBtnLF.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class TarrowinProcessor;
class UpdateChecker;

// The window's snapshot of one section, refreshed every tick for the painters and status texts.
struct SectionCellState
{
    int32_t section = -1;
    bool learning = false;
    bool hasResult = false;
    bool hasSelf = false;
    bool hasPartner = false;
    bool complete = false;
    bool isCurrent = false;
    bool locked = false;
    bool bypassed = false;
    int32_t linkGroup = 0;
    float selfLufs = -120.0f;
    float partnerLufs = -120.0f;
    float gainDb = 0.0f;
    float offsetDb = 0.0f;
    float seconds = 0.0f;
    float displaySeconds = 0.0f;
};

// The plug-in window of one processor. It keeps no audio state: it polls the processor, its
// link slots and the settings on a 50 ms timer and calls the processor for every action. Any
// number of windows of one process can be open at once.
//
// The class is split by area over the sources of ui/editor/: construction and teardown here,
// layout, the layout of each window area, zoom, and the refresh timer in files of their own.
class TarrowinEditor : public juce::AudioProcessorEditor,
                       private juce::Timer,
                       public juce::ChangeListener
{
public:
    static constexpr int baseWidth = 972;
    static constexpr int baseHeight = 612;

    explicit TarrowinEditor (TarrowinProcessor& processor);
    ~TarrowinEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void setScaleFactor (float newScale) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Creates the FX Gain Match panel on first use and shows it over the whole window.
    void openFxGainMatchPanel();

    // The windows open in this process, in the order they were opened (message thread only).
    static std::vector<TarrowinEditor*>& openEditors();

    // A link group's colour; groups other than 1 to 3 take the fallback.
    static juce::Colour linkGroupColour (int group, juce::Colour fallback);

    // A transparent area that reports presses to its owner.
    class ClickCatcher : public juce::Component
    {
    public:
        std::function<void (const juce::MouseEvent&)> callback;

        void mouseDown (const juce::MouseEvent& event) override
        {
            if (callback != nullptr)
                callback (event);
        }
    };

    // A value read-out that turns into an inline editor on double-click and lights up under the
    // mouse to say so.
    class HoverEditLabel : public juce::Label
    {
    public:
        HoverEditLabel();

        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

        bool hovered = false;
    };

    // The INST panel's call-to-action buttons: arrow kind 0 draws "›" at the right end, 1 "‹" at
    // the left end, 2 none.
    class PrimaryCtaButton : public juce::Button
    {
    public:
        PrimaryCtaButton (const juce::String& buttonText, int arrow) : juce::Button (buttonText), arrowKind (arrow)
        {
            setButtonText (buttonText);
        }

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        int arrowKind = 0;
    };

    //==============================================================================================
    // Window size and layout.
    void updateSize();
    void updateLayout();
    void setNumSections (int count);
    void rebuildMeterBars();
    void partnerMeterClicked (int index, bool shiftDown);
    int meterStripWidth() const;
    int partnerBarWidth() const;
    int targetWidth() const;
    bool metersShown() const;
    std::vector<std::shared_ptr<LinkSlot>> getVisibleVocalPeers() const;

    // Layout of the window areas; the (R) steps shrink the content rectangle they are given.
    void layoutHeader();
    void layoutFooter();
    void layoutMeterStrip (juce::Rectangle<int>& content);
    void layoutSectionSidebar (juce::Rectangle<int>& content);
    void layoutVocalPanel (juce::Rectangle<int>& content);
    void layoutInstTargetPanel (juce::Rectangle<int>& content);
    // The INST status card: its icon, title and body texts and the open button, centred.
    struct InstStatusCardLayout
    {
        int centreX = 0;
        juce::Rectangle<int> icon;
        juce::TextLayout title;
        juce::TextLayout body;
        juce::Rectangle<int> titleBox;
        juce::Rectangle<int> bodyBox;
        juce::Rectangle<int> button;
    };
    InstStatusCardLayout layoutInstStatusCard (juce::Rectangle<int> area);
    void layoutChartArea (juce::Rectangle<int> area);
    void collapseVocalWidgets();
    void collapseInstTargetWidgets();
    void refreshPaintCaches();

    // Zoom and host scale.
    void applyZoom (float newZoom);
    void setZoom (float newZoom);
    void beginGripDrag();
    void setZoomFromGrip (int dx, int dy);
    void endGripDrag();

    // Set-up steps of the window's areas, run once by the constructor in this order.
    void buildRoleAndNameStrip();
    void buildMeterRow();
    void buildSectionSelector();
    void buildLearnControls();
    void buildSectionTableHeader();
    void buildVocalPanel();
    void buildInstPanel();
    void buildSectionTable();
    void buildSidebarButtons();
    void buildHeaderButtons();
    void buildChartTabs();

    // Top strip: role tabs, instance name, language.
    juce::String displayedVocalName() const;
    static juce::String shortenTabName (const juce::String& name);
    void startRenaming();
    void commitInstanceName (bool commit);
    void fitNameEditorFont();
    void setTooltipLanguage (int language);

    // Header and sidebar buttons.
    std::unique_ptr<juce::DrawableButton> makeIconButton (const juce::String& name, const void* svgData, size_t svgSize);
    void switchAbSlot();
    void toggleSidebar();
    void toggleLinkAll();
    void showSettingsMenu();
    void showMeasurementMenu();
    void showUpdateMenu();
    void applyShowTooltips();
    void showUpdateBadge();

    // The gear button's and the update button's menus, each built afresh for every opening, and
    // what their results do; the update menu's result carries the release page it opened with.
    juce::PopupMenu buildMeasurementMenu();
    void handleMeasurementMenuResult (int result);
    juce::PopupMenu buildSettingsMenu();
    void handleSettingsMenuResult (int result);
    juce::PopupMenu buildUpdateMenu();
    void handleUpdateMenuResult (int result, const juce::String& releaseUrl);
    void toggleUpdateChecksOnLaunch();
    // Closes every open menu that draws with this window's menu look-and-feel, at once.
    void closeOpenMenus();
    // The field that has the keyboard keeps what was typed, as its focus loss would keep it.
    void commitOpenField();
    // Opened from the menus. The Custom Weighted RMS panel opens on the curve the processor
    // applies now.
    void openCustomWeightedRmsPanel();
    void openToneMatchPanel();

    // Section selector and section table.
    void sectionParameterChanged (float value);
    void sectionRowClicked (int index);
    void stepSection (int step);
    void rowBypassClicked (int index);
    void rowResetClicked (int index);
    void rowLinkClicked (int index);
    void rowLinkRightClicked (int index);
    void rowLockClicked (int index);
    void allBypassClicked();
    void allResetClicked();
    void allLinkClicked();
    void allLinkRightClicked();
    void allLockClicked();

    // The INST and VOCAL panels: inline edits, the INST learn button, the target panel's buttons
    // and the charts' range edits.
    void commitOffsetEdit (const juce::String& text);
    void commitTargetLufsEdit (const juce::String& text);
    void commitInstOffsetEdit (const juce::String& text);
    void instLearnClicked();
    void setTargetPanelOpen (bool open);
    void vocalChartRangesEdited (float trimStart, float trimEnd, const std::vector<ExcludedRange>& ranges);
    void instChartRangesEdited (float trimStart, float trimEnd, const std::vector<ExcludedRange>& ranges);
    void showRangeEditPopup (int kind, juce::Rectangle<int> anchor);
    // Hand the stored display ranges to the displays; each writes and repaints only what differs.
    void applyMeterRange();
    void applyLearnRange();
    void applySpectrumRange();

    // Meter row clicks.
    void vocalMeterClicked (bool shiftDown);
    void instMeterClicked (bool shiftDown);

    // The refresh tick and what it calls, in the order it calls them.
    bool refreshSectionCells();
    SectionCellState computeSectionCellState (int section) const;
    bool updateOffsetBinding();
    void updateToneMatchStatus();
    void updateConnectionStatus();
    void updateInstStatusCard();
    void updateLearnHistoryCharts (bool learningShown);
    void updateSpectrumChart();
    void updateVocalMeters();
    void updateSectionTable();
    void updateLearnStatus (bool learningShown);
    void updateAbButton();
    void updateMatchButton (bool cellsChanged);
    void updateTargetModePanel (bool measuring);
    void updateMeterReadouts();
    void layoutInstLufsValue (bool measuring);
    void refreshMeterCaptions();
    bool isLiveSectionUnlocked (int section) const;

    // The connection line for a role, the link state and the FX Gain Match state (mode 0: unused).
    struct ConnectionStatus
    {
        juce::String text;
        juce::Colour colour;
    };
    static ConnectionStatus describeConnection (int role, bool conflict, bool connected, int vocalPartners, int fxMode,
                                                const trw::FxGainMatchStatus& fx);

    // The Tone Match status line of a VOCAL section in a Tone Match state other than 0.
    enum ToneSuffix
    {
        toneSuffixMeasuring,
        toneSuffixRequired,
        toneSuffixComplete
    };
    static juce::String toneMatchStatusText (int state, int suffix, bool japanese);

    // Refreshers the layout and the constructor call.
    void applyTooltips (int language);
    void updateMeterModeLabels();
    void updateRoleTabs();

    // The chart area: its tabs, the expanded state, which chart shows, and the Tone Match
    // panel's place.
    void setChartTab (int tab);
    void setChartExpanded (bool expanded);
    void setChartView();
    juce::Rectangle<int> getToneMatchPanelArea() const;

    // The meter read-out menu and the captions that name what is measured.
    void showMeterModeMenu();
    // The read-out menu as it would open now; built afresh for each opening.
    juce::PopupMenu makeMeterModeMenu();
    void handleMeterModeMenuResult (int result);
    void showRmsTimePopup (juce::Rectangle<int> anchor);
    juce::String pickLanguageText (const char* english, const char* japanese) const;

    // The small popups: each opens through the one call-out launch, which keeps at most one of
    // them open; the anchor is in screen coordinates.
    class RmsTimePopup;
    // `firstField`, a field of the content, takes the keys once the box is up. Only forms with a
    // Cancel button end on Escape, from their buttons as from their fields; in the other popups
    // it changes nothing.
    enum class CallOutEscape { keepsOpen, closes };
    juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenAnchor,
                                     juce::Component* firstField = nullptr, CallOutEscape escape = CallOutEscape::keepsOpen);
    void showDynamicsTolerancePopup();
    juce::String offsetTargetTooltip (int language) const;

    // Chart feeding: the section the spectrum shows, its section captures and the Tone Match
    // preview.
    int spectrumSection() const;
    void syncSpectrumCaptures();
    void syncToneMatchState();

    // Window painting: the section list's rows and a lettered section badge.
    void paintSectionList (juce::Graphics& g);
    void drawSectionBadge (juce::Graphics& g, juce::Rectangle<int> area, int section, float fontSize);

    // The window without a role: the quick-start guide, or the FX Gain Match banner.
    void paintQuickStart (juce::Graphics& g, juce::Rectangle<int> area);
    static void paintFxGainMatchBanner (juce::Graphics& g, juce::Rectangle<int> area, bool japanese, int status);
    // The offset target button, its menu and the edit popup. The list is the window's copy of the
    // stored targets; the pick lives in the processor.
    void refreshOffsetTargets();
    void updateOffsetTargetButton();
    void showOffsetTargetMenu();
    juce::PopupMenu buildOffsetTargetMenu();
    void handleOffsetTargetMenuResult (int result);
    void showOffsetTargetEditPopup (int index, juce::Rectangle<int> screenAnchor);
    void bindOffsetSlider (int section);
    void timerCallback() override;

    // The shown section's learn entry on the own link slot is active.
    bool isShownSectionLearning() const;

    //==============================================================================================
    // Members, in the order the constructor creates them; the destructor relies on the
    // look-and-feels being declared after every widget.
    struct TonePreviewCache
    {
        std::array<uint64_t, 16> sectionKeys {};
        trw::ToneMatchSettings settings;
        trw::SpectrumSnapshot snapshot;
        trw::tone::SectionStatus eqKey { 0, 0.0f, 1000.0f };
        trw::CustomWeightingFilterSet filterSet;
        bool valid = false;
        double sampleRate = 0.0;
        // The designed tilt's response at the 128 band centres, kept with the design.
        std::array<float, 128> responseDb {};
    };

    // The VOCAL status card's learn time, held over short gaps in the result.
    struct LearnStatusState
    {
        float heldSeconds = 0.0f;
        int32_t heldSection = -1;
        int32_t countdown = 0;
    };

    // A table row's match gain held over short gaps, and how long "Learning" outlives a pass.
    struct SectionRowCache
    {
        int32_t heldMatchTenths = 0;
        bool held = false;
        int32_t countdown = 0;
        int32_t learningCountdown = 0;
        // The link slot's stop counter while the row learned: a later stop that is a cancel
        // brings no result to wait for.
        int32_t learnStopSeen = 0;
    };

    // A table row's dynamics comparison with the keys it was computed for, and its warning.
    struct SectionValueCache
    {
        bool valid = false;
        uint64_t historyKey = 0;
        int32_t mode = -1;
        uint64_t generation = 0;
        bool remeasure = false;
        DynamicsComparison comparison;
        bool warning = false;
    };

    // What the section buttons last showed: the automation lock and the block counter it came
    // from, and the last learning section.
    struct SectionTableState
    {
        uint64_t blockCounter = 0;
        bool lock = false;
        int32_t lastLearning = -1;
    };

    struct SectionRowAreas
    {
        std::array<juce::Rectangle<int>, 16> rows;
        std::array<juce::Rectangle<int>, 16> badges;
        std::array<juce::Rectangle<int>, 16> cells;
    };

    // The learn button's busy flag as last shown (-1 before the first tick).
    struct LearnButtonState
    {
        int32_t state = -1;
        bool pulse = false;
        int32_t phase = 0;
    };

    // The captions' meter display mode and measurement mode (mode = display mode * 4 +
    // measurement mode) and RMS time as last shown.
    struct MeterCaptionState
    {
        int64_t mode = -1;
        float value = -1.0f;
    };

    // The keys the VOCAL learn-history chart was last loaded for.
    struct HistoryChartCache
    {
        int32_t section = -1;
        uint64_t historyKey = 0;
        int32_t mode = -1;
        float rmsTime = -1.0f;
        uint64_t generation = 0;
        bool locked = false;
        bool dataValid = false;
    };

    // The spectrum captures the chart holds (bit i: section i), the learning section (or the
    // running INST measurement's section) seen at the last tick, and the INST frozen flag then.
    struct SpectrumFeedState
    {
        uint32_t captureMask = 0;
        int32_t lastLearning = -1;
        bool instFrozen = false;
    };

    // The INST panel's areas: read-out card, gain card, chart, the LUFS number and unit areas,
    // and the status card.
    enum InstArea
    {
        instReadoutCard,
        instGainCard,
        instChart,
        instValueNumber,
        instValueUnit,
        instValueWide,
        instStatusCard,
        numInstAreas
    };

    // The VOCAL panel's painted areas: the section badge, the read-out and gain cards, the chart.
    enum VocalArea
    {
        vocalBadge,
        vocalReadoutCard,
        vocalGainCard,
        vocalChart,
        numVocalAreas
    };

    // The INST target panel's chart: whether the last tick measured, the INST history revision
    // last loaded, and whether a load happened.
    struct TargetModeState
    {
        bool wasMeasuring = false;
        uint64_t revision = 0;
        bool chartLoaded = false;
    };

    // What a partner meter's caption last showed.
    struct PartnerMeterLevels
    {
        juce::String name;
        int vocalIndex = 0;
    };

    struct PublishedOffsetCache
    {
        int32_t section = 0;
        float offsetDb = 0.0f;
        float totalDb = 0.0f;
        float gainDb = 0.0f;
        uint64_t sequence = 0;
        bool changedThisTick = false;
        float legalOffsetDb = 0.0f;
    };

    std::array<trw::tone::SectionStatus, 16> toneStatusCache {};
    TarrowinProcessor& processorRef;
    LoudnessKeepEditor keepPanel;
    std::unique_ptr<CustomWeightedRmsEditor> customRmsPanel;
    std::unique_ptr<FxGainMatchEditor> fxPanel;
    std::unique_ptr<ToneMatchEditor> tonePanel;
    int savedChartView = 0;
    bool savedChartExpanded = false;
    TonePreviewCache tonePreviewCache;
    OffsetSlider offsetSlider;
    RoleTabButton instRoleTab { "INST" };
    RoleTabButton vocalRoleTab { "VOCAL" };
    juce::TextButton englishButton { "English" };
    juce::TextButton japaneseButton { "Japanese" };
    juce::TextEditor nameEditor;
    juce::String committedName;
    ClickCatcher nameClickCatcher;
    std::array<SectionRowButton, 16> sectionCells;
    juce::Viewport sectionViewport;
    CallbackComponent sectionList;
    ChevronNavButton previousSectionButton { false };
    ChevronNavButton nextSectionButton { true };
    juce::Label allLabel;
    SvgIconButton allBypassButton;
    SvgIconButton allResetButton;
    SvgIconButton allLinkButton;
    SvgIconButton allLockButton;
    int allLinkGroup = 0;
    std::array<SectionCellState, 16> sectionCellStates {};
    SectionCellState vocalCardState;
    LearnStatusState learnStatusState;
    std::array<SectionRowCache, 16> sectionRowCache {};
    std::array<SectionValueCache, 16> sectionValueCache {};
    SectionTableState sectionTableState;
    juce::TextButton linkAllButton { "Link All" };
    ProgressButton learnButton { "Learn" };
    juce::TextButton abButton { "A/B" };
    juce::TextButton abCopyButton { "A > B" };
    juce::Label sectionCaption;
    juce::Label sectionsTitle;
    juce::Label vocalMeterSubCaption;
    juce::Label instMeterSubCaption;
    juce::Label vocalMeterCaption;
    juce::Label instMeterCaption;
    RailModeButton readoutModeButton;
    MeterCaptionState meterCaptionState;
    HistoryChartCache historyChartCache;
    juce::Label connectionLabel;
    std::array<std::array<juce::Label, 16>, 7> tableCells;
    std::array<SvgIconButton, 16> rowBypassButtons;
    std::array<SvgIconButton, 16> rowResetButtons;
    std::array<SvgIconButton, 16> rowLinkButtons;
    std::array<SvgIconButton, 16> rowLockButtons;
    SectionRowAreas sectionRowAreas;
    std::array<juce::Rectangle<int>, 2> sidebarAreas;
    LearnButtonState learnButtonState;
    std::unique_ptr<juce::DrawableButton> undoButton;
    std::unique_ptr<juce::DrawableButton> redoButton;
    std::unique_ptr<juce::DrawableButton> sidebarToggle;
    bool sidebarVisible = true;
    std::unique_ptr<juce::Drawable> brandLogo;
    std::unique_ptr<juce::Drawable> titleLettering;
    std::array<juce::Label, 10> tableHeaderLabels;
    juce::Label sectionTitle;
    juce::Label linkBadge;
    juce::Label learnStatusLine;
    bool lastKeepMode = false;
    juce::Label vocalLufsHeading;
    juce::Label instLufsHeading;
    VocalDynamicsDisplay vocalDynamics;
    DynamicsDisplay instDynamics;
    juce::Label vocalLufsValue;
    juce::Label instLufsValue;
    juce::Label vocalLufsUnit;
    juce::Label instLufsUnit;
    juce::Label gainDetailHeading;
    juce::Label matchGainHeading;
    juce::Label matchGainValue;
    juce::Label matchGainUnit;
    juce::Label offsetGainHeading;
    juce::Label offsetGainUnit;
    HoverEditLabel offsetGainValue;
    juce::Label totalGainHeading;
    juce::Label totalGainValue;
    juce::Label totalGainUnit;
    std::array<juce::Rectangle<int>, numVocalAreas> vocalCardAreas;
    juce::TextButton offsetTargetButton { "TARGET" };
    OffsetTargetList offsetTargets;
    juce::String offsetTargetName;
    bool offsetTargetFlag = false;
    std::array<int, 5> offsetTargetArea {};
    LearnHistoryChart vocalHistoryChart;
    juce::Label chartTitle;
    juce::TextButton lufsTab { "LUFS" };
    juce::TextButton freqTab { "FREQ" };
    ChartExpandButton chartExpandButton;
    bool chartExpanded = false;
    SpectrumChart spectrumChart;
    int chartView = 0;
    SpectrumFeedState spectrumFeedState;
    PrimaryCtaButton openTargetButton { juce::String::fromUTF8 ("SET INST TARGET LUFS\xe2\x80\xa6"), 0 };
    PrimaryCtaButton closeTargetButton { "BACK TO INST STATUS", 1 };
    ProgressButton instLearnButton { "Learn" };
    juce::Label targetLufsHeading;
    juce::Label instPanelLufsHeading;
    HoverEditLabel targetLufsValue;
    juce::Label targetLufsUnit;
    juce::Label instPanelLufsUnit;
    juce::Label instPanelLufsValue;
    juce::Label instMatchGainHeading;
    juce::Label instMatchGainValue;
    juce::Label instMatchGainUnit;
    juce::Label instOffsetGainHeading;
    juce::Label instOffsetGainUnit;
    HoverEditLabel instOffsetGainValue;
    juce::Label instTotalGainHeading;
    juce::Label instTotalGainValue;
    juce::Label instTotalGainUnit;
    OffsetSlider instOffsetSlider;
    LearnHistoryChart instHistoryChart;
    std::array<juce::Rectangle<int>, numInstAreas> instCardAreas;
    TargetModeState targetModeState;
    VocalMeterBar vocalMeter;
    InstMeterBar instMeter;
    std::vector<std::unique_ptr<VocalMeterBar>> partnerMeters;
    std::vector<PartnerMeterLevels> partnerMeterState;
    int partnerMeterCount = 0;
    // The own VOCAL index the partner captions were last painted with.
    int meterRefreshState = -1;
    bool sizeGuard = false;
    int sizeReassertCount = 0;
    ResizeGrip resizeGrip;
    float gripStartZoom = 1.0f;
    float gripStartWidth = 0.0f;
    float gripStartHeight = 0.0f;
    float hostScale = 1.0f;
    float zoom = 1.0f;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> offsetAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> instOffsetAttachment;
    std::unique_ptr<juce::ParameterAttachment> roleAttachment;
    std::unique_ptr<juce::ParameterAttachment> sectionAttachment;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    IconButton gearButton { "Settings", 6 };
    RClickButton updateButton { "Update" };
    std::shared_ptr<UpdateChecker> updateChecker;
    FlatLookAndFeel baseLookAndFeel;
    BellLookAndFeel bellLookAndFeel;
    OffsetSliderLF offsetSliderLookAndFeel;
    OffsetTargetButtonLF offsetTargetLookAndFeel;
    LinkAllLF linkAllLookAndFeel;
    ABToggleLF abLookAndFeel;
    TitleBtnLF titleButtonLookAndFeel;
    RoleTabLF roleTabLookAndFeel;
    LangToggleLF languageLookAndFeel;
    ChartTabLF chartTabLookAndFeel;
    SettingsMenuLF menuLookAndFeel;
    SquareCallOutBoxLF callOutLookAndFeel;
    juce::Component::SafePointer<juce::CallOutBox> currentCallOut;
    std::array<int, 2> meterRowMarks {};
    juce::Rectangle<int> sectionTableArea;
    int lastRole = -1;
    int lastRoleConflict = -1;
    int lastTargetMode = -1;
    int lastSectionCount = -1;
    // What the INST status card last showed: its language and the connected VOCALs it names.
    std::pair<int, int> instCardShown { -1, -1 };
    int boundSection = -1;
    int shownSection = 0;
    int offsetEditSection = -1;
    PublishedOffsetCache publishedOffsetCache;
    int shownAbState = -1;
    bool chartFeedFlag = false;
    int chartSection = -1;
    // The dynamics of the chart section, invalid while it learns or before it is computed.
    DynamicsComparison chartDynamics;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarrowinEditor)
};
