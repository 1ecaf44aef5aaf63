/*
 * Paints two dynamics read-outs on a recessed face and decides when the vocal one warns.
 * DynamicsDisplay splits its width into three fixed slots. VocalDynamicsDisplay gets everything
 * from setComparison, which builds the value and difference texts, the warning flag (through
 * exceedsTolerance) and the tooltip, and repaints only when something changed. While the warning
 * holds, a hover that lasts bubbleDelayMs (startDelay, then timerCallback) or a click opens a
 * WarningBubble drawn with tipLookAndFeel. Leaving the display, hiding it, shrinking it to zero,
 * changing the language or losing the warning all go through hideBubble, which destroys the
 * bubble.
 */
#include "ui/widgets/DynamicsDisplay.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextBuilders.h"
#include "ui/widgets/Theme.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace
{
// The colour of the numbers, and of the difference while it is not warning.
constexpr juce::uint32 valueColour = 0xffdce6df;
// Long enough that the bubble's window never shows a tip of its own accord.
constexpr int neverOnItsOwnMs = 86400000;

// Reads the literal as UTF-8, so non-ASCII bytes become the right characters.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::String noValueText()
{
    return utf8 ("\xe2\x80\x94");
}

// One line of text; a character the font's face lacks is drawn from the fallback faces, which
// then fit the line by shrinking it instead of an ellipsis.
void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
               juce::Rectangle<float> area, juce::Justification justification, bool ellipsis)
{
    // An empty text or area draws nothing, and the glyph check is skipped.
    if (text.isEmpty() || area.isEmpty())
        return;

    if (trw::ui::missingGlyphs (text, trw::ui::faceOf (font)).isNotEmpty())
    {
        trw::ui::drawFittedTextWithFallback (g, text, font, colour, area, justification, ellipsis ? 0.0f : 1.0f);
        return;
    }

    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, ellipsis);
}

// The warning bubble. The framework's tooltip window hides a tip shown on request at the next
// mouse press anywhere, which would take the bubble away again with the very click that showed it;
// here a press on the display keeps it, and a press anywhere else hides it at once.
class WarningBubble : public juce::TooltipWindow
{
public:
    // With no parent component the bubble is its own desktop window. The very long delay keeps it
    // from showing tips on hover by itself.
    explicit WarningBubble (juce::Component& ownerToKeepFor)
        : juce::TooltipWindow (nullptr, neverOnItsOwnMs), owner (ownerToKeepFor)
    {
    }

private:
    void mouseDown (const juce::MouseEvent& event) override
    {
        // The press counts as on the display if either the component first pressed or the one
        // receiving the event is the display.
        if (event.originalComponent != &owner && event.eventComponent != &owner)
            hideTip();
    }

    juce::Component& owner;
};
} // namespace

// Example: vocal 4.25 and INST 3.0 round to 43 and 30, giving 13 tenths. The sign follows vocal
// minus INST.
int differenceTenths (const DynamicsComparison& comparison)
{
    return (int) (std::lround (comparison.vocalDynamics * 10.0) - std::lround (comparison.instDynamics * 10.0));
}

bool exceedsTolerance (const DynamicsComparison& comparison, double tolerance)
{
    if (! comparison.valid || ! std::isfinite (tolerance))
        return false;

    // A tolerance of 1.3 gives 13, so the 13 tenths above warn. A tolerance of 0.04 rounds to 0,
    // which turns warning off.
    const auto toleranceTenths = std::lround (tolerance * 10.0);
    if (toleranceTenths <= 0)
        return false;

    // Only the size of the difference counts, so INST exceeding vocal by the same amount warns as
    // well.
    return std::labs ((long) differenceTenths (comparison)) >= toleranceTenths;
}

//==============================================================================
DynamicsDisplay::DynamicsDisplay() : valueText (noValueText()) {}

DynamicsDisplay::~DynamicsDisplay() = default;

