#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// Every colour of the window's dark, flat theme, by area. Values are ARGB; a colour drawn at an
// opacity takes alpha round(opacity × 255) (see trw::ui::alphaFor).
namespace trw::ui::colours
{
// Shared roles.
constexpr juce::uint32 accent = 0xff7cf2c8;
constexpr juce::uint32 text = 0xffeaefe9;
constexpr juce::uint32 mutedText = 0xff7e7f83;
// mutedText made brighter by 0.3 (each channel c becomes 255 - (255 - c) / 1.3, truncated).
constexpr juce::uint32 mutedTextHover = 0xff9b9c9f;
constexpr juce::uint32 icon = 0xff828d85;
constexpr juce::uint32 warning = 0xffe0922f;
// Errors: a refused entry's outline.
constexpr juce::uint32 error = 0xffcc4444;
// The keyboard focus mark around a control that takes arrow keys: the accent, dimmed.
constexpr juce::uint32 focusMark = 0x997cf2c8;
constexpr juce::uint32 buttonFace = 0xff2a322c;
constexpr juce::uint32 buttonFaceHover = 0xff343d36;
constexpr juce::uint32 buttonFacePressed = 0xff1c211d;
constexpr juce::uint32 iconHoverFace = 0xff303235;
constexpr juce::uint32 border = 0xff242b26;
// The border at alpha 153: button outlines.
constexpr juce::uint32 buttonOutline = 0x99242b26;
// Outline of a pressed outline-only button.
constexpr juce::uint32 pressedOutline = 0xcceaefe9;
constexpr juce::uint32 field = 0xff171c22;
constexpr juce::uint32 card = 0xff181a1d;
constexpr juce::uint32 well = 0xff101317;
constexpr juce::uint32 wellOutline = 0xff2b3034;
constexpr juce::uint32 sliderBackground = 0xff090c10;
constexpr juce::uint32 sliderTrack = 0x667cf2c8;
constexpr juce::uint32 meterGreen = 0xff3ecf82;
constexpr juce::uint32 meterYellow = 0xfff5d54a;
constexpr juce::uint32 curve = 0xff78ffd6;
constexpr juce::uint32 historyLine = 0xffc7ceda;
constexpr juce::uint32 spectrumVocal = 0xffff5c64;
constexpr juce::uint32 spectrumInst = 0xff5ab4f0;
constexpr juce::uint32 black = 0xff000000;
constexpr juce::uint32 white = 0xffffffff;

// Tooltips: a white box with black text.
constexpr juce::uint32 tooltipBackground = 0xffffffff;
constexpr juce::uint32 tooltipText = 0xff000000;

// Section cells.
constexpr juce::uint32 sectionCellFace = 0xff1e241f;

// Offset-target picker text when toggled on.
constexpr juce::uint32 offsetTargetOnText = 0xffdce6df;

// Popup menus.
constexpr juce::uint32 menuHighlightedText = 0xff0e1217;
constexpr juce::uint32 menuHighlightedShortcut = 0xbf0e1217;
constexpr juce::uint32 menuShortcut = 0xff5e6a63;
constexpr juce::uint32 menuSectionHeader = 0xff828d85;

// Chart tabs: the accent at alpha 31 behind a selected tab.
constexpr juce::uint32 chartTabOnFill = 0x1f7cf2c8;

// Glyph buttons and the rail button.
constexpr juce::uint32 glyph = 0xffd1d1d1;
constexpr juce::uint32 railTextHover = 0xffeef2ed;
constexpr juce::uint32 chevronDisabled = 0x4c7e7f83;
constexpr juce::uint32 gripIdle = 0xcc7e7f83;

// The Learn button: inactive faces (normal, highlighted, pressed), its lines and text.
constexpr juce::uint32 progressFace = 0xff80682d;
constexpr juce::uint32 progressFaceHover = 0xff89733c;
constexpr juce::uint32 progressFacePressed = 0xff6e5926;
constexpr juce::uint32 progressInnerLine = 0x38d1ad51;
constexpr juce::uint32 progressOutline = 0xffb9973f;
constexpr juce::uint32 progressText = 0xfffbf0cf;
// The running Learn button.
constexpr juce::uint32 progressActiveFace = 0xffe0922f;
constexpr juce::uint32 progressActiveOutline = 0xffb37425;

// The Loudness Keep and FX Gain Match panels.
constexpr juce::uint32 panelBackground = 0xff0e1217;
constexpr juce::uint32 panelCaption = 0xff828d85;
// Black at alpha 0.7 behind a card laid over the whole window.
constexpr juce::uint32 scrim = 0xb2000000;
} // namespace trw::ui::colours

