#pragma once

#include "engines/CustomWeighting.h"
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

    // A value read-out that turns into an inline editor.
    class HoverEditLabel : public juce::Label
    {
    public:
        HoverEditLabel() = default;
    };

    // The INST panel's call-to-action buttons.
    class PrimaryCtaButton : public juce::TextButton
    {
    public:
        explicit PrimaryCtaButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}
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

    // Refreshers the layout and the constructor call.
    void applyTooltips (int language);
    void updateMeterModeLabels();
    void updateRoleTabs();
    void applyChartView();
    void refreshOffsetTargets();
    void showOffsetTargetMenu();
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
    };

    struct LearnStatusState
    {
        float value = 0.0f;
        int32_t first = -1;
        int32_t second = 0;
    };

    struct SectionRowCache
    {
        int32_t state = 0;
        bool flag = false;
        int32_t value = 0;
    };

    struct SectionValueCache
    {
        bool shown = false;
        std::array<uint32_t, 3> words {};
        double first = std::numeric_limits<double>::quiet_NaN();
        double second = std::numeric_limits<double>::quiet_NaN();
        bool flag = false;
        std::array<uint32_t, 2> moreWords {};
        int32_t state = -1;
        int16_t small = 0;
        bool lastFlag = false;
    };

    struct SectionRowAreas
    {
        std::array<juce::Rectangle<int>, 16> rows;
        std::array<juce::Rectangle<int>, 16> badges;
        std::array<juce::Rectangle<int>, 16> cells;
    };

    struct LearnButtonState
    {
        int32_t state = -1;
        bool pulse = false;
        int32_t phase = 0;
    };

    struct MeterCaptionState
    {
        int64_t mode = -1;
        float value = -1.0f;
    };

    struct HistoryChartCache
    {
        int32_t section = -1;
        std::array<int32_t, 3> words {};
        bool flag = false;
        bool dataValid = false;
    };

    struct SpectrumFeedState
    {
        int32_t section = -1;
        bool flag = false;
        int32_t count = 0;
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

    struct TargetModeState
    {
        bool shown = false;
        uint64_t revision = 0;
        bool flag = false;
    };

    struct PartnerMeterLevels
    {
        std::vector<float> levels;
        std::vector<float> scratch;
    };

    struct PublishedOffsetCache
    {
        int32_t section = 0;
        float offsetDb = 0.0f;
        int32_t word = 0;
        int32_t gainWord = 0;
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
    std::array<uint64_t, 8> sectionTableState {};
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
    PrimaryCtaButton openTargetButton { "SET INST TARGET LUFS" };
    PrimaryCtaButton closeTargetButton { "BACK TO INST STATUS" };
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
    int boundSection = -1;
    int shownSection = 0;
    int offsetEditSection = -1;
    PublishedOffsetCache publishedOffsetCache;
    int shownAbState = -1;
    bool chartFeedFlag = false;
    int chartSection = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarrowinEditor)
};
