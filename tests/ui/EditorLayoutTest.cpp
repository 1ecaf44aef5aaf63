/*
 * Checks the editor window's geometry and which children it shows, driving it through the
 * EditorTest fixture. Each test builds a Scene of processors with addView and opens an editor on
 * one of them. It then calls tick so the editor reads the processors' state before bounds and
 * visibility are compared. The two helpers at the top find a scene's VOCAL slots and hide one of
 * them through the viewer's mask, which later tests use to shrink the partner meter row.
 * Table-driven tests build a local Scene per case so no state carries from one row to the next;
 * the rest use the fixture's scene and its open helper.
 */
#include "ui/EditorFixture.h"

#include <array>
#include <tuple>
#include <typeinfo>
#include <utility>

// Where the window puts its children and which it shows, in logical pixels at zoom 1.
using namespace editortest;

namespace
{
using Rect = juce::Rectangle<int>;

// The VOCAL slots of a scene in the order they were added, the shown one first.
std::vector<std::shared_ptr<LinkSlot>> vocalSlots (const Scene& scene)
{
    // Filters by role value alone, so INST and role-less processors are skipped and the vector
    // keeps the scene's index order; it comes back empty when no processor has the VOCAL role.
    std::vector<std::shared_ptr<LinkSlot>> slots;
    for (size_t i = 0; i < scene.size(); ++i)
        if (scene[i].getRoleValue() == roleVocal)
            slots.push_back (scene[i].getLinkSlot());
    return slots;
}

void hideVocal (TarrowinProcessor& viewer, const LinkSlot& hidden)
{
    // Sets bit vocalIndex - 1 in the mask, so a slot with vocalIndex 3 sets bit 2 (value 4); bits
    // already set stay set, and hiding the same slot twice changes nothing. The shift expects a
    // vocalIndex of 1 or more.
    viewer.hiddenVocalMask = viewer.hiddenVocalMask.load() | (1 << (hidden.vocalIndex.load() - 1));
}
} // namespace

using EditorLayout = EditorTest;

//==================================================================================================
TEST_F (EditorLayout, WidthFollowsTheVisiblePartnerMetersAndTheirColoursRepeat)
{
    // Seven colours; meter i takes entry i % 7, so the eighth meter (index 7) gets the first
    // colour again.
    constexpr std::array<juce::uint32, 7> palette { 0xff5ab4f0, 0xfff5d54a, 0xffe0922f, 0xffb98cf2,
                                                    0xfff28cba, 0xff8cf2a8, 0xfff2c08c };

    // Pairs of partner count and expected window width: one meter adds 40 (1012) and eight add 320
    // (972 + 8 * 40 = 1292), while nine give only 1296 and sixteen 1388. The height stays 612 in
    // every case.
    const std::vector<std::pair<int, int>> cases { { 0, 972 }, { 1, 1012 }, { 8, 1292 }, { 9, 1296 }, { 16, 1388 } };

    for (const auto& [partners, width] : cases)
    {
        SCOPED_TRACE (testing::Message() << partners << " partners");
        Scene local;
        auto& vocal = addView (local, View::vocal, partners);
        // A fresh window per case; the tick makes it read the partners before its size is checked.
        OpenEditor editor (vocal);
        editor.tick();

        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_EQ (editor->getHeight(), 612);
        ASSERT_EQ ((int) editor->partnerMeters.size(), partners);

        for (size_t i = 0; i < editor->partnerMeters.size(); ++i)
        {
            const auto& bar = *editor->partnerMeters[i];
            // Labels count from 2: meter 0 reads Vo2 and meter 7 reads Vo9.
            EXPECT_EQ (bar.label, "Vo" + juce::String ((int) i + 2));
            EXPECT_EQ (bar.barColour, juce::Colour (palette[i % palette.size()])) << "meter " << i;
            EXPECT_TRUE (bar.isVisible());
            // Each meter must lie wholly inside the window, so even at sixteen partners the window
            // must be wide enough to hold every bar.
            EXPECT_TRUE (editor->getLocalBounds().contains (bar.getBounds())) << text (bar.getBounds());
        }

        if (partners >= 8)
        {
            // Index 7 is where 7 % 7 wraps back to the palette's first entry.
            EXPECT_EQ (editor->partnerMeters[7]->barColour, juce::Colour (0xff5ab4f0)) << "the eighth starts again";
        }
    }
}

