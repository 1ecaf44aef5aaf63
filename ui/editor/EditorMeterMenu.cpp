// The meter read-out menu, and the captions that name what the meters measure.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/LinkRegistry.h"
#include "plugin/TarrowinProcessor.h"
#include "ui/editor/EditorShared.h"
#include "ui/widgets/TextBuilders.h"

namespace
{
// Item ids of the meter read-out menu; the handler tells items apart by these numbers alone, so
// masked peers take 101 to 132, below the range and RMS Time ids.
enum MeterMenuId
{
    momentaryId = 1,
    shortTermId = 2,
    integratedId = 3,
    firstPeerId = 100,
    displayRangeId = 200,
    // Only ever given to a disabled note, so it never comes back as a result.
    lockedNoteId = 399,
    rmsTimeId = 400,
    // Peers past the mask's 32 bits: ids that can meet neither the range nor the RMS Time entry.
    firstUnmaskedPeerId = 500
};

// Number of peers that own a bit in hiddenVocalMask: vocal index n uses bit n - 1, so indices 1 to
// 32 fill the 32 bits.
constexpr int maskedPeers = 32;
// Kind number handed to showRangeEditPopup when Set display range is picked.
constexpr int meterRangeKind = 0;

// Menu label of a peer: its instance name, or Vo with its vocal index when the name is missing or
// empty, e.g. index 3 gives Vo3.
juce::String peerName (const LinkSlot& slot, int vocalIndex)
{
    const auto name = slot.getInstanceName();

    if (name == nullptr || name->empty())
        return "Vo" + juce::String (vocalIndex);

    // The name is read as UTF-8, with its size as the byte count.
    return juce::String::fromUTF8 (name->data(), (int) name->size());
}
} // namespace

//==================================================================================================
void TarrowinEditor::updateMeterModeLabels()
{
    const auto displayMode = processorRef.meterDispMode.load();
    const auto mode = trw::editor::clampedMeasurementMode (processorRef);
    const auto rmsTime = processorRef.rmsTimeSec.load();
    // Packs both modes into the one number that refreshMeterCaptions compares against; while the
    // measurement mode stays below 4 each pair is distinct, e.g. display mode 2 with measurement
    // mode 1 gives 9.
    meterCaptionState.mode = (int64_t) displayMode * 4 + mode;
    meterCaptionState.value = rmsTime;

    // Measurement mode 0 is loudness; every other mode is labelled RMS.
    const juce::String tabText (mode == 0 ? "LUFS" : "RMS");

    // Only a changed text triggers a layout, so repeated calls with the same mode do no layout
    // work.
    if (lufsTab.getButtonText() != tabText)
    {
        lufsTab.setButtonText (tabText);

        // The tab widths follow their texts; before the tabs join the window there is nothing to move.
        if (lufsTab.getParentComponent() != nullptr)
        {
            // The chart of this instance's role gives the area that the tabs are laid out in.
            const auto& chart = processorRef.getRoleValue() == roleVocal ? vocalHistoryChart : instHistoryChart;
            layoutChartArea (chart.getBounds());
        }
    }

    const auto base = modeShortName (mode);

    if (mode == 0)
    {
        // Display mode 2 is Integrated, 1 Momentary and any other value Short-term, the same
        // mapping that ticks the entries in makeMeterModeMenu.
        const char* subCaption = displayMode == 2 ? "Integrated" : displayMode == 1 ? "Momentary" : "Short-term";
        readoutModeButton.setButtonText (juce::String (subCaption) + " LUFS");
        vocalMeterSubCaption.setText (subCaption, juce::dontSendNotification);
        instMeterSubCaption.setText (subCaption, juce::dontSendNotification);
    }
    else
    {
        // In the RMS modes the sub-captions repeat the short mode name instead of a window name.
        readoutModeButton.setButtonText (mode == 1 ? "K-weighted RMS" : "Custom RMS");
        vocalMeterSubCaption.setText (base, juce::dontSendNotification);
        instMeterSubCaption.setText (base, juce::dontSendNotification);
    }

    vocalMeterCaption.setText ("Vocal " + base, juce::dontSendNotification);
    instMeterCaption.setText ("Inst " + base, juce::dontSendNotification);
    tableHeaderLabels[0].setText ("Vocal " + base, juce::dontSendNotification);
    tableHeaderLabels[1].setText ("Inst " + base, juce::dontSendNotification);
    vocalLufsHeading.setText ("VOCAL " + base, juce::dontSendNotification);
    instLufsHeading.setText ("INST " + base, juce::dontSendNotification);
}

