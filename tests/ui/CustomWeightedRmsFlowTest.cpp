/*
 * Drives the Custom Weighted RMS panel through the editor fixture's scenes and open editors. It
 * covers the confirm card's keys, clicks and geometry, and when Apply asks before clearing results
 * or stopping a learning pass on linked processors. It also covers cancelling, and saving,
 * overwriting, recalling and deleting presets in a per-test settings file. Further tests check
 * which names are accepted, how opening the panel matches the applied curve to a preset, the
 * Japanese face in the preset box, and questions left open. The rest check the rendered veil,
 * card, dirty marker and save panel, and that the language is fixed when the panel opens. Presets
 * are checked against the settings file on disk, read back by presetsOnDisk.
 */
#include "ui/EditorFixture.h"

#include "helpers/LearnedSection.h"
#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "ui/panels/CustomWeightedRmsEditor.h"
#include "ui/widgets/Fonts.h"

#include <cmath>
#include <functional>
#include <optional>

// The Custom Weighted RMS panel as the window opens it: the question card, Apply and Cancel on
// real linked processors, presets through the real settings file, and the panel as drawn.
using namespace editortest;

namespace
{
const juce::KeyPress escape { juce::KeyPress::escapeKey };
const juce::KeyPress returnKey { juce::KeyPress::returnKey };

// Reads the bytes as UTF-8, so Japanese literals compare equal to the panel's texts.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Reopening returns the same panel object, which later tests use to check what is reset on each
// opening.
CustomWeightedRmsEditor& openPanel (OpenEditor& editor)
{
    editor->openCustomWeightedRmsPanel();
    return *editor->customRmsPanel;
}

// Band 5's gain raised by 3 dB, as a drag would leave it.
void editCurve (CustomWeightedRmsEditor& panel)
{
    // Changes the pending curve and then reports the edit, as the band controls would after a
    // drag.
    panel.pendingBands.bands[4].gainDb += 3.0;
    panel.onBandEdited (true);
}

juce::MouseEvent clickOn (juce::Component& clicked, juce::Component& listener)
{
    // Takes the centre of the clicked child in the listener's coordinates and builds the event for
    // the listener. It then re-expresses the event relative to the child, so the listener's
    // mouseDown sees a click that originates on that child.
    const auto at = listener.getLocalPoint (&clicked, clicked.getLocalBounds().getCentre()).toFloat();
    auto e = uitest::mouseEvent (listener, at, uitest::leftButton, at);
    return e.getEventRelativeTo (&clicked);
}

// The user presets as the settings file on disk holds them now.
std::vector<CustomWeightedRmsPreset> presetsOnDisk()
{
    // A missing or unparsable settings file counts as no presets.
    const auto xml = juce::XmlDocument::parse (AppSettings::getSettingsFile());
    if (xml == nullptr)
        return {};

    // Settings are stored as VALUE elements keyed by their name attribute. The preset list may sit
    // in a nested element or in the val attribute, and both forms are read.
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != "customWeightedRmsPresets")
            continue;

        if (auto* element = value->getFirstChildElement())
            return presetsFromXmlString (element->toString (juce::XmlElement::TextFormat().singleLine()));
        return presetsFromXmlString (value->getStringAttribute ("val"));
    }

    return {};
}

// What the preset box shows: its item's text, or its text for no selection.
juce::String shownPreset (const juce::ComboBox& box)
{
    // Id 0 means no item is selected, in which case the box shows its placeholder text.
    return box.getSelectedId() == 0 ? box.getTextWhenNothingSelected() : box.getText();
}

juce::StringArray namesOnDisk()
{
    juce::StringArray names;
    for (const auto& preset : presetsOnDisk())
        names.add (preset.name);
    return names;
}
} // namespace