TEST_F (EditorLayout, AHiddenPartnerLosesItsMeterAfterATick)
{
    auto& vocal = addView (scene, View::vocal, 2);
    auto& editor = open (vocal);
    // Two partners give 972 + 2 * 40 = 1052, the width the last step of this test returns to.
    ASSERT_EQ (editor->getWidth(), 972 + 2 * 40);

    // Index 1 of vocalSlots is the first peer, because the shown VOCAL comes first.
    hideVocal (vocal, *vocalSlots (scene)[1]);
    // The scene runs one step, yet the meter count stays at two until the editor itself ticks.
    scene.run (1);
    EXPECT_EQ (editor->partnerMeters.size(), 2u) << "nothing changes before the tick";

    editor.tick();
    EXPECT_EQ (editor->partnerMeters.size(), 1u);
    EXPECT_EQ (editor->getWidth(), 1012);
    EXPECT_EQ (editor->getHeight(), 612);

    // Clearing the whole mask brings the peer back on the next tick, and the width returns to
    // 1052.
    vocal.hiddenVocalMask = 0;
    editor.tick();
    EXPECT_EQ (editor->partnerMeters.size(), 2u);
    EXPECT_EQ (editor->getWidth(), 1052);
}

TEST_F (EditorLayout, VocalPanelAtTheBaseSize)
{
    auto& editor = open (addView (scene, View::vocal));
    ASSERT_EQ (editor->getBounds().getWidth(), 972);
    ASSERT_EQ (editor->getBounds().getHeight(), 612);

    // Name, component and expected bounds at 972 x 612: the sidebar's viewport spans x 0 to 296,
    // the chart begins 12 further at 308, and both the chart (308 + 476) and the learn button (551
    // + 233) end at 784.
    const std::vector<std::tuple<const char*, juce::Component*, Rect>> cases {
        { "vocalHistoryChart", &editor->vocalHistoryChart, { 308, 348, 476, 226 } },
        { "learnButton", &editor->learnButton, { 551, 62, 233, 40 } },
        { "readoutModeButton", &editor->readoutModeButton, { 806, 63, 156, 22 } },
        { "sectionViewport", &editor->sectionViewport, { 0, 89, 296, 497 } },
    };

    for (const auto& [name, component, bounds] : cases)
    {
        // Comparing the text forms makes a failure print both rectangles readably.
        EXPECT_EQ (text (component->getBounds()), text (bounds)) << name;
        EXPECT_TRUE (component->isVisible()) << name;
    }
}

TEST_F (EditorLayout, WithoutTheSidebarTheVocalPanelStartsAtTheMargin)
{
    auto& editor = open (addView (scene, View::vocal));
    // Sets the flag directly and lays out by hand, since no tick runs in this test.
    editor->sidebarVisible = false;
    editor->updateLayout();

    // The chart moves to x 12 and widens from 476 to 772, so its right edge stays at 12 + 772 =
    // 784, the same as with the sidebar.
    EXPECT_EQ (text (editor->vocalHistoryChart.getBounds()), text ({ 12, 348, 772, 226 }));

    // Every sidebar child must end with empty bounds; visibility is checked only for the title
    // below.
    for (auto* child : std::initializer_list<juce::Component*> { &editor->sectionsTitle, &editor->allLabel,
                                                                 &editor->allBypassButton, &editor->allResetButton,
                                                                 &editor->allLinkButton, &editor->allLockButton,
                                                                 &editor->sectionViewport })
        EXPECT_TRUE (child->getBounds().isEmpty()) << text (child->getBounds());

    EXPECT_FALSE (editor->sectionsTitle.isVisible());
    EXPECT_EQ (editor->learnButton.getRight(), 784) << "the panel keeps its right edge";
}

