/*
 * Drives the editor's top strip through simulated mouse, key and parameter events. It checks the
 * role tabs, the VOCAL tab's instance name and its inline rename, the language buttons, and which
 * presses the offset slider accepts. Most cases build their own Scene, add a processor in a given
 * View, open an editor, tick it once and then act on it, so no state leaks between cases.
 * RoleRecorder logs what a host would hear of the role parameter, and undoDepth read before and
 * after an action shows whether that action became an undo step.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "ui/widgets/Fonts.h"

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

// The top strip: role tabs on the role parameter, the instance name on the VOCAL tab, the
// language buttons, and the VOCAL offset slider's press rules.
using namespace editortest;

namespace
{
// Folder for the PNGs the render test writes; its path comes from a build-time definition.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);

// Calls mouseDoubleClick directly rather than sending two clicks, with the event's position and
// its mouse-down position both at the target's centre.
void doubleClick (juce::Component& target)
{
    const auto at = centreOf (target);
    target.mouseDoubleClick (mouseEvent (target, at, leftButton, at));
}

// Shorthand so the expectations read as tab labels.
juce::String tabText (const juce::Button& tab)
{
    return tab.getButtonText();
}

// What the host hears of the role parameter: gestures and plain values, in order.
class RoleRecorder : public juce::AudioProcessorListener
{
public:
    // Registers on construction and unregisters in the destructor, so a recorder hears only what
    // happens while its scope lives.
    explicit RoleRecorder (TarrowinProcessor& p) : processor (p) { processor.addListener (this); }
    ~RoleRecorder() override { processor.removeListener (this); }

    // Arrival-ordered log of "begin", "value N" and "end" entries, where N is the plain role
    // number; tests compare the whole vector against an expected sequence.
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // The callback's value is normalised to 0..1, and convertFrom0to1 maps it back to the
        // plain role before the int cast, so a switch to VOCAL logs "value 2" rather than a
        // fraction.
        if (auto* role = roleAt (index))
            events.push_back ("value " + std::to_string ((int) role->convertFrom0to1 (value)));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (roleAt (index) != nullptr)
            events.push_back ("begin");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (roleAt (index) != nullptr)
            events.push_back ("end");
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    // Hands back the parameter at index only when it is a ranged parameter whose ID is "role",
    // else nullptr, so events for every other parameter are dropped.
    juce::RangedAudioParameter* roleAt (int index) const
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return parameter != nullptr && parameter->getParameterID() == "role" ? parameter : nullptr;
    }

    TarrowinProcessor& processor;
};

// The six views the window-building test walks, each mapped to its role by roleOf.
const std::vector<View> allViews { View::noRole, View::instStatus, View::instConflict,
                                   View::instTarget, View::vocal, View::vocalKeep };

// The three inst views collapse to roleInst and the two vocal views to roleVocal; the return after
// the switch covers values outside the listed cases.
int roleOf (View view)
{
    switch (view)
    {
        case View::noRole: return roleNone;
        case View::instStatus:
        case View::instConflict:
        case View::instTarget: return roleInst;
        case View::vocal:
        case View::vocalKeep: return roleVocal;
    }

    return roleNone;
}
} // namespace

using EditorTopStrip = EditorTest;

//==================================================================================================
// The role attachment calls back (and lays the window out) in the middle of construction.
TEST_F (EditorTopStrip, AWindowBuildsForEveryViewWithTheTabsOnItsRole)
{
    for (const auto view : allViews)
    {
        SCOPED_TRACE (viewName (view));
        // A fresh Scene and window per view, so a role left over from one case cannot reach the
        // next.
        Scene local;
        auto& processor = addView (local, view);
        OpenEditor editor (processor);
        enterView (editor, view);
        editor.tick();

        const auto role = roleOf (view);
        ASSERT_NE (editor->roleAttachment, nullptr);
        // Exactly one tab is on for an INST or a VOCAL, and neither is on for noRole; no instance
        // name is set, so both tabs keep their plain labels.
        EXPECT_EQ (editor->instRoleTab.getToggleState(), role == roleInst);
        EXPECT_EQ (editor->vocalRoleTab.getToggleState(), role == roleVocal);
        EXPECT_EQ (tabText (editor->instRoleTab), "INST");
        EXPECT_EQ (tabText (editor->vocalRoleTab), "VOCAL");
        EXPECT_TRUE (editor->instRoleTab.isVisible());
        EXPECT_TRUE (editor->vocalRoleTab.isVisible());
        // The rename editor and its click catcher stay hidden until a double-click on a VOCAL's
        // tab opens them.
        EXPECT_FALSE (editor->nameEditor.isVisible());
        EXPECT_FALSE (editor->nameClickCatcher.isVisible());
        // Exactly one language button is on, whatever the view.
        EXPECT_TRUE (editor->englishButton.getToggleState() != editor->japaneseButton.getToggleState());
    }
}

TEST_F (EditorTopStrip, ATabClickSetsTheRoleAsOneCompleteGesture)
{
    struct Case
    {
        const char* name;
        View view;
        bool vocalTab;
        int role;
        // The host's full event list; it is empty for a tab that is already on, since such a click
        // must send nothing.
        std::vector<std::string> heard;
    };

    const std::vector<Case> cases {
        { "VOCAL on a new instance", View::noRole, true, roleVocal, { "begin", "value 2", "end" } },
        { "INST on a new instance", View::noRole, false, roleInst, { "begin", "value 1", "end" } },
        { "INST on a VOCAL", View::vocal, false, roleInst, { "begin", "value 1", "end" } },
        { "VOCAL on an INST", View::instStatus, true, roleVocal, { "begin", "value 2", "end" } },
        { "the tab already on", View::instStatus, false, roleInst, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& processor = addView (local, c.view);
        OpenEditor editor (processor);
        editor.tick();
        // Read after the first tick, so only the click itself is measured.
        const auto depth = undoDepth (processor);
        // Attached after the window is built and ticked, so setup traffic stays out of the log.
        RoleRecorder host (processor);

        auto& tab = c.vocalTab ? editor->vocalRoleTab : editor->instRoleTab;
        // One click must yield begin, a single value and end: a whole gesture the host can record
        // as one change.
        click (tab, centreOf (tab));

        EXPECT_EQ (host.events, c.heard);
        EXPECT_EQ (processor.getRoleValue(), c.role);
        EXPECT_EQ (editor->vocalRoleTab.getToggleState(), c.role == roleVocal);
        EXPECT_EQ (editor->instRoleTab.getToggleState(), c.role == roleInst);
        // A role change adds no undo step.
        EXPECT_EQ (undoDepth (processor), depth);

        // Relaid without a tick: the sidebar belongs to a VOCAL, the language to the others.
        pumpMessages (20);
        EXPECT_EQ (editor->sectionCells[0].isVisible(), c.role == roleVocal);
        // English shows only for an INST outside the instTarget view; for example "INST on a
        // VOCAL" ends with role INST in the vocal view, so the button appears.
        EXPECT_EQ (editor->englishButton.isVisible(), c.role == roleInst && c.view != View::instTarget);
    }
}

TEST_F (EditorTopStrip, AutomationOfTheRoleMovesTheTabsAndRelaysTheWindow)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = open (vocal);
    // Starts from a VOCAL window: sidebar cell shown, language buttons hidden.
    ASSERT_TRUE (editor->sectionCells[0].isVisible());
    ASSERT_FALSE (editor->englishButton.isVisible());

    const std::vector<std::pair<int, bool>> steps { { roleInst, false }, { roleNone, false }, { roleVocal, true } };

    for (const auto& [role, sidebar] : steps)
    {
        SCOPED_TRACE (role);
        // Sets the role the way host automation would, through the parameter rather than the
        // editor.
        TarrowinProcessorTestAccess (vocal).setParameter ("role", (float) role);

        // The tabs must follow before any message is pumped; only the relayout needs the pump
        // below.
        EXPECT_EQ (editor->instRoleTab.getToggleState(), role == roleInst);
        EXPECT_EQ (editor->vocalRoleTab.getToggleState(), role == roleVocal);

        pumpMessages (20);
        // Sidebar and English button swap: INST and noRole show English, and only VOCAL shows the
        // sidebar.
        EXPECT_EQ (editor->sectionCells[0].isVisible(), sidebar);
        EXPECT_EQ (editor->englishButton.isVisible(), ! sidebar);
    }
}

// A real click goes to the topmost child under the pointer: nothing may lie over the controls.
TEST_F (EditorTopStrip, RealClicksReachTheControls)
{
    using Pick = juce::Component& (*) (TarrowinEditor&);

    struct Case
    {
        const char* name;
        View view;
        // Picks the control out of a live editor, since each case opens its own window.
        Pick control;
    };

    const std::vector<Case> cases {
        { "INST tab", View::noRole, [] (TarrowinEditor& e) -> juce::Component& { return e.instRoleTab; } },
        { "VOCAL tab", View::noRole, [] (TarrowinEditor& e) -> juce::Component& { return e.vocalRoleTab; } },
        { "VOCAL tab of a VOCAL", View::vocal, [] (TarrowinEditor& e) -> juce::Component& { return e.vocalRoleTab; } },
        { "English", View::instStatus, [] (TarrowinEditor& e) -> juce::Component& { return e.englishButton; } },
        { "Japanese", View::noRole, [] (TarrowinEditor& e) -> juce::Component& { return e.japaneseButton; } },
        { "offset slider", View::vocal, [] (TarrowinEditor& e) -> juce::Component& { return e.offsetSlider; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        OpenEditor editor (addView (local, c.view));
        editor.tick();

        // The hit test only looks into a shown window, as the host's is.
        editor->setVisible (true);
        // Resolved after the window is shown and ticked, so the bounds are the laid-out ones.
        auto& control = c.control (*editor);
        ASSERT_TRUE (control.isVisible());
        const auto centre = control.getBounds().getCentre();
        // getComponentAt gives the topmost child containing the point, so any sibling lying over
        // the control would be returned here instead.
        auto* hit = editor->getComponentAt (centre);
        // A hit on a child of the control still counts; on failure the message names the component
        // that took the point, with its type.
        EXPECT_TRUE (hit == &control || control.isParentOf (hit))
            << (hit != nullptr ? hit->getName() + " " + typeid (*hit).name() : juce::String ("nothing"));
    }
}

//==================================================================================================
TEST (EditorTopStripNames, ShortenTabNameCountsCodePoints)
{
    // A name of up to six code points shows whole, and a longer one keeps its first five plus
    // "...": "Harmon" (6) stays, while "Harmony" (7) becomes "Harmo...". The UTF-8 pairs check the
    // same limit on text whose byte length exceeds its code-point count.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "", "" },
        { "Harmon", "Harmon" },
        { "Harmony", "Harmo..." },
        { "Background vocals", "Backg..." },
        { juce::String::fromUTF8 ("\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a\xe3\x81\x8b"),
          juce::String::fromUTF8 ("\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a\xe3\x81\x8b") },
        { juce::String::fromUTF8 ("\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a\xe3\x81\x8b\xe3\x81\x8d"),
          juce::String::fromUTF8 ("\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a...") },
    };

    for (const auto& [name, shown] : cases)
        EXPECT_EQ (TarrowinEditor::shortenTabName (name), shown) << name;
}

TEST_F (EditorTopStrip, TheVocalTabShowsTheNameElseVocalAndItsIndexAmongPartners)
{
    struct Case
    {
        const char* name;
        int vocals;
        // Index among the VOCALs, which also picks the instance the window opens on.
        int shown; // among the VOCALs, 0-based
        juce::String instanceName;
        juce::String displayed;
        juce::String tab;
    };

    // With no set name, a lone VOCAL reads "VOCAL" and partners read "VOCAL" plus their 1-based
    // index, so the second of two reads "VOCAL2". A set name replaces both, and only the tab cuts
    // a long one.
    const std::vector<Case> cases {
        { "a lone VOCAL", 1, 0, {}, "VOCAL", "VOCAL" },
        { "the second of two", 2, 1, {}, "VOCAL2", "VOCAL2" },
        { "the first of three", 3, 0, {}, "VOCAL1", "VOCAL1" },
        { "a set name wins", 2, 1, "Lead", "Lead", "Lead" },
        { "a long name is cut on the tab", 1, 0, "Harmony", "Harmony", "Harmo..." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        // An INST first, then the VOCALs; run(1) lets the link assign vocalIndex, which the
        // assertion below expects to be 1-based.
        local.add (roleInst);
        std::vector<TarrowinProcessor*> vocals;
        for (int i = 0; i < c.vocals; ++i)
            vocals.push_back (&local.add (roleVocal));
        local.run (1);

        auto& processor = *vocals[(size_t) c.shown];
        ASSERT_EQ (processor.getLinkSlot()->vocalIndex.load(), c.shown + 1);
        processor.setInstanceName (c.instanceName);

        OpenEditor editor (processor);
        editor.tick();
        // displayedVocalName keeps the full name even where the tab shows it shortened.
        EXPECT_EQ (editor->displayedVocalName(), c.displayed);
        EXPECT_EQ (tabText (editor->vocalRoleTab), c.tab);
        EXPECT_EQ (tabText (editor->instRoleTab), "INST");
    }
}

TEST_F (EditorTopStrip, OnlyAVocalShowsItsNameOnTheTab)
{
    auto& inst = addView (scene, View::instStatus);
    // A name set on an INST does not reach the VOCAL tab, which keeps its plain label.
    inst.setInstanceName ("Keys");
    auto& editor = open (inst);

    EXPECT_EQ (tabText (editor->vocalRoleTab), "VOCAL");
}

//==================================================================================================
TEST_F (EditorTopStrip, DoubleClickOnAVocalTabOpensTheEditorOnTheShownNameAllSelected)
{
    auto& vocal = addView (scene, View::vocal);
    vocal.setInstanceName ("Lead");
    auto& editor = open (vocal);
    // Read before the double-click, so opening the rename editor must leave it unchanged.
    const auto depth = undoDepth (vocal);

    doubleClick (editor->vocalRoleTab);

    auto& nameEditor = editor->nameEditor;
    ASSERT_TRUE (nameEditor.isVisible());
    EXPECT_EQ (nameEditor.getText(), "Lead");
    // The range (0, 4) covers all four letters of "Lead", so the first keystroke replaces the
    // whole name.
    EXPECT_EQ (nameEditor.getHighlightedRegion(), juce::Range<int> (0, 4));
    // The editor sits exactly over the tab, and the catcher spans the whole window to take a click
    // anywhere else; the tab's own text is emptied so nothing shows under the editor.
    EXPECT_EQ (text (nameEditor.getBounds()), text (editor->vocalRoleTab.getBounds()));
    EXPECT_TRUE (editor->nameClickCatcher.isVisible());
    EXPECT_EQ (text (editor->nameClickCatcher.getBounds()), text (editor->getLocalBounds()));
    EXPECT_EQ (tabText (editor->vocalRoleTab), "");

    // The editor above the catcher, the catcher above every other child.
    const auto& children = editor->getChildren();
    const auto catcherAt = children.indexOf (&editor->nameClickCatcher);
    // The editor must be the last, topmost child, and only hidden children may lie between it and
    // the catcher.
    EXPECT_EQ (children.indexOf (&nameEditor), children.size() - 1);
    for (int i = catcherAt + 1; i < children.size() - 1; ++i)
        EXPECT_FALSE (children[i]->isVisible()) << children[i]->getName() << " above the catcher";

    editor.tick();
    // A tick must not refill the tab while the rename is open.
    EXPECT_EQ (tabText (editor->vocalRoleTab), "") << "the tick leaves the tab empty while renaming";
    EXPECT_EQ (undoDepth (vocal), depth);
}

TEST_F (EditorTopStrip, DoubleClickOnTheVocalTabOfAnyOtherRoleOpensNothing)
{
    // A noRole window and an INST window: the double-click must open nothing and leave the tab's
    // label as "VOCAL".
    for (const auto view : { View::noRole, View::instStatus })
    {
        SCOPED_TRACE (viewName (view));
        Scene local;
        OpenEditor editor (addView (local, view));
        editor.tick();

        doubleClick (editor->vocalRoleTab);

        EXPECT_FALSE (editor->nameEditor.isVisible());
        EXPECT_FALSE (editor->nameClickCatcher.isVisible());
        EXPECT_EQ (tabText (editor->vocalRoleTab), "VOCAL");
    }
}

TEST_F (EditorTopStrip, HowTheRenameEndsDecidesWhatIsStoredAndOnlyOnce)
{
    using Finish = std::function<void (TarrowinEditor&)>;

    const Finish returnKey = [] (TarrowinEditor& e) { pressKey (e.nameEditor, juce::KeyPress (juce::KeyPress::returnKey)); };
    const Finish escapeKey = [] (TarrowinEditor& e) { pressKey (e.nameEditor, juce::KeyPress (juce::KeyPress::escapeKey)); };
    // Calls focusLost directly, with the cause a mouse click would give.
    const Finish focusLoss = [] (TarrowinEditor& e) { e.nameEditor.focusLost (juce::Component::focusChangedByMouseClick); };
    // A click on the catcher away from the editor, which the catcher's full-window bounds make
    // possible anywhere.
    const Finish clickElsewhere = [] (TarrowinEditor& e) { click (e.nameClickCatcher, { 40.0f, 300.0f }); };

    struct Case
    {
        const char* name;
        juce::String typed;
        Finish finish;
        juce::String stored;
        juce::String tab;
    };

    // Each case starts from "Lead". Blanks and tabs are trimmed before storing, so "  Backing  "
    // stores "Backing" and its tab shows "Backi..." (seven code points cut to five). Escape keeps
    // "Lead", and blanks only store an empty name, which sends the tab back to "VOCAL".
    const std::vector<Case> cases {
        { "Return", "  Backing  ", returnKey, "Backing", "Backi..." },
        { "Escape", "Backing", escapeKey, "Lead", "Lead" },
        { "focus loss", "Choir", focusLoss, "Choir", "Choir" },
        { "a click elsewhere", "\tDouble ", clickElsewhere, "Double", "Double" },
        { "blanks only", "   ", returnKey, "", "VOCAL" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& vocal = addView (local, View::vocal);
        vocal.setInstanceName ("Lead");
        OpenEditor editor (vocal);
        editor.tick();
        const auto depth = undoDepth (vocal);

        doubleClick (editor->vocalRoleTab);
        ASSERT_TRUE (editor->nameEditor.isVisible());
        // true sends the change message, as real typing would.
        editor->nameEditor.setText (c.typed, true);
        c.finish (*editor);
        // Lets any finishing work posted to the message loop run before the checks.
        pumpMessages (20);

        EXPECT_FALSE (editor->nameEditor.isVisible());
        EXPECT_FALSE (editor->nameClickCatcher.isVisible());
        EXPECT_EQ (vocal.getInstanceName(), c.stored);
        ASSERT_NE (vocal.getLinkSlot()->getInstanceName(), nullptr);
        // The link slot holds the name the partner instances see, and it must match the stored
        // one.
        EXPECT_EQ (*vocal.getLinkSlot()->getInstanceName(), c.stored.toStdString()) << "shared with the partners";
        EXPECT_EQ (tabText (editor->vocalRoleTab), c.tab);
        EXPECT_EQ (undoDepth (vocal), depth) << "the name is no undo step";

        // Every other way of ending finds the editor closed: nothing is stored a second time.
        const auto published = vocal.getLinkSlot()->getInstanceName();
        // false sends no change message; the new text only gives the later finishes something they
        // could wrongly store.
        editor->nameEditor.setText ("Other", false);
        for (const auto& again : { returnKey, focusLoss, clickElsewhere })
            again (*editor);
        pumpMessages (20);

        EXPECT_EQ (vocal.getLinkSlot()->getInstanceName(), published);
        EXPECT_EQ (vocal.getInstanceName(), c.stored);
    }
}

TEST_F (EditorTopStrip, TheNameEditorFontFollowsTheScriptOfItsText)
{
    auto& editor = open (addView (scene, View::vocal));
    doubleClick (editor->vocalRoleTab);
    ASSERT_TRUE (editor->nameEditor.isVisible());

    // The base height the editor is expected to use: half the tab's height, capped at 15, so a
    // 24-pixel tab gives 12.
    const auto height = juce::jmin (editor->vocalRoleTab.getHeight() * 0.5f, 15.0f);
    ASSERT_GT (height, 0.0f);

    struct Case
    {
        juce::String typed;
        trw::ui::Face face;
        float height;
        float kerning;
    };

    // Latin text uses dinBold at the base height with 0.12 extra kerning. Text the editor takes as
    // Japanese, even when mixed with Latin, switches to japaneseBold three points taller and
    // unkerned, and Latin text switches back.
    const std::vector<Case> cases {
        { "Lead", trw::ui::Face::dinBold, height, 0.12f },
        { juce::String::fromUTF8 ("\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\x89"), trw::ui::Face::japaneseBold, height + 3.0f, 0.0f },
        { juce::String::fromUTF8 ("Vo \xe6\xad\x8c"), trw::ui::Face::japaneseBold, height + 3.0f, 0.0f },
        { "Back to Latin", trw::ui::Face::dinBold, height, 0.12f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        editor->nameEditor.setText (c.typed, true);
        // Gives the editor's text-change handling time to apply the new font before it is read.
        pumpMessages (10);
        const auto font = editor->nameEditor.getFont();

        EXPECT_EQ (trw::ui::faceOf (font), c.face);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning);
    }
}

//==================================================================================================
TEST_F (EditorTopStrip, LanguageButtonsSetTheLanguageWithoutAnUndoStep)
{
    auto& inst = addView (scene, View::instStatus);
    auto& editor = open (inst);
    ASSERT_EQ (inst.tooltipLang.load(), 1) << "a new instance starts in Japanese";
    ASSERT_TRUE (editor->japaneseButton.getToggleState());
    ASSERT_TRUE (editor->englishButton.isVisible());
    const auto depth = undoDepth (inst);

    // In tooltipLang 0 is English and 1 Japanese; English is clicked twice in a row to show that a
    // repeat click keeps it on.
    const std::vector<std::pair<juce::TextButton*, int>> clicks {
        { &editor->englishButton, 0 },
        { &editor->englishButton, 0 },
        { &editor->japaneseButton, 1 },
        { &editor->englishButton, 0 },
    };

    for (const auto& [button, language] : clicks)
    {
        SCOPED_TRACE (button->getButtonText());
        click (*button, centreOf (*button));

        EXPECT_EQ (inst.tooltipLang.load(), language);
        EXPECT_EQ (editor->englishButton.getToggleState(), language == 0);
        EXPECT_EQ (editor->japaneseButton.getToggleState(), language == 1);
        // A language change adds no undo step.
        EXPECT_EQ (undoDepth (inst), depth);
    }

    // The choice belongs to the instance: the next window opens on it.
    editors.clear();
    auto& again = open (inst);
    EXPECT_TRUE (again->englishButton.getToggleState());
    EXPECT_FALSE (again->japaneseButton.getToggleState());
}

//==================================================================================================
TEST_F (EditorTopStrip, TheOffsetSliderTakesAPressOnlyForTheActiveUnlockedSection)
{
    struct Case
    {
        const char* name;
        int playing;
        int learning; // -1: none
        int locked;   // -1: none
        int bound;
        bool taken;
    };

    // A press is taken only for the playing section, or the learning one while a section learns,
    // and never when that section is locked. With 2 playing, binding 2 is taken, locking 2 refuses
    // it, binding 4 while 4 learns is taken, and 2 itself is then refused.
    const std::vector<Case> cases {
        { "the playing section", 2, -1, -1, 2, true },
        { "another section than the playing one", 2, -1, -1, 3, false },
        { "the playing section, locked", 2, -1, 2, 2, false },
        { "another section locked", 2, -1, 5, 2, true },
        { "the learning section while another plays", 2, 4, -1, 4, true },
        { "the playing section while another learns", 2, 4, -1, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& vocal = addView (local, View::vocal);
        OpenEditor editor (vocal);
        editor.tick();

        if (c.locked >= 0)
            vocal.setSectionLocked (c.locked, true);
        if (c.learning >= 0)
            vocal.startLearningSection (c.learning);
        // Stored straight into the atomic, as the audio side would, with no tick afterwards.
        vocal.trackedSection.store (c.playing);
        editor->bindOffsetSlider (c.bound);
        ASSERT_EQ (editor->boundSection, c.bound);

        auto& slider = editor->offsetSlider;
        ASSERT_TRUE (slider.isVisible());
        ASSERT_GT (slider.getWidth(), 40);
        const auto depth = undoDepth (vocal);
        const auto before = slider.getValue();
        const auto from = centreOf (slider);
        // A 30-pixel drag to the right, enough to move the value when the press is taken.
        const auto to = from + juce::Point<float> (30.0f, 0.0f);

        press (slider, from);
        EXPECT_EQ (slider.dragging, c.taken);
        dragTo (slider, from, to);
        release (slider, from, to);

        // A taken press changes the value and adds exactly one undo step, while a refused one
        // changes nothing; either way the release clears dragging.
        EXPECT_EQ (slider.getValue() != before, c.taken);
        EXPECT_EQ (undoDepth (vocal), depth + (c.taken ? 1u : 0u));
        EXPECT_FALSE (slider.dragging);
    }
}

TEST_F (EditorTopStrip, ADragThatStartsWhileTheGestureIsOpenPushesNoSecondUndoStep)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = open (vocal);
    vocal.trackedSection.store (0);
    editor->bindOffsetSlider (0);

    auto& slider = editor->offsetSlider;
    const auto at = centreOf (slider);
    const auto depth = undoDepth (vocal);
    TarrowinProcessorTestAccess access (vocal);

    press (slider, at);
    // The press itself opens the gesture and pushes the undo step, before any movement.
    EXPECT_EQ (undoDepth (vocal), depth + 1);
    EXPECT_TRUE (access.offsetGestureActive());

    // The first release never came (the pointer left the window): the gesture is still open.
    press (slider, at);
    // A press while the gesture is still open joins it and pushes nothing.
    EXPECT_EQ (undoDepth (vocal), depth + 1);

    release (slider, at, at);
    // The release closes the gesture, so the next press starts a new one.
    EXPECT_FALSE (access.offsetGestureActive());

    press (slider, at);
    release (slider, at, at);
    EXPECT_EQ (undoDepth (vocal), depth + 2) << "a new drag after the end is a new step";
}

// The slider's tooltip promises it: a right-button drag moves every unlocked section by the
// change, whatever the link groups, the drag's last move included, as one undo step.
TEST_F (EditorTopStrip, ARightDragMovesEveryUnlockedSectionByTheSameChange)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = open (vocal);
    vocal.trackedSection.store (0);
    editor->bindOffsetSlider (0);
    // Section 3 joins link group 2 and section 2 is locked: the right drag must ignore the group
    // and skip only the locked section.
    vocal.setSectionLinkGroup (3, 2);
    vocal.setSectionLocked (2, true);
    const auto depth = undoDepth (vocal);

    auto& slider = editor->offsetSlider;
    const auto from = centreOf (slider);
    const auto to = from + juce::Point<float> (30.0f, 0.0f);
    press (slider, from, uitest::rightButton);
    // linkAllOffsets is raised for the length of the right-button drag and lowered again by the
    // release.
    EXPECT_TRUE (vocal.linkAllOffsets.load());
    dragTo (slider, from, to, uitest::rightButton);
    release (slider, from, to, uitest::rightButton);
    EXPECT_FALSE (vocal.linkAllOffsets.load());

    // Section 0 is the bound one; its change must pass 0.5, and every unlocked section must end at
    // exactly the same value while section 2 stays at 0.
    const auto moved = vocal.getRawOffsetDb (0);
    EXPECT_GT (moved, 0.5f);
    for (int s = 1; s < 16; ++s)
        EXPECT_FLOAT_EQ (vocal.getRawOffsetDb (s), s == 2 ? 0.0f : moved) << "section " << s;
    EXPECT_EQ (undoDepth (vocal), depth + 1);

    // One undo returns all 16 sections to 0, which shows the whole drag was a single step.
    vocal.undo();
    for (int s = 0; s < 16; ++s)
        EXPECT_FLOAT_EQ (vocal.getRawOffsetDb (s), 0.0f) << "section " << s;
}

//==================================================================================================
TEST_F (EditorTopStrip, RendersTheNamedTabAndTheOpenNameEditor)
{
    auto& vocal = addView (scene, View::vocal);
    vocal.setInstanceName ("Harmony");
    auto& editor = open (vocal);
    // The span of both tabs, widened by 40 and 8 pixels for the clipped PNGs.
    const auto strip = editor->vocalRoleTab.getBounds().getUnion (editor->instRoleTab.getBounds());
    const juce::Colour mainText (0xffeaefe9);

    const auto named = render (*editor);
    writePng (named.getClippedImage (strip.expanded (40, 8)), renders, "top-strip-named-tab.png");
    // anyPixel looks for mainText inside the tab, with 40 passed as its allowance, to show the
    // name is drawn in that colour.
    EXPECT_TRUE (anyPixel (named, editor->vocalRoleTab.getBounds(), mainText, 40));

    doubleClick (editor->vocalRoleTab);
    editor->nameEditor.setText (juce::String::fromUTF8 ("\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\x89"), true);
    pumpMessages (10);
    const auto editing = render (*editor);
    writePng (editing.getClippedImage (strip.expanded (40, 8)), renders, "top-strip-renaming.png");

    // The name in the main text colour where the tab was.
    EXPECT_TRUE (anyPixel (editing, editor->nameEditor.getBounds(), mainText, 40));
}