void DynamicsDisplay::paint (juce::Graphics& g)
{
    using namespace trw::ui;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    drawGradientFace (g, getLocalBounds().toFloat(), 1.0f);

    // Six pixels of inset on each side, then at most 22 px for DYN, at most 23 px for the value
    // and the rest for LU. At width 63 that is 22, 23 and 6; at width 40 it is 22, 6 and 0, and
    // the empty LU slot draws nothing.
    const auto s = juce::jmax (w - 12.0f, 0.0f);
    const auto a = juce::jmin (s, 22.0f);
    const auto b = juce::jmin (s - a, 23.0f);

    drawLine (g, "DYN", dinFont (11.0f), juce::Colour (colours::mutedText), { 6.0f, 0.0f, a, h },
              juce::Justification::centredLeft, true);
    drawLine (g, valueText, dinFont (11.0f), juce::Colour (valueColour), { a + 6.0f, 0.0f, b, h },
              juce::Justification::centred, true);
    drawLine (g, "LU", dinFont (10.0f), juce::Colour (colours::mutedText), { a + 6.0f + b, 0.0f, s - a - b, h },
              juce::Justification::centredRight, true);
}

//==============================================================================
VocalDynamicsDisplay::VocalDynamicsDisplay() : valueText (noValueText()), differenceText (noValueText())
{
    // These defaults run the delay on this component's own timer.
    startDelay = [this] (int milliseconds) { startTimer (milliseconds); };
    stopDelay = [this] { stopTimer(); };
}

VocalDynamicsDisplay::~VocalDynamicsDisplay()
{
    // Stops the delay and destroys the bubble while tipLookAndFeel, a member, still exists.
    hideBubble();
}

void VocalDynamicsDisplay::setComparison (const DynamicsComparison& comparison, double tolerance, int newLanguage)
{
    const auto newValue = dynamicsValueText (comparison.valid, comparison.vocalDynamics);
    const auto newDifference = dynamicsDifferenceText (comparison);
    const auto newWarning = exceedsTolerance (comparison, tolerance);

    // Repaints only when a shown text or the warning colour changes.
    if (newValue != valueText || newDifference != differenceText || newWarning != warning)
    {
        valueText = newValue;
        differenceText = newDifference;
        warning = newWarning;
        repaint();
    }

    // The bubble's text depends on the language, so a new language closes an open bubble. The next
    // hover or click opens it in the new language.
    if (! newWarning || newLanguage != language)
        hideBubble();

    language = newLanguage;

    // While warning, the bubble speaks instead of the tooltip.
    if (newWarning)
        setTooltip ({});
    else if (comparison.valid)
        setTooltip (dynamicsTooltipText (true, language)
                    + (language == 1 ? utf8 ("/ の後ろはVOCALのDYNからINSTのDYNを引いた差で、差の大きさが警告の許容差以上になると数字がオレンジ色になります。")
                                     : juce::String (" After the slash: VOCAL DYN minus INST DYN. The number turns orange when the "
                                                     "difference reaches the warning tolerance.")));
    else
        setTooltip (dynamicsTooltipText (false, language));
}

// Language 1 picks the Japanese sentence; any other value picks the English one.
juce::String VocalDynamicsDisplay::getBubbleText() const
{
    return language == 1 ? utf8 ("VOCALのダイナミクスがINSTと大きく異なります。")
                         : juce::String ("VOCAL dynamics differ significantly from INST.");
}

bool VocalDynamicsDisplay::isBubbleShowing() const
{
    // False before the first bubble and after hideBubble, because hideBubble destroys the bubble
    // instead of hiding it.
    return bubble != nullptr && bubble->isVisible();
}