//==================================================================================================
// Which children show, per view. The columns group children that always show together.
TEST_F (EditorLayout, ChildrenShownPerView)
{
    // One row of the table below: the view to enter and, for each group of children, whether it
    // shows.
    struct Shown
    {
        View view;
        bool keepPanel, vocalControls, sidebar, sectionRows, meters, targetPanel, openTarget, language;
    };

    // Role none and the INST views other than the target panel offer the language switch; the
    // INST in conflict keeps it, as its view is the status card with the conflict text.
    const std::vector<Shown> table {
        //                     keep   vocal  side   rows   meters target open   lang
        { View::noRole,        false, false, false, false, false, false, false, true },
        { View::instStatus,    false, false, false, false, false, false, true,  true },
        { View::instConflict,  false, false, false, false, false, false, false, true },
        { View::instTarget,    false, false, false, false, true,  true,  false, false },
        { View::vocal,         false, true,  true,  true,  true,  false, false, false },
        { View::vocalKeep,     true,  false, false, false, false, false, false, false },
    };

    // Each view gets its own scene and window, so what one view shows cannot leak into the next.
    for (const auto& row : table)
    {
        SCOPED_TRACE (viewName (row.view));
        Scene local;
        OpenEditor editor (addView (local, row.view));
        editor.tick();
        // enterView switches the window into the row's view after the first tick.
        enterView (editor, row.view);
        auto& e = *editor;

        std::vector<juce::Component*> rows, rowsPastTheCount;
        // The sixteen section cells split at the processor's section count: those below it follow
        // the sectionRows column, the rest must stay hidden in every view.
        for (int i = 0; i < 16; ++i)
            (i < e.processorRef.numSections.load() ? rows : rowsPastTheCount).push_back (&e.sectionCells[(size_t) i]);

        // Each group is a name for messages, whether it should show, and its components. The last
        // two are fixed: the role tabs, A/B button and connection label show in every view, the
        // four meter captions in none.
        const std::vector<std::tuple<const char*, bool, std::vector<juce::Component*>>> groups {
            { "keepPanel", row.keepPanel, { &e.keepPanel } },
            { "VOCAL controls", row.vocalControls,
              { &e.offsetSlider, &e.learnButton, &e.previousSectionButton, &e.nextSectionButton } },
            { "sidebar", row.sidebar, { &e.sectionsTitle, &e.allLabel } },
            { "section rows", row.sectionRows, rows },
            { "rows past the count", false, rowsPastTheCount },
            { "meters", row.meters, { &e.vocalMeter, &e.instMeter, &e.readoutModeButton } },
            { "target panel", row.targetPanel, { &e.instLearnButton, &e.closeTargetButton, &e.instOffsetSlider } },
            { "open target", row.openTarget, { &e.openTargetButton } },
            { "language", row.language, { &e.englishButton, &e.japaneseButton } },
            { "always", true, { &e.abButton, &e.connectionLabel, &e.instRoleTab, &e.vocalRoleTab } },
            { "captions", false,
              { &e.vocalMeterCaption, &e.instMeterCaption, &e.vocalMeterSubCaption, &e.instMeterSubCaption } },
        };

        for (const auto& [name, shown, components] : groups)
            for (size_t i = 0; i < components.size(); ++i)
            {
                auto* component = components[i];
                EXPECT_EQ (component->isVisible(), shown) << name << " #" << i;

                // What shows has a place inside its parent.
                if (shown && component->isVisible())
                {
                    // Placement is only checked when the component both should and does show, so a
                    // visibility failure is not reported twice.
                    const auto bounds = component->getBounds();
                    EXPECT_FALSE (bounds.isEmpty()) << name << " #" << i;
                    // getBounds is in the parent's coordinates, so it is compared with the
                    // parent's local bounds, whatever the parent is.
                    EXPECT_TRUE (component->getParentComponent()->getLocalBounds().contains (bounds))
                        << name << " #" << i << " at " << text (bounds);
                }
            }
    }
}

