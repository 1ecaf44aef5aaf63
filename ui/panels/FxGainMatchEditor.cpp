// The FX Gain Match panel writes to the engine in two ways: settings copies stored back whole
// (placement, source, name, id) and single atomic fields that the audio thread reads at its next
// block. Every control callback does nothing while refresh writes the controls, so refreshing
// records no undo step and never loops back into the engine.

#include "ui/panels/FxGainMatchEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "plugin/vst3/ClickFocus.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/QuietSetters.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace colours = trw::ui::colours;
using trw::ui::setEnabledIfChanged;
using trw::ui::setTextIfChanged;

constexpr int cardMaxWidth = 660;
constexpr int cardMaxHeight = 520;
constexpr int cardMargin = 16;
constexpr int scrollBarRoom = 14;
constexpr int minimumContentWidth = 280;
// Every fifth refresh, 500 ms at the 100 ms timer: the sender list needs the registry mutex.
constexpr int senderRebuildInterval = 5;
constexpr float noLevelDb = -119.0f;

juce::String pick (bool japanese, const char* english, const char* japaneseText)
{
    return japanese ? juce::String::fromUTF8 (japaneseText) : juce::String (english);
}

juce::String levelText (float db)
{
    return db <= noLevelDb ? juce::String ("--") : juce::String (db, 1);
}
} // namespace

//==============================================================================
juce::Font FxGainMatchEditor::PanelLookAndFeel::getLabelFont (juce::Label& label)
{
    auto text = label.getText();
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()); box != nullptr && text.isEmpty())
        text = box->getTextWhenNothingSelected();

    if (trw::ui::needsJapaneseFont (text))
        return label.getFont().isBold() ? trw::ui::japaneseBoldFont (label.getFont().getHeight())
                                        : trw::ui::japaneseFont (label.getFont().getHeight());

    return FlatLookAndFeel::getLabelFont (label);
}

juce::Font FxGainMatchEditor::PanelLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (trw::ui::needsJapaneseFont (button.getButtonText()))
        return trw::ui::japaneseFont (juce::jmin (0.6f * (float) buttonHeight, 15.0f));

    return FlatLookAndFeel::getTextButtonFont (button, buttonHeight);
}

void FxGainMatchEditor::PanelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isOver,
                                                          bool isDown)
{
    if (! trw::ui::needsJapaneseFont (button.getButtonText()))
    {
        FlatLookAndFeel::drawButtonText (g, button, isOver, isDown);
        return;
    }

    const auto height = button.getHeight();
    g.setFont (getTextButtonFont (button, height));
    g.setColour (juce::Colour (colours::text));
    g.drawFittedText (button.getButtonText(), 2, 0, juce::jmax (0, button.getWidth() - 4), height,
                      juce::Justification::centred, 1, 0.0f);
}

juce::Font FxGainMatchEditor::PanelLookAndFeel::getPopupMenuFont()
{
    const auto font = FlatLookAndFeel::getPopupMenuFont();
    return trw::ui::needsJapaneseFont (menuItemText) ? trw::ui::japaneseFont (font.getHeight()) : font;
}

void FxGainMatchEditor::PanelLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                             bool isSeparator, bool isActive, bool isHighlighted,
                                                             bool isTicked, bool hasSubMenu, const juce::String& text,
                                                             const juce::String& shortcutKeyText,
                                                             const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The base draws the item in getPopupMenuFont, which has no other way to see the item's text.
    menuItemText = text;
    FlatLookAndFeel::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                        shortcutKeyText, icon, textColour);
    menuItemText.clear();
}

