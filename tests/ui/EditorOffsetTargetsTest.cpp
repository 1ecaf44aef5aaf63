#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "settings/AppSettings.h"
#include "ui/panels/OffsetTargetEditPopup.h"

#include <optional>
#include <string>
#include <vector>

// The offset target button, its menu and the edit popup in the window: the menu walked entry by
// entry and its ids handed to the handler, the popup's save and delete run as its buttons run
// them, and every stored list read back from the settings file itself. Windows stand in a
// headless top-level window, as the popup's call-out box takes the keyboard focus.
using namespace editortest;

namespace
{
std::string utf8 (const char* text)
{
    return juce::String::fromUTF8 (text).toStdString();
}

// "id text", then "  |shortcut" when there is one, " [ticked]" and " [greyed]"; "---" for a
// separator and "# text" for a section header.
std::vector<std::string> lines (const juce::PopupMenu& menu)
{
    std::vector<std::string> result;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            result.push_back ("---");
            continue;
        }

        if (item.isSectionHeader)
        {
            result.push_back ("# " + item.text.toStdString());
            continue;
        }

        auto line = std::to_string (item.itemID) + " " + item.text.toStdString();

        if (item.shortcutKeyDescription.isNotEmpty())
            line += "  |" + item.shortcutKeyDescription.toStdString();

        if (item.isTicked)
            line += " [ticked]";

        if (! item.isEnabled)
            line += " [greyed]";

        result.push_back (line);
    }

    return result;
}

// A value that is itself XML is kept in the file as a child element, any other as an attribute.
juce::String listText (const juce::XmlElement& value)
{
    if (auto* child = value.getFirstChildElement())
        return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return value.getStringAttribute ("val");
}

// "name lo..hi" per target, as the settings file holds them; read from the file, not the
// settings object.
std::vector<std::string> storedTargets()
{
    std::vector<std::string> result;
    const auto xml = juce::XmlDocument::parse (AppSettings::getSettingsFile());

    if (xml == nullptr)
        return result;

    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == "offsetTargets")
            for (const auto& target : offsetTargetsFromXmlString (listText (*value)))
                result.push_back (target.name.toStdString() + " " + juce::String (target.lo, 1).toStdString() + ".."
                                  + juce::String (target.hi, 1).toStdString());

    return result;
}

const std::vector<std::string> defaultTargets { "Main -2.0..2.0", "Harmony -10.0..-5.0" };

// One window on its processor, standing in a headless top-level window.
struct Window
{
    Window (OpenEditor& opened) : open (opened), screen (*opened) {}

    TarrowinEditor& editor() { return *open; }
    juce::CallOutBox* box() { return editor().currentCallOut.getComponent(); }
    OffsetTargetEditPopup* popup() { return findIn<OffsetTargetEditPopup> (box()); }

    // The menu as a click on the button opens it, which first reloads the stored list.
    std::vector<std::string> menu()
    {
        editor().refreshOffsetTargets();
        return lines (editor().buildOffsetTargetMenu());
    }

    OffsetTargetEditPopup& openPopup (int menuResult)
    {
        editor().handleOffsetTargetMenuResult (menuResult);
        auto* shown = popup();
        EXPECT_NE (shown, nullptr);
        return *shown;
    }

    OpenEditor& open;
    OnScreen screen;
};
} // namespace

