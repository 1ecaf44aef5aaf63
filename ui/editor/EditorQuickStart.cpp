// The window without a role.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/editor/LayoutRules.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextWrap.h"

#include <array>
#include <initializer_list>

namespace
{
const juce::Colour textColour { 0xffeaefe9 };
const juce::Colour mutedColour { 0xff828d85 };
const juce::Colour accentColour { 0xff7cf2c8 };
const juce::Colour tipDotColour { 0xfff5d54a };
constexpr juce::uint8 connectorAlpha = 0x4c;

// A piece of a step; highlighted pieces take the step's highlight colour.
struct Piece
{
    const char* text;
    bool highlighted;
};

// The framework has no glyph fallback, so a character the font's face lacks (the em dash in D-DIN,
// say) is taken from the next face that has it rather than drawn as an empty box.
void appendRun (juce::AttributedString& target, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    target.append (trw::ui::textWithFallback (text, font, colour, juce::Justification::topLeft));
}

juce::AttributedString englishStep (std::initializer_list<Piece> pieces, const juce::Font& font, juce::Colour highlight)
{
    juce::AttributedString text;
    for (const auto& piece : pieces)
        appendRun (text, juce::String::fromUTF8 (piece.text), font, piece.highlighted ? highlight : mutedColour);
    return text;
}

juce::AttributedString singleRun (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    juce::AttributedString result;
    appendRun (result, text, font, colour);
    return result;
}

// A multi-line text as the framework's drawFittedText places it (each line wrapped and centred,
// the block centred vertically), but through the fallback faces when the font lacks a character.
void drawCentredBlock (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                       juce::Rectangle<int> area, int maximumLines)
{
    // An empty area draws nothing, so no layout is built with a zero width.
    if (area.isEmpty())
        return;

    // When the font's face has every glyph, the framework's own fitted text draws the block and
    // maximumLines applies; otherwise the fallback path below wraps to as many lines as the width
    // needs.
    if (trw::ui::missingGlyphs (text, trw::ui::faceOf (font)).isEmpty())
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawFittedText (text, area, juce::Justification::centred, maximumLines);
        return;
    }

    // Centring each line horizontally and wrapping by word copies the per-line placement of
    // drawFittedText.
    auto attributed = trw::ui::textWithFallback (text, font, colour, juce::Justification::horizontallyCentred);
    attributed.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    trw::ui::createWrappedLayout (layout, attributed, (float) area.getWidth());

    const auto block = area.toFloat();
    // Trims half the spare height off the top. For example, an 88-high area and a 60-high layout
    // give a trim of 14. A layout taller than the area gives a negative trim, so it spills equally
    // above and below.
    layout.draw (g, block.withTrimmedTop ((block.getHeight() - layout.getHeight()) * 0.5f).withHeight (layout.getHeight()));
}

} // namespace

void TarrowinEditor::paintFxGainMatchBanner (juce::Graphics& g, juce::Rectangle<int> area, bool japanese, int status)
{
    // The block is 170 high; a lower area pushes it up rather than clipping its start.
    const auto bw = juce::jmin (560, area.getWidth() - 80);
    // Centres a column of width bw inside the area less 40 on each side. For example, a width of
    // 700 gives bw = 560 and left = x + 40 + (620 - 560) / 2 = x + 70.
    const auto left = area.getX() + 40 + (juce::jmax (area.getWidth() - 80, 0) - bw) / 2;
    // Centres the 170-high block in the inset height. A 300-high area gives top = y + 40 + 25. A
    // 150-high area gives (70 - 170) / 2 = -50, so top = y - 10.
    const auto top = area.getY() + 40 + (juce::jmax (area.getHeight() - 80, 0) - 170) / 2;

    // The three body lines are joined by newlines, and drawCentredBlock is given a limit of three
    // lines.
    const auto body = japanese ? juce::String::fromUTF8 ("FX補償のみで動作中です。\n"
                                                         "歯車 → FX Gain Match から接続・補償を設定できます。\n"
                                                         "Section測定も使う場合は、上部でVOCAL／INSTを選択してください。")
                               : juce::String ("This instance is used for FX gain matching.\n"
                                               "Open Settings > FX Gain Match to edit the pair.\n"
                                               "Select VOCAL or INST above only when using Section measurement too.");

    // The rows stack as 44 (title) + 38 (status) + 88 (body) = 170, the block height the top is
    // centred on.
    trw::ui::drawFittedLine (g, "FX GAIN MATCH", trw::ui::monoFont (24.0f, juce::Font::bold), accentColour,
                             { left, top, bw, 44 }, juce::Justification::centred);
    trw::ui::drawFittedLine (g, trw::FxGainMatchEngine::statusText (status), trw::ui::monoFont (18.0f), accentColour,
                             { left, top + 44, bw, 38 }, juce::Justification::centred);
    drawCentredBlock (g, body, trw::ui::monoFont (15.0f), mutedColour, { left, top + 82, bw, 88 }, 3);
}