//==============================================================================
FxGainMatchEditor::FxGainMatchEditor (TarrowinProcessor& p) : processor (p)
{
    title.setText ("FX GAIN MATCH", juce::dontSendNotification);

    for (auto* label : { &title, &placementCaption, &nameCaption, &sourceCaption, &statusLine, &levelLine, &detailLine,
                         &responseCaption, &gainLimitCaption, &alignmentCaption, &helpText })
    {
        label->setFont (trw::ui::monoFont (13.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (colours::panelCaption));
        content.addAndMakeVisible (*label);
    }

    title.setFont (trw::ui::monoFont (20.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colour (colours::text));
    statusLine.setFont (trw::ui::monoFont (14.0f, juce::Font::bold));
    statusLine.setColour (juce::Label::textColourId, juce::Colour (colours::accent));
    levelLine.setFont (trw::ui::monoFont (20.0f));
    levelLine.setColour (juce::Label::textColourId, juce::Colour (colours::text));
    helpText.setJustificationType (juce::Justification::topLeft);

    placementList.setComponentID ("fx-mode");
    placementList.addItemList ({ "Off", "Before", "After", "Before + After" }, 1);
    placementList.onChange = [this]
    {
        shownPlacement = -1;
        edit ([this]
              {
                  auto& engine = processor.getFxGainMatch();
                  auto settings = engine.getSettings();
                  settings.mode = placementList.getSelectedId() - 1;
                  engine.setSettings (settings);
              });
    };

    sourceList.setComponentID ("fx-source");
    sourceList.onChange = [this]
    {
        shownSource = -1;
        const auto index = sourceList.getSelectedId() - 1;
        if (index < 0 || index >= (int) senders.size())
            return;

        const auto id = senders[(size_t) index].id;
        edit ([this, id] { processor.getFxGainMatch().setSource (id); });
    };

    responseList.addItemList ({ "Slow / 6 s", "Normal / 3 s", "Fast / 1 s" }, 1);
    responseList.onChange = [this]
    {
        // The engine's speed store also restarts the averaging and the alignment search.
        shownSpeed = -1;
        edit ([this] { processor.getFxGainMatch().setSpeed (juce::jlimit (0, 2, responseList.getSelectedId() - 1)); });
    };

    nameEditor.setMultiLine (false);
    nameEditor.setSelectAllWhenFocused (true);
    nameEditor.onReturnKey = [this] { commitName(); };
    nameEditor.onFocusLost = [this] { commitName(); };
    // Escape leaves the field as it leaves the window's own name field: what was typed goes, and
    // the keys go back to the panel, whose next Escape closes it. Without this the field kept the
    // keys and every Escape, so only a click let the user out.
    nameEditor.onEscapeKey = [this]
    {
        nameEditor.setText (processor.getFxGainMatch().getSettings().name, false);
        if (isShowing())
            grabKeyboardFocus();
    };
    nameEditor.onTextChange = [this] { applyNameFont(); };

    gainLimit.setSliderStyle (juce::Slider::LinearHorizontal);
    gainLimit.setTextBoxStyle (juce::Slider::TextBoxRight, false, 94, 28);
    gainLimit.setTextBoxIsEditable (true);
    gainLimit.setRange (1.0, 24.0, 1.0);
    gainLimit.setTextValueSuffix (" dB");
    // One undo step per drag, taken at its start; a typed value comes inside its own drag start
    // and end, so it is one step too.
    gainLimit.onDragStart = [this] { beginSliderDrag (gainLimitDragging); };
    gainLimit.onDragEnd = [this] { endSliderDrag (gainLimitDragging); };
    gainLimit.onValueChange = [this]
    {
        if (refreshing)
            return;
        if (sliderDragCancelled)
        {
            refresh();
            return;
        }
        if (! gainLimitDragging)
            processor.pushUndoSnapshot();
        processor.getFxGainMatch().setLimitDb ((float) gainLimit.getValue());
    };

    alignment.setSliderStyle (juce::Slider::LinearHorizontal);
    alignment.setTextBoxStyle (juce::Slider::TextBoxRight, false, 94, 28);
    alignment.setTextBoxIsEditable (true);
    alignment.textFromValueFunction = [] (double value) { return delayToText (value); };
    alignment.valueFromTextFunction = [] (const juce::String& text) { return textToDelay (text); };
    alignment.setRange (-1.0, 2000.0, 1.0);
    alignment.onDragStart = [this] { beginSliderDrag (alignmentDragging); };
    alignment.onDragEnd = [this] { endSliderDrag (alignmentDragging); };
    alignment.onValueChange = [this]
    {
        if (refreshing)
            return;
        if (sliderDragCancelled)
        {
            refresh();
            return;
        }
        if (! alignmentDragging)
            processor.pushUndoSnapshot();
        // The engine's delay store also restarts the alignment search.
        processor.getFxGainMatch().setDelayMs ((int) alignment.getValue());
    };

    closeButton.setComponentID ("fx-close");
    closeButton.onClick = [this] { close(); };

    captureButton.setComponentID ("fx-capture");
    captureButton.onClick = [this]
    {
        edit ([this]
              {
                  auto& engine = processor.getFxGainMatch();
                  if (engine.getStatus().capturing)
                      engine.cancelCapture();
                  else
                      engine.requestCapture();
              });
    };

    matchButton.onClick = [this] { edit ([this] { processor.getFxGainMatch().requestZeroReference(); }); };

    holdButton.setComponentID ("fx-hold");
    holdButton.setButtonText ("HOLD");
    holdButton.onClick = [this]
    {
        edit ([this]
              {
                  auto& engine = processor.getFxGainMatch();
                  engine.setHold (! engine.getSettings().hold);
              });
    };

    bypassButton.setButtonText ("FX BYPASS");
    bypassButton.onClick = [this]
    {
        edit ([this]
              {
                  auto& engine = processor.getFxGainMatch();
                  engine.setBypass (! engine.getSettings().bypass);
              });
    };

    resyncButton.onClick = [this] { processor.getFxGainMatch().touch(); };

    newIdButton.onClick = [this] { edit ([this] { processor.getFxGainMatch().renewId(); }); };

    for (auto* component : std::initializer_list<juce::Component*> {
             &placementList, &sourceList, &responseList, &nameEditor, &gainLimit, &alignment, &closeButton,
             &captureButton, &matchButton, &holdButton, &bypassButton, &resyncButton, &newIdButton })
        content.addAndMakeVisible (component);

    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    // The framework's viewport takes the keys to scroll by; here it would only be a Tab stop that
    // shows nothing.
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    setComponentID ("fx-gain-match-editor");
    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    // The panel covers the window: Tab moves among its own controls, never to those under it,
    // where Escape would no longer reach the panel.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Escape closes the panel: a field's typing that ends in the panel leaves the keyboard with
    // the window.
    getProperties().set (trw::trwHoldsKeyboard, true);
    applyTexts();
    refresh();
}

FxGainMatchEditor::~FxGainMatchEditor()
{
    stopTimer();
    viewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
}

bool FxGainMatchEditor::isJapanese() const
{
    return processor.tooltipLang.load() == 1;
}

// The panel lives as long as its window and the language may change in between, so the texts
// are set again whenever the panel opens and whenever the window switches its language.
void FxGainMatchEditor::applyTexts()
{
    const auto japanese = isJapanese();

    setTextIfChanged (placementCaption, pick (japanese, "Placement", "このOSVの役割"));
    setTextIfChanged (nameCaption, pick (japanese, "Before name", "基準の名前"));
    setTextIfChanged (sourceCaption, pick (japanese, "Before source", "接続するBefore"));
    setTextIfChanged (responseCaption, pick (japanese, "Response", "追従速度"));
    setTextIfChanged (gainLimitCaption, pick (japanese, "Gain limit", "補償範囲"));
    setTextIfChanged (alignmentCaption, pick (japanese, "Alignment", "遅延の調整"));
    setTextIfChanged (helpText, pick (japanese,
                                      "Before sends the OSV output. After compensates its input.\nSet the reference before "
                                      "adjusting effects; HOLD keeps the last correction.",
                                      "BeforeはOSVの出力を送信、AfterはOSVの入力を補償します。\nEQ・コンプを動かす前に基準を取得。HOLDで補償を固定できます。"));

    const auto noSource = pick (japanese, "Select the Before instance", "処理前のOSVを選択");
    if (sourceList.getTextWhenNothingSelected() != noSource)
        sourceList.setTextWhenNothingSelected (noSource);

    setTextIfChanged (closeButton, pick (japanese, "Close", "閉じる"));
    setTextIfChanged (matchButton, pick (japanese, "Match Before", "処理前と同じ音量"));
    setTextIfChanged (resyncButton, pick (japanese, "Re-sync", "再同期"));
    setTextIfChanged (newIdButton, pick (japanese, "New ID", "IDを再発行"));
}

template <typename Edit>
void FxGainMatchEditor::edit (Edit&& change)
{
    if (refreshing)
        return;

    processor.pushUndoSnapshot();
    change();
    refresh();
}

void FxGainMatchEditor::beginSliderDrag (bool& dragging)
{
    dragging = true;
    sliderDragCancelled = false;
    const auto settings = processor.getFxGainMatch().getSettings();
    limitAtPress = settings.limitDb;
    delayAtPress = settings.delayMs;
    sliderDragUndoStep = processor.pushUndoSnapshot();
}

void FxGainMatchEditor::endSliderDrag (bool& dragging)
{
    dragging = false;
    sliderDragCancelled = false;
}

void FxGainMatchEditor::cancelSliderDrag()
{
    auto& engine = processor.getFxGainMatch();
    const auto settings = engine.getSettings();

    if (settings.limitDb != limitAtPress)
        engine.setLimitDb (limitAtPress);
    // The delay's store also restarts the alignment search: only when the drag moved it.
    if (settings.delayMs != delayAtPress)
        engine.setDelayMs (delayAtPress);

    processor.withdrawUndoSnapshot (sliderDragUndoStep);
    sliderDragCancelled = true;
    refresh();
}

void FxGainMatchEditor::commitName()
{
    if (refreshing)
        return;

    const auto text = nameEditor.getText();
    if (text == processor.getFxGainMatch().getSettings().name)
        return;

    edit ([this, text] { processor.getFxGainMatch().setName (text); });
}

void FxGainMatchEditor::applyNameFont()
{
    const auto font = trw::ui::needsJapaneseFont (nameEditor.getText()) ? trw::ui::japaneseFont (15.0f)
                                                                          : trw::ui::monoFont (15.0f);
    nameEditor.setFont (font);
    nameEditor.applyFontToAllText (font);
}

void FxGainMatchEditor::close()
{
    focusClaimed = false;
    setVisible (false);
    stopTimer();
}

void FxGainMatchEditor::claimKeyboardFocus()
{
    focusClaimed = true;
    takeClaimedFocus();
}

// A menu picked by keyboard still holds the keyboard when its callback opens the panel, and the
// framework drops a focus request while the window is not the active one; when the window gets
// the keyboard back, the framework hands it to whatever had it before the menu. So the panel asks
// again on its ticks until it holds the focus, but only while its window is the active one, so
// that it never takes the keyboard from another window.
void FxGainMatchEditor::takeClaimedFocus()
{
    if (! focusClaimed || ! isShowing())
        return;

    if (! hasKeyboardFocus (true))
        if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
            grabKeyboardFocus();

    focusClaimed = ! hasKeyboardFocus (true);
}

void FxGainMatchEditor::timerCallback()
{
    takeClaimedFocus();
    refresh();
}

//==============================================================================
void FxGainMatchEditor::refresh()
{
    const juce::ScopedValueSetter<bool> guard (refreshing, true);

    const auto& engine = processor.getFxGainMatch();
    const auto settings = engine.getSettings();
    const auto status = engine.getStatus();
    const auto japanese = isJapanese();

    showChoice (placementList, settings.mode + 1, shownPlacement);
    showChoice (responseList, settings.speed + 1, shownSpeed);
    gainLimit.setValue (settings.limitDb, juce::dontSendNotification);
    alignment.setValue (settings.delayMs, juce::dontSendNotification);

    if (! nameEditor.hasKeyboardFocus (true) && nameEditor.getText() != settings.name)
    {
        nameEditor.setText (settings.name, false);
        applyNameFont();
    }

    // A list rebuilt under an open popup would shift the items the user is about to pick from,
    // and the pick maps into the new list: it waits until the popup has closed.
    if ((refreshCount % senderRebuildInterval == 0 || senders.empty()) && ! sourceList.isPopupActive())
        rebuildSourceList();
    ++refreshCount;

    auto selected = 0;
    for (int i = 0; i < (int) senders.size(); ++i)
        if (senders[(size_t) i].id == settings.source)
            selected = i + 1;

    if (! sourceList.isPopupActive())
        showChoice (sourceList, selected, shownSource);

    const auto captureText = status.capturing ? pick (japanese, "Cancel reference", "基準取得を中止")
                                              : pick (japanese, "Keep current balance", "現在のバランスを基準に開始");
    if (captureButton.getButtonText() != captureText)
        captureButton.setButtonText (captureText);

    const auto before = (settings.mode & 1) != 0;
    const auto after = (settings.mode & 2) != 0;
    const auto hasSource = selected != 0;

    for (auto* component : std::initializer_list<juce::Component*> { &nameEditor, &newIdButton })
        setEnabledIfChanged (*component, before);
    for (auto* component : std::initializer_list<juce::Component*> { &sourceList, &responseList, &gainLimit,
                                                                     &alignment, &resyncButton, &bypassButton })
        setEnabledIfChanged (*component, after);
    setEnabledIfChanged (holdButton, after && settings.ready);
    setEnabledIfChanged (captureButton, after && hasSource && ! settings.bypass);
    setEnabledIfChanged (matchButton, after && hasSource && ! settings.bypass);

    const juce::String holdText (settings.hold ? "AUTO / RESUME" : "HOLD");
    if (holdButton.getButtonText() != holdText)
        holdButton.setButtonText (holdText);

    bypassButton.setToggleState (settings.bypass, juce::dontSendNotification);

    setTextIfChanged (statusLine, trw::FxGainMatchEngine::statusText (status.status));

    setTextIfChanged (levelLine, "BEFORE  " + levelText (status.beforeDb) + "     AFTER  " + levelText (status.afterDb)
                                     + "     FX  " + (status.appliedGainDb >= 0.0f ? "+" : "")
                                     + juce::String (status.appliedGainDb, 1) + " dB");

    setTextIfChanged (detailLine, juce::String (settings.speed == 1 ? "LUFS-S" : "K-weighted average") + "   |   "
                                      + juce::String (status.windowSeconds, 1) + " s   |   "
                                      + pick (japanese, "Delay ", "遅延 ") + juce::String (status.measuredDelayMs, 1)
                                      + " ms   |   ID " + settings.id.substring (0, 6));
}

void FxGainMatchEditor::rebuildSourceList()
{
    std::vector<Sender> listed;
    for (const auto& entry : processor.getFxGainMatch().listSenders())
        listed.push_back ({ entry.id, entry.name, true });

    // The same list again is no change: the items stay, so the list does not repaint.
    const auto same = [] (const Sender& a, const Sender& b) { return a.id == b.id && a.name == b.name; };
    if (std::equal (listed.begin(), listed.end(), senders.begin(), senders.end(), same))
        return;

    senders = std::move (listed);
    shownSource = -1;
    sourceList.clear (juce::dontSendNotification);
    for (int i = 0; i < (int) senders.size(); ++i)
        sourceList.addItem (senders[(size_t) i].name + " [" + senders[(size_t) i].id.substring (0, 6) + "]", i + 1);
}

// A list hands the item the user picked to onChange only once the message loop comes round; a
// tick in between that set the engine's value again would undo the pick. So a list is set only
// when the engine's value moved, and onChange (which edits and refreshes) asks for it afresh.
void FxGainMatchEditor::showChoice (juce::ComboBox& list, int id, int& shown)
{
    if (id == shown)
        return;

    list.setSelectedId (id, juce::dontSendNotification);
    shown = id;
}

//==============================================================================
juce::String FxGainMatchEditor::delayToText (double delayMs)
{
    if (delayMs < 0.0)
        return "AUTO";

    return juce::String ((int) delayMs) + " ms";
}

double FxGainMatchEditor::textToDelay (const juce::String& text)
{
    if (text.containsIgnoreCase ("auto"))
        return -1.0;

    return text.getDoubleValue();
}

bool FxGainMatchEditor::keyPressed (const juce::KeyPress& key)
{
    if (trw::ui::keepTabInsidePanel (*this, key))
        return true;

    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown())
    {
        if ((gainLimitDragging || alignmentDragging) && ! sliderDragCancelled)
            cancelSliderDrag();
        else
            closeButton.onClick();
        return true;
    }

    return false;
}

std::unique_ptr<juce::ComponentTraverser> FxGainMatchEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<trw::ui::PanelFocusTraverser>();
}

