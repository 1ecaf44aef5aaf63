// The Custom Weighted RMS panel's small widgets and looks. Each paints the state it is given and
// reports gestures through its callbacks; none of them knows the curve.

#include "ui/panels/CustomWeightedRmsEditor.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace colours = trw::ui::colours::cwrms;

namespace
{
// Scales the colour's own alpha rather than replacing it, so a translucent theme colour stays
// proportionally fainter: factor 0.6 on alpha 0.5 gives 0.3.
juce::Colour withAlphaTimes (juce::uint32 argb, float factor)
{
    const auto colour = juce::Colour (argb);
    return colour.withAlpha (colour.getFloatAlpha() * factor);
}

juce::Font kerned (juce::Font font, float kerning)
{
    return font.withExtraKerningFactor (kerning);
}

// Only the direct parent is checked, so a child of a disabled container draws dimmed even while
// its own flag is on.
bool enabledWithParent (const juce::Component& c)
{
    return c.isEnabled() && (c.getParentComponent() == nullptr || c.getParentComponent()->isEnabled());
}

// Clamps width and height at zero so the half-pixel insets below never build a negative rectangle
// on a tiny component.
juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, std::max (0.0f, w), std::max (0.0f, h) };
}

// A combo box's text. The framework picks the text's font only when it lays the box out, so a
// name picked later that needs the Japanese face would draw in the old one, as empty boxes; this
// text asks its box's look for the font whenever it changes.
class ComboBoxText : public juce::Label
{
    void textWasChanged() override
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (getParentComponent()))
            setFont (box->getLookAndFeel().getComboBoxFont (*box));
    }
};
} // namespace

namespace cwrms
{
void drawInsetBox (juce::Graphics& g, juce::Rectangle<float> bounds, float opacity)
{
    // Inset by half a pixel so the 1 px outline falls on pixel centres and stays inside the
    // bounds.
    const auto r = nonNegative (bounds.getX() + 0.5f, bounds.getY() + 0.5f, bounds.getWidth() - 1.0f,
                                bounds.getHeight() - 1.0f);
    const auto well = juce::Colour (colours::well);
    // The fill runs from the well colour darkened a quarter toward black at the top to the plain
    // well colour at the bottom, all scaled by opacity.
    const auto top = well.interpolatedWith (juce::Colours::black, 0.25f).withAlpha (opacity);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), well.withAlpha (opacity), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colour (colours::border).withAlpha (opacity));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // The 1 px shadow line is inset 4 px at each end, so it is drawn only when more than 8 px of
    // width remain.
    if (r.getWidth() > 8.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.25f * opacity));
        g.fillRect (juce::Rectangle<float> (r.getX() + 4.0f, std::floor (r.getY() + 1.0f), r.getWidth() - 8.0f, 1.0f));
    }
}

void drawFieldBox (juce::Graphics& g, juce::Rectangle<float> bounds, juce::uint32 outlineColour, float opacity)
{
    drawInsetBox (g, bounds, opacity);
    // drawInsetBox has already stroked the plain border, so that colour needs no second stroke;
    // any other colour is drawn over it.
    if (outlineColour == colours::border)
        return;

    const auto r = nonNegative (bounds.getX() + 0.5f, bounds.getY() + 0.5f, bounds.getWidth() - 1.0f,
                                bounds.getHeight() - 1.0f);
    g.setColour (withAlphaTimes (outlineColour, opacity));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

void applyEditorColours (juce::TextEditor& editor)
{
    // Backgrounds and outlines are transparent so the box painted behind the editor shows through.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (colours::text));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (colours::editorHighlight));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (colours::text));
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (colours::accent));
}
} // namespace cwrms

//==============================================================================
CustomWeightedRmsEditor::ValueField::ValueField() : juce::Label ({}, {})
{
    // Opens on a single or double click; the final false means losing focus commits the typed text
    // instead of discarding it.
    setEditable (true, true, false);
    // The slider underneath takes the presses; the open editor still takes its own.
    setInterceptsMouseClicks (false, true);
    setJustificationType (juce::Justification::centredRight);
    setFont (trw::ui::dinFont (14.0f));
    // All four background and outline colours are transparent because ScrubField paints the box
    // itself.
    for (auto id : { backgroundColourId, outlineColourId, backgroundWhenEditingColourId, outlineWhenEditingColourId })
        setColour (id, juce::Colours::transparentBlack);
    setColour (textColourId, juce::Colour (colours::text));
    setColour (textWhenEditingColourId, juce::Colour (colours::text));
}

