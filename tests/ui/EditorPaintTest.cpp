/*
 * Pixel checks of the editor's own painting: section badges, level strips, section-row marks, the
 * shown-section badge, the window's middle band per view, partner meter captions and the INST card
 * repaint. Most checks set editor fields directly (cell states, caches, shownSection, the lock
 * flag) and then paint one painter into a fresh transparent ARGB image through paintInto. They
 * read the result back with inkOf, maxAlpha, samePixels or the fixture's probes, so no child
 * component or backdrop mixes into the colours. Contact sheets and whole-window renders go to the
 * output directory for inspection; no assertion reads them back.
 */
#include "ui/EditorFixture.h"

#include "ui/editor/EditorShared.h"
#include "ui/editor/LayoutRules.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextBuilders.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The window's own painting: the section badges, the level strips, the row marks, the meter
// captions and what the middle of the window shows in each state. The painters draw into
// transparent images of their own, so colours and alphas are read as painted; whole-window
// renders are written for a person to look at.
using namespace editortest;

namespace
{
// Output directory for every PNG in this file, fixed at build time by the OSTREVAN_UI_OUTPUT_DIR
// definition.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);

// Reference colours that painted pixels are compared with, each within the tolerance its check
// passes; if the editor's palette changes, these constants must change with it.
const juce::Colour background (0xff0e1217);
const juce::Colour strip (0xff181a1d);
const juce::Colour track (0xff242b26);
const juce::Colour caption (0xff7e7f83);
const juce::Colour accent (0xff7cf2c8);
const juce::Colour orange (0xffe0922f);
const juce::Colour muted (0xff828d85);
const juce::Colour conflictRed (0xffcc4444);
// Fully transparent: expected where a case paints no badge body or no row wash.
const juce::Colour transparent (0x00000000);

// 35 % of the alpha, as a badge drawn under the automation lock.
juce::Colour faded (juce::Colour colour)
{
    // Scales only the alpha and rounds it: an opaque colour's 255 becomes roundToInt (89.25) = 89,
    // the brightest alpha the dashed-outline cases expect under the lock.
    return colour.withAlpha ((juce::uint8) juce::roundToInt (colour.getAlpha() * 0.35f));
}

// Source-over compositing of above onto below, the way the renderer layers a translucent fill; if
// above is opaque, the result is simply above.
juce::Colour over (juce::Colour below, juce::Colour above)
{
    return below.overlaidWith (above);
}

// The third argument clears every pixel to transparent, so any nonzero alpha afterwards came from
// draw, and the image is exactly the size given.
juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// The window's own painting without its children.
juce::Image paintWindow (TarrowinEditor& editor)
{
    // Calls paint directly, so only what TarrowinEditor::paint itself draws appears; child labels,
    // meters and buttons are not rendered.
    return paintInto (editor.getWidth(), editor.getHeight(), [&editor] (juce::Graphics& g) { editor.paint (g); });
}

juce::Image paintList (TarrowinEditor& editor)
{
    // Sized to the section list, so probes into this image use the list's local coordinates, not
    // the editor's.
    return paintInto (editor.sectionList.getWidth(), editor.sectionList.getHeight(),
                      [&editor] (juce::Graphics& g) { editor.paintSectionList (g); });
}

// Pixels of the colour's hue drawn at least half opaque, whatever anti-aliasing did to the rest.
int inkOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 10)
{
    int count = 0;
    // Clipping first means that a rectangle reaching past the image counts only its inside part,
    // and one lying wholly outside gives 0.
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getAlpha() >= 128 && uitest::sameRgb (pixel, colour, tolerance))
                ++count;
        }

    return count;
}

int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting from 0 makes an area outside the image, or an untouched one, report 0, which the
    // tests read as nothing painted there.
    int result = 0;
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());

    return result;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Images of different size never match; otherwise every ARGB value must be identical, with no
    // tolerance, so only paints made with the same geometry can compare equal.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A painter's picture scaled up for the eye.
void writeEnlarged (const juce::Image& image, const juce::String& name, int factor = 6)
{
    // Each source pixel becomes a factor × factor block, and low resampling quality keeps those
    // blocks hard-edged instead of blurred; the 15-case badge sheet of 720 × 48 becomes 2880 × 192
    // at factor 4.
    juce::Image large (juce::Image::ARGB, image.getWidth() * factor, image.getHeight() * factor, true);
    {
        juce::Graphics g (large);
        // Filled with the window background first, so the painter's transparent parts look as they
        // would in the window.
        g.fillAll (background);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) factor));
    }
    writePng (large, renders, name);
}
} // namespace

using EditorPaint = EditorTest;

