/*
 * Paints the whole spectrum chart in a fixed back-to-front order: panel, grid, either the selected
 * section's curves or the live analyser curves clipped to the plot, the all-sections curve, then
 * labels, a status message, the tone and EQ overlay, the EQ badge, the hover readout and the
 * header legend and toggles. Each paint helper reads the component's curves, sections, preview and
 * hover state, and several of them rebuild the level mapping themselves. Only paintHeader writes
 * component state, storing the legend entries' bounds. getToggleLayout and eqBadgeBounds compute
 * geometry without painting. The file-local textWidth and drawLine send text that has glyphs the
 * font lacks through fallback runs, so widths and drawing agree.
 */
#include "ui/charts/ToneSpectrumChart.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextBuilders.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cmath>

namespace sc = trw::ui::spectrumchart;
namespace colours = trw::ui::colours;

namespace
{
// Colours beyond the theme's. The top byte is alpha, so the badge face and both readout faces are
// drawn partly transparent.
constexpr juce::uint32 partnerArgb = 0xffc7ceda;
constexpr juce::uint32 allSectionsArgb = 0xffff5c64;
constexpr juce::uint32 frequencyLabelArgb = 0xff5e6a63;
constexpr juce::uint32 auditionArgb = 0xff5ab4f0;
constexpr juce::uint32 handleFaceArgb = 0xff171c22;
constexpr juce::uint32 badgeFaceArgb = 0xf5171c22;
constexpr juce::uint32 eqOffArgb = 0xff828d85;
constexpr juce::uint32 compactReadoutArgb = 0x73141b24;
constexpr juce::uint32 expandedReadoutArgb = 0xa6141b24;
const juce::String openBracket = juce::String (juce::CharPointer_UTF8 ("\xef\xbc\x88"));  // U+FF08
const juce::String closeBracket = juce::String (juce::CharPointer_UTF8 ("\xef\xbc\x89")); // U+FF09

// Each call builds a new font, so callers that draw repeatedly keep it in a local.
juce::Font legendFont() { return trw::ui::monoFont (11.0f, juce::Font::bold); }
juce::Font toggleFont() { return trw::ui::dinFont (11.0f); }
juce::Font badgeFont() { return trw::ui::monoFont (13.0f, juce::Font::bold); }

// badgeHeight sets the badge's bounds, while paintEqBadge writes 23 and 22 as literals, so those
// must change along with it.
constexpr float badgeMargin = 4.0f;
constexpr float badgeHeight = 23.0f;

// withAlpha takes a 0–255 byte, and withOpacity takes a 0–1 fraction converted through alphaFor.
juce::Colour withAlpha (juce::Colour colour, juce::uint8 alpha) { return colour.withAlpha (alpha); }
juce::Colour withOpacity (juce::Colour colour, float opacity) { return colour.withAlpha (trw::ui::alphaFor (opacity)); }

// Width of a text as drawn, characters the font's face lacks measured in the face that draws them.
float textWidth (const juce::String& text, const juce::Font& font)
{
    // Empty text costs nothing and skips building a layout.
    if (text.isEmpty())
        return 0.0f;

    // When the font's own face has every glyph, its plain string width is exact.
    if (trw::ui::missingGlyphs (text, trw::ui::faceOf (font)).isEmpty())
        return font.getStringWidthFloat (text);

    juce::TextLayout layout;
    // The 1e6 layout width keeps the text from wrapping, so the layout's width is the width of the
    // one line.
    layout.createLayout (trw::ui::textWithFallback (text, font, juce::Colours::white, juce::Justification::left), 1.0e6f);
    return layout.getWidth();
}

// One line with an ellipsis when it does not fit; a text with characters the font lacks goes
// through the fallback runs, which squeeze it instead.
void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
               juce::Rectangle<float> area, juce::Justification justification)
{
    // Empty text or a zero-width area draws nothing, which lets callers pass empty labels freely.
    if (text.isEmpty() || area.getWidth() <= 0.0f)
        return;

    if (trw::ui::missingGlyphs (text, trw::ui::faceOf (font)).isNotEmpty())
    {
        trw::ui::drawFittedTextWithFallback (g, text, font, colour, area, justification);
        return;
    }

    g.setFont (font);
    g.setColour (colour);
    // The final true asks JUCE to end the text with an ellipsis when it is too wide for the area.
    g.drawText (text, area, justification, true);
}