class EditorOffsetTargets : public EditorTest
{
protected:
    void SetUp() override
    {
        // ctest runs each test as a process of its own, side by side: one folder per test.
        settings.emplace (std::string ("ui-offset-targets-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        vocal = &addView (scene, View::vocal, 1);
        main = std::make_unique<Window> (open (*vocal));
        // A new instance speaks Japanese.
        editor().setTooltipLanguage (0);
    }

    void TearDown() override
    {
        for (auto* window : { main.get(), second.get() })
            if (window != nullptr)
                if (auto* box = window->box())
                    box->dismiss();

        pumpMessages (30);
        main.reset();
        second.reset();
        EditorTest::TearDown();
        settings.reset();
    }

    Window& openSecond()
    {
        second = std::make_unique<Window> (open (scene[2]));
        second->editor().setTooltipLanguage (0);
        return *second;
    }

    TarrowinEditor& editor() { return main->editor(); }

    // Green over the slider's track at a value, from a render of the slider alone.
    int trackGreen (float valueDb)
    {
        auto& slider = editor().offsetSlider;
        const auto image = render (slider);
        return pixelAt (image, { juce::roundToInt (slider.getPositionOfValue (valueDb)), slider.getHeight() / 2 }).getGreen();
    }

    std::optional<PrivateSettings> settings;
    TarrowinProcessor* vocal = nullptr;
    std::unique_ptr<Window> main;
    std::unique_ptr<Window> second;
};

//==================================================================================================
TEST_F (EditorOffsetTargets, MenuPicksShowOnTheButtonAndTheSliderOnly)
{
    const auto& range = utf8 (" \xef\xbd\x9e ");
    const std::vector<std::string> fresh { "# OFFSET TARGET",
                                           "1 None [ticked]",
                                           "100 Main  |-2.0" + range + "+2.0 dB",
                                           "101 Harmony  |-10.0" + range + "-5.0 dB",
                                           "---",
                                           "2 New target...",
                                           "3 Edit selected... [greyed]" };
    EXPECT_EQ (main->menu(), fresh);
    EXPECT_EQ (editor().offsetTargetButton.getButtonText(), "TARGET");

    const auto offsetBefore = editor().offsetSlider.getValue();
    const auto undoBefore = TarrowinProcessorTestAccess (*vocal).undoDepth();
    const auto bandOff = trackGreen (-1.2f);
    const auto outsideOff = trackGreen (-3.5f);

    editor().handleOffsetTargetMenuResult (100);
    EXPECT_EQ (vocal->getOffsetTargetName(), "Main");
    EXPECT_EQ (editor().offsetTargetButton.getButtonText(), "Main");
    EXPECT_TRUE (editor().offsetTargetButton.getToggleState());
    EXPECT_TRUE (editor().offsetSlider.showTargetRange);
    EXPECT_GT (trackGreen (-1.2f), bandOff + 8) << "the band lights between -2 and +2 dB";
    EXPECT_EQ (trackGreen (-3.5f), outsideOff) << "and nowhere outside it";

    auto picked = fresh;
    picked[1] = "1 None";
    picked[2] += " [ticked]";
    picked[6] = "3 Edit \"Main\"...";
    EXPECT_EQ (main->menu(), picked);

    editor().handleOffsetTargetMenuResult (1);
    EXPECT_EQ (vocal->getOffsetTargetName(), "");
    EXPECT_EQ (editor().offsetTargetButton.getButtonText(), "TARGET");
    EXPECT_FALSE (editor().offsetTargetButton.getToggleState());
    EXPECT_EQ (trackGreen (-1.2f), bandOff);

    // Ids the menu never had, and a click on the button, change nothing.
    for (const auto result : { 0, 4, 99, 102, -1 })
        editor().handleOffsetTargetMenuResult (result);

    EXPECT_FALSE (editor().offsetTargetButton.getClickingTogglesState()) << "only a pick toggles the button";
    EXPECT_EQ (editor().offsetSlider.getValue(), offsetBefore);
    EXPECT_EQ (TarrowinProcessorTestAccess (*vocal).undoDepth(), undoBefore);
    EXPECT_EQ (storedTargets(), std::vector<std::string>()) << "nothing was written";
}

TEST_F (EditorOffsetTargets, JapaneseMenuAndPopupTexts)
{
    editor().setTooltipLanguage (1);

    auto menu = main->menu();
    EXPECT_EQ (menu[5], utf8 ("2 新しいターゲット..."));
    EXPECT_EQ (menu[6], utf8 ("3 選択中を編集... [greyed]"));

    editor().handleOffsetTargetMenuResult (101);
    menu = main->menu();
    EXPECT_EQ (menu[6], utf8 ("3 \"Harmony\" を編集..."));
    EXPECT_TRUE (editor().offsetTargetButton.getTooltip().contains ("Harmony"));

    auto& popup = main->openPopup (3);
    EXPECT_EQ (popup.deleteButton.getButtonText().toStdString(), utf8 ("削除"));
    EXPECT_EQ (popup.cancelButton.getButtonText().toStdString(), utf8 ("キャンセル"));
    EXPECT_TRUE (popup.deleteButton.isVisible());
    EXPECT_EQ (popup.nameEditor.getText(), "Harmony");
    EXPECT_EQ (popup.minEditor.getText(), "-10.0");
}

TEST_F (EditorOffsetTargets, SaveRulesReadBackFromTheFile)
{
    const auto cut = std::string ("ABCDEFGHIJKLMNOPQRSTUVWX");

    struct Case
    {
        const char* name;
        int menuResult; // 2: a new target; 3: the picked one
        juce::String typed;
        float lo, hi;
        bool accepted;
        std::vector<std::string> stored; // after an accepted save
        const char* button;              // the button's text afterwards
    };

    const std::vector<Case> cases {
        { "None", 2, "None", -1, 1, false, {}, "Main" },
        { "none with blanks", 2, " none ", -1, 1, false, {}, "Main" },
        { "empty", 2, "", -1, 1, false, {}, "Main" },
        { "blank", 2, "   ", -1, 1, false, {}, "Main" },
        { "another target's name in another case", 2, "main", -1, 1, false, {}, "Main" },
        { "the picked target's own name in another case", 3, "MAIN", -2, 2, true,
          { "MAIN -2.0..2.0", "Harmony -10.0..-5.0" }, "MAIN" },
        { "30 characters keep the first 24", 2, juce::String (cut) + "YZ1234", 0, 1, true,
          { "Main -2.0..2.0", "Harmony -10.0..-5.0", cut + " 0.0..1.0" }, cut.c_str() },
        { "reversed edges", 2, "Swapped", 5, 3, true, { "Main -2.0..2.0", "Harmony -10.0..-5.0", "Swapped 3.0..5.0" },
          "Swapped" },
        { "below the floor", 2, "Low", -20, -19.9f, true, { "Main -2.0..2.0", "Harmony -10.0..-5.0", "Low -12.0..-11.5" },
          "Low" },
        { "at the ceiling", 2, "High", 11.8f, 11.9f, true,
          { "Main -2.0..2.0", "Harmony -10.0..-5.0", "High 11.5..12.0" }, "High" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AppSettings::getInstance().setOffsetTargets ({ { "Main", -2, 2 }, { "Harmony", -10, -5 } });
        editor().refreshOffsetTargets();
        editor().handleOffsetTargetMenuResult (100);
        const auto before = storedTargets();

        auto& popup = main->openPopup (c.menuResult);
        juce::Component::SafePointer<OffsetTargetEditPopup> shown (&popup);
        popup.nameEditor.setText (c.typed);
        popup.minEditor.setText (juce::String (c.lo));
        popup.maxEditor.setText (juce::String (c.hi));
        popup.okButton.onClick();

        EXPECT_EQ (storedTargets(), c.accepted ? c.stored : before);
        // A new target becomes the pick, a renamed picked one stays picked.
        EXPECT_EQ (editor().offsetTargetButton.getButtonText(), juce::String (c.button));

        if (c.accepted)
        {
            pumpMessages (20);
            EXPECT_EQ (main->box(), nullptr) << "an accepted save closes the box";
        }
        else
        {
            ASSERT_NE (shown.getComponent(), nullptr) << "a refused save keeps the popup open";
            EXPECT_EQ (popup.nameEditor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffcc4444));
            EXPECT_TRUE (popup.nameEditor.hasKeyboardFocus (false));
            main->box()->dismiss();
        }

        pumpMessages (20);
    }

    // The uniqueness test uses the cut name.
    auto& popup = main->openPopup (2);
    popup.nameEditor.setText (juce::String (cut) + "other");
    popup.okButton.onClick();
    EXPECT_NE (main->box(), nullptr);
}

TEST_F (EditorOffsetTargets, RenamingThePickKeepsItDeletingItClearsIt)
{
    const auto undoBefore = TarrowinProcessorTestAccess (*vocal).undoDepth();
    editor().handleOffsetTargetMenuResult (101);

    auto& edit = main->openPopup (3);
    edit.nameEditor.setText ("Backing");
    edit.okButton.onClick();
    EXPECT_EQ (storedTargets(), (std::vector<std::string> { "Main -2.0..2.0", "Backing -10.0..-5.0" }));
    EXPECT_EQ (vocal->getOffsetTargetName(), "Backing");
    EXPECT_EQ (editor().offsetTargetButton.getButtonText(), "Backing");
    pumpMessages (20);

    // Editing a target that is not the pick leaves the pick alone.
    editor().handleOffsetTargetMenuResult (100);
    editor().handleOffsetTargetMenuResult (100);
    auto& other = main->openPopup (3);
    other.nameEditor.setText ("Lead");
    other.okButton.onClick();
    EXPECT_EQ (vocal->getOffsetTargetName(), "Lead");
    pumpMessages (20);

    auto& doomed = main->openPopup (3);
    doomed.deleteButton.onClick();
    EXPECT_EQ (storedTargets(), (std::vector<std::string> { "Backing -10.0..-5.0" }));
    EXPECT_EQ (vocal->getOffsetTargetName(), "");
    EXPECT_EQ (editor().offsetTargetButton.getButtonText(), "TARGET");
    EXPECT_FALSE (editor().offsetSlider.showTargetRange);
    EXPECT_EQ (TarrowinProcessorTestAccess (*vocal).undoDepth(), undoBefore);
}

TEST_F (EditorOffsetTargets, TwoWindowsShareTheStoredListNotTheirCopies)
{
    auto& other = openSecond();
    editor().handleOffsetTargetMenuResult (101);
    other.editor().handleOffsetTargetMenuResult (101);

    // A deletes what both picked; B shows it until its menu opens.
    main->openPopup (3).deleteButton.onClick();
    pumpMessages (20);
    other.open.tick();
    EXPECT_EQ (other.editor().offsetTargetButton.getButtonText(), "Harmony");
    EXPECT_EQ (other.menu().size(), 6u) << "None, Main, the headers and the two actions";
    EXPECT_EQ (scene[2].getOffsetTargetName(), "");
    EXPECT_EQ (other.editor().offsetTargetButton.getButtonText(), "TARGET");

    // A's popup is open on a new target and on an existing one while B adds "X": neither save
    // loses it.
    auto& added = main->openPopup (2);
    juce::Component::SafePointer<OffsetTargetEditPopup> pending (&added);
    auto& fromOther = other.openPopup (2);
    fromOther.nameEditor.setText ("X");
    fromOther.okButton.onClick();
    ASSERT_NE (pending.getComponent(), nullptr);
    pending->nameEditor.setText ("Y");
    pending->okButton.onClick();
    EXPECT_EQ (storedTargets(), (std::vector<std::string> { "Main -2.0..2.0", "X -2.0..2.0", "Y -2.0..2.0" }));
    pumpMessages (20);

    editor().handleOffsetTargetMenuResult (100);
    auto& renamed = main->openPopup (3);
    juce::Component::SafePointer<OffsetTargetEditPopup> renaming (&renamed);
    other.openPopup (2).nameEditor.setText ("Z");
    other.popup()->okButton.onClick();
    renaming->nameEditor.setText ("Lead");
    renaming->okButton.onClick();
    EXPECT_EQ (storedTargets(), (std::vector<std::string> { "Lead -2.0..2.0", "X -2.0..2.0", "Y -2.0..2.0", "Z -2.0..2.0" }));

    // The name is checked against the stored list too: "Z" came after A's popup opened.
    pumpMessages (20);
    auto& clash = main->openPopup (2);
    juce::Component::SafePointer<OffsetTargetEditPopup> clashing (&clash);
    other.openPopup (2).nameEditor.setText ("W");
    other.popup()->okButton.onClick();
    clashing->nameEditor.setText ("w");
    clashing->okButton.onClick();
    EXPECT_NE (clashing.getComponent(), nullptr) << "refused";
}

TEST_F (EditorOffsetTargets, PopupCallbacksAfterTheWindowWentDoNothing)
{
    auto& popup = main->openPopup (2);
    auto save = popup.onSave;
    main->box()->dismiss();
    pumpMessages (20);
    main.reset();
    editors.clear();

    EXPECT_TRUE (save ("Late", -1, 1));
    EXPECT_EQ (storedTargets(), std::vector<std::string>());
}