//==================================================================================================
TEST_F (EditorPaint, SectionBadgeBodiesLettersAndRings)
{
    // One VOCAL editor serves every case, because drawSectionBadge is driven only by the cell
    // state and the lock flag set in the loop.
    auto& editor = open (scene.add (roleVocal));

    // One badge appearance: the cell flags and link group to set, the lock, a font size (15 for
    // list badges, 20 for the panel's), and the colours expected at the body probe, inside the
    // letter area and on the left edge.
    struct Case
    {
        const char* name;
        bool learning;
        bool current;
        bool complete;
        int group;
        bool lock;
        float fontSize;
        juce::Colour body;
        juce::Colour letter;
        std::optional<juce::Colour> edge; // left edge, mid height
        bool dashed;
    };

    // Translucent white at alpha 0x14; in the complete cases the edge is expected to be this
    // colour layered over the body.
    const auto white14 = juce::Colours::white.withAlpha ((juce::uint8) 0x14);
    const juce::Colour below (0xff1f2226);
    const juce::Colour above (0xff2a322c);
    // Under the lock each layer is faded on its own before compositing, so dimEdge is faded white
    // over a faded body, not a fade of the unlocked composite.
    const auto dimBelow = faded (below);
    const auto dimEdge = over (dimBelow, faded (white14));

    // Learning and current bodies stay orange or accent even under the lock; groups 1 to 3 replace
    // the edge with their own ring colour, while group 7 gets the panel body colour; no result
    // gives a transparent body with a dashed outline in the caption colour.
    const std::vector<Case> cases {
        { "learning", true, false, false, 0, false, 15.0f, orange, background, orange, false },
        { "learning under the lock", true, false, true, 0, true, 15.0f, orange, background, orange, false },
        { "current", false, true, false, 0, false, 15.0f, accent, background, accent, false },
        { "current under the lock", false, true, true, 0, true, 15.0f, accent, background, accent, false },
        { "complete in the list", false, false, true, 0, false, 15.0f, below, juce::Colours::white, over (below, white14), false },
        { "complete in the panel", false, false, true, 0, false, 20.0f, above, juce::Colours::white, over (above, white14), false },
        { "complete under the lock", false, false, true, 0, true, 15.0f, dimBelow, over (dimBelow, faded (juce::Colours::white)), dimEdge, false },
        { "no result", false, false, false, 0, false, 15.0f, transparent, caption, std::nullopt, true },
        { "no result under the lock", false, false, false, 0, true, 15.0f, transparent, faded (caption), std::nullopt, true },
        { "group 1 ring", false, false, true, 1, false, 15.0f, below, juce::Colours::white, juce::Colour (0xffc04a4a), false },
        { "group 2 ring", true, false, false, 2, false, 15.0f, orange, background, juce::Colour (0xff3ecf82), false },
        { "group 3 ring", false, true, false, 3, false, 15.0f, accent, background, juce::Colour (0xff4a82c0), false },
        { "other group ring", false, false, true, 7, false, 15.0f, below, juce::Colours::white, above, false },
        { "ring under the lock", false, false, true, 1, true, 15.0f, dimBelow, over (dimBelow, faded (juce::Colours::white)), over (dimEdge, faded (juce::Colour (0xffc04a4a))), false },
        { "learning ring under the lock", true, false, false, 2, true, 15.0f, orange, background, juce::Colour (0xff3ecf82), false },
    };

    // The 28 px square at (10, 10) in a 48 px image leaves a 10 px margin on every side, and the
    // top and bottom margins are checked for emptiness below.
    const juce::Rectangle<int> badge (10, 10, 28, 28);
    const juce::Rectangle<int> letterArea (17, 15, 14, 18);
    // One 48 px column per case on the contact sheet.
    juce::Image sheet (juce::Image::ARGB, 48 * (int) cases.size(), 48, true);
    int column = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SectionCellState state;
        // The cell is stored at the same index that is passed to drawSectionBadge, so the painter
        // finds this state.
        state.section = 3;
        state.learning = c.learning;
        state.isCurrent = c.current;
        state.complete = c.complete;
        state.linkGroup = c.group;
        editor->sectionCellStates[3] = state;
        editor->sectionTableState.lock = c.lock;

        const auto image = paintInto (48, 48, [&] (juce::Graphics& g) { editor->drawSectionBadge (g, badge, 3, c.fontSize); });
        // The temporary Graphics copies this case into its column and is destroyed at the end of
        // the statement.
        juce::Graphics (sheet).drawImageAt (image, 48 * column++, 0);

        // (13, 24) lies at mid height just inside the left edge, between the edge ring at x 10 and
        // the letter area that starts at x 17.
        EXPECT_TRUE (uitest::near (pixelAt (image, { 13, 24 }), c.body, 3));

        if (c.edge.has_value())
        {
            // Faint layers lose precision when the renderer unpremultiplies them.
            EXPECT_TRUE (uitest::near (pixelAt (image, { 10, 24 }), *c.edge, c.lock && c.complete ? 8 : 3));
        }

        // The letter "D" in the middle, fully inked somewhere.
        EXPECT_GT (countPixels (image, letterArea, c.letter, 4), 0) << uitest::hex (c.letter);

        // Nothing outside the badge.
        EXPECT_EQ (maxAlpha (image, { 0, 0, 48, 10 }), 0);
        EXPECT_EQ (maxAlpha (image, { 0, 38, 48, 10 }), 0);

        if (c.dashed)
        {
            // Along the top edge the outline breaks every 3 px.
            const juce::Rectangle<int> topEdge (18, 10, 12, 1);
            // Under the lock the outline is faded to at most 89, hence the floor of 60 instead of
            // 180.
            EXPECT_GT (maxAlpha (image, topEdge), c.lock ? 60 : 180);
            int gaps = 0;
            // Counts pixels along y 10, from x 18 to 29, whose alpha is below 20; at least one gap
            // shows the outline is broken rather than solid.
            for (int x = topEdge.getX(); x < topEdge.getRight(); ++x)
                gaps += image.getPixelAt (x, 10).getAlpha() < 20 ? 1 : 0;
            EXPECT_GT (gaps, 0);

            // Under the lock the outline and the letter alike keep 89 of 255.
            if (c.lock)
            {
                // Checked over the whole image: neither the letter nor any dash may go above the
                // faded alpha, so both pass through the same 0.35 fade.
                EXPECT_EQ (maxAlpha (image, image.getBounds()), 89);
            }
        }
    }

    writeEnlarged (sheet, "paint-badges.png", 4);

    // An empty square or a section out of range draws nothing.
    for (const auto& [area, section] : { std::pair { juce::Rectangle<int> (10, 10, 0, 28), 3 },
                                         std::pair { badge, 16 }, std::pair { badge, -1 } })
    {
        const auto image = paintInto (48, 48, [&] (juce::Graphics& g) { editor->drawSectionBadge (g, area, section, 15.0f); });
        EXPECT_EQ (maxAlpha (image, image.getBounds()), 0) << text (area) << " section " << section;
    }
}