TEST_F (EditorLayout, FourSectionsShowRowsAToD)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = open (vocal);

    // Sets the count on the processor; the editor picks it up on the next tick.
    vocal.numSections = 4;
    editor.tick();

    for (int i = 0; i < 16; ++i)
    {
        const auto index = (size_t) i;
        const auto shown = i < 4;
        // The trace names rows A to P, so a failure reads as the section letter.
        SCOPED_TRACE (testing::Message() << "row " << (char) ('A' + i));

        // A row is its section cell, its four row buttons and its cell in every column of
        // tableCells.
        std::vector<juce::Component*> row { &editor->sectionCells[index], &editor->rowBypassButtons[index],
                                            &editor->rowResetButtons[index], &editor->rowLinkButtons[index],
                                            &editor->rowLockButtons[index] };
        for (auto& column : editor->tableCells)
            row.push_back (&column[index]);

        for (auto* component : row)
        {
            EXPECT_EQ (component->isVisible(), shown);

            // Hidden rows must also have empty bounds, so they take no space in the list.
            if (! shown)
            {
                EXPECT_TRUE (component->getBounds().isEmpty()) << text (component->getBounds());
            }
        }

        // The section cell is also checked the other way round: shown rows need non-empty bounds.
        EXPECT_EQ (editor->sectionCells[index].getBounds().isEmpty(), ! shown);
    }

    // The list is four rows of 50 plus 6, that is 206, or the viewport's height when that is
    // taller, so it never ends short of the viewport.
    EXPECT_EQ (editor->sectionList.getHeight(), juce::jmax (4 * 50 + 6, editor->sectionViewport.getHeight()));
}

//==================================================================================================
// The layout clamps what it computes: no size of the window, however small or odd, makes a child
// or a painted area negative. The framework clamps component sizes itself, so the editor's own
// painted areas, which nothing clamps, carry most of this check.
TEST_F (EditorLayout, NoSizeGivesANegativeArea)
{
    // Zero width or height is allowed; only a negative side fails.
    const auto negative = [] (Rect r) { return r.getWidth() < 0 || r.getHeight() < 0; };

    for (const auto view : { View::noRole, View::instStatus, View::instConflict, View::instTarget, View::vocal,
                             View::vocalKeep })
    {
        SCOPED_TRACE (viewName (view));
        Scene local;
        // Two partners, so partner meters exist while the sizes vary.
        OpenEditor editor (addView (local, view, 2));
        editor.tick();
        enterView (editor, view);
        auto& e = *editor;

        // Every width and height from 0 to 1400 in steps of 100, 225 sizes per view, zero
        // included.
        for (int w = 0; w <= 1400; w += 100)
            for (int h = 0; h <= 1400; h += 100)
            {
                // With the three reasserts marked as used, the window keeps the forced size
                // instead of returning to its preferred one; the ASSERT below confirms it did.
                e.sizeReassertCount = 3;
                e.setBounds (0, 0, w, h);
                ASSERT_EQ (text (e.getBounds()), text ({ 0, 0, w, h }));

                const auto where = testing::Message() << w << " x " << h;

                // Never false while the framework clamps; kept for a layout that sizes children
                // some other way.
                for (auto* child : descendants (e))
                    ASSERT_FALSE (negative (child->getBounds()))
                        << where << ": " << child->getComponentID() << " " << typeid (*child).name();

                // The painted areas are read from the fields the layout filled in for this size.
                std::vector<Rect> areas (e.vocalCardAreas.begin(), e.vocalCardAreas.end());
                areas.insert (areas.end(), e.instCardAreas.begin(), e.instCardAreas.end());
                areas.insert (areas.end(), e.sidebarAreas.begin(), e.sidebarAreas.end());
                const auto& rows = e.sectionRowAreas;
                for (const auto* list : { &rows.rows, &rows.badges, &rows.cells })
                    areas.insert (areas.end(), list->begin(), list->end());
                areas.push_back (e.sectionTableArea);
                // offsetTargetArea holds x, y, width and height as four numbers, made into a
                // rectangle here.
                areas.push_back ({ e.offsetTargetArea[0], e.offsetTargetArea[1], e.offsetTargetArea[2],
                                   e.offsetTargetArea[3] });

                // The status card is laid out on demand for the current bounds, so it is checked
                // in every view, not only the INST status view.
                const auto card = e.layoutInstStatusCard (e.getLocalBounds());
                for (auto r : { card.icon, card.titleBox, card.bodyBox, card.button })
                    areas.push_back (r);

                // ASSERT stops this view at the first negative area, and its index in the order
                // collected above names it.
                for (size_t i = 0; i < areas.size(); ++i)
                    ASSERT_FALSE (negative (areas[i])) << where << ": painted area " << i << " " << text (areas[i]);
            }
    }
}

