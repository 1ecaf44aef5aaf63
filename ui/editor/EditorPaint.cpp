// Window painting: the bands, the meter strip's captions, the sidebar column, the cards behind
// the read-outs and the section rows. Painting only reads what the layout and the refresh timer
// stored; it never works out state of its own.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/editor/EditorShared.h"
#include "ui/editor/LayoutRules.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextBuilders.h"
#include "ui/widgets/TextWrap.h"

#include <cmath>

namespace
{
constexpr int headerBand = 46;
constexpr int footerBand = 26;
constexpr int sidebarWidth = 296;
constexpr int scaleColumnWidth = 22;

const juce::Colour backgroundColour (0xff0e1217);
const juce::Colour bandColour (0xff090c10);
const juce::Colour stripColour (0xff181a1d);
const juce::Colour ruleColour (0xff242b26);
const juce::Colour captionColour (0xff7e7f83);
const juce::Colour accentColour (0xff7cf2c8);
const juce::Colour learningColour (0xffe0922f);
const juce::Colour mutedColour (0xff828d85);
const juce::Colour conflictColour (0xffcc4444);

// A badge drawn while automation holds the sections keeps its hues but fades to 35 %.
juce::Colour dimmed (juce::Colour colour)
{
    // For a fully opaque colour, 255 × 0.35 = 89.25, which rounds to 89. The jmin keeps the result
    // within a byte before the cast.
    const auto alpha = juce::jmin (255, trw::editor::roundHalfEven (colour.getAlpha() * 0.35));
    return colour.withAlpha ((juce::uint8) alpha);
}

// The middle of the window between the header and footer bands.
juce::Rectangle<int> contentBand (int width, int height)
{
    // The header takes up to 46 px and the footer up to 26 px of what is left, so a short window
    // never gives a negative height. For a 400 px window the band starts at y 46 and is 328 px
    // tall; for a 30 px window it is 0 px tall.
    const auto header = juce::jmin (height, headerBand);
    const auto rest = height - header;
    return { 0, header, width, rest - juce::jmin (rest, footerBand) };
}

// A meter's caption on the second meter row, fitted to the meter less its scale column.
void drawMeterCaption (juce::Graphics& g, const juce::Component& meter, const juce::String& text, bool scaleColumn,
                       int top)
{
    // A meter the layout has hidden or collapsed gets no caption, so no text is left floating
    // where the meter used to be.
    if (! meter.isVisible() || meter.getWidth() <= 0 || meter.getHeight() <= 0)
        return;

    // Text that needs Japanese glyphs gets the 16 px Japanese bold font. All other text uses the
    // 13 px bold mono font.
    const auto font = trw::ui::needsJapaneseFont (text) ? trw::ui::japaneseBoldFont (16.0f)
                                                        : trw::ui::monoFont (13.0f, juce::Font::bold);
    // The caption box starts at the meter's left edge and, when scaleColumn is set, stops 22 px
    // short of its right edge. A meter narrower than that gives a zero-width box.
    const auto width = meter.getWidth() - (scaleColumn ? scaleColumnWidth : 0);
    trw::ui::drawFittedLine (g, text, font, captionColour, { meter.getX(), top, juce::jmax (width, 0), 18 },
                             juce::Justification::centred, 0.85f);
}

// The ring and dot drawn above the INST status and ROLE CONFLICT texts.
void drawCardIcon (juce::Graphics& g, juce::Rectangle<float> box)
{
    g.setColour (captionColour);
    g.drawEllipse (box, 1.4f);
    // The dot is 5 px across, centred in the ring, so the offset of 2.5 is half its size.
    g.fillEllipse (box.getCentreX() - 2.5f, box.getCentreY() - 2.5f, 5.0f, 5.0f);
}
} // namespace