// The cases trace x = (LUFS + 30) × 10, clamped to 0 to 200, with the marker at loudness plus
// gain: -40 raised by 15 lands at -25, x 50.
TEST_F (EditorPaint, LevelStripMapsLoudnessAndGainOntoThirtyToTenLufs)
{
    // 200 px for 20 LU: 10 px per LU, -30 LUFS at x = 0.
    const juce::Rectangle<float> area (0.0f, 4.0f, 200.0f, 3.0f);
    // The fills are translucent over the opaque track, so probes see these blends rather than the
    // raw accent or orange.
    const auto filled = over (track, accent.withAlpha ((juce::uint8) 0xf2));
    const auto raised = over (track, orange.withAlpha ((juce::uint8) 0xeb));
    const juce::Colour lowered (0xff4a4d51);

    struct Case
    {
        const char* name;
        float lufs;
        float gain;
        bool complete;
        std::vector<std::pair<int, juce::Colour>> probes;
        std::optional<int> marker;
    };

    // No gain fills accent to x 100. Lowered by 5 from -15 fills accent to 100 (-20), then grey to
    // 150 (-15). Raised fills orange up to the marker. 0 + 6 clamps the marker to 200, and -25 -
    // 20 clamps it to 0, leaving grey up to x 50 (-25).
    const std::vector<Case> cases {
        { "not complete: the track only", -20.0f, 5.0f, false, { { 10, track }, { 100, track }, { 190, track } }, std::nullopt },
        { "-40 LUFS raised by 15 dB", -40.0f, 15.0f, true, { { 10, raised }, { 40, raised }, { 60, track }, { 190, track } }, 50 },
        { "no gain", -20.0f, 0.0f, true, { { 10, filled }, { 95, filled }, { 105, track } }, 100 },
        { "lowered by 5 dB", -15.0f, -5.0f, true, { { 40, filled }, { 120, lowered }, { 145, lowered }, { 155, track } }, 100 },
        { "above the scale", 0.0f, 6.0f, true, { { 5, filled }, { 195, filled } }, 200 },
        { "a gain landing below the scale", -25.0f, -20.0f, true, { { 20, lowered }, { 48, lowered }, { 52, track }, { 60, track } }, 0 },
    };

    // Rows 12 px apart for an 11 px image leave a transparent line between strips on the sheet.
    juce::Image sheet (juce::Image::ARGB, 200, 12 * (int) cases.size(), true);
    int row = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = paintInto (200, 11, [&] (juce::Graphics& g)
                                      { trw::editor::drawSectionLevelStrip (g, area, c.lufs, c.gain, c.complete); });
        juce::Graphics (sheet).drawImageAt (image, 0, 12 * row++);

        for (const auto& [x, colour] : c.probes)
        {
            // Probes within 3 px of the marker are skipped, because the marker overdraws the strip
            // there.
            if (! c.marker.has_value() || std::abs (x - *c.marker) > 3)
            {
                EXPECT_TRUE (uitest::near (pixelAt (image, { x, 5 }), colour, 3)) << "x " << x;
            }
        }

        // The marker stands 2 px above and below the strip, orange in its middle.
        const juce::Rectangle<int> aboveStrip (0, 2, 200, 2);
        // Without a completed result there is no marker, so rows 2 and 3 above the strip and rows
        // 7 to 10 below it must stay empty.
        if (! c.marker.has_value())
        {
            EXPECT_EQ (maxAlpha (image, aboveStrip), 0);
            EXPECT_EQ (maxAlpha (image, { 0, 7, 200, 4 }), 0);
            continue;
        }

        // The marker is the pixel on row 2 with the largest red × alpha. Transparent pixels score
        // -1 and never beat the starting best, so an empty row leaves reddest at -1 and fails the
        // check.
        int reddest = -1;
        int best = -1;
        for (int x = 0; x < 200; ++x)
        {
            const auto pixel = image.getPixelAt (x, 2);
            const auto score = pixel.getAlpha() > 0 ? (int) pixel.getRed() * pixel.getAlpha() : -1;
            if (score > best)
            {
                best = score;
                reddest = x;
            }
        }

        EXPECT_LE (std::abs (reddest - *c.marker), 1) << "marker at " << reddest;
        // Nothing may be painted on rows 2 and 3 left of marker - 2; jmax keeps the width at 0
        // when the marker sits at x 0.
        EXPECT_EQ (maxAlpha (image, { 0, 2, juce::jmax (*c.marker - 2, 0), 2 }), 0) << "nothing else above the strip";
    }

    writeEnlarged (sheet, "paint-level-strips.png", 4);
}