//==============================================================================
TEST (ConfirmDialogCard, KeysClicksLayoutAndTheActionContract)
{
    juce::Component parent;
    // The same size as the editor window, so the card geometry matches what the editor shows.
    parent.setBounds (0, 0, 972, 612);
    ConfirmDialog dialog;
    parent.addChildComponent (dialog);
    OnScreen screen (parent);

    auto runs = 0;
    // Each call shows the card with a fresh action that counts how often it runs.
    const auto ask = [&] { dialog.show ("Title", "Message", "Apply", "Cancel", false, [&] { ++runs; }); };

    ask();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getBounds(), parent.getLocalBounds());
    // The card is centred. For example, (972 - 420) / 2 = 276 and (612 - 172) / 2 = 220. The
    // buttons sit 24 px inside the card, 180 px wide with 12 px between them.
    EXPECT_EQ (dialog.cardBounds, juce::Rectangle<int> (276, 220, 420, 172));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (300, 344, 180, 30));
    EXPECT_EQ (dialog.confirmButton.getBounds(), juce::Rectangle<int> (492, 344, 180, 30));

    // Return with Shift, Escape with Ctrl and a plain letter are not consumed and leave the card
    // up.
    for (const auto& ignored : { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0),
                                 juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0),
                                 juce::KeyPress ('a') })
        EXPECT_FALSE (pressKey (dialog, ignored)) << ignored.getTextDescription();
    EXPECT_TRUE (dialog.isVisible());

    // Return clicks the confirm button, whose click arrives from the message loop.
    EXPECT_TRUE (pressKey (dialog, returnKey));
    EXPECT_EQ (runs, 0);
    pumpMessages (100);
    // After the message loop runs, the action has run exactly once, the card is hidden and its
    // action is cleared.
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.action);

    struct Dismissal
    {
        const char* what;
        std::function<void()> act;
        bool staysUp;
    };

    // Only a click on the card itself keeps it up with its action. The other three hide it and
    // drop the action without running it.
    const Dismissal dismissals[] {
        { "Escape", [&] { pressKey (dialog, escape); }, false },
        { "Cancel", [&] { dialog.cancelButton.onClick(); }, false },
        { "a click on the veil", [&] { click (dialog, { 10.0f, 10.0f }); }, false },
        { "a click on the card", [&] { click (dialog, dialog.cardBounds.getTopLeft().toFloat() + juce::Point<float> (4.0f, 4.0f)); }, true },
    };

    for (const auto& d : dismissals)
    {
        SCOPED_TRACE (d.what);
        runs = 0;
        ask();
        d.act();
        EXPECT_EQ (dialog.isVisible(), d.staysUp);
        EXPECT_EQ ((bool) dialog.action, d.staysUp);
        // Pumping messages lets any deferred click arrive, to prove the action never runs.
        pumpMessages (50);
        EXPECT_EQ (runs, 0);
    }

    // A second question asked from the first one's action stays up with its own action.
    auto secondRuns = 0;
    dialog.show ("First", "", "OK", "Cancel", false,
                 [&] { dialog.show ("Second", "", "OK", "Cancel", false, [&] { ++secondRuns; }); });
    // The card is still up afterwards, so hiding the first question does not undo the second one
    // shown from its action.
    dialog.confirmButton.onClick();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.titleLabel.getText(), "Second");
    dialog.confirmButton.onClick();
    EXPECT_EQ (secondRuns, 1);
    EXPECT_FALSE (dialog.isVisible());

    // A narrow parent gets the narrowest card, overhanging both sides alike; a low one puts the
    // card's top above the parent's.
    parent.setSize (200, 100);
    ask();
    // The card is 240 wide, centred in a 200 px parent: (200 - 240) / 2 = -20. Vertically, (100 -
    // 172) / 2 = -36.
    EXPECT_EQ (dialog.cardBounds, juce::Rectangle<int> (-20, -36, 240, 172));
    // Dismissed so that no question is left up when the test ends.
    dialog.dismiss();
}

//==============================================================================
class CustomWeightedRmsApply : public EditorTest
{
};