juce::PathStrokeType roundStroke (float thickness)
{
    // Curved joints with rounded ends, so curves have no sharp corners at kinks.
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void strokeDashed (juce::Graphics& g, const juce::Path& path, std::initializer_list<float> dashes, float thickness)
{
    juce::Path dashed;
    const std::vector<float> lengths (dashes);
    // The lengths alternate between drawn and gap, so {3, 5} draws 3 px and skips 5 px. The caller
    // must set the colour first because only the outline is filled here.
    juce::PathStrokeType (thickness).createDashedStroke (dashed, path, lengths.data(), (int) lengths.size());
    g.fillPath (dashed);
}

void fillVertical (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float topOpacity, float bottomOpacity,
                   juce::Rectangle<float> over)
{
    // The gradient spans the given rectangle rather than the path's own bounds, so fills drawn
    // over the same plot fade at the same heights.
    g.setGradientFill (juce::ColourGradient (withOpacity (colour, topOpacity), 0.0f, over.getY(),
                                             withOpacity (colour, bottomOpacity), 0.0f, over.getBottom(), false));
    g.fillPath (path);
}

// Raises every band below floorDb to the floor, so with a floor of -90 a band at -120 draws at
// -90.
sc::Bands floored (const sc::Bands& values, float floorDb)
{
    auto result = values;
    for (auto& v : result)
        v = std::max (v, floorDb);
    return result;
}

juce::Path eqPath (juce::Rectangle<float> plot, const sc::Bands& response, float scaleDb)
{
    sc::Bands ys {}, tangents {};
    for (size_t b = 0; b < (size_t) sc::numBands; ++b)
        ys[b] = sc::eqY (plot, std::isfinite (response[b]) ? response[b] : 0.0f, scaleDb);

    // Tangents are computed over all bands before the spline is added, so every segment's ends
    // match their neighbours.
    sc::splineTangents (ys.data(), 0, sc::numBands - 1, tangents.data());
    juce::Path path;
    sc::addSpline (path, plot, ys.data(), tangents.data(), 0, sc::numBands - 1);
    return path;
}

// Every digit as 8: the widest a value of that shape can be.
juce::String widestDigits (const juce::String& text)
{
    // For example, "-12.3" becomes "-88.8" and "640 Hz" becomes "888 Hz". Non-digits are kept as
    // they are.
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += juce::String::charToString (juce::CharacterFunctions::isDigit (c) ? (juce::juce_wchar) '8' : c);
    }
    return result;
}

// One readout entry. sample is a template whose width reserves the value column, and paintReadout
// fills in both widths before laying the entries out.
struct ReadoutItem
{
    juce::String label;
    juce::String value;
    juce::String sample;
    juce::Colour colour;
    float labelWidth = 0.0f;
    float valueWidth = 0.0f;
};
} // namespace

//==================================================================================================
SpectrumChart::ToggleLayout SpectrumChart::getToggleLayout() const
{
    // The header fonts never change, so neither do these widths.
    static const float displayText = textWidth ("DISPLAY", toggleFont());
    static const float totalText = textWidth ("TOTAL", toggleFont());
    // The brackets and the space are measured in the legend font because paintHeader draws them in
    // that font.
    static const float brackets = textWidth (openBracket, legendFont()) + textWidth (closeBracket, legendFont());
    static const float space = textWidth (" ", legendFont());

    ToggleLayout layout;
    // Each toggle is its text plus 14 px of padding.
    layout.displayWidth = displayText + 14.0f;
    // DISPLAY sits 16 px plus headerRightInset in from the right edge, and TOTAL sits 6 px left of
    // it. With a 600 px width, no inset and a 40 px text, displayX is 600 - 16 - 54 = 530.
    layout.displayX = (float) (getWidth() - 16 - headerRightInset) - layout.displayWidth;
    layout.totalWidth = totalText + 14.0f;
    layout.totalX = layout.displayX - 6.0f - layout.totalWidth;

    // The 40 px covers the 3 px lead and 17 px icon that paintHeader's entry adds for each of the
    // two curves.
    const auto legendWidth = brackets + space + textWidth (ownCurve.label, legendFont())
                             + textWidth (partnerCurve.label, legendFont()) + 40.0f;
    // The legend ends 12 px before TOTAL and grows leftward with the curve labels.
    layout.legendX = layout.totalX - 12.0f - legendWidth;
    return layout;
}

//==================================================================================================
void SpectrumChart::paint (juce::Graphics& g)
{
    // The panel is drawn before the size check, so even a component too small for a plot shows its
    // panel.
    trw::ui::drawPanel (g, getLocalBounds().toFloat(), 1, 6.0f);

    const auto plot = plotArea();
    // A plot of 2 px or less in either direction draws nothing beyond the panel.
    if (plot.getWidth() <= 2.0f || plot.getHeight() <= 2.0f)
        return;

    paintGrid (g, plot);

    {
        const juce::Graphics::ScopedSaveState state (g);
        // The scoped clip keeps curves inside the plot and is released before the labels and
        // readout, which may lie outside it.
        g.reduceClipRegion (plot.getSmallestIntegerContainer());

        const auto* section = selectedSection >= 0 ? &sections[(size_t) selectedSection] : nullptr;
        // The section view is used only when a section is selected and it has an applied range,
        // data on either side, or an applicable preview. A selected section that is empty falls
        // back to the live view.
        if (section != nullptr && (section->rangeApplied || section->ownHasData || section->partnerHasData || previewApplies()))
            paintSectionView (g, plot);
        else
            paintLiveView (g, plot);

        // The all-sections curve is drawn after either view, so it sits on top, and it is hidden
        // together with the own curve.
        if (! ownCurve.hidden)
        {
            g.setColour (juce::Colour (allSectionsArgb));
            g.strokePath (sc::runsPath (plot, levelMapping(), shownAllSectionsCurve()), roundStroke (1.0f));
        }
    }

    if (expanded)
        paintLevelLabels (g, plot);

    // These layers draw after the clip is released, in order, so each one covers the layers before
    // it and the header comes last.
    paintMessage (g, plot);
    paintToneOverlay (g, plot);
    paintEqBadge (g);
    paintReadout (g, plot);
    paintHeader (g);
}

