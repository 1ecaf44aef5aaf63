/*
 * Paints a framed button whose glyph is a path built in code and routes right-button presses away
 * from normal clicking. The frame colour follows toggle, press and hover state. Only the gear kind
 * draws a glyph, built by gearPath around the button's centre; any other kind shows just its
 * frame.
 */
#include "ui/widgets/IconButton.h"

#include "ui/widgets/RightClickRule.h"

#include "ui/widgets/Theme.h"

#include <cmath>

namespace
{
constexpr juce::int32 gearKind = 6;

juce::Path gearPath (float cx, float cy, float r)
{
    constexpr float toothHalfWidthInner = 0.35342917f;
    constexpr float toothHalfWidthOuter = 0.19634955f;
    const float inner = 0.53f * r;
    const float outer = 0.72f * r;

    juce::Path path;
    bool started = false;
    const auto visit = [&path, &started, cx, cy] (float radius, float angle)
    {
        const juce::Point<float> p (cx + radius * std::cos (angle), cy + radius * std::sin (angle));
        if (started)
            path.lineTo (p);
        else
            path.startNewSubPath (p);
        started = true;
    };

    // Eight teeth, one every 45 degrees, each adding four vertices: inner corner, two outer
    // corners, inner corner. lineTo joins each tooth's last inner corner to the next one's first,
    // and the inner half-width is wider than the outer, so the teeth taper outward.
    for (int i = 0; i < 8; ++i)
    {
        const auto t = juce::MathConstants<float>::pi * 0.25f * (float) i;
        visit (inner, t - toothHalfWidthInner);
        visit (outer, t - toothHalfWidthOuter);
        visit (outer, t + toothHalfWidthOuter);
        visit (inner, t + toothHalfWidthInner);
    }

    path.closeSubPath();

    const float hole = 0.27f * r;
    path.addEllipse (cx - hole, cy - hole, 2.0f * hole, 2.0f * hole);
    // Even-odd filling cuts the centre ellipse out as a hole whatever its winding direction.
    path.setUsingNonZeroWinding (false);
    return path;
}
} // namespace

IconButton::IconButton (const juce::String& name, juce::int32 glyphKind) : juce::Button (name), kind (glyphKind) {}

IconButton::~IconButton() = default;

void IconButton::mouseDown (const juce::MouseEvent& event)
{
    // When takePress takes the press, the button's own press handling is skipped; rightClickActive
    // is handed to both handlers to pair the release with that press.
    if (! trw::ui::rightclick::takePress (event, onRightClick, false, rightClickActive))
        juce::Button::mouseDown (event);
}

void IconButton::mouseUp (const juce::MouseEvent& event)
{
    if (! trw::ui::rightclick::takeRelease (rightClickActive))
        juce::Button::mouseUp (event);
}

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    namespace colours = trw::ui::colours;

    const int w = getWidth();
    const int h = getHeight();

    // Toggle state outranks pressing, and pressing outranks hover.
    const auto boxColour = getToggleState()        ? colours::accent
                           : shouldDrawButtonAsDown ? colours::pressedOutline
                           : shouldDrawButtonAsHighlighted ? colours::buttonFaceHover
                                                           : colours::buttonOutline;
    g.setColour (juce::Colour (boxColour));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 4.0f, 1.2f);

    // The glyph box sits 2 px in from each side; a button whose smaller side is 6 px or less draws
    // only its frame.
    const int glyphSize = juce::jmin (w, h) - 4;
    if (glyphSize <= 2)
        return;

    // Integer halving plus half a pixel: widths 24 and 25 both give cx 12.5.
    const float cx = (float) (w / 2) + 0.5f;
    const float cy = (float) (h / 2) + 0.5f;
    const float r = (float) glyphSize / 2.0f;

    auto glyphColour = juce::Colour (colours::glyph);
    if (! isEnabled())
        glyphColour = glyphColour.withAlpha ((juce::uint8) 0x59);
    else if (shouldDrawButtonAsDown)
        glyphColour = trw::ui::towardWhite (glyphColour, 0.8f);
    else if (shouldDrawButtonAsHighlighted)
        glyphColour = trw::ui::towardWhite (glyphColour, 0.89285713f);

    if (kind == gearKind)
    {
        g.setColour (glyphColour);
        g.fillPath (gearPath (cx, cy, r));
    }
}