//==================================================================================================
TEST_F (EditorPaint, SectionRowMarksGainUnitWarningAndEqBadge)
{
    auto& editor = open (addView (scene, View::vocal));
    // Row 2's badge must have been laid out, or every probe below would land outside the row.
    ASSERT_FALSE (editor->sectionRowAreas.badges[2].isEmpty());

    const size_t row = 2;
    // tableCells[6] is the gain cell; its text colour is set to a blue the painter uses nowhere
    // else, so ink of that colour can come only from the painted unit.
    auto& gainCell = editor->tableCells[6][row];
    const auto cell = gainCell.getBounds();
    const juce::Colour cellColour (0xff5ab4f0);
    gainCell.setColour (juce::Label::textColourId, cellColour);
    // shownSection 0 keeps row 2 unhighlighted until the highlight cases change it.
    editor->shownSection = 0;

    // Resets row 2 to an empty cell state, no warning, tone state 0 and the no-value text, so each
    // check starts from a row with no marks.
    const auto quiet = [&]
    {
        editor->sectionCellStates[row] = {};
        editor->sectionValueCache[row].warning = false;
        editor->toneStatusCache[row] = { 0, 0.0f, 1000.0f };
        gainCell.setText (trw::editor::noValueText, juce::dontSendNotification);
    };

    // " dB" follows a signed gain only.
    const auto lift = trw::editor::baselineOffset (16.0f, 14.0f);
    // Only a leading sign earns the unit: "+0.0" gets it, "0.0" does not, and neither does the
    // no-value text or an empty string.
    for (const auto& [value, suffixed] : std::vector<std::pair<juce::String, bool>> {
             { "+1.5", true }, { "-12.0", true }, { "+0.0", true }, { "0.0", false }, { trw::editor::noValueText, false }, { "", false } })
    {
        SCOPED_TRACE (value.toStdString());
        quiet();
        gainCell.setText (value, juce::dontSendNotification);
        const auto image = paintList (*editor);
        const auto width = juce::roundToInt (trw::ui::monoFont (16.0f, juce::Font::bold).getStringWidthFloat (value));
        const juce::Rectangle<int> unit (cell.getX() + width, cell.getY() - lift, 24, cell.getHeight());

        EXPECT_EQ (inkOf (image, unit, cellColour) > 0, suffixed);
        // The figure itself is drawn by the label, which paintList does not render, so the
        // figure's own span must hold none of the cell colour.
        EXPECT_EQ (inkOf (image, cell.withWidth (width), cellColour), 0) << "the figure itself is the label's";
    }

    // The dynamics mark at the right end of the gain cell.
    for (const auto warning : { false, true })
    {
        quiet();
        editor->sectionValueCache[row].warning = warning;
        const auto image = paintList (*editor);
        // A 9 × 10 box at the top-right corner of the gain cell.
        EXPECT_EQ (inkOf (image, { cell.getRight() - 9, cell.getY() + 1, 9, 10 }, orange) > 0, warning) << warning;
    }

    // The EQ badge over the strip: accent while the EQ works, muted otherwise.
    const auto stripArea = juce::Rectangle<int> (52, editor->sectionRowAreas.cells[row].getY() + 20,
                                                 juce::jmax (editor->sectionTableArea.getWidth() - 144, 0), 3);
    const juce::Rectangle<int> eqBox (stripArea.getX(), editor->tableCells[0][row].getY() - 7, stripArea.getWidth(), 11);
    // Guards the recomputed box against the layout: its top must sit 7 px above the row's cells.
    ASSERT_EQ (eqBox.getY() + 7, editor->sectionRowAreas.cells[row].getY());

    struct EqCase
    {
        int state;
        float tilt;
        std::optional<juce::Colour> colour;
    };

    // State 0 paints no badge; states 4 and 6 with a nonzero tilt paint accent; states 3 and 5,
    // and state 6 with a zero tilt, paint muted.
    for (const auto& c : std::vector<EqCase> { { 0, 1.0f, std::nullopt },
                                               { 3, 0.0f, muted },
                                               { 4, 1.0f, accent },
                                               { 5, 1.0f, muted },
                                               { 6, 0.5f, accent },
                                               { 6, 0.0f, muted } })
    {
        SCOPED_TRACE ("state " + std::to_string (c.state) + " tilt " + std::to_string (c.tilt));
        quiet();
        editor->toneStatusCache[row] = { c.state, c.tilt, 1000.0f };
        const auto image = paintList (*editor);

        // Both colours are checked in every case, so a badge drawn in the wrong colour fails both
        // expectations.
        EXPECT_EQ (inkOf (image, eqBox, accent, 12) > 0, c.colour == accent);
        EXPECT_EQ (inkOf (image, eqBox, muted, 12) > 0, c.colour == muted);
    }

    // The badge's text loses "EQ ON  " and "/oct", so it stays at its natural width.
    {
        quiet();
        const trw::tone::SectionStatus status { 4, 1.0f, 1000.0f };
        editor->toneStatusCache[row] = status;
        const auto image = paintList (*editor);
        // The expected text comes from eqAuditionText in the processor's tooltip language (1 when
        // selected, else 0), with the two parts the badge drops removed.
        const auto shown = eqAuditionText (status, editor->processorRef.tooltipLang.load() == 1 ? 1 : 0)
                               .replace ("EQ ON  ", "")
                               .replace ("/oct", "");
        ASSERT_TRUE (shown.startsWith ("+1"));
        const auto expectedWidth = trw::ui::monoFont (10.5f).getStringWidthFloat (shown);

        // right ends at the last column in the box with alpha above 60; right + 1 minus the box's
        // left edge is the painted width, which must match the font's measurement within 3 px.
        int right = -1;
        for (int x = eqBox.getX(); x < eqBox.getRight(); ++x)
            if (maxAlpha (image, { x, eqBox.getY(), 1, eqBox.getHeight() }) > 60)
                right = x;

        EXPECT_NEAR ((float) (right + 1 - eqBox.getX()), expectedWidth, 3.0f);
    }

    // Highlights: orange while learning, accent on the shown row; the strip at its place.
    struct HighlightCase
    {
        bool learning;
        bool shown;
        juce::Colour wash;
    };

    const auto rowArea = editor->sectionRowAreas.rows[row];
    // 190 px into row 2 and 5 px above its bottom: inside the row wash and clear of the badge and
    // text.
    const juce::Point<int> inside (rowArea.getX() + 190, rowArea.getBottom() - 5);

    // Learning wins over being shown: with both flags set, the wash is still orange.
    for (const auto& c : std::vector<HighlightCase> { { false, false, transparent },
                                                      { false, true, accent.withAlpha ((juce::uint8) 0x1f) },
                                                      { true, false, orange.withAlpha ((juce::uint8) 0x1f) },
                                                      { true, true, orange.withAlpha ((juce::uint8) 0x1f) } })
    {
        SCOPED_TRACE (std::string ("learning ") + (c.learning ? "yes" : "no") + ", shown " + (c.shown ? "yes" : "no"));
        quiet();
        editor->sectionCellStates[row].learning = c.learning;
        editor->shownSection = c.shown ? (int) row : 0;
        const auto image = paintList (*editor);

        EXPECT_TRUE (uitest::near (pixelAt (image, inside), c.wash, 5));
        // track is opaque, so over (wash, track) is just track: the strip must be painted after
        // the wash, never under it.
        EXPECT_TRUE (uitest::near (pixelAt (image, { 60, stripArea.getY() + 1 }), over (c.wash, track), 2));
    }

    quiet();
    editor->sectionCellStates[row].complete = true;
    editor->sectionCellStates[row].selfLufs = -40.0f;
    editor->sectionCellStates[row].gainDb = 15.0f;
    editor->sectionValueCache[row].warning = true;
    editor->toneStatusCache[row] = { 4, 1.0f, 1000.0f };
    gainCell.setText ("+15.0", juce::dontSendNotification);
    // The row for the render is complete at -40 LUFS raised by 15 dB, with the warning and a
    // working EQ, cut out with 4 px of margin.
    writeEnlarged (render (editor->sectionList).getClippedImage (rowArea.expanded (4)), "paint-section-row.png", 4);
}