namespace trw::ui
{
// Alpha from an opacity: 0 at or below 0, 255 at or above 1, else round(opacity × 255).
inline juce::uint8 alphaFor (float opacity) noexcept
{
    if (! (opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return (juce::uint8) std::lround (opacity * 255.0f);
}

// A colour with its alpha byte replaced as drawn at an opacity.
inline juce::Colour atOpacity (juce::uint32 argb, float opacity) noexcept
{
    return juce::Colour (argb).withAlpha (alphaFor (opacity));
}

// The colour mixed toward another by an amount of 0..1, channel by channel, rounded; alpha kept.
inline juce::Colour mixedToward (juce::Colour colour, juce::Colour target, float amount) noexcept
{
    const auto mix = [amount] (juce::uint8 from, juce::uint8 to)
    { return (juce::uint8) std::lround ((float) from + ((float) to - (float) from) * amount); };
    return juce::Colour (mix (colour.getRed(), target.getRed()), mix (colour.getGreen(), target.getGreen()),
                         mix (colour.getBlue(), target.getBlue()), colour.getAlpha());
}

// Every colour channel c becomes c × factor, truncated; alpha is kept.
inline juce::Colour scaledChannels (juce::Colour colour, float factor) noexcept
{
    const auto scale = [factor] (juce::uint8 c) { return (juce::uint8) (int) ((float) c * factor); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}

// Every colour channel c moves toward white: 255 - (255 - c) × factor, truncated; alpha is kept.
inline juce::Colour towardWhite (juce::Colour colour, float factor) noexcept
{
    const auto lift = [factor] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * factor); };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
}
} // namespace trw::ui

// The Custom Weighted RMS panel: its widgets, band colours and response graph.
namespace trw::ui::colours::cwrms
{
constexpr juce::uint32 border = 0xff2b3034;
constexpr juce::uint32 hoverBorder = 0xff3d4449;
constexpr juce::uint32 well = 0xff101317;
constexpr juce::uint32 text = 0xffeaefe9;
constexpr juce::uint32 label = 0xff828d85;
constexpr juce::uint32 dim = 0xff5e6a63;
constexpr juce::uint32 muted = 0xff7e7f83;
constexpr juce::uint32 accent = 0xff7cf2c8;
constexpr juce::uint32 darkText = 0xff0d1a13;
constexpr juce::uint32 icon = 0xffb9c1bb;
constexpr juce::uint32 editorHighlight = 0x4c7cf2c8;

// Apply (primary) and Cancel (secondary) buttons.
constexpr juce::uint32 primaryDown = 0xff6cd2ae;
constexpr juce::uint32 primaryHover = 0xff8af4cc;
constexpr juce::uint32 secondaryHoverOutline = 0xff4a5156;

// One colour per band, 1 to 6.
constexpr juce::uint32 bands[6] = { 0xff7cf2c8, 0xff5ab4f0, 0xfff5d54a, 0xffe0922f, 0xff3ecf82, 0xffc08ae8 };

// Response graph.
constexpr juce::uint32 gridZero = 0x2bffffff;
constexpr juce::uint32 grid = 0x0effffff;
constexpr juce::uint32 nodeFace = 0xff16181b;
constexpr juce::uint32 nodeOutline = 0xe6090b0d;
constexpr juce::uint32 nodeHoverOutline = 0xd9eaefe9;
constexpr juce::uint32 nodeRing = 0xffeaefe9;
constexpr juce::uint32 nodeRingBypassed = 0x73eaefe9;
constexpr juce::uint32 bubble = 0xf00c0e11;
constexpr juce::uint32 bubbleShadow = 0x59000000;

// The panel's card, its veil and the save panel.
constexpr juce::uint32 veil = 0xbd000000;
constexpr juce::uint32 cardShadow = 0x80000000;
constexpr juce::uint32 savePanelShadow = 0x8c000000;
constexpr juce::uint32 savePanelFace = 0xff171c22;
constexpr juce::uint32 mark = 0xd97cf2c8;
} // namespace trw::ui::colours::cwrms

// The in-window question card.
namespace trw::ui::colours::confirm
{
constexpr juce::uint32 veil = 0xeb0e1217;
constexpr juce::uint32 card = 0xff171c22;
constexpr juce::uint32 cardOutline = 0xff242b26;
constexpr juce::uint32 title = 0xffeaefe9;
constexpr juce::uint32 message = 0xff828d85;
constexpr juce::uint32 buttonText = 0xffeaefe9;
} // namespace trw::ui::colours::confirm

//==============================================================================
// The Tone Match panel.
namespace trw::ui::colours::tone
{
constexpr juce::uint32 panel = 0xff171c22;
constexpr juce::uint32 rule = 0xff242b26;
constexpr juce::uint32 fieldBackground = 0xff0e1217;
constexpr juce::uint32 caption = 0xff828d85;
// Text of a toggled-on text button, on the accent face.
constexpr juce::uint32 buttonOnText = 0xff0d1a13;
// Alphas of the accent: the fit range's selected span and thumbs, enabled and disabled, and the
// knobs' value arc when disabled.
constexpr juce::uint8 rangeAlpha = 0x80;
constexpr juce::uint8 rangeAlphaDisabled = 0x33;
constexpr juce::uint8 thumbAlphaDisabled = 0x4c;
} // namespace trw::ui::colours::tone
