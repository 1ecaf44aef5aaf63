// How the Custom Weighted RMS panel hands its pending curve over, closes, and keeps presets.
// The processor's curve changes only through Apply; presets, saving and deleting change the
// pending copy and the settings file, never what is measured.

#include "ui/panels/CustomWeightedRmsEditor.h"

#include "plugin/LinkRegistry.h"
#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"

namespace
{
// Ids in the preset box: 0 selects nothing, the factory presets take 1 and 2, and the user preset
// at list index i takes 100 + i, so subtracting firstUserId gives the index back.
constexpr int standardKId = 1;
constexpr int flatId = 2;
constexpr int firstUserId = 100;
} // namespace

juce::String CustomWeightedRmsEditor::text (const char* english, const char* japanese) const
{
    // The Japanese text is read as UTF-8 bytes; the English text goes through the plain
    // constructor.
    return isJapanese() ? juce::String (juce::CharPointer_UTF8 (japanese)) : juce::String (english);
}

//==============================================================================
void CustomWeightedRmsEditor::requestApply()
{
    // Sanitised in place before the comparison, so the pending copy is compared, and later
    // applied, in its sanitised form; an equal curve just closes the panel with nothing cleared or
    // stopped.
    trw::weighting::sanitiseBands (pendingBands);

    if (pendingBands == processor->getCustomWeighting())
    {
        setVisible (false);
        return;
    }

    // This instance's own results count whatever its role; another's only while it is linked,
    // which the registry's walk asks.
    const auto results = processor->hasAnySectionData() || LinkRegistry::instance().isAnyInstanceHoldingData();
    const auto measuring = LinkRegistry::instance().isAnyInstanceLearning();

    // With no results and no measurement to lose, no question is asked.
    if (! results && ! measuring)
    {
        applyPending();
        return;
    }

    // Example: with both results and a measurement, the message is the clearing line, the stopping
    // line, then the undo line; with a measurement only, the stopping line comes first with no
    // leading break.
    juce::String message;
    if (results)
        message = text ("Existing Custom RMS results will be cleared.", u8"既存のCustom RMS測定結果を消去します。");
    if (measuring)
        message << (message.isEmpty() ? "" : "\n")
                << text ("A measurement in progress will stop.", u8"進行中の測定を停止します。");
    message << "\n" << text ("This can be undone.", u8"この操作は元に戻せます。");

    showConfirm (text ("Apply Custom RMS settings?", u8"Custom RMS設定を適用しますか？"), message,
                 text ("Apply", u8"適用"), [this] { applyPending(); });
}

void CustomWeightedRmsEditor::applyPending()
{
    auto& registry = LinkRegistry::instance();
    // The registry is asked again here rather than relying on requestApply's answer, since the
    // confirm card may have waited while a measurement started.
    if (registry.isAnyInstanceLearning())
        registry.abortLearningOnAll();

    // The current RMS time is read from the processor's atomic and passed on unchanged with the
    // new curve.
    processor->setCustomWeighting (pendingBands, processor->rmsTimeSec.load());
    setVisible (false);
}

void CustomWeightedRmsEditor::showConfirm (const juce::String& title, const juce::String& message,
                                           const juce::String& confirmText, std::function<void()> action,
                                           juce::Component* keysOnCancel)
{
    // Sized at each showing, so the card covers the panel at whatever size it has now.
    confirmDialog.setBounds (getLocalBounds());
    confirmDialog.show (title, message, confirmText, text ("Cancel", u8"キャンセル"), isJapanese(), std::move (action),
                        keysOnCancel);
}

void CustomWeightedRmsEditor::cancel()
{
    // Closing hides the panel without touching the processor's curve; pendingBands is left as it
    // is.
    closeSavePanel();
    setVisible (false);
}