TEST_F (CustomWeightedRmsApply, AsksOnlyWhenSomethingIsLost)
{
    enum Opened
    {
        onInst,
        onNoRole
    };

    struct Case
    {
        const char* what;
        Opened openedOn;
        bool edit;
        std::function<void (TarrowinProcessor& inst, TarrowinProcessor& vocal, TarrowinProcessor& noRole,
                            TarrowinProcessor& conflicted)>
            prepare;
        // Whether the card must mention clearing existing results and stopping a measurement in
        // progress, respectively.
        bool results, measuring;
    };

    // Only data on a linked instance, or on the instance the panel was opened on, counts as
    // something lost. The unlinked second INST and the instance without a role do not count when
    // the panel is opened elsewhere.
    const Case cases[] {
        { "unchanged curve", onInst, false, {}, false, false },
        { "nothing measured or learning", onInst, true, {}, false, false },
        { "data only on the VOCAL", onInst, true, [] (auto&, auto& vocal, auto&, auto&) { testrig::learnByHand (vocal, 1); }, true, false },
        { "a pass learning, no data", onInst, true, [] (auto&, auto& vocal, auto&, auto&) { vocal.startLearningSection (0); }, false, true },
        { "data and a pass learning", onInst, true,
          [] (auto& inst, auto& vocal, auto&, auto&)
          {
              testrig::learnByHand (inst, 2);
              vocal.startLearningSection (0);
          },
          true, true },
        { "data only on the instance without role", onInst, true, [] (auto&, auto&, auto& noRole, auto&) { testrig::learnByHand (noRole, 0); }, false, false },
        { "data only on the INST in conflict", onInst, true, [] (auto&, auto&, auto&, auto& conflicted) { testrig::learnByHand (conflicted, 0); }, false, false },
        { "the panel on the instance without role, with its own data", onNoRole, true, [] (auto&, auto&, auto& noRole, auto&) { testrig::learnByHand (noRole, 0); }, true, false },
    };

    // Per language: title, results line, measuring line, undo line and confirm button text.
    const char* const lines[2][5] {
        { "Apply Custom RMS settings?", "Existing Custom RMS results will be cleared.", "A measurement in progress will stop.",
          "This can be undone.", "Apply" },
        { u8"Custom RMS設定を適用しますか？", u8"既存のCustom RMS測定結果を消去します。", u8"進行中の測定を停止します。",
          u8"この操作は元に戻せます。", u8"適用" },
    };

    for (const auto& c : cases)
    {
        for (const auto language : { 0, 1 })
        {
            SCOPED_TRACE (std::string (c.what) + (language == 1 ? " (Japanese)" : " (English)"));

            // A fresh scene for each case and language, so data and links from one run never carry
            // into the next.
            Scene local;
            auto& inst = local.add (1);
            auto& vocal = local.add (2);
            auto& noRole = local.add (0);
            // A second instance with role 1 stays unlinked, as the assertion below requires.
            auto& conflicted = local.add (1);
            ASSERT_TRUE (inst.isLinked() && vocal.isLinked());
            ASSERT_FALSE (noRole.isLinked() || conflicted.isLinked());

            if (c.prepare)
                c.prepare (inst, vocal, noRole, conflicted);

            auto& shown = c.openedOn == onInst ? inst : noRole;
            shown.tooltipLang = language;
            OpenEditor editor (shown);
            auto& panel = openPanel (editor);
            // Captured before the edit, to check that nothing changes until the user confirms and
            // that undo restores the curve.
            const auto before = shown.getCustomWeighting();
            const auto generation = shown.getCustomSettingsGeneration();
            const auto couldUndo = shown.canUndo();

            if (c.edit)
                editCurve (panel);
            const auto edited = panel.pendingBands;

            panel.requestApply();

            // With no edit, Apply only closes the panel: no undo step is added and the generation
            // does not move.
            if (! c.edit)
            {
                EXPECT_FALSE (panel.isVisible());
                EXPECT_FALSE (panel.confirmDialog.isVisible());
                EXPECT_EQ (shown.canUndo(), couldUndo);
                EXPECT_EQ (shown.getCustomSettingsGeneration(), generation);
                continue;
            }

            const auto asked = c.results || c.measuring;
            EXPECT_EQ (panel.confirmDialog.isVisible(), asked);

            if (asked)
            {
                const auto* text = lines[language];
                juce::StringArray expected;
                if (c.results)
                    expected.add (utf8 (text[1]));
                if (c.measuring)
                    expected.add (utf8 (text[2]));
                // The undo line always ends the message, and the lines are joined with newlines.
                expected.add (utf8 (text[3]));
                EXPECT_EQ (panel.confirmDialog.titleLabel.getText(), utf8 (text[0]));
                EXPECT_EQ (panel.confirmDialog.messageLabel.getText(), expected.joinIntoString ("\n"));
                EXPECT_EQ (panel.confirmDialog.confirmButton.getButtonText(), utf8 (text[4]));
                EXPECT_EQ (panel.confirmDialog.cancelButton.getButtonText(), language == 1 ? utf8 (u8"キャンセル") : "Cancel");

                // Nothing happens until the user confirms.
                EXPECT_TRUE (panel.isVisible());
                EXPECT_EQ (shown.getCustomWeighting(), before);
                panel.confirmDialog.confirmButton.onClick();
            }

            EXPECT_FALSE (panel.isVisible());
            EXPECT_FALSE (panel.confirmDialog.isVisible());
            EXPECT_EQ (shown.getCustomWeighting(), edited);
            // Each applied change raises the settings generation by exactly one.
            EXPECT_EQ (shown.getCustomSettingsGeneration(), generation + 1);
            // On a linked instance the new curve reaches the VOCAL too.
            if (shown.isLinked())
                EXPECT_EQ (vocal.getCustomWeighting(), edited);
            // Applying leaves no instance learning anywhere in the registry.
            EXPECT_FALSE (LinkRegistry::instance().isAnyInstanceLearning());

            // A single undo restores the curve that was applied before.
            shown.undo();
            EXPECT_EQ (shown.getCustomWeighting(), before);
        }
    }
}