void CustomWeightedRmsEditor::ValueField::editorShown (juce::TextEditor* textEditor)
{
    // The editor matches the label's font, justification and bounds with no border, so the text
    // does not shift when typing starts.
    textEditor->setJustification (juce::Justification::centredRight);
    textEditor->applyFontToAllText (getFont());
    textEditor->setBorder ({ 0, 0, 0, 0 });
    textEditor->setBounds (getLocalBounds());
    cwrms::applyEditorColours (*textEditor);
    textEditor->moveCaretToEnd (false);
    repaint();
    // The parent repaints too, because ScrubField::paint switches to the accent outline and stops
    // drawing the value while the editor is open.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void CustomWeightedRmsEditor::ValueField::editorAboutToBeHidden (juce::TextEditor*)
{
    // The same repaint pair as editorShown, so the outline and the painted value return when
    // typing ends.
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================
CustomWeightedRmsEditor::ScrubField::Slider::Slider()
{
    // The rotary style is only a base: mouseDrag below does its own vertical scrub, and ValueField
    // shows the number, hence no text box.
    setSliderStyle (RotaryVerticalDrag);
    setTextBoxStyle (NoTextBox, false, 0, 0);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The framework's slider takes no focus; the arrow keys and Escape must reach this one.
    setWantsKeyboardFocus (true);
}

void CustomWeightedRmsEditor::ScrubField::Slider::repaintField()
{
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void CustomWeightedRmsEditor::ScrubField::Slider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    repaintField();
}

void CustomWeightedRmsEditor::ScrubField::Slider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    repaintField();
}

void CustomWeightedRmsEditor::ScrubField::Slider::mouseDown (const juce::MouseEvent& e)
{
    // Only a left press on an enabled slider inside an enabled parent arms a gesture; otherwise
    // drag, Escape and click handling all do nothing.
    armed = enabledWithParent (*this) && e.mods.isLeftButtonDown();
    // The gesture works on its own proportion, read once here, rather than on the slider's snapped
    // value.
    proportion = valueToProportionOfLength (getValue());
    downY = lastY = e.position.y;
    dragging = false;

    if (armed)
    {
        // Focus is taken so arrows and Escape reach keyPressed, but only while showing.
        if (isShowing())
            grabKeyboardFocus();
        juce::Slider::mouseDown (e);
    }
}

void CustomWeightedRmsEditor::ScrubField::Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (! armed)
        return;

    if (! dragging)
    {
        // A small wobble of the press stays a click.
        if (std::abs (e.position.y - downY) < 3.0f)
            return;
        // The first move past the dead zone only starts the drag and resets lastY, so the 3 px of
        // wobble never move the value.
        dragging = true;
        lastY = e.position.y;
        return;
    }

    const auto k = e.mods.isShiftDown() ? 0.2 : 1.0;
    // 180 px of travel spans the whole range, 900 px with Shift; moving up 18 px adds 0.1. Because
    // proportion stays unsnapped, moves smaller than one step still add up across events.
    proportion = std::clamp (proportion + (double) (lastY - e.position.y) * k / 180.0, 0.0, 1.0);
    lastY = e.position.y;
    // Synchronous, so onValueChange, and through it the owner's onChange, runs before this drag
    // event returns.
    setValue (proportionOfLengthToValue (proportion), juce::sendNotificationSync);
    repaintField();
}

void CustomWeightedRmsEditor::ScrubField::Slider::mouseUp (const juce::MouseEvent& e)
{
    // A press that never left the dead zone is a click; it is read before armed is cleared.
    const auto click = armed && ! dragging;
    armed = false;
    juce::Slider::mouseUp (e);
    repaintField();
    // onClick runs after the base release, so opening the editor is the gesture's last step.
    if (click && onClick != nullptr)
        onClick();
}