namespace
{
// The 12 dB steps strictly inside the display range.
template <typename Visit>
void forEachLevelStep (float minDb, float maxDb, Visit&& visit)
{
    // Starts at the first multiple of 12 above minDb. The 0.001 margins drop steps that fall on
    // the range ends: from -96 to 0 the steps are -84 through -12.
    for (auto v = 12.0f * std::ceil ((minDb + 0.001f) / 12.0f); v < maxDb - 0.001f; v += 12.0f)
        if (v > minDb + 0.001f)
            visit (v);
}
} // namespace

void SpectrumChart::paintGrid (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto mapping = levelMapping();
    const auto gridColour = juce::Colour (colours::white).withAlpha ((juce::uint8) 0x0f);

    g.setColour (gridColour);
    // Each grid line is a 0.8 px rectangle centred on the level's y.
    forEachLevelStep (displayMinDb, displayMaxDb, [&] (float v)
                      { g.fillRect (juce::Rectangle<float> (plot.getX(), mapping.y (plot, v) - 0.4f, plot.getWidth(), 0.8f)); });

    static const std::array<std::pair<double, const char*>, 10> marks { {
        { 20.0, "20" }, { 50.0, "50" }, { 100.0, "100" }, { 200.0, "200" }, { 500.0, "500" },
        { 1000.0, "1k" }, { 2000.0, "2k" }, { 5000.0, "5k" }, { 10000.0, "10k" }, { 20000.0, "20k" } } };

    const auto labelFont = trw::ui::dinFont (10.0f);
    const auto labelTop = plot.getBottom() + 6.0f;

    for (size_t i = 0; i < marks.size(); ++i)
    {
        // The result of frequencyToX is used as a fraction of the plot's width.
        const auto x = plot.getX() + plot.getWidth() * trw::ui::frequencyToX (marks[i].first);
        g.setColour (gridColour);
        g.fillRect (juce::Rectangle<float> (x - 0.5f, plot.getY(), 1.0f, plot.getHeight()));

        // Labels get a 30 px box centred on their mark. The first and last boxes are pinned inside
        // the plot and justified toward its edge so they do not run past it.
        auto box = juce::Rectangle<float> (x - 15.0f, labelTop, 30.0f, 12.0f);
        auto justification = juce::Justification::centred;
        if (i == 0)
        {
            box.setX (plot.getX());
            justification = juce::Justification::centredLeft;
        }
        else if (i == marks.size() - 1)
        {
            box.setX (plot.getRight() - 30.0f);
            justification = juce::Justification::centredRight;
        }

        drawLine (g, marks[i].second, labelFont, juce::Colour (frequencyLabelArgb), box, justification);
    }
}

void SpectrumChart::paintSectionView (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto mapping = levelMapping();
    const auto floorDb = mapping.floorLevel();
    // Only the own side is shifted vertically. Its fill still closes at the unshifted plot bottom
    // because both sides pass plot.getBottom().
    const auto moved = plot.translated (0.0f, ownOffsetPixels());
    const auto partnerColour = juce::Colour (partnerArgb);
    const auto own = ownColour();

    // A hidden side uses a default-constructed SideCurves instead of computing its section curves.
    const auto partner = partnerCurve.hidden ? sc::SideCurves() : sectionCurves (false);
    const auto mine = ownCurve.hidden ? sc::SideCurves() : sectionCurves (true);

    juce::Path partnerLine, partnerFill, ownLine, ownFill;
    sc::sectionPaths (partner, plot, plot.getBottom(), mapping, partnerLine, partnerFill);
    sc::sectionPaths (mine, moved, plot.getBottom(), mapping, ownLine, ownFill);

    // Both fills are drawn before any line, with the partner first, so the own fill and every line
    // sit on top.
    fillVertical (g, partnerFill, partnerColour, 0.16f, 0.06f, plot);
    fillVertical (g, ownFill, own, 0.24f, 0.09f, plot);

    if (partner.present)
    {
        g.setColour (partnerColour);
        g.strokePath (partnerLine, roundStroke (1.2f));
        // Peaks are floored so bands below the mapping's floor draw along it.
        sc::drawCurve (g, plot, mapping, floored (partner.peak, floorDb), partner.lastBand, partnerColour, 1.0f, false, 0.55f);
    }

    if (mine.present)
    {
        // The own peak is drawn before the own line, so the line stays on top of it. The partner
        // draws its line first.
        sc::drawCurve (g, moved, mapping, floored (mine.peak, floorDb), mine.lastBand, own, 1.0f, false, 0.55f);
        g.setColour (own);
        // The own line is 0.2 px thinner while TOTAL is active, in both views.
        g.strokePath (ownLine, roundStroke (totalActive() ? 1.6f : 1.8f));
    }
}