TEST_F (CustomWeightedRmsApply, CancellingKeepsThePanelAndItsEdits)
{
    auto& inst = scene.add (1);
    auto& vocal = scene.add (2);
    // Data on the linked VOCAL makes every Apply ask first.
    testrig::learnByHand (vocal, 0);
    inst.tooltipLang = 0;
    auto& editor = open (inst);
    OnScreen screen (*editor);
    auto& panel = openPanel (editor);
    const auto applied = inst.getCustomWeighting();

    struct Way
    {
        const char* what;
        std::function<void()> cancelCard;
    };

    const Way ways[] {
        { "Cancel", [&] { panel.confirmDialog.cancelButton.onClick(); } },
        { "Escape", [&] { pressKey (panel.confirmDialog, escape); } },
        { "the veil", [&] { click (panel.confirmDialog, { 5.0f, 5.0f }); } },
    };

    editCurve (panel);
    const auto edited = panel.pendingBands;

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        panel.requestApply();
        ASSERT_TRUE (panel.confirmDialog.isVisible());
        way.cancelCard();
        // Lets any deferred click arrive before checking that nothing was applied.
        pumpMessages (50);
        EXPECT_FALSE (panel.confirmDialog.isVisible());
        EXPECT_TRUE (panel.isVisible());
        // Each way of cancelling the card keeps the panel open with its edits unchanged.
        EXPECT_EQ (panel.pendingBands, edited);
        EXPECT_EQ (inst.getCustomWeighting(), applied);
    }

    // Cancel drops the edits: the next opening shows the applied curve.
    panel.cancelButton.onClick();
    EXPECT_FALSE (panel.isVisible());
    openPanel (editor);
    EXPECT_EQ (panel.pendingBands, applied);
    EXPECT_FALSE (panel.hasPendingChanges());
    EXPECT_FALSE (panel.applyButton.isEnabled());
}

