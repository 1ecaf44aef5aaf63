/*
 * Opens three editors on one scene, then closes them in each of the six possible orders. After
 * every opening and closing step it checks two things. First, TarrowinEditor's list of open
 * editors must equal the opening order minus the editors already closed. Second, the default
 * look-and-feel must belong to the newest editor still open, or to none of them once all are
 * closed.
 */
#include "ui/EditorFixture.h"

#include <algorithm>
#include <array>

// Several windows of one process: the list of open windows and the default look-and-feel, which
// the windows hand over among themselves as they open and close in any order.
using namespace editortest;

namespace
{
// With editors open, the default must be the base look-and-feel of the last entry, the newest open
// editor. With none open, it must match no base ever recorded, since every one of those belonged
// to an editor that has closed.
testing::AssertionResult defaultIsTheNewestBase (const std::vector<TarrowinEditor*>& open,
                                                 const std::vector<const void*>& everyBase)
{
    const void* current = &juce::LookAndFeel::getDefaultLookAndFeel();

    if (! open.empty())
    {
        if (current == &open.back()->baseLookAndFeel)
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << "the default is not the newest open window's";
    }

    if (std::find (everyBase.begin(), everyBase.end(), current) == everyBase.end())
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "a closed window's look-and-feel is still the default";
}
} // namespace

using OpenEditors = EditorTest;

TEST_F (OpenEditors, ListAndDefaultLookAndFeelFollowEveryClosingOrder)
{
    // The order starts sorted, so next_permutation visits all six orders before it returns false
    // and ends the loop.
    std::array<size_t, 3> order { 0, 1, 2 };

    do
    {
        SCOPED_TRACE (testing::Message() << "closing " << order[0] << order[1] << order[2]);
        // Each pass gets a fresh scene with three instances: one instrument and two vocal.
        Scene local;
        local.add (roleInst);
        local.add (roleVocal);
        local.add (roleVocal);
        local.run();

        std::array<std::unique_ptr<OpenEditor>, 3> windows;
        std::vector<TarrowinEditor*> expected;
        std::vector<const void*> everyBase;

        for (size_t i = 0; i < windows.size(); ++i)
        {
            windows[i] = std::make_unique<OpenEditor> (local[i]);
            windows[i]->tick();
            expected.push_back (windows[i]->get());
            everyBase.push_back (&(*windows[i])->baseLookAndFeel);
            local.run (2);

            EXPECT_EQ (TarrowinEditor::openEditors(), expected) << "after opening " << i;
            EXPECT_TRUE (defaultIsTheNewestBase (expected, everyBase)) << "after opening " << i;
        }

        for (const auto index : order)
        {
            // expected keeps the opening order with the closed editor removed, so its back is
            // always the newest editor still open.
            expected.erase (std::find (expected.begin(), expected.end(), windows[index]->get()));
            windows[index].reset();
            local.run (2);

            EXPECT_EQ (TarrowinEditor::openEditors(), expected) << "after closing " << index;
            EXPECT_TRUE (defaultIsTheNewestBase (expected, everyBase)) << "after closing " << index;
        }
    } while (std::next_permutation (order.begin(), order.end()));
}
