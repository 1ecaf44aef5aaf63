/*
 * Declares the popup-menu overrides of the flat look-and-feel: background, item and section header
 * drawing, plus the font, item size and border used to lay the menu out. The item size and the
 * item drawing choose their font the same way, so a change to one must be matched in the other.
 */
#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// Every popup menu of the window: a square field-coloured box, accent highlight rows.
class SettingsMenuLF : public FlatLookAndFeel
{
public:
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
};
