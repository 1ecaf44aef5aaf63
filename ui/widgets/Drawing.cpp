/*
 * Painting helpers shared by the widgets: stroke-aligned insets, outline and gradient button
 * faces, raised or recessed panels, a cached drop shadow, a vertical sheen, and closing an
 * enclosing call-out box. drawPanel calls drawRoundedShadow for raised panels. drawRoundedShadow
 * keeps a static map of rendered single-channel masks, keyed by shape and shadow settings, so
 * repeated paints of the same shape reuse an image instead of rendering the shadow again.
 */
#include "ui/widgets/Drawing.h"

#include "ui/widgets/Theme.h"

#include <cmath>
#include <map>
#include <tuple>

namespace trw::ui
{
namespace
{
    juce::Colour mixed (juce::uint32 base, juce::Colour toward, float amount)
    {
        return mixedToward (juce::Colour (base), toward, amount);
    }

    void fillVertical (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> area, juce::Colour top,
                       juce::Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
        g.fillPath (path);
    }
} // namespace

// Moves each edge half a pixel inward so that a 1 px stroke covers whole pixels. Example: (0, 0,
// 20, 10) becomes (0.5, 0.5, 19, 9). Sizes under 1 clamp to 0.
juce::Rectangle<float> insetForStroke (juce::Rectangle<float> area)
{
    return { area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
             juce::jmax (0.0f, area.getHeight() - 1.0f) };
}

void drawOutlineButtonFace (juce::Graphics& g, juce::Rectangle<float> bounds, bool isOver, bool isDown)
{
    // The pressed colour wins over hover, and hover over the plain outline.
    g.setColour (juce::Colour (isDown ? colours::pressedOutline : isOver ? colours::buttonFaceHover : colours::buttonOutline));
    g.drawRoundedRectangle (insetForStroke (bounds), 4.0f, 1.2f);
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, int style, float cornerRadius)
{
    // Written as !(> 0) so that NaN sizes also return early.
    if (! (area.getWidth() > 0.0f) || ! (area.getHeight() > 0.0f))
        return;

    // Style 1 is recessed; any other value draws a raised panel.
    const bool recessed = style == 1;
    juce::Path path;
    path.addRoundedRectangle (area, cornerRadius);

    if (recessed)
    {
        // A recessed panel goes from 20% toward black at the top to 4% at the bottom, so it looks
        // sunk in.
        fillVertical (g, path, area, mixed (colours::card, juce::Colours::black, 0.20f),
                      mixed (colours::card, juce::Colours::black, 0.04f));
    }
    else
    {
        // A raised panel gets an 8 px shadow offset 3 px down at alpha 89 of 255, and a fill
        // slightly lighter at the top.
        drawRoundedShadow (g, area, cornerRadius, juce::Colours::black.withAlpha ((juce::uint8) 89), 8, { 0, 3 });
        fillVertical (g, path, area, mixed (colours::card, juce::Colours::white, 0.038f), juce::Colour (colours::card));
    }

    g.setColour (juce::Colours::white.withAlpha (alphaFor (recessed ? 0.11f : 0.15f)));
    g.drawRoundedRectangle (insetForStroke (area), cornerRadius, 1.0f);

    const auto left = area.getX() + cornerRadius;
    const auto right = area.getRight() - cornerRadius;
    // The highlight lines stop cornerRadius short of each side; if no width is left, they are
    // skipped.
    if (right - left <= 0.0f)
        return;

    // The clip to the rounded shape is undone when the saved state leaves scope.
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (path);

    g.setColour (juce::Colours::white.withAlpha (alphaFor (recessed ? 0.018f : 0.035f)));
    // A faint highlight one pixel below the top, then a dark line two pixels above the bottom.
    g.fillRect (juce::Rectangle<float> (left, std::floor (area.getY()) + 1.0f, right - left, 1.0f));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
    g.fillRect (juce::Rectangle<float> (left, std::floor (area.getBottom()) - 2.0f, right - left, 1.0f));
}

void drawRoundedShadow (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour colour,
                        int radius, juce::Point<int> offset)
{
    if (radius <= 0 || ! (area.getWidth() > 0.0f) || ! (area.getHeight() > 0.0f))
        return;

    // The shape at its own whole-pixel origin: only its size, corner and fraction of a pixel
    // decide the mask.
    const juce::Point<int> whole ((int) std::floor (area.getX()), (int) std::floor (area.getY()));
    // Example: x = 10.25 gives a whole-pixel x of 10 and a local x of 0.25, which becomes part of
    // the key.
    const auto local = area - whole.toFloat();

    struct Key
    {
        float x, y, w, h, corner;
        int radius, dx, dy;

        bool operator< (const Key& other) const
        {
            return std::tie (x, y, w, h, corner, radius, dx, dy)
                 < std::tie (other.x, other.y, other.w, other.h, other.corner, other.radius, other.dx, other.dy);
        }
    };

    struct Mask
    {
        juce::Image image;
        juce::Point<int> topLeft;
    };

    // Static, so cached masks persist across calls and across every caller.
    static std::map<Key, Mask> masks;
    const Key key { local.getX(), local.getY(), local.getWidth(), local.getHeight(), cornerRadius, radius, offset.x, offset.y };

    auto found = masks.find (key);
    if (found == masks.end())
    {
        // Window sizes and zooms come and go; a handful of shapes is all one window shows.
        if (masks.size() > 64)
            masks.clear();

        juce::Path path;
        path.addRoundedRectangle (local, cornerRadius);
        // The mask covers the shape's integer bounds, shifted by the offset and grown by radius +
        // 1 so the blur fits.
        const auto bounds = (path.getBounds().getSmallestIntegerContainer() + offset).expanded (radius + 1);

        Mask mask { juce::Image (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true), bounds.getPosition() };
        {
            juce::Graphics maskGraphics (mask.image);
            // Moves the path into the mask image's own coordinates.
            path.applyTransform (juce::AffineTransform::translation (-bounds.getPosition().toFloat()));
            // The shadow is drawn in white into a single-channel image, so the mask is pure alpha,
            // which g's colour then tints when drawn.
            juce::DropShadow (juce::Colours::white, radius, offset).drawForPath (maskGraphics, path);
        }
        found = masks.emplace (key, std::move (mask)).first;
    }

    g.setColour (colour);
    // Placed at the area's whole-pixel origin plus the mask's offset; the sub-pixel fraction is
    // already rendered inside the mask.
    g.drawImageAt (found->second.image, whole.x + found->second.topLeft.x, whole.y + found->second.topLeft.y, true);
}

void drawGradientFace (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
{
    const auto r = insetForStroke (area);
    const auto alpha = alphaFor (opacity);

    juce::Path path;
    path.addRoundedRectangle (r, 4.0f);
    fillVertical (g, path, r, mixed (colours::well, juce::Colours::black, 0.25f).withAlpha (alpha),
                  juce::Colour (colours::well).withAlpha (alpha));

    g.setColour (juce::Colour (colours::wellOutline).withAlpha (alpha));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // The top shade line is drawn only when the face is wider than 8 px, so that its length, 4 px
    // in from each end, stays positive.
    if (r.getWidth() > 8.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (alphaFor (opacity * 0.25f)));
        g.fillRect (juce::Rectangle<float> (r.getX() + 4.0f, std::floor (r.getY()) + 1.0f, r.getWidth() - 8.0f, 1.0f));
    }
}

void fillSheen (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    // The top is only 0.9% toward white, a barely visible sheen fading to the plain colour at the
    // bottom.
    g.setGradientFill (juce::ColourGradient::vertical (mixedToward (colour, juce::Colours::white, 0.009f), (float) area.getY(),
                                                        colour, (float) area.getBottom()));
    g.fillRect (area);
}

void dismissCallOutBoxOf (juce::Component& component)
{
    // Walks up the ancestors and dismisses the nearest CallOutBox; if none encloses the component,
    // nothing happens.
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* box = dynamic_cast<juce::CallOutBox*> (parent))
        {
            box->dismiss();
            return;
        }
    }
}
} // namespace trw::ui