//==================================================================================================
void TarrowinEditor::paint (juce::Graphics& g)
{
    // Drawing order matters here: background, footer band and logo, header band, then the meter
    // strip and sidebar, then the role-dependent middle content, then the title lettering. The
    // header rule comes after the middle content so nothing covers it, and the vocal badge and
    // cards come last.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto band = contentBand (w, h);

    g.fillAll (backgroundColour);

    const auto footer = juce::jmin (h, footerBand);
    trw::ui::fillSheen (g, { 0, h - footer, w, footer }, bandColour);

    // A zero-width window skips the 1 px rule.
    if (w > 0)
    {
        g.setColour (ruleColour);
        g.fillRect (0, h - footer, w, 1);
    }

    if (brandLogo != nullptr)
    {
        const auto logoWidth = 75.48634f;
        const auto logoHeight = 14.5f;
        // The logo is centred in the footer band. For an 800 px window it starts at x ≈ 362.26,
        // and it sits (26 − 14.5) / 2 = 5.75 px below the band's top. onlyReduceInSize lets the
        // drawable shrink but never grow past its own size.
        const juce::Rectangle<float> logoArea (((float) w - logoWidth) / 2.0f,
                                               (float) (h - footer) + ((float) footer - logoHeight) / 2.0f, logoWidth,
                                               logoHeight);
        brandLogo->drawWithin (g, logoArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                               1.0f);
    }

    trw::ui::fillSheen (g, { 0, 0, w, juce::jmin (h, headerBand) }, bandColour);

    // The role is read once, so the captions and the choice of middle content below agree within a
    // single paint.
    const auto role = processorRef.getRoleValue();

    if (metersShown())
    {
        // The meter strip hugs the right edge. Its width is clamped to the window, so a narrow
        // window is covered from x 0.
        const auto mw = juce::jmin (meterStripWidth(), w);
        trw::ui::fillSheen (g, { w - mw, band.getY(), mw, band.getHeight() }, stripColour);
        g.setColour (ruleColour);
        g.fillRect (w - mw, band.getY(), 1, band.getHeight());

        // Every caption uses the top of the second row that the layout stored. Paint does not
        // measure the row again.
        const auto captionTop = meterRowMarks[1];
        const auto vocal = role == roleVocal;
        // When this instance is the vocal, vocalMeter shows its own shortened name and instMeter
        // reads INST. Otherwise vocalMeter reads INST and instMeter reads VOCAL. Only vocalMeter's
        // caption leaves out the scale column.
        drawMeterCaption (g, vocalMeter, vocal ? shortenTabName (displayedVocalName()) : juce::String ("INST"), true,
                          captionTop);
        drawMeterCaption (g, instMeter, vocal ? "INST" : "VOCAL", false, captionTop);

        for (size_t i = 0; i < partnerMeters.size(); ++i)
        {
            // Empty partner slots are skipped. Their state entry may also be missing, because the
            // state vector can be shorter than the meter list.
            if (partnerMeters[i] == nullptr)
                continue;

            const auto* known = i < partnerMeterState.size() ? &partnerMeterState[i] : nullptr;
            juce::String caption;

            // Caption fallback, in order: the partner's name; then "Vo" and its vocal index when
            // that is at least 1; then "Vo" and the slot number plus 2. For example, slot 0 with
            // no known state reads "Vo2".
            if (known != nullptr && known->name.isNotEmpty())
                caption = shortenTabName (known->name);
            else if (known != nullptr && known->vocalIndex >= 1)
                caption = "Vo" + juce::String (known->vocalIndex);
            else
                caption = "Vo" + juce::String ((int) i + 2);

            drawMeterCaption (g, *partnerMeters[i], caption, false, captionTop);
        }

        // The sidebar column is painted only while meters are shown and the layout has given the
        // section table an area.
        if (! sectionTableArea.isEmpty())
        {
            const auto sw = juce::jmin (w, sidebarWidth);
            trw::ui::fillSheen (g, { 0, band.getY(), sw, band.getHeight() }, stripColour);
            g.setColour (ruleColour);
            g.fillRect (sw, band.getY(), 1, band.getHeight());

            const auto titleRow = sidebarAreas[0];

            // This reuses ruleColour, which is still set from the sidebar's right-hand rule, to
            // draw a 1 px line under the title row.
            if (! titleRow.isEmpty())
                g.fillRect (titleRow.getX(), titleRow.getBottom(), titleRow.getWidth(), 1);
        }
    }

    const auto conflict = processorRef.roleConflict.load();
    const auto targetOpen = processorRef.instTargetUiOpen.load();

    // These branches are exclusive. No role gives the quick start. INST with no conflict gives the
    // status card while the target panel is closed, and its read-out and gain cards while it is
    // open. Any non-vocal role with a conflict gives the conflict card. The vocal role's content
    // is drawn at the end instead.
    if (role == roleNone)
    {
        paintQuickStart (g, band);
    }
    else if (role == roleInst && ! conflict && ! targetOpen)
    {
        // The status card is laid out at paint time; its icon, title and body each get their own
        // box.
        const auto card = layoutInstStatusCard (band);
        drawCardIcon (g, card.icon.toFloat());
        card.title.draw (g, card.titleBox.toFloat());
        card.body.draw (g, card.bodyBox.toFloat());
    }
    else if (role == roleInst && ! conflict)
    {
        // A card area the layout left empty is not drawn.
        if (! instCardAreas[instReadoutCard].isEmpty())
            trw::editor::drawTwoCards (g, instCardAreas[instReadoutCard]);

        if (! instCardAreas[instGainCard].isEmpty())
            trw::editor::drawGainCardGrid (g, instCardAreas[instGainCard]);
    }
    else if (role != roleVocal && conflict)
    {
        const auto japanese = processorRef.tooltipLang.load() == 1;
        // With no partner flag, the count given to the conflict text is 0 whatever partnerCount
        // holds.
        const auto connected = processorRef.hasPartner.load() ? (int) processorRef.partnerCount.load() : 0;
        const auto texts = roleConflictText (japanese ? 1 : 0, true, connected);

        const auto [title, body] = trw::editor::roleCardTexts (texts, japanese, conflictColour);

        // The text block is at most 520 px wide and leaves 40 px on each side. For a 400 px window
        // it is 320 px. For a 60 px window it is −20, which becomes a 1 px layout width and a 0 px
        // box.
        const auto width = juce::jmin (520, w - 80);
        const auto layoutWidth = (float) juce::jmax (width, 1);
        const auto cx = w / 2;

        juce::TextLayout titleLayout;
        // Both layouts are built before anything is drawn, because their heights decide where the
        // whole block starts.
        trw::ui::createWrappedLayout (titleLayout, title, layoutWidth, 1.0e7f);
        juce::TextLayout bodyLayout;
        trw::ui::createWrappedLayout (bodyLayout, body, layoutWidth, 1.0e7f);

        const auto titleHeight = titleLayout.getHeight();
        const auto bodyHeight = bodyLayout.getHeight();
        // The stack is a 44 px slot for the 28 px ring, then the title, a 12 px gap and the body,
        // centred on the band. With a band centre of 210, a 20 px title and a 60 px body, the
        // total is 136, so top is 142, the title starts at 186 and the body at 218.
        const auto top = (float) (band.getY() + band.getHeight() / 2) - (titleHeight + 44.0f + 12.0f + bodyHeight) / 2.0f;
        const auto left = (float) cx - (float) width / 2.0f;
        const auto boxWidth = (float) juce::jmax (width, 0);

        drawCardIcon (g, { (float) cx - 14.0f, top, 28.0f, 28.0f });
        titleLayout.draw (g, { left, top + 44.0f, boxWidth, titleHeight });
        bodyLayout.draw (g, { left, top + 44.0f + titleHeight + 12.0f, boxWidth, bodyHeight });
    }

    if (titleLettering != nullptr)
    {
        const auto bounds = titleLettering->getDrawableBounds();
        // The box is 12 px tall and as wide as the lettering's aspect ratio allows, up to 238 px.
        // Bounds of 100 × 10 give 120 px; a zero height falls back to 238.
        const auto boxWidth = bounds.getHeight() > 0.0f ? juce::jmin (238.0f, 12.0f * bounds.getWidth() / bounds.getHeight())
                                                        : 238.0f;
        titleLettering->drawWithin (g, { 20.0f, 17.0f, boxWidth, 12.0f },
                                    juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid
                                        | juce::RectanglePlacement::onlyReduceInSize,
                                    1.0f);
    }

    if (w > 0)
    {
        g.setColour (ruleColour);
        // This rule is drawn after the middle content and the lettering, so they never paint over
        // it.
        g.fillRect (0, juce::jmin (h, headerBand), w, 1);
    }

    if (role == roleVocal)
    {
        const auto count = processorRef.numSections.load();
        const auto badge = vocalCardAreas[vocalBadge];

        // The shown section is clamped to the sections that exist. With a count of 0 or less no
        // badge is drawn.
        if (! badge.isEmpty() && count > 0)
            drawSectionBadge (g, badge, juce::jlimit (0, count - 1, shownSection), 20.0f);

        if (! vocalCardAreas[vocalReadoutCard].isEmpty())
            trw::editor::drawTwoCards (g, vocalCardAreas[vocalReadoutCard]);

        if (! vocalCardAreas[vocalGainCard].isEmpty())
            trw::editor::drawGainCardGrid (g, vocalCardAreas[vocalGainCard]);
    }
}