//==============================================================================
void CustomWeightedRmsEditor::rebuildPresetMenu()
{
    // Read from the settings on every rebuild, so the ids below always come from the indexes of
    // this freshly read list.
    userPresets = AppSettings::getInstance().getCustomWeightedRmsPresets();

    presetBox.clear (juce::dontSendNotification);
    presetBox.addSectionHeading ("FACTORY");
    presetBox.addItem ("Standard K", standardKId);
    presetBox.addItem (text ("Flat", u8"フラット"), flatId);

    if (userPresets.empty())
        return;

    presetBox.addSectionHeading ("USER PRESETS");
    // An unnamed entry gets no item, but its index still counts, so the entry at index 2 keeps id
    // 102 whatever comes before it.
    for (size_t i = 0; i < userPresets.size(); ++i)
        if (userPresets[i].name.isNotEmpty())
            presetBox.addItem (userPresets[i].name, firstUserId + (int) i);
}

void CustomWeightedRmsEditor::pickPreset()
{
    const auto id = presetBox.getSelectedId();
    trw::CustomWeightingBands curve;

    // Id 0, or a user id past the end of the list, leaves the pending curve untouched.
    if (id == standardKId)
        curve = trw::weighting::standardKBands();
    else if (id == flatId)
        curve = trw::weighting::flatBands();
    else if (id >= firstUserId && id - firstUserId < (int) userPresets.size())
        curve = userPresets[(size_t) (id - firstUserId)].bands;
    else
        return;

    pendingBands = curve;
    onBandEdited (true);

    // Set after the edit handling, so the picked id is the one shown even where the curve also
    // equals another preset.
    presetId = id;
    presetBox.setSelectedId (id, juce::dontSendNotification);
    deleteButton.setEnabled (id >= firstUserId);
}

void CustomWeightedRmsEditor::syncPresetSelection()
{
    // A sanitised copy is compared against sanitised stored presets, so curves differing only in
    // what sanitising changes still match; pendingBands itself is not altered.
    auto c = pendingBands;
    trw::weighting::sanitiseBands (c);

    // The order of checks sets the priority: Standard K, then Flat, then the first matching user
    // preset; no match leaves 0.
    auto id = 0;
    if (c == trw::weighting::standardKBands())
    {
        id = standardKId;
    }
    else if (c == trw::weighting::flatBands())
    {
        id = flatId;
    }
    else
    {
        for (size_t i = 0; i < userPresets.size(); ++i)
        {
            auto stored = userPresets[i].bands;
            trw::weighting::sanitiseBands (stored);
            if (stored == c)
            {
                id = firstUserId + (int) i;
                break;
            }
        }
    }

    presetId = id;
    presetBox.setSelectedId (id, juce::dontSendNotification);
    deleteButton.setEnabled (id >= firstUserId);
}

void CustomWeightedRmsEditor::notePress()
{
    // Taken at the start of a drag so cancelPress can restore both the curve and the preset shown.
    atPress = { pendingBands, presetId };
}

void CustomWeightedRmsEditor::cancelPress()
{
    pendingBands = atPress.bands;
    // The controls are loaded without running their actions, so restoring does not start another
    // edit.
    syncSelectedBandControls();

    // The preset the press showed, even where the curve equals another preset too.
    presetId = atPress.presetId;
    presetBox.setSelectedId (presetId, juce::dontSendNotification);
    deleteButton.setEnabled (presetId >= firstUserId);
    repaint();
}

//==============================================================================
void CustomWeightedRmsEditor::setSavePanelOpen (bool open)
{
    savePanel.setVisible (open);
    repaint();
    saveOpenButton.setToggleState (open, juce::dontSendNotification);

    if (open)
    {
        // Layout runs before the panel comes to the front so it has its bounds; focus is taken
        // only while showing.
        resized();
        savePanel.toFront (false);
        if (isShowing())
            presetNameEditor.grabKeyboardFocus();
    }
    else if (isShowing())
    {
        grabKeyboardFocus();
    }
}

void CustomWeightedRmsEditor::closeSavePanel()
{
    savePanel.setVisible (false);
    repaint();
    saveOpenButton.setToggleState (false, juce::dontSendNotification);

    // A question still up keeps the keyboard: Escape must reach the card, not close the panel
    // under it with the card's action held.
    if (isShowing() && ! confirmDialog.isVisible())
        grabKeyboardFocus();
}

