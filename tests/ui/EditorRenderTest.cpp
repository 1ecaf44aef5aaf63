#include "ui/EditorFixture.h"

#include <gtest/gtest.h>

// Renders the window in-process, with no display, and writes it where a developer can look.
using namespace editortest;

namespace
{
const juce::Colour background (0xff0e1217);
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);
} // namespace

using EditorRender = EditorTest;

TEST_F (EditorRender, WindowRendersAtItsBaseSize)
{
    auto& editor = open (scene.add (roleNone));

    EXPECT_EQ (editor->getComponentID(), "tarrowin-editor");
    EXPECT_EQ (editor->getWidth(), TarrowinEditor::baseWidth);
    EXPECT_EQ (editor->getHeight(), TarrowinEditor::baseHeight);

    const auto image = render (*editor);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), TarrowinEditor::baseWidth);
    EXPECT_EQ (image.getHeight(), TarrowinEditor::baseHeight);
    writePng (image, renders, "editor.png");

    // The window paints its background; the children paint over it.
    EXPECT_EQ (pixelAt (image, { 2, 300 }), background);
    EXPECT_LT (countPixels (image, editor->vocalRoleTab.getBounds(), background),
               editor->vocalRoleTab.getBounds().getWidth() * editor->vocalRoleTab.getBounds().getHeight());
}

// One picture per view, for a developer to look at; the checks catch a window that lost its
// background or left the view's main control undrawn.
TEST_F (EditorRender, EachViewRenders)
{
    using Pick = juce::Component& (*) (TarrowinEditor&);
    const Pick learn = [] (TarrowinEditor& e) -> juce::Component& { return e.learnButton; };
    const Pick openTarget = [] (TarrowinEditor& e) -> juce::Component& { return e.openTargetButton; };
    const Pick closeTarget = [] (TarrowinEditor& e) -> juce::Component& { return e.closeTargetButton; };
    const Pick english = [] (TarrowinEditor& e) -> juce::Component& { return e.englishButton; };

    const std::vector<std::tuple<View, int, const char*, Pick>> views {
        { View::vocal, 2, "editor-vocal-two-partners.png", learn },
        { View::instStatus, 0, "editor-inst-status.png", openTarget },
        { View::instTarget, 0, "editor-inst-target.png", closeTarget },
        { View::noRole, 0, "editor-no-role.png", english },
    };

    for (const auto& [view, partners, file, pick] : views)
    {
        SCOPED_TRACE (viewName (view));
        Scene local;
        OpenEditor editor (addView (local, view, partners));
        editor.tick();
        enterView (editor, view);
        local.run (8);
        editor.tick();

        const auto image = render (*editor);
        ASSERT_EQ (image.getWidth(), editor->getWidth());
        ASSERT_EQ (image.getHeight(), editor->getHeight());
        writePng (image, renders, file);

        // The VOCAL view shades the sidebar column at the left; the gap after it is bare but for
        // the faint shadow of the cards.
        const auto bare = view == View::vocal ? juce::Point<int> { 302, 300 } : juce::Point<int> { 2, 300 };
        EXPECT_TRUE (uitest::near (pixelAt (image, bare), background, 2)) << pixelAt (image, bare).toDisplayString (true);

        const auto area = pick (*editor).getBounds();
        ASSERT_FALSE (area.isEmpty());
        EXPECT_LT (countPixels (image, area, background, 2), area.getWidth() * area.getHeight());
    }
}