bool CustomWeightedRmsEditor::ScrubField::Slider::cancelGesture()
{
    if (! armed)
        return false;

    armed = false;

    // The slider snaps to its step, so its value of the press is not always the value the field
    // showed (a preset's 38.135 Hz reads 38): the owner puts back what it had instead.
    if (dragging && onCancel != nullptr)
        onCancel();
    // Returns true even for a press that never dragged, so Escape is consumed while the button is
    // held.
    return true;
}

bool CustomWeightedRmsEditor::ScrubField::Slider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());

    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain && armed)
        return cancelGesture();

    // Any modifier passes the key on unhandled.
    if (! plain)
        return false;

    const auto step = getInterval();
    // A slider with no interval has no step to nudge by, so arrows pass through.
    if (step == 0.0)
        return false;

    const auto code = key.getKeyCode();
    // Up and right add one interval; down and left take one away.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        setValue (getValue() + step, juce::sendNotificationSync);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        setValue (getValue() - step, juce::sendNotificationSync);
    else
        return false;

    return true;
}

//==============================================================================
CustomWeightedRmsEditor::ScrubField::ScrubField()
{
    // The slider is added first and fills the field, so it lies under valueField, whose presses
    // fall through to it.
    addAndMakeVisible (slider);
    addAndMakeVisible (valueField);

    // Slider moves update the text first, then notify the owner with the slider's value.
    slider.onValueChange = [this]
    {
        const auto value = slider.getValue();
        showValue (value);
        if (onChange != nullptr)
            onChange (value);
    };
    slider.onClick = [this]
    {
        // An inactive field never opens the editor.
        if (! inactive)
            valueField.showEditor();
    };
    valueField.onTextChange = [this] { commitTypedText(); };
}

void CustomWeightedRmsEditor::ScrubField::setUnit (const juce::String& text)
{
    // Same unit: skips a relayout that measures fonts.
    if (text == unit)
        return;
    unit = text;
    resized();
    repaint();
}

void CustomWeightedRmsEditor::ScrubField::setInactive (bool shouldBeInactive)
{
    inactive = shouldBeInactive;
    // Both children are disabled, so neither scrubbing nor typing can change the value while
    // inactive.
    slider.setEnabled (! inactive);
    valueField.setEnabled (! inactive);
    repaint();
}

void CustomWeightedRmsEditor::ScrubField::setAccentColour (juce::uint32 colour)
{
    if (colour == accentColour)
        return;
    accentColour = colour;
    repaint();
}

void CustomWeightedRmsEditor::ScrubField::showValue (double value)
{
    // lastValue is what a rejected typed entry falls back to.
    lastValue = value;
    // dontSendNotification keeps this from re-entering onValueChange and calling onChange again.
    slider.setValue (value, juce::dontSendNotification);

    // The unit switches only while not typing, so an entry keeps the unit it started in, and
    // commitTypedText reads that unit through unitScale.
    if (! valueField.isBeingEdited())
    {
        // For example 1500 reads "1.50" with kHz, while 440 goes through formatValue or the
        // slider's own text with Hz.
        if (frequencyUnits && value >= 1000.0)
        {
            unitScale = 1000.0;
            setUnit ("kHz");
        }
        else
        {
            unitScale = 1.0;
            if (frequencyUnits)
                setUnit ("Hz");
        }
    }

    juce::String text;
    if (frequencyUnits && unitScale == 1000.0)
        text = juce::String (value / 1000.0, 2);
    else if (formatValue != nullptr)
        text = formatValue (value);
    else
        text = slider.getTextFromValue (value);

    valueField.setText (text, juce::dontSendNotification);
    repaint();
}