void SpectrumChart::paintLiveView (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto mapping = levelMapping();

    const auto drawLive = [&] (const LiveCurve& curve, juce::Rectangle<float> area, juce::Colour colour, float thickness, bool fill)
    {
        const auto usable = curve.analyser.usableBands;
        // Only the analyser's usable bands are smoothed and drawn, so the last band index is
        // usable - 1.
        sc::drawCurve (g, area, mapping, sc::sampleAndSmooth (curve.analyser.smoothedDb.data(), usable, smoothing), usable - 1,
                       colour, thickness, fill, curve.hasSignal ? 1.0f : 0.35f);
    };

    // The partner is drawn first, so the own curve, the only one filled, covers it.
    if (! partnerCurve.hidden)
        drawLive (partnerCurve, plot, juce::Colour (partnerArgb), 1.2f, false);

    if (! ownCurve.hidden)
        drawLive (ownCurve, plot.translated (0.0f, ownOffsetPixels()), ownColour(), totalActive() ? 1.6f : 1.8f, true);
}

void SpectrumChart::paintLevelLabels (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto mapping = levelMapping();
    const auto font = trw::ui::monoFont (11.0f);

    forEachLevelStep (displayMinDb, displayMaxDb, [&] (float v)
    {
        const auto y = mapping.y (plot, v);
        // The box is rounded to whole pixels and ends 2 px above the grid line (y - 14 + 12), 4 px
        // in from the plot's right edge.
        const juce::Rectangle<float> box ((float) juce::roundToInt (plot.getX() + plot.getWidth() - 74.0f),
                                          (float) juce::roundToInt (y - 14.0f), 70.0f, 12.0f);
        drawLine (g, juce::String (juce::roundToInt (v)), font, juce::Colour (colours::mutedText), box,
                  juce::Justification::bottomRight);
    });
}