TEST_F (EditorPaint, CompleteBadgeIsDarkerInTheListThanInThePanel)
{
    auto& editor = open (addView (scene, View::vocal));
    // Clamped to 0 to 15 before indexing, since shownSection itself may lie outside the cell
    // array.
    const auto shown = juce::jlimit (0, 15, editor->shownSection);
    const auto panelBadge = editor->vocalCardAreas[TarrowinEditor::vocalBadge];
    ASSERT_FALSE (panelBadge.isEmpty());

    SectionCellState complete;
    complete.section = shown;
    complete.complete = true;
    editor->sectionCellStates[(size_t) shown] = complete;
    editor->sectionTableState.lock = false;

    const auto image = render (*editor);
    writePng (image, renders, "paint-vocal-complete-badge.png");

    const auto listBadge = editor->sectionRowAreas.badges[(size_t) shown];
    // Converted from the list's coordinates to the editor's because render covers the whole
    // window; (3, 14) and (3, 19) fall inside each badge's body.
    const auto listProbe = editor->getLocalPoint (&editor->sectionList, listBadge.getPosition() + juce::Point<int> (3, 14));
    // The list badge must be the darker of the two complete bodies, the same pair the first test
    // calls below and above.
    EXPECT_TRUE (uitest::near (pixelAt (image, listProbe), juce::Colour (0xff1f2226), 2));
    EXPECT_TRUE (uitest::near (pixelAt (image, panelBadge.getPosition() + juce::Point<int> (3, 19)), juce::Colour (0xff2a322c), 2));

    // The panel's badge follows the shown section, clamped into the sections there are.
    const auto count = editor->processorRef.numSections.load();
    ASSERT_GT (count, 1);
    // All cells cleared, then the first section learning and the last one current, so each end of
    // the clamp shows a different colour.
    editor->sectionCellStates = {};
    editor->sectionCellStates[0].learning = true;
    editor->sectionCellStates[(size_t) (count - 1)].isCurrent = true;

    // -3 clamps to 0 and shows orange; count + 4 clamps to count - 1 and shows accent; the
    // in-range 0 and count - 1 must match them.
    for (const auto& [section, colour] : { std::pair { -3, orange }, std::pair { 0, orange }, std::pair { count + 4, accent },
                                           std::pair { count - 1, accent } })
    {
        editor->shownSection = section;
        EXPECT_TRUE (uitest::near (pixelAt (paintWindow (*editor), panelBadge.getPosition() + juce::Point<int> (3, 19)), colour, 2))
            << "shown section " << section;
    }
}