void CustomWeightedRmsEditor::ScrubField::commitTypedText()
{
    const auto typed = valueField.getText().trim();
    const auto utf8 = typed.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod parses the leading number and leaves end just past it; end equal to begin means no
    // number was found.
    const auto number = std::strtod (begin, &end);
    const auto parsed = end != begin;
    // Whatever follows the number, trimmed and lower-cased, is taken as a unit.
    const auto suffix = juce::String (juce::CharPointer_UTF8 (end)).trim().toLowerCase();

    auto valid = parsed && std::isfinite (number) && ! inactive;
    auto value = number;

    if (valid && frequencyUnits)
    {
        // A bare number is read in the unit on display: 2 while kHz shows gives 2000. "500 hz"
        // gives 500, "2k" or "2 khz" gives 2000, and any other suffix rejects the entry.
        if (suffix.isEmpty())
            value *= unitScale;
        else if (suffix == "hz")
            value *= 1.0;
        else if (suffix == "k" || suffix == "khz")
            value *= 1000.0;
        else
            valid = false;
    }
    else if (valid && suffix.isNotEmpty() && suffix != unit.toLowerCase())
    {
        // Other fields accept no suffix, or only their own unit compared without case.
        valid = false;
    }

    if (! valid)
    {
        // A rejected entry restores the last shown value's text and notifies nobody.
        showValue (lastValue);
        return;
    }

    // The clamp keeps out-of-range entries inside the slider's range, and reading the value back
    // picks up the slider's snapping, so onChange gets the value actually kept.
    slider.setValue (std::clamp (value, slider.getMinimum(), slider.getMaximum()), juce::dontSendNotification);
    const auto accepted = slider.getValue();
    showValue (accepted);
    if (onChange != nullptr)
        onChange (accepted);
}

void CustomWeightedRmsEditor::ScrubField::resized()
{
    slider.setBounds (getLocalBounds());
    const auto w = getWidth(), h = getHeight();
    // Widths are measured with the same fonts and kerning paint uses, so the field meets the
    // painted label and unit exactly.
    const auto u = unit.isEmpty() ? 0 : (int) std::ceil (trw::ui::dinFont (11.0f).getStringWidthFloat (unit));
    unitBounds = { w - u - 7, 0, u, h };
    const auto l = (int) std::ceil (kerned (trw::ui::dinFont (10.0f), 0.08f).getStringWidthFloat (label));
    // The field starts 14 px past the label width (8 px indent plus a 6 px gap) and stops 3 px
    // before the unit. Example: width 120, unit 13 px, label 30 px gives the unit at 100 and the
    // field at 44, 53 px wide.
    valueField.setBounds (l + 14, 3, std::max (0, unitBounds.getX() - (u > 0 ? 3 : 0) - l - 14), std::max (0, h - 6));
}

void CustomWeightedRmsEditor::ScrubField::paint (juce::Graphics& g)
{
    // An inactive field draws everything at 60 % opacity.
    const auto o = inactive ? 0.6f : 1.0f;
    const auto typing = valueField.isBeingEdited();
    const auto w = getWidth(), h = getHeight();

    // Outline priority: typing shows the accent, then inactive shows the plain border, then hover
    // or drag shows the hover border.
    const auto outline = typing ? accentColour
                                : inactive                        ? colours::border
                                  : slider.isMouseOverOrDragging() ? colours::hoverBorder
                                                                   : colours::border;
    cwrms::drawFieldBox (g, getLocalBounds().toFloat(), outline, o);

    const auto labelColour = withAlphaTimes (inactive ? colours::dim : colours::label, o);
    trw::ui::drawFittedLine (g, label, kerned (trw::ui::dinFont (10.0f), 0.08f), labelColour, { 8, 0, std::max (0, w - 8), h },
                             juce::Justification::centredLeft);

    // While typing, the open editor shows the text, so no value is drawn under it; an inactive
    // field draws a fixed mark instead of its number.
    if (! typing)
    {
        const auto valueBounds = valueField.getBounds();
        trw::ui::drawFittedLine (g, inactive ? juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) : valueField.getText(),
                                 trw::ui::dinFont (14.0f), withAlphaTimes (inactive ? colours::dim : colours::text, o),
                                 { valueBounds.getX(), 0, valueBounds.getWidth(), h }, juce::Justification::centredRight,
                                 0.85f);
    }

    trw::ui::drawFittedLine (g, unit, trw::ui::dinFont (11.0f), labelColour, unitBounds, juce::Justification::centredLeft);

    // The bottom bar shows the value's position in the range, spanning 8 px in from each side; at
    // least 1 px wide, so the minimum still shows a sliver.
    if (! inactive)
    {
        const auto p = (float) slider.valueToProportionOfLength (slider.getValue());
        g.setColour (juce::Colour (accentColour).withAlpha ((juce::uint8) 0xb2));
        g.fillRoundedRectangle (8.0f, (float) h - 5.0f, std::max (p * (float) (w - 16), 1.0f), 2.0f, 1.0f);
    }
}