void SpectrumChart::paintMessage (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto* preview = activePreview();
    // With the own curve shown, a preview that has a reference suppresses every message.
    if (! ownCurve.hidden && preview != nullptr && preview->hasReference)
        return;

    if (! ownCurve.hidden)
    {
        const auto all = shownAllSectionsCurve();
        // So does any band of the all-sections curve holding a level above noLevelDb.
        if (std::any_of (all.begin(), all.end(), [] (float v) { return v > sc::noLevelDb; }))
            return;
    }

    const auto* section = selectedSection >= 0 ? &sections[(size_t) selectedSection] : nullptr;
    const bool sectionData = section != nullptr && (section->ownHasData || section->partnerHasData || previewApplies());

    juce::String message;
    // The range message wins. The idle message needs no section data, no applied range, no signal
    // on either side, and a non-empty idleMessage.
    if (section != nullptr && section->rangeApplied && ! sectionData)
        message = "No spectrum data in selected range";
    else if (! sectionData && (section == nullptr || ! section->rangeApplied) && ! ownCurve.hasSignal
             && ! partnerCurve.hasSignal && idleMessage.isNotEmpty())
        message = idleMessage;

    if (message.isEmpty())
        return;

    const auto font = trw::ui::monoFont (16.0f, juce::Font::bold);
    // Text is inset 12 px on each side. A plot under 25 px wide gives a zero-width area.
    const juce::Rectangle<int> area (juce::roundToInt (plot.getX()) + 12, juce::roundToInt (plot.getY()),
                                     plot.getWidth() < 25.0f ? 0 : juce::roundToInt (plot.getWidth()) - 24,
                                     juce::roundToInt (plot.getHeight()));
    const auto colour = juce::Colour (colours::mutedText);

    if (trw::ui::missingGlyphs (message, trw::ui::faceOf (font)).isEmpty())
    {
        g.setFont (font);
        g.setColour (colour);
        // Allows up to two lines before JUCE squeezes the text.
        g.drawFittedText (message, area, juce::Justification::centred, 2);
        return;
    }

    // Wrapped in the fallback runs while two lines hold it, else squeezed onto one.
    auto attributed = trw::ui::textWithFallback (message, font, colour, juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (attributed, (float) area.getWidth());
    // Past two wrapped lines the message goes onto one squeezed line instead.
    if (layout.getNumLines() <= 2)
    {
        const auto height = layout.getHeight();
        // The wrapped block is centred vertically in the plot at its own height.
        layout.draw (g, area.toFloat().withSizeKeepingCentre ((float) area.getWidth(), height));
        return;
    }

    trw::ui::drawFittedTextWithFallback (g, message, font, colour, area.toFloat(), juce::Justification::centred);
}

void SpectrumChart::paintToneOverlay (juce::Graphics& g, juce::Rectangle<float> plot)
{
    // The overlay exists only while the tone preview is active.
    if (! tonePreview.active)
        return;

    const auto accent = juce::Colour (colours::accent);
    const auto band = fitRangeBand();
    const auto xLow = band.getX();
    const auto xHigh = band.getRight();

    // The fit range.
    g.setColour (withAlpha (accent, 0x0e));
    // A faint column spans the full plot height, and the band itself gets a stronger fill.
    g.fillRect (juce::Rectangle<float> (xLow, plot.getY(), xHigh - xLow, plot.getHeight()));
    g.setColour (withAlpha (accent, 0x38));
    g.fillRect (band);

    // Grips are dimmed while the fit range is not enabled.
    const auto gripOpacity = fitRangeEnabled() ? 0.95f : 0.35f;
    for (const auto x : { xLow, xHigh })
    {
        g.setColour (withAlpha (accent, 0x59));
        g.fillRect (juce::Rectangle<float> (x - 0.5f, plot.getY(), 1.0f, plot.getHeight()));
        g.setColour (withOpacity (accent, gripOpacity));
        g.fillRoundedRectangle (fitRangeGrip (x), 2.0f);
    }

    // The range text appears only when the band is over 115 px wide. The int casts drop fractions,
    // so 80.9 Hz reads as 80.
    if (band.getWidth() > 115.0f)
        drawLine (g, juce::String ((int) tonePreview.lowHz) + " - " + juce::String ((int) tonePreview.highHz) + " Hz",
                  trw::ui::monoFont (11.0f), juce::Colour (colours::text), band.reduced (8.0f, 0.0f),
                  juce::Justification::centred);

    // The EQ's 0 dB line, then the curves.
    const auto scale = currentEqScale();
    // The EQ curves share this centre line as their 0 dB reference and dot height.
    const auto zeroY = plot.getCentreY();
    {
        juce::Path zero;
        zero.startNewSubPath (plot.getX(), zeroY);
        zero.lineTo (plot.getRight(), zeroY);
        g.setColour (withAlpha (accent, 0x2e));
        strokeDashed (g, zero, { 3.0f, 5.0f }, 1.0f);
    }

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plot.getSmallestIntegerContainer());

        // The applied curve takes the accent only when eqStatus is 4, the same test paintEqBadge
        // uses for its on state.
        g.setColour (eqStatus == 4 ? accent : juce::Colour (eqOffArgb));
        g.strokePath (eqPath (plot, tonePreview.appliedEqDb, scale), roundStroke (1.5f));

        // The previewed EQ is dashed over the applied one, and only while auditioning with a
        // section.
        if (tonePreview.auditionEq && tonePreview.hasSection)
        {
            g.setColour (juce::Colour (auditionArgb));
            strokeDashed (g, eqPath (plot, tonePreview.previewEqDb, scale), { 4.0f, 5.0f }, 1.2f);
        }
    }

    const auto markerColour = tonePreview.auditionEq ? juce::Colour (auditionArgb) : accent;
    const auto pivotX = plot.getX() + plot.getWidth() * sc::frequencyPosition (tonePreview.pivotHz);

    if (tonePreview.hasSection)
    {
        g.setColour (markerColour);
        g.fillEllipse (pivotX - 3.0f, zeroY - 3.0f, 6.0f, 6.0f);

        // The 92 px label is centred 46 px left of the pivot and kept 4 px inside the plot. The
        // outer max keeps clamp's upper bound at or above its lower one on narrow plots: from 0 to
        // 300 with the pivot at 10, left is 4.
        const auto left = std::clamp (pivotX - 46.0f, plot.getX() + 4.0f, std::max (plot.getX() + 4.0f, plot.getRight() - 96.0f));
        drawLine (g, kHzText (tonePreview.pivotHz, false), trw::ui::monoFont (11.0f), markerColour,
                  { left, zeroY + 3.0f + 6.0f, 92.0f, 17.0f }, juce::Justification::centred);
    }

    if (pivotHandleEnabled())
    {
        const auto centre = pivotHandleCentre();
        const auto circle = juce::Rectangle<float> (12.0f, 12.0f).withCentre (centre);
        g.setColour (juce::Colour (handleFaceArgb));
        g.fillEllipse (circle);
        g.setColour (markerColour);
        g.drawEllipse (circle, 1.8f);
        // The handle is a dark disc with a ring and a short horizontal bar, all centred on
        // pivotHandleCentre.
        g.fillRect (juce::Rectangle<float> (6.0f, 1.0f).withCentre (centre));
    }
}

