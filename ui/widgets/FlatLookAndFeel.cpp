/*
 * Gives the app its flat look: theme colours for buttons, sliders, labels and tooltips, the mono
 * typefaces wherever they match a font, rounded button faces, and a focus mark drawn in its own
 * window. layoutTooltip builds every tooltip's layout, and both getTooltipBounds and drawTooltip
 * call it with 24 px less than the box width, so the measured height matches what is drawn.
 * markedControl redirects a slider's text box to the slider, both when deciding whether to show a
 * mark and when placing it.
 */
#include "ui/widgets/FlatLookAndFeel.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextWrap.h"
#include "ui/widgets/Theme.h"

#include <cmath>

namespace
{
constexpr float tooltipFontHeight = 14.0f;
constexpr float tooltipLineSpacing = 3.0f;
constexpr int tooltipMaximumWidth = 392;
constexpr int tooltipMinimumWidth = 25;
constexpr int tooltipScreenMargin = 6;
} // namespace

// Both typefaces are held from construction on, for getTypefaceForFont.
FlatLookAndFeel::FlatLookAndFeel()
    : monoRegular (trw::ui::monoRegularTypeface()), monoBold (trw::ui::monoBoldTypeface())
{
    using namespace trw::ui;

    setColour (juce::TextButton::buttonColourId, juce::Colour (colours::buttonFace));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (colours::accent));
    setColour (juce::TextButton::textColourOffId, juce::Colour (colours::text));
    setColour (juce::TextButton::textColourOnId, juce::Colour (colours::text));
    setColour (juce::Slider::thumbColourId, juce::Colour (colours::accent));
    setColour (juce::Slider::trackColourId, juce::Colour (colours::sliderTrack));
    setColour (juce::Slider::backgroundColourId, juce::Colour (colours::sliderBackground));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (colours::field));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (colours::text));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (colours::border));
    setColour (juce::Label::textColourId, juce::Colour (colours::text));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (colours::tooltipBackground));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (colours::tooltipText));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (colours::border));
}

FlatLookAndFeel::~FlatLookAndFeel()
{
    // Drops the typeface references in the destructor body, before the base class is destroyed.
    monoRegular = nullptr;
    monoBold = nullptr;
}

juce::Label* FlatLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // Without this, the framework asks for no outline when the text box takes focus. With it, the
    // request reaches createFocusOutlineForComponent, which decides by the slider.
    box->setHasFocusOutline (true);
    return box;
}

std::unique_ptr<juce::FocusOutline> FlatLookAndFeel::createFocusOutlineForComponent (juce::Component& component)
{
    struct Mark : juce::FocusOutline::OutlineWindowProperties
    {
        juce::Rectangle<int> getOutlineBounds (juce::Component& focused) override
        {
            // The mark window covers the slider, not the focused text box.
            return markedControl (focused)->getScreenBounds();
        }

        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            g.setColour (juce::Colour (trw::ui::colours::focusMark));
            // Inset by half a pixel so the 1 px rounded line falls on whole pixels inside the
            // window.
            g.drawRoundedRectangle (trw::ui::insetForStroke (juce::Rectangle<int> (width, height).toFloat()), 3.0f, 1.0f);
        }
    };

    // A text box marks its slider, and only a slider that shows a mark of its own.
    if (! markedControl (component)->hasFocusOutline())
        return nullptr;

    return std::make_unique<juce::FocusOutline> (std::make_unique<Mark>());
}

juce::Component* FlatLookAndFeel::markedControl (juce::Component& focused)
{
    // Only a Label directly inside a Slider is redirected. A Label elsewhere, or any other child
    // of a slider, is marked itself.
    if (auto* slider = dynamic_cast<juce::Slider*> (focused.getParentComponent()); slider != nullptr && dynamic_cast<juce::Label*> (&focused) != nullptr)
        return slider;

    return &focused;
}