//==============================================================================
class CustomWeightedRmsPresets : public EditorTest
{
protected:
    // ctest runs each test in a process of its own, at the same time: one settings folder each.
    PrivateSettings settings { std::string ("cwrms-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() };

    // Types into the open save panel's name field as the keyboard does, character limit included.
    static void typeName (CustomWeightedRmsEditor& panel, const juce::String& name)
    {
        // Clears the field with a change notification before typing.
        panel.presetNameEditor.setText ({}, true);
        panel.presetNameEditor.insertTextAtCaret (name);
        // The field reports its changes from the message loop.
        pumpMessages (30);
    }
};

TEST_F (CustomWeightedRmsPresets, SaveOverwriteRecallAndDelete)
{
    auto& processor = scene.add (0);
    processor.tooltipLang = 0;
    auto& editor = open (processor);
    OnScreen screen (*editor);
    auto& panel = openPanel (editor);
    const auto applied = processor.getCustomWeighting();

    editCurve (panel);
    const auto lead = panel.pendingBands;

    panel.saveOpenButton.onClick();
    ASSERT_TRUE (panel.savePanel.isVisible());
    // Return in the name field saves as the save button would.
    typeName (panel, "Lead");
    EXPECT_TRUE (panel.saveConfirmButton.isEnabled());
    EXPECT_TRUE (pressKey (panel.presetNameEditor, returnKey));
    pumpMessages (30); // the field reports Return from the message loop too

    ASSERT_EQ (presetsOnDisk().size(), 1u);
    EXPECT_EQ (presetsOnDisk()[0].name, "Lead");
    EXPECT_EQ (presetsOnDisk()[0].bands, lead);
    EXPECT_EQ (shownPreset (panel.presetBox), "Lead");
    EXPECT_TRUE (panel.deleteButton.isEnabled());
    EXPECT_FALSE (panel.savePanel.isVisible());
    EXPECT_TRUE (panel.presetNameEditor.isEmpty());
    EXPECT_FALSE (panel.saveConfirmButton.isEnabled());
    EXPECT_TRUE (panel.hasPendingChanges()); // saving is not applying

    // The same name in other letters asks first, then keeps one entry in the new letters.
    panel.setSavePanelOpen (true);
    typeName (panel, "lead");
    // The name differs from the saved one only in letter case, so saving asks to overwrite and
    // leaves the disk unchanged until confirmed.
    panel.saveConfirmButton.onClick();
    ASSERT_TRUE (panel.confirmDialog.isVisible());
    EXPECT_EQ (panel.confirmDialog.titleLabel.getText(), "Overwrite preset?");
    EXPECT_EQ (panel.confirmDialog.messageLabel.getText(), "A preset with this name already exists.");
    EXPECT_EQ (panel.confirmDialog.confirmButton.getButtonText(), "Overwrite");
    EXPECT_EQ (namesOnDisk(), juce::StringArray ("Lead"));
    panel.confirmDialog.confirmButton.onClick();
    EXPECT_EQ (namesOnDisk(), juce::StringArray ("lead"));
    EXPECT_EQ (shownPreset (panel.presetBox), "lead");
    // The first user preset takes id 100; the recall loop below shows that ids 1 and 2 are
    // Standard K and Flat.
    EXPECT_EQ (panel.presetId, 100);

    // Recalling replaces the pending curve only; the selected band stays.
    panel.selectBand (2);
    struct Recall
    {
        int id;
        trw::CustomWeightingBands curve;
        const char* text;
    };
    // Recalls the two built-ins and the user preset in turn, with band 2 selected throughout.
    for (const auto& r : { Recall { 1, trw::weighting::standardKBands(), "Standard K" },
                           Recall { 2, trw::weighting::flatBands(), "Flat" }, Recall { 100, lead, "lead" } })
    {
        SCOPED_TRACE (r.text);
        panel.presetBox.setSelectedId (r.id, juce::sendNotificationSync);
        EXPECT_EQ (panel.pendingBands, r.curve);
        EXPECT_EQ (shownPreset (panel.presetBox), r.text);
        // Delete is enabled only for user presets, whose ids start at 100.
        EXPECT_EQ (panel.deleteButton.isEnabled(), r.id >= 100);
        EXPECT_EQ (panel.selectedBand, 2);
        // ComboBox ids start at 1, so the type box's id is the band's type plus one.
        EXPECT_EQ (panel.typeBox.getSelectedId(), r.curve.bands[2].type + 1);
        // Recalling never applies anything.
        EXPECT_EQ (processor.getCustomWeighting(), applied);
    }

    // The delete question names the preset as its message.
    panel.deleteButton.onClick();
    ASSERT_TRUE (panel.confirmDialog.isVisible());
    EXPECT_EQ (panel.confirmDialog.titleLabel.getText(), "Delete preset?");
    EXPECT_EQ (panel.confirmDialog.messageLabel.getText(), "lead");
    EXPECT_EQ (panel.confirmDialog.confirmButton.getButtonText(), "Delete");
    panel.confirmDialog.confirmButton.onClick();
    EXPECT_TRUE (namesOnDisk().isEmpty());
    EXPECT_EQ (shownPreset (panel.presetBox), "Custom");
    EXPECT_FALSE (panel.deleteButton.isEnabled());
    // Deleting keeps the pending curve; the box falls back to the Custom placeholder.
    EXPECT_EQ (panel.pendingBands, lead);
}

TEST_F (CustomWeightedRmsPresets, NamesTheFieldAndTheSettingsAccept)
{
    auto& processor = scene.add (0);
    processor.tooltipLang = 1;
    auto& editor = open (processor);
    OnScreen screen (*editor);
    auto& panel = openPanel (editor);
    editCurve (panel);
    panel.setSavePanelOpen (true);

    const auto japanese48 = juce::String::repeatedString (utf8 (u8"音"), 48);
    struct Case
    {
        juce::String typed;
        bool accepted;
        juce::String stored;
    };
    // Names that match "Standard K" or "Flat" in any case, with or without surrounding spaces, are
    // refused, and so are blank names. "フラット" is accepted. The field keeps at most 48 characters.
    const Case cases[] {
        { " standard k ", false, {} },
        { "FLAT", false, {} },
        { "", false, {} },
        { "    ", false, {} },
        { utf8 (u8"フラット"), true, utf8 (u8"フラット") },
        { japanese48 + utf8 (u8"音"), true, japanese48 }, // the field takes no 49th character
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toStdString());
        const auto before = namesOnDisk();
        typeName (panel, c.typed);
        EXPECT_EQ (panel.saveConfirmButton.isEnabled(), c.accepted);
        pressKey (panel.presetNameEditor, returnKey);
        pumpMessages (30);

        if (c.accepted)
        {
            EXPECT_TRUE (namesOnDisk().contains (c.stored));
            EXPECT_EQ (shownPreset (panel.presetBox), c.stored);
            // An accepted save closes the save panel, so it is reopened for the next case.
            panel.setSavePanelOpen (true);
        }
        else
        {
            EXPECT_EQ (namesOnDisk(), before);
            // A refused name leaves the disk as it was and the save panel open.
            EXPECT_TRUE (panel.savePanel.isVisible());
        }
    }
}

TEST_F (CustomWeightedRmsPresets, OpeningRecognisesTheAppliedCurve)
{
    auto custom = trw::weighting::standardKBands();
    custom.bands[1].gainDb = -4.0;
    auto other = custom;
    other.bands[1].gainDb = -5.0;
    // Saved directly through the settings, before any panel opens, so that the first opening must
    // find it.
    ASSERT_TRUE (AppSettings::getInstance().saveCustomWeightedRmsPreset ("Mine", custom));

    struct Case
    {
        const char* what;
        trw::CustomWeightingBands applied;
        juce::String shown;
        bool canDelete;
    };
    const Case cases[] {
        { "Standard K", trw::weighting::standardKBands(), "Standard K", false },
        { "a user preset's curve", custom, "Mine", true },
        { "neither", other, "Custom", false },
    };

    auto& processor = scene.add (0);
    processor.tooltipLang = 0;
    auto& editor = open (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Applies the case's curve with the current RMS time, then opens the panel to see what it
        // recognises.
        processor.setCustomWeighting (c.applied, processor.rmsTimeSec.load());
        auto& panel = openPanel (editor);
        EXPECT_EQ (shownPreset (panel.presetBox), c.shown);
        EXPECT_EQ (panel.deleteButton.isEnabled(), c.canDelete);
        // Closes the panel so that the next case opens it afresh.
        panel.cancel();
    }
}

// The preset box takes a picked name's face when the name changes, not only when it is laid out:
// "フラット" and a Japanese user preset draw as glyphs in both languages, not as empty boxes.
TEST_F (CustomWeightedRmsPresets, JapaneseNamesInTheBoxDrawInTheJapaneseFace)
{
    const auto userName = utf8 (u8"ボーカル");
    ASSERT_TRUE (AppSettings::getInstance().saveCustomWeightedRmsPreset (userName, trw::weighting::flatBands()));

    // Ink of a text in a face, drawn as a label draws it in the box's text area.
    const auto inkOf = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Counts the bright pixels in an area, used as a measure of how much text was drawn there.
        return uitest::countPixels (image, area, [] (juce::Colour c) { return c.getBrightness() > 0.5f; });
    };
    // Draws the text on the box's colours in the label's area, in a given face, to serve as a
    // reference.
    const auto drawn = [] (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area)
    {
        juce::Image image (juce::Image::ARGB, area.getRight(), area.getBottom(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff101317));
        g.setColour (juce::Colour (0xffeaefe9));
        g.setFont (font);
        g.drawFittedText (text, area, juce::Justification::centredLeft, 1, 1.0f);
        return image;
    };