juce::Rectangle<float> SpectrumChart::eqBadgeBounds() const
{
    // An empty rectangle is returned under the same condition on which paintEqBadge draws nothing.
    if (! showEqBadge || eqBadgeText.isEmpty())
        return {};

    // The badge reads Japanese in some states: measured in the face that draws it.
    const auto plot = plotArea();
    // The width is the text plus 30 px (dot, gaps and padding), capped at the plot width less 8
    // and never negative.
    const auto width = std::max (0.0f, std::min (textWidth (eqBadgeText, badgeFont()) + 30.0f, plot.getWidth() - 8.0f));

    // In the plot's top left corner, unless the fit range's band runs along the top of the plot:
    // then one row lower, under the band, so that no text can hide a grip the user drags, wherever
    // it lies.
    const auto top = tonePreview.active ? fitBandTop + fitBandHeight + badgeMargin : plot.getY() + badgeMargin;
    return { plot.getX() + badgeMargin, top, width, badgeHeight };
}

void SpectrumChart::paintEqBadge (juce::Graphics& g)
{
    if (! showEqBadge || eqBadgeText.isEmpty())
        return;

    // The painted badge uses eqBadgeBounds, so what is drawn and the returned bounds always agree.
    const auto box = eqBadgeBounds();
    const auto font = badgeFont();
    const auto width = box.getWidth();
    const bool on = eqStatus == 4;
    const auto state = juce::Colour (on ? colours::accent : eqOffArgb);

    g.setColour (juce::Colour (badgeFaceArgb));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (withAlpha (state, 0x8c));
    // The border is offset half a pixel so its 1 px stroke lands on whole pixels. Its 22 px height
    // is badgeHeight less that pixel.
    g.drawRoundedRectangle (juce::Rectangle<float> (box.getX() + 0.5f, box.getY() + 0.5f, std::max (0.0f, width - 1.0f), 22.0f),
                            4.0f, 1.0f);

    const juce::Rectangle<float> dot (box.getX() + 8.0f, box.getY() + 8.5f, 6.0f, 6.0f);
    g.setColour (state);
    // A filled dot marks the on state, and an outlined dot marks every other eqStatus.
    if (on)
        g.fillEllipse (dot);
    else
        g.drawEllipse (dot, 1.0f);

    // The text starts 21 px in, past the dot at 8 px plus its 6 px width, and leaves 7 px at the
    // right.
    drawLine (g, eqBadgeText, font, state, { box.getX() + 21.0f, box.getY(), std::max (0.0f, width - 21.0f - 7.0f), 23.0f },
              juce::Justification::centredLeft);
}