juce::Typeface::Ptr FlatLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // A null result from monoTypeface falls through to the framework's choice.
    if (auto typeface = trw::ui::monoTypeface (font.getStyleFlags()))
        return typeface;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void FlatLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isOver,
                                            bool isDown)
{
    using namespace trw::ui;

    const auto r = insetForStroke (button.getLocalBounds().toFloat());
    const auto base = button.findColour (juce::TextButton::buttonColourId);
    // A button left at the theme face gets the theme's hover, pressed and toggled colours. A
    // button given its own colour is shaded from that colour instead, and keeps it when toggled.
    const bool isDefault = base == juce::Colour (colours::buttonFace);

    juce::Colour face;
    if (button.getToggleState())
        face = isDefault ? juce::Colour (colours::accent) : base;
    else if (isDefault)
        face = juce::Colour (isDown ? colours::buttonFacePressed : isOver ? colours::buttonFaceHover : colours::buttonFace);
    else
        face = isDown ? scaledChannels (base, 0.86956525f) : isOver ? towardWhite (base, 0.86956525f) : base;

    g.setColour (face);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colour (colours::buttonOutline));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

juce::Font FlatLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Example: a 20 px button gets 12 px text; from 25 px up the size stays at 15.
    return trw::ui::monoFont (juce::jmin (0.6f * (float) buttonHeight, 15.0f), juce::Font::bold);
}

void FlatLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto height = button.getHeight();
    // Bold only while toggled, whatever getTextButtonFont returns.
    g.setFont (trw::ui::monoFont (juce::jmin (0.6f * (float) height, 15.0f), button.getToggleState() ? juce::Font::bold : 0));
    g.setColour (juce::Colour (trw::ui::colours::text));
    // One line of text, 2 px in from each side.
    g.drawFittedText (button.getButtonText(), 2, 0, juce::jmax (0, button.getWidth() - 4), height,
                      juce::Justification::centred, 1, 0.0f);
}

juce::Font FlatLookAndFeel::getLabelFont (juce::Label& label)
{
    // Each label keeps the font it was given.
    return label.getFont();
}

juce::TextLayout FlatLookAndFeel::layoutTooltip (const juce::String& text, float maximumWidth)
{
    // In runs, as the face lacks a few signs the tooltips use (U+2212 among them).
    auto string = trw::ui::textWithFallback (text, trw::ui::japaneseFont (tooltipFontHeight),
                                             findColour (juce::TooltipWindow::textColourId), juce::Justification::centredLeft);
    string.setWordWrap (juce::AttributedString::byWord);
    string.setLineSpacing (tooltipLineSpacing);

    // Japanese runs have no spaces for the framework's word wrap to break at.
    juce::TextLayout layout;
    trw::ui::createWrappedLayout (layout, string, maximumWidth);
    // Recomputes the size from the wrapped lines, since getTooltipBounds takes its height from it.
    layout.recalculateSize();
    return layout;
}

juce::Rectangle<int> FlatLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    // Always the full limit, however short the text: 392 px unless the parent is narrower. A 300
    // px parent gives 288 px, wrapping at 264.
    const auto w = juce::jmax (tooltipMinimumWidth, juce::jmin (parentArea.getWidth() - 12, tooltipMaximumWidth));
    const auto layout = layoutTooltip (tipText, (float) (w - 24));
    // 20 px of vertical padding around the wrapped text.
    const auto h = (int) std::ceil (layout.getHeight()) + 20;

    // Right of the parent's centre the box sits left of the pointer (its right edge 12 px short of
    // it); otherwise it starts 24 px right of it. On an 800 px parent, a 392 px box for a pointer
    // at 700 starts at 296.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    // Goes below unless that would leave less than 36 px before the bottom while there is room
    // above. With y 560, h 50 and bottom 600 it goes above, at 504.
    const bool below = screenPos.y + h + 36 <= parentArea.getBottom() || screenPos.y - h - 6 < parentArea.getY();
    const auto y = below ? screenPos.y + 6 : screenPos.y - h - 6;

    // Moved into the area but never shrunk (constrainedWithin would shrink it): a box wider than
    // a narrow parent keeps its minimum width and starts at the area's left edge.
    const auto area = parentArea.reduced (tooltipScreenMargin);
    return { juce::jmax (area.getX(), juce::jmin (x, area.getRight() - w)),
             juce::jmax (area.getY(), juce::jmin (y, area.getBottom() - h)), w, h };
}

void FlatLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds (width, height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (bounds, 1);

    // Wrapped at the drawn width minus 24, at least 1 px, just as getTooltipBounds measured it.
    const auto layout = layoutTooltip (text, (float) juce::jmax (1, width - 24));
    layout.draw (g, juce::Rectangle<float> (12.0f, 8.0f, (float) (width - 24), (float) (height - 16)));
}