bool CustomWeightedRmsEditor::isValidPresetName (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    // Code points, counted from the UTF-8 form: every byte that is not a continuation byte.
    auto codePoints = 0;
    // Example: "Aé" is the bytes 41 C3 A9; A9 is a continuation byte, so the count is 2.
    for (auto* byte = name.toRawUTF8(); *byte != 0; ++byte)
        if ((static_cast<unsigned char> (*byte) & 0xc0) != 0x80)
            ++codePoints;

    if (codePoints > CustomWeightedRmsPreset::maxNameLength)
        return false;

    // The factory names are refused in any letter case, so no user preset can share a name with
    // them.
    return ! name.equalsIgnoreCase ("Standard K") && ! name.equalsIgnoreCase ("Flat");
}

void CustomWeightedRmsEditor::updateSaveConfirmEnabled()
{
    // Trimmed as in confirmSavePreset, so the button is enabled exactly when saving would accept
    // the name.
    saveConfirmButton.setEnabled (isValidPresetName (presetNameEditor.getText().trim()));
}

int CustomWeightedRmsEditor::indexOfUserPreset (const juce::String& name) const
{
    // Case-insensitive, so "Bass" and "bass" count as one preset and saving either asks to
    // overwrite.
    for (size_t i = 0; i < userPresets.size(); ++i)
        if (userPresets[i].name.equalsIgnoreCase (name))
            return (int) i;

    return -1;
}

void CustomWeightedRmsEditor::confirmSavePreset()
{
    const auto name = presetNameEditor.getText().trim();
    if (! isValidPresetName (name))
        return;

    if (indexOfUserPreset (name) < 0)
    {
        savePresetAs (name);
        return;
    }

    showConfirm (text ("Overwrite preset?", u8"プリセットを上書きしますか？"),
                 text ("A preset with this name already exists.", u8"同じ名前のプリセットが存在します。"),
                 text ("Overwrite", u8"上書き"), [this, name] { savePresetAs (name); },
                 // Cancelled, the user goes on with the name: Return asks again.
                 &presetNameEditor);
}

void CustomWeightedRmsEditor::savePresetAs (const juce::String& name)
{
    // A failed save returns early, leaving the panel open with the typed name.
    if (! AppSettings::getInstance().saveCustomWeightedRmsPreset (name, pendingBands))
        return;

    closeSavePanel();
    // setText, unlike clear, also forgets the undo history.
    presetNameEditor.setText ({}, false);
    presetNameEditor.repaint();
    updateSaveConfirmEnabled();

    rebuildPresetMenu();
    // Looked up after the rebuild, since saving may have added or replaced an entry; if the name
    // is not found, 0 selects nothing.
    const auto index = indexOfUserPreset (name);
    presetId = index < 0 ? 0 : firstUserId + index;
    presetBox.setSelectedId (presetId, juce::dontSendNotification);
    deleteButton.setEnabled (presetId >= firstUserId);
    resized();
    repaint();
}

void CustomWeightedRmsEditor::confirmDeletePreset()
{
    // Only a selected user preset can be deleted; presetId 0 or a factory id gives a negative
    // index and returns.
    const auto index = presetId - firstUserId;
    if (index < 0 || index >= (int) userPresets.size())
        return;

    const auto name = userPresets[(size_t) index].name;
    // The name is captured by value, so the action deletes by name even if the list changes before
    // the user confirms.
    showConfirm (text ("Delete preset?", u8"プリセットを削除しますか？"), name, text ("Delete", u8"削除"),
                 [this, name] { deletePreset (name); });
}

void CustomWeightedRmsEditor::deletePreset (const juce::String& name)
{
    AppSettings::getInstance().deleteCustomWeightedRmsPreset (name);

    // The pending curve stays but no preset is shown; later presets shift down an index on the
    // rebuild, so the old id could name another entry.
    presetId = 0;
    rebuildPresetMenu();
    presetBox.setSelectedId (0, juce::dontSendNotification);
    deleteButton.setEnabled (false);
    resized();
    repaint();
}