void SpectrumChart::paintReadout (juce::Graphics& g, juce::Rectangle<float> plot)
{
    // Nothing is drawn unless the hover point lies inside the plot.
    if (! hoverActive || ! plot.contains (hoverPos))
        return;

    const auto mapping = levelMapping();
    const auto u = (hoverPos.x - plot.getX()) / plot.getWidth();
    // u runs from 0 to 1 across the plot, and p places it on a 128-band scale at band centres: u =
    // 0 gives -0.5 and u = 1 gives 127.5.
    const auto p = 128.0f * u - 0.5f;
    // Logarithmic from 20 Hz at u = 0 to 20 kHz at u = 1. Midway it reads about 632 Hz.
    const auto frequency = 20.0 * std::pow (1000.0, (double) u);

    {
        juce::Path line;
        line.startNewSubPath (hoverPos.x, plot.getY());
        line.lineTo (hoverPos.x, plot.getBottom());
        g.setColour (juce::Colour (colours::white).withAlpha ((juce::uint8) 0x59));
        strokeDashed (g, line, { 3.0f, 3.0f }, 1.0f);
    }

    std::vector<ReadoutItem> items;
    // The frequency row has no label, and its "88888 Hz" sample reserves room for five digits.
    items.push_back ({ {}, juce::String ((juce::int64) std::llround (frequency)) + " Hz", "88888 Hz", juce::Colour (colours::text) });

    struct Ring
    {
        float y;
        juce::Colour colour;
        float thickness;
    };
    std::vector<Ring> rings;

    const auto addValue = [&] (const juce::String& label, float value, juce::Colour colour, float ringThickness)
    {
        // Values show one decimal place. A ring is added only when the level maps inside the
        // plot's height.
        items.push_back ({ label, juce::String (value, 1), "-88.8", colour });
        const auto y = mapping.y (plot, value);
        if (y >= plot.getY() && y <= plot.getBottom())
            rings.push_back ({ y, colour, ringThickness });
    };

    // A side's values at p: tilted, and on the own side raised by the TOTAL gain.
    const auto addSide = [&] (bool own)
    {
        const auto& curve = own ? ownCurve : partnerCurve;
        if (curve.hidden)
            return;

        const auto colour = own ? ownColour() : juce::Colour (partnerArgb);
        // Only the own side is raised, and only while TOTAL is active.
        const auto raise = own && totalActive() ? totalGainDb : 0.0f;
        const auto floorDb = mapping.floorLevel();

        const auto tiltedAndRaised = [&] (const sc::Bands& values, bool floorFirst)
        {
            sc::Bands result;
            for (int b = 0; b < numBands; ++b)
            {
                // With floorFirst, the floor applies to the measured level before tilt and raise
                // are added.
                const auto v = floorFirst ? std::max (values[(size_t) b], floorDb) : values[(size_t) b];
                result[(size_t) b] = v + sc::tiltAt (b, tiltDbPerOct) + raise;
            }
            return result;
        };

        sc::BandFlags all;
        all.fill (true);

        // An applicable preview supplies two rows, AVG for k = 0 and PEAK for k = 1, and bands at
        // noLevelDb are skipped. It then returns, so no live or section rows appear for the own
        // side.
        if (own && previewApplies())
        {
            for (int k = 0; k < 2; ++k)
            {
                const auto curveK = sc::previewCurve (*activePreview(), k, smoothing);
                sc::BandFlags valid;
                for (size_t b = 0; b < (size_t) numBands; ++b)
                    valid[b] = curveK[b] > sc::noLevelDb;
                if (const auto v = sc::runValueAt (tiltedAndRaised (curveK, false), valid, 0, numBands - 1, p))
                    addValue (curve.label + (k == 0 ? " AVG" : " PEAK"), *v, colour, 1.2f);
            }
            return;
        }

        // usableBands is clamped into range, and fewer than two usable bands produce no rows.
        const auto count = std::clamp (curve.analyser.usableBands, 0, numBands);
        if (count < 2)
            return;

        // With no section selected, a side gives a live row only while it has a signal.
        if (selectedSection < 0)
        {
            if (curve.hasSignal)
                if (const auto v = sc::runValueAt (tiltedAndRaised (sc::sampleAndSmooth (curve.analyser.smoothedDb.data(), count,
                                                                                         smoothing),
                                                                    false),
                                                   all, 0, count - 1, p))
                    addValue (curve.label, *v, colour, 1.2f);
            return;
        }

        const auto side = sectionCurves (own);
        if (! side.present)
            return;

        // AVG uses the section's valid flags, while PEAK treats every band as valid. Both are
        // limited to the usable bands.
        if (const auto v = sc::runValueAt (tiltedAndRaised (side.average, true), side.valid, 0, count - 1, p))
            addValue (curve.label + " AVG", *v, colour, 1.2f);
        if (const auto v = sc::runValueAt (tiltedAndRaised (side.peak, true), all, 0, count - 1, p))
            addValue (curve.label + " PEAK", *v, colour, 1.2f);
    };

    // The call order fixes the row order: own, partner, then the all-sections average.
    addSide (true);
    addSide (false);

    if (! ownCurve.hidden)
    {
        const auto all = shownAllSectionsCurve();
        sc::Bands tilted;
        sc::BandFlags valid;
        for (int b = 0; b < numBands; ++b)
        {
            // The all-sections average is tilted but never raised by TOTAL.
            tilted[(size_t) b] = all[(size_t) b] + sc::tiltAt (b, tiltDbPerOct);
            valid[(size_t) b] = all[(size_t) b] > sc::noLevelDb;
        }
        if (const auto v = sc::runValueAt (tilted, valid, 0, numBands - 1, p))
            addValue (ownCurve.label + " ALL AVG", *v, juce::Colour (allSectionsArgb), 1.0f);
    }

    for (const auto& ring : rings)
    {
        g.setColour (ring.colour);
        // Rings are centred on the hover line at each value's level.
        g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ hoverPos.x, ring.y }), ring.thickness);
    }

    // The items' columns.
    const auto font = trw::ui::dinFont (11.0f);
    const auto gap = textWidth ("  ", font);
    float total = 0.0f, widestLabel = 0.0f, widestValue = 0.0f;
    for (auto& item : items)
    {
        item.labelWidth = item.label.isEmpty() ? 0.0f : textWidth (item.label, font) + gap;
        // Reserving the sample and the all-8 form keeps the column from changing width as the
        // digits change.
        item.valueWidth = std::max (textWidth (item.sample, font), textWidth (widestDigits (item.value), font));
        total += item.labelWidth + item.valueWidth + 12.0f;
        widestLabel = std::max (widestLabel, item.labelWidth);
        widestValue = std::max (widestValue, item.valueWidth);
    }
    // Every item is followed by a 12 px gap, and the gap after the last one is removed here.
    total -= 12.0f;

    if (! expanded)
    {
        // The compact strip sits centred along the plot bottom and is at most the plot width less
        // 4.
        const auto width = std::min (total + 16.0f, plot.getWidth() - 4.0f);
        const juce::Rectangle<float> strip (plot.getCentreX() - width / 2.0f, plot.getBottom() - 2.0f - 21.0f, width, 21.0f);
        g.setColour (juce::Colour (compactReadoutArgb));
        g.fillRoundedRectangle (strip, 3.0f);

        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (strip.getSmallestIntegerContainer());
        // Squeezes horizontally about the strip's centre when the content is wider than the strip
        // less 12 px, and never stretches it. For a total of 300 in a 200 px strip the factor is
        // 188/300, about 0.63. The max with 1 keeps the factor positive.
        const auto squeeze = std::min (1.0f, std::max (width - 12.0f, 1.0f) / total);
        g.addTransform (juce::AffineTransform::scale (squeeze, 1.0f, strip.getCentreX(), strip.getCentreY()));

        // Items are laid out unscaled around the strip centre, and the transform about that centre
        // pulls them inside.
        auto x = strip.getCentreX() - total / 2.0f;
        for (const auto& item : items)
        {
            drawLine (g, item.label, font, item.colour, { x, strip.getY(), item.labelWidth + 1.0f, strip.getHeight() },
                      juce::Justification::centredLeft);
            drawLine (g, item.value, font, item.colour,
                      { x + item.labelWidth, strip.getY(), item.valueWidth + 1.0f, strip.getHeight() },
                      juce::Justification::centredRight);
            x += item.labelWidth + item.valueWidth + 12.0f;
        }
        return;
    }

    // The expanded box has one 16 px row per item plus 6 px above and below.
    const auto width = 16.0f + widestLabel + widestValue;
    const auto height = 12.0f + 16.0f * (float) items.size();
    auto x = hoverPos.x + 12.0f;
    // The box opens 12 px right of and below the cursor and flips to the left side when it would
    // pass the plot's right edge. It is then clamped fully inside the plot.
    if (x + width > plot.getRight())
        x = hoverPos.x - 12.0f - width;
    x = std::max (plot.getX(), std::min (x, plot.getRight() - width));
    const auto y = std::max (plot.getY(), std::min (hoverPos.y + 12.0f, plot.getBottom() - height));

    const juce::Rectangle<float> box (x, y, width, height);
    g.setColour (juce::Colour (expandedReadoutArgb));
    g.fillRoundedRectangle (box, 3.0f);

    auto rowY = box.getY() + 6.0f;
    for (const auto& item : items)
    {
        const juce::Rectangle<float> row (box.getX() + 8.0f, rowY, box.getWidth() - 16.0f, 16.0f);
        drawLine (g, item.label, font, item.colour, row, juce::Justification::centredLeft);
        drawLine (g, item.value, font, item.colour, row, juce::Justification::centredRight);
        rowY += 16.0f;
    }
}