//==================================================================================================
TEST_F (EditorLayout, AParentForcingAnotherSizeIsAnsweredThreeTimes)
{
    auto& editor = open (addView (scene, View::vocal));

    // A forced size other than 972 x 612 is refused and the preferred size set again; each refusal
    // adds one to sizeReassertCount.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        editor->setSize (800, 500);
        EXPECT_EQ (editor->getWidth(), 972) << "attempt " << attempt;
        EXPECT_EQ (editor->getHeight(), 612) << "attempt " << attempt;
        EXPECT_EQ (editor->sizeReassertCount, attempt);
    }

    // The fourth forcing is accepted, the count stays at 3, and the window is laid out at 800 x
    // 500, as the connection label's bottom edge shows.
    editor->setSize (800, 500);
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 500);
    EXPECT_EQ (editor->sizeReassertCount, 3);
    EXPECT_EQ (editor->connectionLabel.getBottom(), 500) << "laid out at the forced size";

    // updateSize clears the count and restores the preferred size, so three more refusals are
    // available.
    editor->updateSize();
    EXPECT_EQ (editor->sizeReassertCount, 0);
    EXPECT_EQ (editor->getWidth(), 972);
    EXPECT_EQ (editor->getHeight(), 612);

    editor->setSize (800, 500);
    EXPECT_EQ (editor->getWidth(), 972) << "the count starts again";
    EXPECT_EQ (editor->sizeReassertCount, 1);
}

//==================================================================================================
TEST_F (EditorLayout, PartnerMeterClicksResetTheRightMeters)
{
    // Three partners give three bars.
    auto& vocal = addView (scene, View::vocal, 3);
    auto& editor = open (vocal);
    ASSERT_EQ (editor->partnerMeters.size(), 3u);

    // The INST, the shown VOCAL and its three peers.
    std::vector<std::shared_ptr<LinkSlot>> slots { scene[0].getLinkSlot() };
    for (auto& slot : vocalSlots (scene))
        slots.push_back (slot);
    ASSERT_EQ (slots.size(), 5u);
    // Slot order: 0 is the INST, 1 the shown VOCAL, 2 to 4 its peers.
    ASSERT_EQ (slots[1], vocal.getLinkSlot());

    // Reads every slot's reset counter, so a click's effect shows as the difference from the
    // reading before.
    const auto counters = [&]
    {
        std::vector<int> values;
        for (auto& slot : slots)
            values.push_back (slot->meterResetCounter.load());
        return values;
    };

    auto before = counters();
    // A plain click on any bar resets all five slots' meters, not only the bar's own.
    editor->partnerMeters[1]->onClick (false);
    auto after = counters();
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ (after[i], before[i] + 1) << "slot " << i << ": a plain click resets every meter";

    // With the first peer hidden, the bars show the second and the third.
    hideVocal (vocal, *slots[2]);
    // With slot 2 hidden, bar 0 now stands for slot 3 and bar 1 for slot 4.
    editor.tick();
    ASSERT_EQ (editor->partnerMeters.size(), 2u);

    for (const auto& [bar, reset] : std::vector<std::pair<size_t, size_t>> { { 0, 3 }, { 1, 4 } })
    {
        auto& meter = *editor->partnerMeters[bar];
        before = counters();
        // A shift-click at the bar's centre, sent through the fixture's click helper, resets only
        // the slot that bar shows.
        click (meter, meter.getLocalBounds().getCentre().toFloat(), leftWithShift);
        after = counters();

        for (size_t i = 0; i < slots.size(); ++i)
            EXPECT_EQ (after[i], before[i] + (i == reset ? 1 : 0)) << "shift-click on bar " << bar << ", slot " << i;
    }
}