//==============================================================================
void FxGainMatchEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto cardWidth = juce::jmin (w - 2 * cardMargin, cardMaxWidth);
    const auto cardHeight = juce::jmin (h - 2 * cardMargin, cardMaxHeight);
    card = { cardMargin + (juce::jmax (w - 2 * cardMargin, 0) - cardWidth) / 2,
             cardMargin + (juce::jmax (h - 2 * cardMargin, 0) - cardHeight) / 2, cardWidth, cardHeight };

    viewport.setBounds (card.getX() + 16, card.getY() + 16, juce::jmax (cardWidth - 32, 0),
                        juce::jmax (cardHeight - 32, 0));

    const auto c = juce::jmax (viewport.getWidth() - scrollBarRoom, minimumContentWidth);
    content.setSize (c, contentHeight);

    title.setBounds (0, 0, c - 95, 34);
    closeButton.setBounds (c - 86, 0, 86, 32);
    placementCaption.setBounds (0, 48, 132, 30);
    placementList.setBounds (136, 48, c - 136, 30);
    nameCaption.setBounds (0, 87, 132, 30);
    nameEditor.setBounds (136, 87, c - 242, 30);
    newIdButton.setBounds (c - 100, 87, 100, 30);
    sourceCaption.setBounds (0, 126, 132, 30);
    sourceList.setBounds (136, 126, c - 136, 30);
    statusLine.setBounds (0, 169, c, 25);
    levelLine.setBounds (0, 198, c, 35);
    detailLine.setBounds (0, 232, c, 25);
    captureButton.setBounds (0, 272, c / 2 - 4, 34);
    matchButton.setBounds (c / 2 + 4, 272, c / 2 - 4, 34);
    holdButton.setBounds (0, 314, c / 3 - 6, 30);
    bypassButton.setBounds (c / 3 + 2, 314, c / 3 - 6, 30);
    resyncButton.setBounds (2 * c / 3 + 4, 314, c / 3 - 4, 30);
    responseCaption.setBounds (0, 356, 92, 28);
    responseList.setBounds (96, 356, 150, 28);
    gainLimitCaption.setBounds (260, 356, 90, 28);
    gainLimit.setBounds (350, 356, c - 350, 28);
    alignmentCaption.setBounds (0, 392, 132, 30);
    alignment.setBounds (136, 392, c - 136, 30);
    helpText.setBounds (0, 428, c, 42);
}

void FxGainMatchEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (colours::scrim));
    trw::ui::fillSheen (g, card, juce::Colour (colours::field));
    g.setColour (juce::Colour (colours::border));
    g.drawRect (card, 1);
}