void VocalDynamicsDisplay::paint (juce::Graphics& g)
{
    using namespace trw::ui;

    drawGradientFace (g, getLocalBounds().toFloat(), 1.0f);

    struct Run
    {
        juce::String text;
        juce::Font font;
        juce::Colour colour;
        float weight;
    };

    // Each weight sets the gap before its run, in units of free width. The difference takes the
    // warning colour while warning.
    const std::array<Run, 5> runs { {
        { "DYN", dinFont (11.0f), juce::Colour (colours::mutedText), 5.0f },
        { valueText, dinFont (11.0f), juce::Colour (valueColour), 4.0f },
        { "LU", dinFont (10.0f), juce::Colour (colours::mutedText), 3.0f },
        { "/", dinFont (11.0f), juce::Colour (colours::mutedText), 5.0f },
        { differenceText, dinFont (11.0f), juce::Colour (warning ? colours::warning : valueColour), 5.0f },
    } };

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    std::array<float, 5> widths {};
    float textWidth = 0.0f;
    float weights = 0.0f;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        widths[i] = trw::ui::lineWidth (runs[i].text, runs[i].font);
        textWidth += widths[i];
        weights += runs[i].weight;
    }

    // The free width in units: one gap before each run, and five units left over on the right.
    const auto unit = juce::jmax ((w - textWidth) / (5.0f + weights), 0.0f);

    // Example: width 135 with 81 px of text leaves 54 px over 27 units, so one unit is 2 px. That
    // gives gaps of 10, 8, 6, 10 and 10 px, with 10 px spare on the right. Text wider than the
    // display makes the unit 0, so the runs sit back to back.
    float x = 0.0f;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        x += unit * runs[i].weight;
        // Each run may reach the right edge without an ellipsis, since its width has already been
        // measured. A run that starts past the edge gets an empty area and draws nothing.
        drawLine (g, runs[i].text, runs[i].font, runs[i].colour, { x, 0.0f, juce::jmax (w - x, 0.0f), h },
                  juce::Justification::centredLeft, false);
        x += widths[i];
    }
}

void VocalDynamicsDisplay::mouseEnter (const juce::MouseEvent&)
{
    // No delay is started when not warning or when startDelay has been cleared.
    if (warning && startDelay)
        startDelay (bubbleDelayMs);
}

void VocalDynamicsDisplay::mouseExit (const juce::MouseEvent&)
{
    hideBubble();
}

void VocalDynamicsDisplay::mouseDown (const juce::MouseEvent&)
{
    // A click shows the bubble at once, without waiting for the delay.
    if (warning)
        showBubble();
}

void VocalDynamicsDisplay::visibilityChanged()
{
    if (! isVisible())
        hideBubble();
}

void VocalDynamicsDisplay::resized()
{
    // A zero-sized display has nothing to anchor the bubble to.
    if (getWidth() == 0 || getHeight() == 0)
        hideBubble();
}

void VocalDynamicsDisplay::timerCallback()
{
    // Stopped first because a juce::Timer repeats until stopped; this delay is meant to fire once.
    if (stopDelay)
        stopDelay();

    // The pointer may have left, or the display been hidden, while the delay ran.
    if (isShowing() && isMouseOver())
        showBubble();
}

void VocalDynamicsDisplay::showBubble()
{
    // The bubble is placed in screen coordinates, which need a display that is on screen.
    if (! isShowing())
        return;

    if (bubble == nullptr)
    {
        // Created on first use and reused by later shows until hideBubble destroys it.
        bubble = std::make_unique<WarningBubble> (*this);
        bubble->setLookAndFeel (&tipLookAndFeel);
    }

    // Anchored at the display's bottom-left corner; DynamicsTipLookAndFeel then places the box 6
    // px below that point.
    bubble->displayTip (localPointToGlobal (juce::Point<int> (0, getHeight())), getBubbleText());
}

void VocalDynamicsDisplay::hideBubble()
{
    if (stopDelay)
        stopDelay();

    if (bubble != nullptr)
    {
        // Detached from the look-and-feel before it is destroyed.
        bubble->setLookAndFeel (nullptr);
        bubble.reset();
    }
}