//==================================================================================================
juce::PopupMenu TarrowinEditor::makeMeterModeMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);

    const auto mode = trw::editor::clampedMeasurementMode (processorRef);
    const auto language = processorRef.tooltipLang.load();

    if (mode != 0)
    {
        // The measurement settings are shared by every linked instance, so any of them learning
        // locks the RMS time here too.
        const auto learning = LinkRegistry::instance().isAnyInstanceLearning();
        // Disabled while learning; the time shows one decimal, e.g. 0.3 reads RMS Time: 0.3 s ...
        menu.addItem (rmsTimeId, "RMS Time: " + juce::String (processorRef.rmsTimeSec.load(), 1) + " s ...", ! learning);

        if (learning)
            menu.addItem (lockedNoteId, lockedWhileMeasuringText (language), false);
    }
    else
    {
        const auto displayMode = processorRef.meterDispMode.load();
        // Each loudness entry is ticked when its display mode is current: 1 momentary, 0
        // short-term, 2 integrated.
        menu.addItem (momentaryId, pickLanguageText ("Momentary LUFS (400 ms)", "Momentary LUFS（400ミリ秒）"),
                      true, displayMode == 1);
        menu.addItem (shortTermId, pickLanguageText ("Short-term LUFS (3 s)", "Short-term LUFS（3秒）"),
                      true, displayMode == 0);
        menu.addItem (integratedId, pickLanguageText ("Integrated LUFS", "Integrated LUFS（積分値）"),
                      true, displayMode == 2);
    }

    menu.addSeparator();
    menu.addItem (displayRangeId, pickLanguageText ("Set display range...", "表示範囲を設定..."));

    // Only a vocal instance offers the list of peers to show or hide.
    if (processorRef.getRoleValue() != roleVocal)
        return menu;

    const auto peers = processorRef.getVocalPeerSlots();

    if (! peers.empty())
        menu.addSeparator();

    // A set bit n - 1 means the peer with vocal index n is hidden.
    const auto hidden = (uint32_t) processorRef.hiddenVocalMask.load();
    auto nextUnmaskedId = (int) firstUnmaskedPeerId;

    for (const auto& slot : peers)
    {
        if (slot == nullptr)
            continue;

        const auto index = (int) slot->vocalIndex.load();

        // Indices below 1 have no mask bit and are left out of the list.
        if (index < 1)
            continue;

        const auto masked = index <= maskedPeers;
        // A masked peer gets 100 plus its index so the handler can recover the bit, e.g. index 5
        // is id 105 and bit 4; later peers get 500, 501 and so on in list order, and are always
        // ticked because no bit can hide them.
        const auto id = masked ? firstPeerId + index : nextUnmaskedId++;
        const auto shown = ! masked || (hidden & (1u << (index - 1))) == 0;
        const auto name = peerName (*slot, index);
        // Language 1 puts the Japanese wording after the name.
        const auto text = language == 1 ? name + juce::String::fromUTF8 (" を表示") : "Show " + name;
        menu.addItem (id, text, true, shown);
    }

    return menu;
}

void TarrowinEditor::showMeterModeMenu()
{
    // The menu answers asynchronously, possibly after the editor is gone; the SafePointer then
    // yields null and the result is dropped.
    juce::Component::SafePointer<TarrowinEditor> editor (this);

    makeMeterModeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&readoutModeButton),
                                       [editor] (int result)
                                       {
                                           if (auto* window = editor.getComponent())
                                               window->handleMeterModeMenuResult (result);
                                       });
}

void TarrowinEditor::handleMeterModeMenuResult (int result)
{
    // Zero is the result of a menu dismissed without a pick.
    if (result == 0)
        return;

    // The range and RMS Time ids both lie above firstPeerId, so they must be tested before the
    // peer branch, which would otherwise swallow them.
    if (result == displayRangeId)
    {
        showRangeEditPopup (meterRangeKind, readoutModeButton.getScreenBounds());
        return;
    }

    if (result == rmsTimeId)
    {
        showRmsTimePopup (readoutModeButton.getScreenBounds());
        return;
    }

    if (result >= firstPeerId)
    {
        // Only ids 101 to 132 carry a mask bit; ids from 500 change nothing and only repaint.
        if (result > firstPeerId && result <= firstPeerId + maskedPeers)
        {
            // e.g. result 103 is vocal index 3 and bit 1 << 2.
            const auto bit = (int32_t) (1u << (result - firstPeerId - 1));

            // Flips that peer's bit: a shown peer becomes hidden and a hidden one shown.
            if ((processorRef.hiddenVocalMask.load() & bit) != 0)
                processorRef.hiddenVocalMask.fetch_and (~bit);
            else
                processorRef.hiddenVocalMask.fetch_or (bit);
        }

        // The per-vocal bars and read-outs leave hidden peers out on their next paint.
        repaint();
        return;
    }

    if (result > 0)
    {
        // Maps the pick back to its display mode: momentary 1, short-term 0, otherwise 2;
        // integratedId is the only other item that can reach here.
        processorRef.meterDispMode.exchange (result == momentaryId ? 1 : result == shortTermId ? 0 : 2);
        // The labels follow at once instead of waiting for refreshMeterCaptions to notice the new
        // mode.
        updateMeterModeLabels();
        repaint();
    }
}

juce::String TarrowinEditor::pickLanguageText (const char* english, const char* japanese) const
{
    // Language 1 picks the Japanese text; a null text in the chosen language gives an empty
    // string.
    if (processorRef.tooltipLang.load() == 1)
        return japanese != nullptr ? juce::String::fromUTF8 (japanese) : juce::String();

    return english != nullptr ? juce::String::fromUTF8 (english) : juce::String();
}
