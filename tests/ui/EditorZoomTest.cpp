/*
 * Checks the editor's zoom, read from its transform while the logical width stays at 972. Four
 * cases are covered: a stored zoom taken on opening, a host scale multiplied into the user zoom, a
 * corner grip that sets the zoom from the drag's stretch, and a linked zoom that other open
 * windows receive only when a drag ends. Each case works on editors from the shared fixture or
 * from a scene of its own. The stored zoom is set through AppSettings before an editor is built,
 * and is read back from there after a drag ends.
 */
#include "ui/EditorFixture.h"

#include "settings/AppSettings.h"

#include <limits>
#include <utility>

// The user zoom and the host scale: one uniform transform over a layout that stays logical.
using namespace editortest;

using EditorZoom = EditorTest;

TEST_F (EditorZoom, StoredZoomIsClampedAndScalesTheWindow)
{
    const PrivateSettings settings ("ui-editor-zoom");
    auto& processor = addView (scene, View::vocal);

    // Each pair is a stored zoom and the zoom the editor must open with: 0.3 is raised to 0.5, 3.0
    // is lowered to 2.0, and 1.0 is kept.
    for (const auto& [stored, zoom] : std::vector<std::pair<float, float>> { { 0.3f, 0.5f }, { 3.0f, 2.0f },
                                                                             { 1.0f, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << "stored " << stored);
        AppSettings::getInstance().setEditorZoom (stored);
        // A fresh editor for each pair, built after the setting is written, so each opening reads
        // that pair's stored value.
        OpenEditor editor (processor);

        EXPECT_FLOAT_EQ (editor->zoom, zoom);
        const auto transform = editor->getTransform();

        // At zoom 1 the transform must be the identity itself; otherwise it must be a pure scale
        // with zero off-diagonal terms.
        if (zoom == 1.0f)
        {
            EXPECT_TRUE (transform.isIdentity());
        }
        else
        {
            EXPECT_FLOAT_EQ (transform.mat00, zoom);
            EXPECT_FLOAT_EQ (transform.mat11, zoom);
            EXPECT_FLOAT_EQ (transform.mat01, 0.0f);
            EXPECT_FLOAT_EQ (transform.mat10, 0.0f);
        }

        EXPECT_EQ (editor->getWidth(), 972) << "the layout stays logical";
    }
}

TEST_F (EditorZoom, HostScaleMultipliesTheZoomAndIgnoresUnusableValues)
{
    auto& editor = open (addView (scene, View::vocal));
    // The user zoom 1.2 is the base that every host scale multiplies, so a host scale of 1.5 gives
    // 1.2 × 1.5 = 1.8.
    editor->applyZoom (1.2f);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    // A usable scale is held to 0.25..8, so no size can overflow however large the host's value.
    const std::vector<std::pair<float, float>> steps { { 1.5f, 1.8f },   { 1.0f, 1.2f },    { 1.5f, 1.8f },
                                                       { 0.0f, 1.8f },   { -1.0f, 1.8f },   { nan, 1.8f },
                                                       { infinity, 1.8f }, { 1.0e6f, 9.6f }, { 8.0f, 9.6f },
                                                       { 1.0e-6f, 0.3f }, { 0.25f, 0.3f },  { 1.5f, 1.8f } };

    // Each step sends a host scale and expects a transform scale. 0, -1, NaN and infinity leave
    // the previous 1.8 in place. 1e6 is held to 8, giving 8 × 1.2 = 9.6, and 1e-6 is held to 0.25,
    // giving 0.25 × 1.2 = 0.3.
    for (const auto& [hostScale, scale] : steps)
    {
        editor->setScaleFactor (hostScale);
        EXPECT_NEAR (editor->getTransform().mat00, scale, 1.0e-5f) << "host scale " << hostScale;
        EXPECT_NEAR (editor->getTransform().mat11, scale, 1.0e-5f) << "host scale " << hostScale;
        EXPECT_EQ (editor->getWidth(), 972) << "host scale " << hostScale;
    }

    // The screen bounds carry both factors, 972 × 8 × 1.2 ≈ 9331 pixels. The zoom field itself
    // still holds only the user's 1.2, and the clamped host scale is kept apart in hostScale.
    editor->setScaleFactor (1.0e6f);
    EXPECT_FLOAT_EQ (editor->hostScale, 8.0f);
    EXPECT_NEAR (editor->getScreenBounds().getWidth(), 972 * 8 * 1.2, 1.0);
    EXPECT_FLOAT_EQ (editor->zoom, 1.2f);
}

TEST_F (EditorZoom, GripZoomsByTheStretchInHalfPercentSteps)
{
    const PrivateSettings settings ("ui-editor-grip");
    auto& editor = open (addView (scene, View::vocal));

    // A grip case: the zoom set before the drag, the drag's offset in pixels, and the zoom
    // expected afterwards.
    struct Step
    {
        float startZoom;
        int dx, dy;
        float zoom;
    };

    // A grip dragged by the window's own width stretches 1.5 times; 6 px across computes 1.0031
    // and 3 px down 1.0024, which the half-percent steps show as 1.005 and 1.0.
    const std::vector<Step> steps {
        { 1.0f, 972, 0, 1.5f },
        { 1.5f, 1458, 0, 2.0f },
        { 1.0f, 6, 0, 1.005f },
        { 1.0f, 0, 3, 1.0f },
        { 1.0f, -972, -612, 0.5f },
    };

    // 1458 is the window's on-screen width at zoom 1.5, so the second case stretches by another
    // 1.5 times yet ends at 2.0, the same bound the stored zoom is held to. The last case halves
    // the window in both directions and lands on 0.5.
    for (const auto& step : steps)
    {
        // Each case sets its own start zoom, so no case depends on where the previous drag left
        // the zoom.
        editor->applyZoom (step.startZoom);
        ASSERT_FLOAT_EQ (editor->zoom, step.startZoom);

        // Each drag begins before its offset is applied, in the same order as a real drag.
        editor->beginGripDrag();
        editor->setZoomFromGrip (step.dx, step.dy);
        EXPECT_NEAR (editor->zoom, step.zoom, 1.0e-5f) << step.dx << ", " << step.dy << " from " << step.startZoom;
        EXPECT_NEAR (editor->getTransform().mat00, step.zoom, 1.0e-5f);
        EXPECT_EQ (editor->getWidth(), 972);
    }
}

TEST_F (EditorZoom, LinkedZoomReachesOtherWindowsAtTheEndOfTheDrag)
{
    const PrivateSettings settings ("ui-editor-linked-zoom");

    for (const auto linked : { true, false })
    {
        SCOPED_TRACE (linked ? "linked" : "not linked");
        AppSettings::getInstance().setEditorZoom (1.0f);
        AppSettings::getInstance().setZoomLinked (linked);

        // A scene of its own for each pass, so the linked pass's two windows are gone before the
        // unlinked pass starts.
        Scene local;
        auto& inst = local.add (roleInst);
        auto& vocal = local.add (roleVocal);
        local.run();
        OpenEditor dragged (vocal);
        OpenEditor other (inst);

        dragged->beginGripDrag();
        dragged->setZoomFromGrip (972, 0);
        EXPECT_FLOAT_EQ (dragged->zoom, 1.5f);
        EXPECT_FLOAT_EQ (other->zoom, 1.0f) << "not during the drag";

        // Only the drag's end passes the zoom on. With linking off the other window keeps 1.0, yet
        // the stored setting still becomes 1.5 in both passes.
        dragged->endGripDrag();
        EXPECT_FLOAT_EQ (other->zoom, linked ? 1.5f : 1.0f);
        EXPECT_NEAR (other->getTransform().mat00, linked ? 1.5f : 1.0f, 1.0e-5f);
        EXPECT_FLOAT_EQ (AppSettings::getInstance().getEditorZoom(), 1.5f) << "the drag's end stores the zoom";
    }
}