//==================================================================================================
TEST_F (EditorPaint, MiddleOfTheWindowFollowsTheState)
{
    // What the band between header and footer shows in one view; statusCard is left unset where
    // that check is not made.
    struct Case
    {
        View view;
        bool conflictCard;
        bool meterStrip;
        bool sidebar;
        std::optional<bool> statusCard;
        bool cards;
    };

    const std::vector<Case> cases {
        { View::vocal, false, true, true, false, true },
        { View::vocalKeep, false, false, false, false, false },
        { View::instTarget, false, true, false, false, true },
        { View::instStatus, false, false, false, true, false },
        { View::instConflict, true, false, false, std::nullopt, false },
        { View::noRole, false, false, false, std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (viewName (c.view));
        // A fresh scene per view, with a tick before and after entering it, so each view starts
        // clean and is fully laid out before the paint.
        Scene local;
        OpenEditor editor (addView (local, c.view));
        editor.tick();
        enterView (editor, c.view);
        editor.tick();

        const auto w = editor->getWidth();
        const auto h = editor->getHeight();
        // The band runs from the 46 px header down to 26 px above the bottom edge.
        const juce::Rectangle<int> band (0, 46, w, h - 46 - 26);
        const auto image = paintWindow (*editor);
        const auto file = "paint-" + juce::String (viewName (c.view)).replace (" ", "-").toLowerCase();
        writePng (image, renders, file + ".png");
        writePng (render (*editor), renders, file + "-window.png");

        // The bands and their rules are there in every state.
        EXPECT_TRUE (uitest::sameRgb (pixelAt (image, { w / 2, 46 }), track, 1));
        EXPECT_TRUE (uitest::sameRgb (pixelAt (image, { 3, h - 26 }), track, 1));
        EXPECT_TRUE (uitest::sameRgb (pixelAt (image, { 3, 40 }), juce::Colour (0xff090c10), 2));
        EXPECT_TRUE (uitest::sameRgb (pixelAt (image, { 3, h - 3 }), juce::Colour (0xff090c10), 2));

        EXPECT_EQ (inkOf (image, band, conflictRed, 6) > 0, c.conflictCard);
        // The meter strip is probed 3 px from the right edge at the band's centre, and the sidebar
        // 3 px from the left near the band's bottom.
        EXPECT_EQ (uitest::sameRgb (pixelAt (image, { w - 3, band.getCentreY() }), strip, 3), c.meterStrip);
        EXPECT_EQ (uitest::sameRgb (pixelAt (image, { 3, band.getBottom() - 3 }), strip, 3), c.sidebar);

        if (c.statusCard.has_value())
        {
            EXPECT_EQ (inkOf (image, editor->layoutInstStatusCard (band).icon, caption, 4) > 0, *c.statusCard);
        }

        // Only instTarget has INST card areas; every other view checks the VOCAL readout card,
        // whose area must be empty where no cards are expected.
        const auto card = c.view == View::instTarget ? editor->instCardAreas[TarrowinEditor::instReadoutCard]
                                                     : editor->vocalCardAreas[TarrowinEditor::vocalReadoutCard];
        EXPECT_EQ (! card.isEmpty(), c.cards);

        if (c.cards)
        {
            EXPECT_TRUE (uitest::sameRgb (pixelAt (image, { card.getX() + 8, card.getBottom() - 8 }), strip, 4));
        }

        if (c.view == View::vocalKeep)
        {
            // Below the header rule nothing but the background.
            const auto below = band.withTrimmedTop (1);
            // Every pixel below the header rule must be the background, so countPixels has to
            // equal the area.
            EXPECT_EQ (countPixels (image, below, background), below.getWidth() * below.getHeight()) << "bands only";
        }
    }

    // A window without a role never shows the conflict card, whatever the flag says.
    Scene local;
    // Without a role the conflict flag must paint nothing red in the band (72 = 46 + 26); the flag
    // is cleared again afterwards.
    OpenEditor editor (addView (local, View::noRole));
    editor->processorRef.roleConflict = true;
    EXPECT_EQ (inkOf (paintWindow (*editor), { 0, 46, editor->getWidth(), editor->getHeight() - 72 }, conflictRed, 6), 0);
    editor->processorRef.roleConflict = false;
}

//==================================================================================================
TEST_F (EditorPaint, PartnerCaptionsNameEachMeter)
{
    // The third argument gives this VOCAL three partners, one meter each.
    auto& editor = open (addView (scene, View::vocal, 3));
    editor.tick();
    ASSERT_EQ (editor->partnerMeters.size(), 3u);
    writePng (render (*editor), renders, "paint-partner-captions.png");

    // One meter at a time, widened so that no caption is cut short by its bar.
    const auto captionOf = [&editor] (size_t meter, std::optional<TarrowinEditor::PartnerMeterLevels> levels)
    {
        auto& e = *editor;
        // The window's own VOCAL and INST meters are hidden so that their captions cannot fall
        // into the captured row.
        for (auto* other : std::initializer_list<juce::Component*> { &e.vocalMeter, &e.instMeter })
            other->setVisible (false);

        for (size_t i = 0; i < e.partnerMeters.size(); ++i)
            e.partnerMeters[i]->setVisible (i == meter);

        const juce::Rectangle<int> area (e.getWidth() - 170, e.partnerMeters[meter]->getY(), 160,
                                         e.partnerMeters[meter]->getHeight());
        e.partnerMeters[meter]->setBounds (area);

        // Every call starts from three default records, so a case never sees the previous case's
        // names.
        e.partnerMeterState.assign (3, {});
        if (levels.has_value())
            e.partnerMeterState[meter] = *levels;
        else
            e.partnerMeterState.resize (meter);

        // createCopy detaches the clip from the window paint's pixels, so the caller gets its own
        // image.
        return paintWindow (e).getClippedImage ({ area.getX(), e.meterRowMarks[1], area.getWidth(), 18 }).createCopy();
    };

    const auto longName = juce::String ("LongVocalName");
    // Guards the last case: if the long name were not shortened, it would prove nothing.
    ASSERT_NE (TarrowinEditor::shortenTabName (longName), longName);

    struct Case
    {
        const char* name;
        size_t meter;
        std::optional<TarrowinEditor::PartnerMeterLevels> levels;
        juce::String reads;
    };

    // With no name and an index below 1 or no record, the caption is "Vo" plus the meter index + 2
    // (meter 0 reads Vo2, meter 2 reads Vo4). A positive index replaces that number (5 reads Vo5),
    // and a name wins over both.
    const std::vector<Case> cases {
        { "first meter, nothing known", 0, TarrowinEditor::PartnerMeterLevels {}, "Vo2" },
        { "third meter, nothing known", 2, TarrowinEditor::PartnerMeterLevels {}, "Vo4" },
        { "index 5 without a name", 1, TarrowinEditor::PartnerMeterLevels { {}, 5 }, "Vo5" },
        { "an index below 1", 1, TarrowinEditor::PartnerMeterLevels { {}, -1 }, "Vo3" },
        { "no record for the meter", 1, std::nullopt, "Vo3" },
        { "a name wins over the index", 0, TarrowinEditor::PartnerMeterLevels { "Mia", 4 }, "Mia" },
        { "a long name is shortened", 0, TarrowinEditor::PartnerMeterLevels { longName, 4 },
          TarrowinEditor::shortenTabName (longName) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case is painted three times with the same geometry: as given, with the expected
        // text as its name, and with "Zz". Identity with the second and difference from the third
        // show which text was drawn.
        const auto shown = captionOf (c.meter, c.levels);
        const auto expected = captionOf (c.meter, TarrowinEditor::PartnerMeterLevels { c.reads, 0 });
        const auto other = captionOf (c.meter, TarrowinEditor::PartnerMeterLevels { "Zz", 0 });

        EXPECT_GT (inkOf (shown, shown.getBounds(), caption, 6), 0);
        EXPECT_TRUE (samePixels (shown, expected)) << "reads " << c.reads;
        EXPECT_FALSE (samePixels (shown, other));
    }

    // A meter that is not shown gets no caption.
    const auto before = captionOf (0, TarrowinEditor::PartnerMeterLevels { "Mia", 0 });
    editor->partnerMeters[0]->setVisible (false);
    // Meter 0 keeps the widened bounds captionOf gave it, so blank covers the same columns as
    // before.
    const auto area = editor->partnerMeters[0]->getBounds();
    const auto blank = paintWindow (*editor).getClippedImage ({ area.getX(), editor->meterRowMarks[1], area.getWidth(), 18 });
    EXPECT_GT (inkOf (before, before.getBounds(), caption, 6), 0);
    EXPECT_EQ (inkOf (blank, blank.getBounds(), caption, 6), 0);
}

//==================================================================================================
// The INST status card is painted by the window itself and names the connected VOCALs: when one
// connects, the screen must show the new card whole, not the old text or a mix of both.
TEST_F (EditorPaint, TheInstCardIsRepaintedWhenAVocalConnects)
{
    auto& inst = scene.add (roleInst);
    auto& window = open (inst);
    auto& editor = *window;
    // The window is put on screen so that its repaints reach the model, whose fresh paint is
    // compared with the paint taken before each VOCAL connects.
    const OnScreen screen (editor);
    ScreenModel model (editor);
    // Same band as the previous test: below the 46 px header and above the 26 px footer.
    const juce::Rectangle<int> band (0, 46, editor.getWidth(), editor.getHeight() - 46 - 26);
    writePng (model.screen(), renders, "inst-card-0-vocals.png");

    for (int vocals = 1; vocals <= 2; ++vocals)
    {
        SCOPED_TRACE (std::to_string (vocals) + " VOCAL");
        const auto before = model.fresh().createCopy();
        // Adding a VOCAL to the same scene connects it to this INST; partnerCount must already
        // count it before the tick.
        scene.add (roleVocal);
        ASSERT_EQ ((int) inst.partnerCount.load(), vocals);
        window.tick();
        model.update();

        // The band must change, since the card now names one more VOCAL, and stalePixels must find
        // none left from the old card.
        EXPECT_FALSE (samePixels (before.getClippedImage (band), model.fresh().getClippedImage (band)))
            << "the card names the VOCALs";
        EXPECT_EQ (model.stalePixels (band), 0);
        // The open-target button must still sit where the card layout places it for the new text.
        EXPECT_EQ (editor.openTargetButton.getBounds(), editor.layoutInstStatusCard (band).button);
        writePng (model.screen(), renders, "inst-card-" + juce::String (vocals) + "-vocals.png");
    }
}