    std::vector<juce::Image> renders;
    for (const auto language : { 0, 1 })
    {
        Scene local;
        auto& processor = local.add (0);
        processor.tooltipLang = language;
        OpenEditor editor (processor);
        auto& panel = openPanel (editor);

        // Item 2 is Flat, which is Japanese text only in language 1. Item 100 is the Japanese user
        // preset.
        for (const auto id : { 2, 100 })
        {
            SCOPED_TRACE (testing::Message() << "language " << language << ", item " << id);
            // As a pick in the list leaves it: the box was laid out with the text before.
            panel.presetBox.setSelectedId (id, juce::sendNotificationSync);
            const auto text = panel.presetBox.getText();
            if (id == 100 || language == 1)
                ASSERT_TRUE (trw::ui::needsJapaneseFont (text)) << text;
            else
                ASSERT_EQ (text, "Flat");

            // The box's text is drawn by its first child, a label.
            auto* label = dynamic_cast<juce::Label*> (panel.presetBox.getChildComponent (0));
            ASSERT_NE (label, nullptr);
            const auto japanese = trw::ui::needsJapaneseFont (text);
            EXPECT_EQ (trw::ui::faceOf (label->getFont()), japanese ? trw::ui::Face::japanese : trw::ui::Face::din);

            const auto image = uitest::render (panel.presetBox);
            renders.push_back (image);
            if (! japanese)
                continue;

            const auto area = label->getBounds();
            const auto ink = inkOf (image, area);
            // One reference uses the Japanese face and one the DIN face. The box's ink must be
            // closer to the Japanese one, and the two references must differ for the comparison to
            // mean anything.
            const auto glyphs = inkOf (drawn (text, trw::ui::japaneseFont (16.0f), area), area);
            const auto boxes = inkOf (drawn (text, trw::ui::dinFont (12.0f), area), area);
            ASSERT_NE (glyphs, boxes);
            EXPECT_LT (std::abs (ink - glyphs), std::abs (ink - boxes)) << ink << " ink, glyphs " << glyphs << ", boxes " << boxes;
        }
    }