//==================================================================================================
void TarrowinEditor::paintSectionList (juce::Graphics& g)
{
    // The count is bounded by the cell states. The same index then reads the row areas, the table
    // cells and both caches.
    const auto count = juce::jmin (processorRef.numSections.load(), (int32_t) sectionCellStates.size());
    const auto language = processorRef.tooltipLang.load() == 1 ? 1 : 0;
    // This lift moves the 14 px " dB" suffix by the offset baselineOffset gives for a 16 px and a
    // 14 px font.
    const auto suffixLift = trw::editor::baselineOffset (16.0f, 14.0f);
    // Every row's level strip is 144 px narrower than the table, and never below 0.
    const auto stripWidth = juce::jmax (sectionTableArea.getWidth() - 144, 0);

    for (int i = 0; i < count; ++i)
    {
        const auto index = (size_t) i;
        const auto badge = sectionRowAreas.badges[index];

        // A row without a badge area is skipped whole: no highlight, no suffix, no strip and no EQ
        // text.
        if (badge.isEmpty())
            continue;

        const auto& state = sectionCellStates[index];
        const auto row = sectionRowAreas.rows[index];

        if (! row.isEmpty() && (state.learning || i == shownSection))
        {
            // Learning takes the highlight colour ahead of being shown. The fill uses alpha 0x1f
            // and the outline 0xd9, on a rectangle inset by 1 px.
            const auto colour = state.learning ? learningColour : accentColour;
            const juce::Rectangle<float> inner ((float) row.getX() + 1.0f, (float) row.getY() + 1.0f,
                                                (float) juce::jmax (row.getWidth() - 2, 0),
                                                (float) juce::jmax (row.getHeight() - 2, 0));
            g.setColour (colour.withAlpha ((juce::uint8) 0x1f));
            g.fillRoundedRectangle (inner, 6.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
            g.drawRoundedRectangle (inner, 6.0f, 1.5f);
        }

        // The list badge uses size 15. In drawSectionBadge, any size below 20 picks the list's
        // colour for a complete section.
        drawSectionBadge (g, badge, i, 15.0f);

        const auto& gainCell = tableCells[6][index];
        const auto cellBounds = gainCell.getBounds();
        const auto gainText = gainCell.getText();

        // Only a signed figure is a gain; the no-value dash and a plain "0.0" stay bare.
        if (gainText.startsWith ("+") || gainText.startsWith ("-"))
        {
            // The figure is measured in the 16 px bold mono font, and the suffix starts that many
            // pixels from the cell's left edge. If "+2.5" measures 40 px, " dB" starts 40 px in,
            // inside a 24 px box.
            const auto textWidth = juce::roundToInt (trw::ui::monoFont (16.0f, juce::Font::bold).getStringWidthFloat (gainText));
            g.setFont (trw::ui::monoFont (14.0f, juce::Font::bold));
            g.setColour (gainCell.findColour (juce::Label::textColourId));
            g.drawText (" dB", juce::Rectangle<int> (cellBounds.getX() + textWidth, cellBounds.getY() - suffixLift, 24,
                                                     cellBounds.getHeight()),
                        juce::Justification::bottomLeft, false);
        }

        if (sectionValueCache[index].warning)
        {
            g.setFont (trw::ui::monoFont (10.0f, juce::Font::bold));
            g.setColour (learningColour);
            // The warning mark fills the top-right 9 × 10 px of the gain cell, in learningColour.
            g.drawText ("*", juce::Rectangle<int> (cellBounds.getRight() - 9, cellBounds.getY() + 1, 9, 10),
                        juce::Justification::centred, false);
        }

        const auto cells = sectionRowAreas.cells[index];
        // The strip sits 20 px below the top of the row's cells and is 3 px tall. Empty cells or a
        // zero strip width end the row here, so no EQ text is drawn either.
        const auto strip = cells.isEmpty() ? juce::Rectangle<int>()
                                           : juce::Rectangle<int> (cells.getX(), cells.getY() + 20, stripWidth, 3);

        if (strip.isEmpty())
            continue;

        trw::editor::drawSectionLevelStrip (g, strip.toFloat(), state.selfLufs, state.gainDb, state.complete);

        const auto& tone = toneStatusCache[index];

        // Tone state 0 draws no EQ line.
        if (tone.state == 0)
            continue;

        // Only state 4, or state 6 with a tilt larger than 0.00001 in magnitude, draws in the
        // accent colour. Every other state draws muted.
        const auto active = tone.state == 4 || (tone.state == 6 && std::abs (tone.tiltDbPerOct) > 0.00001f);
        // Removing "EQ ON  " and "/oct" shortens the text to fit the strip's width.
        const auto eqText = eqAuditionText (tone, language).replace ("EQ ON  ", "").replace ("/oct", "");
        // The line is 11 px tall, starts 7 px above the top of the row's first table cell and is
        // as wide as the strip.
        trw::ui::drawFittedLine (g, eqText, trw::ui::monoFont (10.5f), active ? accentColour : mutedColour,
                                 { strip.getX(), tableCells[0][index].getY() - 7, strip.getWidth(), 11 },
                                 juce::Justification::centredLeft);
    }
}

void TarrowinEditor::drawSectionBadge (juce::Graphics& g, juce::Rectangle<int> area, int section, float fontSize)
{
    // An empty area or a section outside the cell states draws nothing. This is what keeps 'A' +
    // section inside the known sections.
    if (area.isEmpty() || ! juce::isPositiveAndBelow (section, (int) sectionCellStates.size()))
        return;

    const auto bounds = area.toFloat();
    // The corner radius is 22 % of the width, capped at 8 px. A 24 px badge gets 5.28; anything 37
    // px or wider gets 8.
    const auto radius = juce::jmin (bounds.getWidth() * 0.22f, 8.0f);
    const auto& state = sectionCellStates[(size_t) section];
    // Dimming applies only while the table is locked, and only to sections that are neither
    // current nor learning. The learning and current fills below never pass through shade.
    const auto dim = sectionTableState.lock && ! state.isCurrent && ! state.learning;
    const auto shade = [dim] (juce::Colour colour) { return dim ? dimmed (colour) : colour; };

    // The rectangle shrunk by `by` on every side, never below nothing.
    const auto inset = [bounds] (float by)
    {
        return juce::Rectangle<float> (bounds.getX() + by, bounds.getY() + by,
                                       juce::jmax (bounds.getWidth() - 2.0f * by, 0.0f),
                                       juce::jmax (bounds.getHeight() - 2.0f * by, 0.0f));
    };

    juce::Colour letter;

    // Precedence runs learning, then current, then complete, then a dashed outline. Learning and
    // current both use the background colour for the letter so it cuts out of the fill.
    if (state.learning)
    {
        g.setColour (learningColour);
        g.fillRoundedRectangle (bounds, radius);
        letter = backgroundColour;
    }
    else if (state.isCurrent)
    {
        g.setColour (accentColour);
        g.fillRoundedRectangle (bounds, radius);
        letter = backgroundColour;
    }
    else if (state.complete)
    {
        // The list badge (below 20) and the vocal card badge (20) use different fills for a
        // complete section.
        g.setColour (shade (juce::Colour (fontSize < 20.0f ? 0xff1f2226 : 0xff2a322c)));
        g.fillRoundedRectangle (bounds, radius);
        g.setColour (shade (juce::Colours::white.withAlpha ((juce::uint8) 0x14)));
        g.drawRoundedRectangle (inset (0.5f), radius, 1.0f);
        letter = shade (juce::Colours::white);
    }
    else
    {
        juce::Path outline;
        outline.addRoundedRectangle (inset (0.75f), radius);
        juce::Path dashes;
        const float pattern[] { 3.0f, 3.0f };
        // The outline is a 1.2 px stroke cut into dashes of 3 px on and 3 px off, drawn along a
        // rectangle inset by 0.75 px.
        juce::PathStrokeType (1.2f).createDashedStroke (dashes, outline, pattern, 2);
        g.setColour (shade (captionColour));
        g.fillPath (dashes);
        letter = shade (captionColour);
    }

    // A link group above 0 adds a coloured ring over the fill. Its radius shrinks by the same 0.75
    // px as the inset, so it follows the corner.
    if (state.linkGroup > 0)
    {
        g.setColour (shade (linkGroupColour (state.linkGroup, juce::Colour (0xff2a322c))));
        g.drawRoundedRectangle (inset (0.75f), juce::jmax (radius - 0.75f, 0.0f), 1.5f);
    }

    // The letter is 1.5 px larger than the given size. Section 0 reads A and section 3 reads D.
    g.setFont (trw::ui::monoFont (fontSize + 1.5f, juce::Font::bold));
    g.setColour (letter);
    g.drawText (juce::String::charToString ((juce::juce_wchar) ('A' + section)), area, juce::Justification::centred,
                false);
}

void trw::editor::drawSectionLevelStrip (juce::Graphics& g, juce::Rectangle<float> area, float selfLufs, float gainDb,
                                         bool complete)
{
    g.setColour (ruleColour);
    // The track is always drawn. An incomplete section stops here, with no fill and no marker.
    g.fillRect (area);

    if (! complete)
        return;

    // selfLufs maps from −30 to −10 onto the strip's width and is clamped at both ends. −20 fills
    // half of it, and −35 fills none.
    const auto x1 = area.getX() + area.getWidth() * juce::jlimit (0.0f, 1.0f, (selfLufs + 30.0f) / 20.0f);
    g.setColour (accentColour.withAlpha ((juce::uint8) 0xf2));
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), juce::jmax (x1 - area.getX(), 0.0f), area.getHeight()));

    // The landing level is selfLufs plus the gain, clamped to the same range. −20 plus 4 lands at
    // −16, which is 70 % across.
    const auto landing = juce::jlimit (-30.0f, -10.0f, selfLufs + gainDb);
    const auto x2 = area.getX() + area.getWidth() * (landing + 30.0f) / 20.0f;

    // A landing to the right of the fill shows in learningColour and a landing to the left in
    // grey. A gap of 0.5 px or less draws no segment.
    if (std::abs (x2 - x1) > 0.5f)
    {
        g.setColour (x2 > x1 ? learningColour.withAlpha ((juce::uint8) 0xeb) : juce::Colour (0xff4a4d51));
        g.fillRect (juce::Rectangle<float> (juce::jmin (x1, x2), area.getY(), std::abs (x2 - x1), area.getHeight()));
    }

    // The marker at the landing is a 3 px dark backing under a 1.5 px learningColour line. Both
    // reach 2 px above and below the strip.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (juce::Rectangle<float> (x2 - 1.5f, area.getY() - 2.0f, 3.0f, area.getHeight() + 4.0f));
    g.setColour (learningColour);
    g.fillRect (juce::Rectangle<float> (x2 - 0.75f, area.getY() - 2.0f, 1.5f, area.getHeight() + 4.0f));
}
