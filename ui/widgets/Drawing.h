#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing shared by the widgets, the charts, the window and its panels.
namespace trw::ui
{
// A card with the base colour 0xff181a1d: style 1 recessed, any other style raised with its own
// small drop shadow; nothing for an empty rectangle.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, int style, float cornerRadius);

// The blurred shadow of a rounded rectangle, as juce::DropShadow draws it. Blurring is the dearest
// step of a repaint and the window's cards and buttons come in few sizes, so each shape's blurred
// mask is kept and only drawn again (message thread only).
void drawRoundedShadow (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour colour,
                        int radius, juce::Point<int> offset);

// A recessed rounded face (radius 4) at an opacity of 0..1.
void drawGradientFace (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

// Fills the rectangle with a faint vertical gradient from the colour mixed 0.9 % toward white.
void fillSheen (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

// The bounds moved by half a pixel right and down and shrunk by one (not below 0), so a 1 px
// stroke lands on whole pixels.
juce::Rectangle<float> insetForStroke (juce::Rectangle<float> area);

// The face of an outline-only button: no fill, a rounded outline (radius 4, 1.2 px) that is
// brighter while pressed and lighter while the mouse is over it.
void drawOutlineButtonFace (juce::Graphics& g, juce::Rectangle<float> bounds, bool isOver, bool isDown);

// Walks up from the component and dismisses the first call-out box found; nothing without one.
void dismissCallOutBoxOf (juce::Component& component);
} // namespace trw::ui