    // Collects every render of the box into one image on disk.
    uitest::writeSheet ("cwrms-preset-box-japanese.png", renders, 3);
}

// The overwrite question is asked with the save panel open; a click on the card must leave the
// keyboard with it, and a panel hidden with it up must not bring it back on the next opening.
TEST_F (CustomWeightedRmsPresets, AQuestionLeftUpNeverActsLater)
{
    auto& processor = scene.add (0);
    processor.tooltipLang = 0;
    auto& editor = open (processor);
    OnScreen screen (*editor);
    auto& panel = openPanel (editor);

    editCurve (panel);
    const auto saved = panel.pendingBands;
    ASSERT_TRUE (AppSettings::getInstance().saveCustomWeightedRmsPreset ("Keep", saved));
    // Rebuilt so that the panel's menu knows the preset just saved through the settings.
    panel.rebuildPresetMenu();

    panel.setSavePanelOpen (true);
    // "keep" differs from "Keep" only in case, so confirmSavePreset asks before overwriting.
    typeName (panel, "keep");
    panel.pendingBands.bands[0].gainDb = 5.0;
    panel.onBandEdited (true);
    panel.confirmSavePreset();
    ASSERT_TRUE (panel.confirmDialog.isVisible());
    // The question takes the keyboard focus when it appears.
    ASSERT_TRUE (panel.confirmDialog.hasKeyboardFocus (true));

    // A click on the card's title closes the save panel under it but leaves the focus.
    panel.mouseDown (clickOn (panel.confirmDialog.titleLabel, panel));
    EXPECT_FALSE (panel.savePanel.isVisible());
    EXPECT_TRUE (panel.confirmDialog.hasKeyboardFocus (true));

    // Escape goes to the card, which the panel outlives.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (focused, nullptr);
    EXPECT_TRUE (pressKey (*focused, escape));
    EXPECT_FALSE (panel.confirmDialog.isVisible());
    EXPECT_TRUE (panel.isVisible());

    // Hidden with the question up, opened again: the question is gone without acting.
    panel.confirmSavePreset();
    ASSERT_TRUE (panel.confirmDialog.isVisible());
    // Hidden while the question is still up.
    panel.setVisible (false);
    openPanel (editor);
    EXPECT_FALSE (panel.confirmDialog.isVisible());
    EXPECT_FALSE (panel.confirmDialog.action);
    // The overwrite never ran: the disk still holds "Keep" with its first curve.
    ASSERT_EQ (presetsOnDisk().size(), 1u);
    EXPECT_EQ (presetsOnDisk()[0].name, "Keep");
    EXPECT_EQ (presetsOnDisk()[0].bands, saved);
}

//==============================================================================
class CustomWeightedRmsPanelRenders : public EditorTest
{
};