// While the FX gain match engine is active, this draws that banner instead of the guide. Otherwise
// it stacks a title, three steps joined by a connector line, a tip and a footer, centred a little
// above the area's middle.
void TarrowinEditor::paintQuickStart (juce::Graphics& g, juce::Rectangle<int> area)
{
    // A language value of 1 picks the Japanese texts and fonts; any other value picks English.
    const auto japanese = processorRef.tooltipLang.load() == 1;

    if (const auto& engine = processorRef.getFxGainMatch(); engine.isActive())
    {
        paintFxGainMatchBanner (g, area, japanese, engine.getStatus().status);
        return;
    }

    const auto titleFont = japanese ? trw::ui::japaneseBoldFont (26.0f).withExtraKerningFactor (0.08f)
                                    : trw::ui::dinFont (22.0f, juce::Font::bold).withExtraKerningFactor (0.16f);
    const auto bodyFont = japanese ? trw::ui::japaneseFont (18.5f).withExtraKerningFactor (0.03f)
                                   : trw::ui::dinFont (13.5f).withExtraKerningFactor (0.02f);

    // The column is at most 520 wide and is centred on cx. For example, an area at x 0 that is 800
    // wide gives w 520, x0 140, bx 146.5, textX 168 and textWidth 492.
    const auto w = (float) juce::jmin (520, area.getWidth() - 80);
    const auto cx = area.getX() + area.getWidth() / 2;
    const auto x0 = (float) cx - w / 2.0f;
    const auto bx = x0 + 6.5f;
    const auto textX = x0 + 28.0f;
    const auto textWidth = w - 28.0f;
    // Each dot sits 0.6 of this height below the top of its text, beside the first line.
    const auto lineHeight = bodyFont.getHeight();
    // A narrow area still gets a layout, one word a line, rather than none.
    const auto layoutWidth = juce::jmax (textWidth, 1.0f);

    auto title = singleRun (japanese ? juce::String::fromUTF8 ("クイックスタートガイド") : juce::String ("QUICK START GUIDE"),
                            titleFont, textColour);
    title.setJustification (juce::Justification::centred);
    title.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout titleLayout;
    // The title wraps to the whole column width, not the narrower text width beside the dots.
    trw::ui::createWrappedLayout (titleLayout, title, juce::jmax (w, 1.0f));
    // Recalculates the size so the height read for the vertical layout matches the wrapped title
    // lines.
    titleLayout.recalculateSize();

    std::array<juce::TextLayout, 3> steps;
    if (japanese)
    {
        // Each Japanese step is a single muted run with no highlighted pieces.
        const char* const texts[] = { "Inst トラックに挿して、上部で「Inst」を選択。",
                                      "Vocal トラックに挿して、上部で「Vocal」を選択。",
                                      "MATCH TO INST を押すと計測が開始されます。STOP を押すと計測が終了し、"
                                      "VOCAL の音量が自動調整され、INST のラウドネスに一致します。" };
        for (size_t i = 0; i < steps.size(); ++i)
            steps[i] = trw::editor::layoutGuideText (singleRun (juce::String::fromUTF8 (texts[i]), bodyFont, mutedColour),
                                                     layoutWidth);
    }
    else
    {
        // English steps colour their highlighted words: textColour in the first two steps and
        // accentColour for the button names in the third.
        steps[0] = trw::editor::layoutGuideText (
            englishStep ({ { "Insert on your ", false }, { "Inst", true }, { " track, then choose ", false },
                           { "Inst", true }, { " above.", false } },
                         bodyFont, textColour),
            layoutWidth);
        steps[1] = trw::editor::layoutGuideText (
            englishStep ({ { "Insert on your ", false }, { "Vocal", true }, { " track, then choose ", false },
                           { "Vocal", true }, { " above.", false } },
                         bodyFont, textColour),
            layoutWidth);
        steps[2] = trw::editor::layoutGuideText (
            englishStep ({ { "Press ", false }, { "MATCH TO INST", true }, { " to start measuring. Press ", false },
                           { "STOP", true },
                           { " to finish — the Vocal volume is auto-adjusted to match the Inst loudness.", false } },
                         bodyFont, accentColour),
            layoutWidth);
    }

    const auto tipText = japanese ? juce::String::fromUTF8 ("VOCALの音量にばらつきがある場合や、INSTのラウドネスが変化する場合は、"
                                                            "セクションごとに分けて測定すると、より効果的です。")
                                  : juce::String ("When the VOCAL volume is inconsistent or the loudness of the INST varies, "
                                                  "measuring each section separately can be more effective.");
    const auto footerText = japanese ? juce::String::fromUTF8 ("サイドチェイン不要。インスタンスは自動でリンクします。")
                                     : juce::String::fromUTF8 ("No sidechain routing needed — instances link automatically.");

    const auto tip = trw::editor::layoutGuideText (singleRun (tipText, bodyFont, mutedColour), layoutWidth);
    const auto footer = trw::editor::layoutGuideText (singleRun (footerText, bodyFont, mutedColour), layoutWidth);

    const auto titleHeight = titleLayout.getHeight();
    // The heights are read once so that the total, the dot centres and the drawing loop all use
    // the same numbers.
    const std::array<float, 3> stepHeights { steps[0].getHeight(), steps[1].getHeight(), steps[2].getHeight() };

    // The count takes 66 for the gaps between the steps and before the tip, where 88 are drawn:
    // the block's place follows the count, so it sits 9 pixels above the area's middle.
    const auto total = titleHeight + 26.0f + stepHeights[0] + stepHeights[1] + stepHeights[2] + 66.0f
                       + tip.getHeight() + 18.0f + footer.getHeight();
    // Centres the block on the area's middle, lifts it 20 more, and keeps it at least 12 below the
    // area's top. For example, a 600-high area and a total of 400 give 300 - 200 - 20 = 80. A
    // total of 700 clamps to 12, and the block runs past the bottom.
    const auto y0 = juce::jmax ((float) (area.getY() + area.getHeight() / 2) - total / 2.0f - 20.0f,
                                (float) (area.getY() + 12));

    titleLayout.draw (g, { x0, y0, w, titleHeight });
    auto y = y0 + titleHeight + 26.0f;

    const auto c1 = y + 0.6f * lineHeight;
    // The dot centres advance by each step's height plus 22, the same advance the drawing loop
    // uses, so each dot stays level with its step's first line.
    const auto c2 = c1 + stepHeights[0] + 22.0f;
    const auto c3 = c2 + stepHeights[1] + 22.0f;

    g.setColour (accentColour.withAlpha (connectorAlpha));
    // The 1.5-wide connector runs from the first dot's centre to the third; the dots are drawn
    // after it and cover its ends.
    g.fillRect (juce::Rectangle<float> (bx - 0.75f, c1, 1.5f, c3 - c1));

    // Draws a 9-pixel dot centred on the connector's x.
    const auto dot = [&] (float centreY, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillEllipse (bx - 4.5f, centreY - 4.5f, 9.0f, 9.0f);
    };

    const std::array<float, 3> centres { c1, c2, c3 };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        dot (centres[i], accentColour);
        steps[i].draw (g, { textX, y, textWidth, stepHeights[i] });
        y += stepHeights[i] + 22.0f;
    }

    // A second 22 makes the gap before the tip 44, not the counted 22.
    y += 22.0f;

    // The tip and footer dots use the tip colour and stand below the connector's end.
    dot (y + 0.6f * lineHeight, tipDotColour);
    tip.draw (g, { textX, y, textWidth, tip.getHeight() });
    y += tip.getHeight() + 18.0f;

    dot (y + 0.6f * lineHeight, tipDotColour);
    footer.draw (g, { textX, y, textWidth, footer.getHeight() });
}
