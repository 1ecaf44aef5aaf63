#pragma once

#include "ui/widgets/ClickOnlyControls.h"
#include "ui/widgets/FlatLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class TarrowinProcessor;

// The FX Gain Match panel, laid over the whole window. The window creates it on first use and
// only hides it when closed; it refreshes itself every 100 ms while shown. The engine is the only
// store of its settings: every refresh and every edit reads them afresh.
class FxGainMatchEditor : public juce::Component,
                          public juce::Timer
{
public:
    explicit FxGainMatchEditor (TarrowinProcessor& processor);
    ~FxGainMatchEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override { trw::ui::takeBackFocusFromClosedField (*this, cause); }
    void timerCallback() override;

    // [message thread] Re-reads the engine and sets every control.
    void refresh();
    // [message thread] Sets the texts that come in two languages for the instance's language; the
    // capture caption and the detail line follow it at every refresh.
    void applyTexts();

    // [message thread] Gives the panel the keyboard focus: at once when its window is the active
    // one, else at the first tick after the window became active again.
    void claimKeyboardFocus();

    // The alignment box's texts: "AUTO" for a negative delay, else whole milliseconds.
    static juce::String delayToText (double delayMs);
    // -1 for any text with "auto" in it, else its leading number (0 without one).
    static double textToDelay (const juce::String& text);

    // JUCE 7 has no glyph fallback and the base look resolves every font to JetBrains Mono, so
    // the panel's Japanese texts would draw as empty boxes: this look draws any text that needs
    // it in IBM Plex Sans JP at the same height.
    class PanelLookAndFeel : public FlatLookAndFeel
    {
    public:
        juce::Font getLabelFont (juce::Label& label) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isOver, bool isDown) override;
        juce::Font getPopupMenuFont() override;
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;

    private:
        juce::String menuItemText;
    };

    struct Sender
    {
        juce::String id;
        juce::String name;
        bool available = true;
    };

    TarrowinProcessor& processor;
    PanelLookAndFeel lookAndFeel;
    juce::Viewport viewport;
    juce::Component content;

    juce::Label title, placementCaption, nameCaption, sourceCaption, statusLine, levelLine, detailLine,
        responseCaption, gainLimitCaption, alignmentCaption, helpText;
    trw::ui::ClickOnlyComboBox placementList, sourceList, responseList;
    juce::TextEditor nameEditor;
    juce::Slider gainLimit, alignment;
    juce::TextButton closeButton, captureButton, matchButton, holdButton, bypassButton, resyncButton, newIdButton;

    const std::vector<Sender>& getSenders() const noexcept { return senders; }
    juce::Rectangle<int> getCard() const noexcept { return card; }
    int getRefreshCount() const noexcept { return refreshCount; }

    static constexpr int contentHeight = 470;

private:
    bool isJapanese() const;
    // Undo step, edit, refresh; nothing while the panel writes its own controls.
    template <typename Edit>
    void edit (Edit&& change);
    void rebuildSourceList();
    void commitName();
    void applyNameFont();
    void close();
    void takeClaimedFocus();
    void beginSliderDrag (bool& dragging);
    void endSliderDrag (bool& dragging);
    // Escape during a slider drag: the engine's value of the press is back, the drag's undo step
    // is withdrawn and the rest of the drag changes nothing.
    void cancelSliderDrag();
    static void showChoice (juce::ComboBox& list, int id, int& shown);

    std::vector<Sender> senders;
    // The engine's value each list was last set to (-1: set it on the next refresh).
    int shownPlacement = -1, shownSpeed = -1, shownSource = -1;
    bool focusClaimed = false;
    bool refreshing = false;
    bool gainLimitDragging = false;
    bool alignmentDragging = false;
    bool sliderDragCancelled = false;
    uint64_t sliderDragUndoStep = 0;
    float limitAtPress = 12.0f;
    int delayAtPress = -1;
    int refreshCount = 0;
    juce::Rectangle<int> card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxGainMatchEditor)
};