//==============================================================================
CustomWeightedRmsEditor::NameEditor::NameEditor()
{
    setMultiLine (false);
    setFont (trw::ui::dinFont (13.0f));
    setJustification (juce::Justification::centredLeft);
    // Typed text stays 10 px in from each side of the box.
    setBorder ({ 0, 10, 0, 10 });
    cwrms::applyEditorColours (*this);
}

void CustomWeightedRmsEditor::NameEditor::paint (juce::Graphics& g)
{
    // The inset box is drawn first so the look's background draws over it.
    cwrms::drawInsetBox (g, getLocalBounds().toFloat(), 1.0f);
    getLookAndFeel().fillTextEditorBackground (g, getWidth(), getHeight(), *this);
}

void CustomWeightedRmsEditor::NameEditor::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);
}

//==============================================================================
CustomWeightedRmsEditor::BandPill::BandPill() : juce::Button ({}) {}

void CustomWeightedRmsEditor::BandPill::mouseDoubleClick (const juce::MouseEvent&)
{
    // Double clicks only reach the owner through this callback, when one is set.
    if (onDoubleClick != nullptr)
        onDoubleClick();
}

void CustomWeightedRmsEditor::BandPill::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto c = juce::Colour (cwrms::bandColour (bandIndex));
    const auto w = (float) getWidth(), h = (float) getHeight();

    // A selected pill gets a faint fill in its band colour and a 1.2 px outline, inset 0.6 px so
    // the thicker stroke stays inside.
    if (selected)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (nonNegative (0.5f, 0.5f, w - 1.0f, h - 1.0f), 4.0f);
        g.setColour (c);
        g.drawRoundedRectangle (nonNegative (0.6f, 0.6f, w - 1.2f, h - 1.2f), 4.0f, 1.2f);
    }
    else
    {
        g.setColour (juce::Colour (colours::border));
        g.drawRoundedRectangle (nonNegative (0.5f, 0.5f, w - 1.0f, h - 1.0f), 4.0f, 1.0f);
    }

    // Hover and press lay a white veil over the pill, at 4 % and 6 %.
    if (highlighted || down)
    {
        g.setColour (juce::Colours::white.withAlpha (down ? 0.06f : 0.04f));
        g.fillRoundedRectangle (nonNegative (1.0f, 1.0f, w - 2.0f, h - 2.0f), 4.0f);
    }

    // The 18 px dot is centred in the pill whatever the pill's size.
    const juce::Rectangle<float> dot ((w - 18.0f) / 2.0f, (h - 18.0f) / 2.0f, 18.0f, 18.0f);
    juce::Colour numberColour;
    // An enabled band gets a filled dot with dark text; a bypassed one gets a 1.5 px ring, inset
    // by half its stroke to match the filled dot's size, with the number in band colour.
    if (bandEnabled)
    {
        g.setColour (c);
        g.fillEllipse (dot);
        numberColour = juce::Colour (colours::darkText);
    }
    else
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x99));
        g.drawEllipse ({ dot.getX() + 0.75f, dot.getY() + 0.75f, 16.5f, 16.5f }, 1.5f);
        numberColour = c.withAlpha ((juce::uint8) 0xe6);
    }

    g.setColour (numberColour);
    g.setFont (trw::ui::dinFont (10.0f, juce::Font::bold));
    // Numbers are one-based: band index 0 shows 1.
    g.drawText (juce::String (bandIndex + 1), dot, juce::Justification::centred, false);
}

//==============================================================================
CustomWeightedRmsEditor::IconButton::IconButton (int iconKind) : juce::Button ({}), kind (iconKind) {}