TEST_F (CustomWeightedRmsPanelRenders, VeilCardMarkerAndSavePanel)
{
    const juce::Colour accent (0xff7cf2c8);
    std::vector<juce::Image> sheet;

    for (const auto language : { 0, 1 })
    {
        SCOPED_TRACE (language == 1 ? "Japanese" : "English");
        Scene local;
        auto& processor = local.add (0);
        processor.tooltipLang = language;
        OpenEditor editor (processor);
        ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 972, 612));
        // The editor rendered before the panel opens, the background the veil is checked against.
        const auto beneath = render (*editor);

        auto& panel = openPanel (editor);
        ASSERT_EQ (panel.getBounds(), editor->getLocalBounds());
        EXPECT_EQ (panel.contentBounds, juce::Rectangle<int> (22, 12, 928, 588));

        const auto clean = render (*editor);
        const juce::Point<int> outside { 8, 300 };
        // Outside the content, the veil blends black over what lies beneath at 0xbd/255, within 2
        // per channel.
        EXPECT_TRUE (uitest::near (pixelAt (clean, outside), pixelAt (beneath, outside).interpolatedWith (juce::Colours::black, 0xbd / 255.0f), 2));
        // The raised card's face: its base colour under a faint sheen.
        EXPECT_TRUE (uitest::near (pixelAt (clean, { panel.contentBounds.getX() + 6, 56 }), juce::Colour (0xff181a1d), 10));
        // The dirty dot does not show the accent colour while the pending curve equals the applied
        // one.
        const auto dot = panel.headerLayout.dirtyDotBounds;
        EXPECT_FALSE (sameColour (pixelAt (clean, dot.getCentre()), accent, 10));
        EXPECT_EQ (countPixels (clean, panel.headerLayout.notAppliedBounds, accent, 40), 0);

        const auto original = panel.pendingBands.bands[4];
        editCurve (panel);
        const auto edited = render (*editor);
        EXPECT_TRUE (sameColour (pixelAt (edited, dot.getCentre()), accent, 10));
        EXPECT_GT (countPixels (edited, panel.headerLayout.notAppliedBounds, accent, 40), 20);
        const auto markerFont = language == 1 ? trw::ui::japaneseFont (15.0f) : trw::ui::dinFont (11.0f).withExtraKerningFactor (0.09f);
        const auto marker = language == 1 ? utf8 (u8"未適用の変更") : juce::String ("NOT APPLIED");
        // The marker is as wide as its text in the language's face, rounded up, plus 2 px.
        EXPECT_EQ (panel.headerLayout.notAppliedBounds.getWidth(), (int) std::ceil (markerFont.getStringWidthFloat (marker)) + 2);

        // Putting the band back clears the dot and the marker, so the dirty state compares against
        // the applied curve, not the edit history.
        panel.pendingBands.bands[4] = original;
        panel.onBandEdited (true);
        const auto editedBack = render (*editor);
        EXPECT_FALSE (sameColour (pixelAt (editedBack, dot.getCentre()), accent, 10));
        EXPECT_EQ (countPixels (editedBack, panel.headerLayout.notAppliedBounds, accent, 40), 0);

        editCurve (panel);
        panel.setSavePanelOpen (true);
        panel.presetNameEditor.setText ("Bright", false);
        sheet.push_back (render (*editor));
        panel.setSavePanelOpen (false);
        panel.requestApply(); // applied at once: nothing is measured
        openPanel (editor);
        editCurve (panel);
        // Measured data makes the next Apply ask.
        testrig::learnByHand (processor, 0);
        panel.requestApply();
        ASSERT_TRUE (panel.confirmDialog.isVisible());
        const auto asked = render (*editor);
        // Behind the question card, the veil blends 0xff0e1217 at 0xeb/255 over the edited panel.
        EXPECT_TRUE (uitest::near (pixelAt (asked, { 8, 300 }), pixelAt (edited, { 8, 300 }).interpolatedWith (juce::Colour (0xff0e1217), 0xeb / 255.0f), 2));
        EXPECT_TRUE (uitest::near (pixelAt (asked, panel.confirmDialog.cardBounds.getTopLeft() + juce::Point<int> (10, 10)), juce::Colour (0xff171c22), 1));
        sheet.push_back (asked);
        panel.confirmDialog.dismiss();

        // A window narrower than the save panel: it keeps 8 px inside the card's left edge.
        panel.setBounds (0, 0, 320, 612);
        panel.setSavePanelOpen (true);
        EXPECT_EQ (panel.savePanel.getX(), panel.contentBounds.getX() + 8);
        const auto narrow = render (*editor);
        // The save panel's face shows its own colour even in the narrow window.
        EXPECT_TRUE (uitest::near (pixelAt (narrow, panel.savePanel.getBounds().getTopLeft() + juce::Point<int> (10, 100)), juce::Colour (0xff171c22), 1));
        sheet.push_back (narrow);
    }

    uitest::writeSheet ("cwrms-panel.png", sheet, 1);
}

// The language is taken when the panel opens: texts built later while it is open (pill and power
// tooltips, question cards) keep it until the next opening.
TEST_F (CustomWeightedRmsApply, TheLanguageHoldsUntilTheNextOpening)
{
    auto& processor = scene.add (0);
    testrig::learnByHand (processor, 0);
    processor.tooltipLang = 0;
    auto& editor = open (processor);
    auto& panel = openPanel (editor);

    // Changed after opening: the texts built below still use the language taken when the panel
    // opened.
    processor.tooltipLang = 1;
    editCurve (panel);
    EXPECT_EQ (panel.typeBox.getItemText (0), "High Pass");
    EXPECT_TRUE (panel.bandPills[0].getTooltip().startsWith ("BAND 1  High Pass\n"));
    EXPECT_EQ (panel.powerButton.getTooltip(), "Selected band: On");
    panel.requestApply();
    EXPECT_EQ (panel.confirmDialog.titleLabel.getText(), "Apply Custom RMS settings?");
    panel.confirmDialog.dismiss();

    // Closing and reopening the panel takes up the Japanese setting.
    panel.cancel();
    openPanel (editor);
    EXPECT_EQ (panel.typeBox.getItemText (0), utf8 (u8"ハイパス"));
    EXPECT_TRUE (panel.bandPills[0].getTooltip().startsWith (utf8 (u8"BAND 1  ハイパス\n")));
    EXPECT_EQ (panel.applyButton.getButtonText(), utf8 (u8"適用"));
}