void SpectrumChart::paintHeader (juce::Graphics& g)
{
    const auto layout = getToggleLayout();
    const auto font = legendFont();
    const auto muted = juce::Colour (colours::mutedText);
    auto x = layout.legendX;

    const auto text = [&] (const juce::String& t, juce::Colour colour)
    {
        const auto width = textWidth (t, font);
        // The box gets 3 px of slack past the measured width, and x advances by the width alone.
        drawLine (g, t, font, colour, { x, 7.0f, width + 3.0f, 18.0f }, juce::Justification::centredLeft);
        x += width;
    };

    const auto entry = [&] (const LiveCurve& curve, juce::Colour colour, float opacity, juce::Rectangle<int>& bounds)
    {
        const auto start = x;
        // A hidden curve is drawn at a fixed faint opacity whatever opacity is passed.
        const auto drawn = withOpacity (colour, curve.hidden ? 0.245f : opacity);
        x += 3.0f;

        juce::Path power;
        // A power icon: an arc with a gap at the top, centred 7 px in, and a vertical stroke
        // through that gap.
        power.addCentredArc (x + 7.0f, 16.0f, 4.5f, 4.5f, 0.0f, 0.65f, 5.6495f, true);
        power.startNewSubPath (x + 7.0f, 10.0f);
        power.lineTo (x + 7.0f, 15.5f);
        g.setColour (drawn);
        g.strokePath (power, roundStroke (1.2f));
        x += 17.0f;

        text (curve.label, drawn);
        // The stored bounds cover the lead, icon and label plus 2 px, at the header's fixed 7 px
        // top and 18 px height.
        bounds = { juce::roundToInt (start), 7, juce::roundToInt (x - start) + 2, 18 };
    };

    text (openBracket, muted);
    entry (ownCurve, ownColour(), 0.9f, ownLegendBounds);
    text (" ", muted);
    entry (partnerCurve, juce::Colour (partnerArgb), 0.7f, partnerLegendBounds);
    text (closeBracket, muted);

    const auto toggles = toggleFont();
    // Toggle faces are rounded to whole pixels. TOTAL turns the warning colour while active, and
    // DISPLAY brightens while hovered.
    const juce::Rectangle<float> total ((float) juce::roundToInt (layout.totalX), 8.0f, (float) juce::roundToInt (layout.totalWidth), 16.0f);
    trw::ui::drawGradientFace (g, total, 1.0f);
    drawLine (g, "TOTAL", toggles, totalActive() ? juce::Colour (colours::warning) : muted, total, juce::Justification::centred);

    const juce::Rectangle<float> display ((float) juce::roundToInt (layout.displayX), 8.0f, (float) juce::roundToInt (layout.displayWidth), 16.0f);
    trw::ui::drawGradientFace (g, display, 1.0f);
    drawLine (g, "DISPLAY", toggles, hoverDisplayToggle ? juce::Colour (colours::text) : muted, display, juce::Justification::centred);
}