void CustomWeightedRmsEditor::IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A button disabled here or in its parent draws at 45 % opacity.
    const auto o = enabledWithParent (*this) ? 1.0f : 0.45f;
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto on = getToggleState();

    // A toggled button is drawn in the accent colour at the button's set alphas, ignoring hover.
    if (on)
    {
        const auto r = nonNegative (0.5f, 0.5f, w - 1.0f, h - 1.0f);
        g.setColour (juce::Colour (accentColour).withAlpha (o * toggledFillAlpha));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colour (accentColour).withAlpha (o * toggledOutlineAlpha));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
    }
    else
    {
        // Hover, press and keyboard focus all light the outline, but only when the button itself
        // is enabled.
        const auto lit = isEnabled() && (highlighted || down || hasKeyboardFocus (false));
        cwrms::drawFieldBox (g, getLocalBounds().toFloat(), lit ? colours::hoverBorder : colours::border, o);
    }

    const auto cx = w / 2.0f, cy = h / 2.0f;
    juce::Path icon;
    // Each kind builds its shape from fixed offsets around the centre and is stroked once below; a
    // kind outside 0..2 leaves the path empty, so only the box shows.
    if (kind == 0)
    {
        icon.addCentredArc (cx, cy + 0.5f, 4.6f, 4.6f, 0.0f, 0.790939f, 5.527983f, true);
        icon.startNewSubPath (cx, cy - 5.5f);
        icon.lineTo (cx, cy - 0.3f);
    }
    else if (kind == 1)
    {
        icon.startNewSubPath (cx - 6.0f, cy - 7.0f);
        icon.lineTo (cx + 3.0f, cy - 7.0f);
        icon.lineTo (cx + 6.0f, cy - 4.0f);
        icon.lineTo (cx + 6.0f, cy + 7.0f);
        icon.lineTo (cx - 6.0f, cy + 7.0f);
        icon.closeSubPath();
        icon.addRectangle (cx - 3.0f, cy + 1.0f, 6.0f, 6.0f);
        icon.startNewSubPath (cx - 3.0f, cy - 7.0f);
        icon.lineTo (cx - 3.0f, cy - 2.0f);
        icon.lineTo (cx + 3.0f, cy - 2.0f);
        icon.lineTo (cx + 3.0f, cy - 7.0f);
    }
    else if (kind == 2)
    {
        icon.startNewSubPath (cx - 7.0f, cy - 4.0f);
        icon.lineTo (cx + 7.0f, cy - 4.0f);
        icon.startNewSubPath (cx - 5.0f, cy - 4.0f);
        icon.lineTo (cx - 4.0f, cy + 7.0f);
        icon.lineTo (cx + 4.0f, cy + 7.0f);
        icon.lineTo (cx + 5.0f, cy - 4.0f);
        icon.startNewSubPath (cx - 3.0f, cy - 4.0f);
        icon.lineTo (cx - 3.0f, cy - 7.0f);
        icon.lineTo (cx + 3.0f, cy - 7.0f);
        icon.lineTo (cx + 3.0f, cy - 4.0f);
        for (const auto dx : { -1.8f, 1.8f })
        {
            icon.startNewSubPath (cx + dx, cy - 1.0f);
            icon.lineTo (cx + dx, cy + 4.0f);
        }
    }

    // A toggled icon takes the accent colour, matching its toggled box.
    g.setColour (withAlphaTimes (on ? accentColour : iconColour, o));
    g.strokePath (icon, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
void CustomWeightedRmsEditor::PanelButtonLF::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                   const juce::Colour&, bool highlighted, bool down)
{
    const auto enabled = enabledWithParent (button);
    const auto r = nonNegative (0.5f, 0.5f, (float) button.getWidth() - 1.0f, (float) button.getHeight() - 1.0f);

    // Kind 0 is a filled accent button with separate press and hover fills; disabled, it loses the
    // fill and keeps a faint accent outline.
    if (kind == 0)
    {
        if (enabled)
        {
            g.setColour (juce::Colour (down ? colours::primaryDown : highlighted ? colours::primaryHover : colours::accent));
            g.fillRoundedRectangle (r, 4.0f);
        }
        else
        {
            g.setColour (juce::Colour (colours::accent).withAlpha ((juce::uint8) 0x47));
            g.drawRoundedRectangle (r, 4.0f, 1.0f);
        }
        return;
    }

    // Other kinds draw only an outline, brighter on hover or press, at 45 % of its alpha when
    // disabled.
    const auto colour = enabled && (highlighted || down) ? juce::Colour (colours::secondaryHoverOutline)
                                                         : juce::Colour (colours::border);
    g.setColour (enabled ? colour : colour.withAlpha (colour.getFloatAlpha() * 0.45f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

void CustomWeightedRmsEditor::PanelButtonLF::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                             bool highlighted, bool)
{
    const auto enabled = enabledWithParent (button);
    juce::Colour colour;
    if (kind == 0)
        colour = enabled ? juce::Colour (colours::darkText) : juce::Colour (colours::accent).withAlpha ((juce::uint8) 0x73);
    else
        colour = juce::Colour (! enabled ? colours::dim : highlighted ? colours::text : colours::icon);

    const auto text = button.getButtonText();
    // Text that needs the Japanese face gets it at 16 px; otherwise the 12 px DIN face, bold for
    // kind 0.
    const auto font = trw::ui::needsJapaneseFont (text) ? trw::ui::japaneseFont (16.0f)
                                                        : trw::ui::dinFont (12.0f, kind == 0 ? juce::Font::bold : 0);
    trw::ui::drawFittedLine (g, text, font, colour, { 6, 0, std::max (0, button.getWidth() - 12), button.getHeight() },
                             juce::Justification::centred);
}

//==============================================================================
void CustomWeightedRmsEditor::MenuLF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                     juce::ComboBox& box)
{
    const auto enabled = enabledWithParent (box);
    const auto o = enabled ? 1.0f : 0.6f;
    // isMouseOver (true) also counts children, so hovering the text label still lights the
    // outline.
    const auto hovered = enabled && box.isMouseOver (true);
    cwrms::drawFieldBox (g, { 0.0f, 0.0f, (float) width, (float) height }, hovered ? colours::hoverBorder : colours::border, o);

    const auto captionColour = withAlphaTimes (enabled ? colours::label : colours::dim, o);
    // The caption comes from the box's "caption" property; boxes without one draw none and give
    // the label that space in positionComboBoxText.
    const auto caption = box.getProperties()["caption"].toString();
    if (caption.isNotEmpty())
        trw::ui::drawFittedLine (g, caption, kerned (trw::ui::dinFont (10.0f), 0.08f), captionColour, { 8, 0, 38, height },
                                 juce::Justification::centredLeft);

    const auto w = (float) width, h = (float) height;
    juce::Path chevron;
    // A 6 px chevron whose right end sits 10 px from the right edge, in the caption colour.
    chevron.startNewSubPath (w - 16.0f, h / 2.0f - 1.5f);
    chevron.lineTo (w - 13.0f, h / 2.0f + 1.5f);
    chevron.lineTo (w - 10.0f, h / 2.0f - 1.5f);
    g.setColour (captionColour);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font CustomWeightedRmsEditor::MenuLF::getComboBoxFont (juce::ComboBox& box)
{
    // The face depends on the box's current text, which is why ComboBoxText asks again whenever
    // that text changes.
    return trw::ui::needsJapaneseFont (box.getText()) ? trw::ui::japaneseFont (16.0f) : trw::ui::dinFont (12.0f);
}

juce::Label* CustomWeightedRmsEditor::MenuLF::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the returned label.
    return new ComboBoxText();
}

void CustomWeightedRmsEditor::MenuLF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth(), h = box.getHeight();
    // With a caption the text starts at 41, past the caption's area; without one, at 5. Both leave
    // 20 px on the right for the chevron.
    if (box.getProperties()["caption"].toString().isNotEmpty())
        label.setBounds (41, 1, std::max (0, w - 61), h - 2);
    else
        label.setBounds (5, 1, std::max (0, w - 25), h - 2);

    label.setFont (getComboBoxFont (box));
    // The text colour follows the enabled state as of this layout.
    label.setColour (juce::Label::textColourId, juce::Colour (enabledWithParent (box) ? colours::text : colours::dim));
}
