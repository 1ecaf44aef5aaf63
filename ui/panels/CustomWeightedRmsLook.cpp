// The Custom Weighted RMS panel's texts, layout and painting. The texts are set once per opening
// in the language of that moment; painting reads only what the layout stored.

#include "ui/panels/CustomWeightedRmsEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cmath>

namespace colours = trw::ui::colours::cwrms;

namespace
{
// Lays out the Custom Weighted RMS panel, sets its translated texts and tooltips, and paints the
// card, its header and the save pop-up. updateTexts sets every language-dependent text and then
// calls resized, because measured caption widths shape the header layout. resized derives the
// card, graph and band-row bounds, places the header through computeHeaderRowLayout and stores the
// results in headerLayout, bandLayout and the showPresetCaption and showNotAppliedText flags.
// paint and paintHeader only read those stored values, so a layout must have run before painting.
constexpr int cardTop = 12;
constexpr int headerHeight = 48;
constexpr int graphTop = 60;
constexpr int bandRowHeight = 44;
constexpr int savePanelWidth = 300;
constexpr int savePanelHeight = 116;
constexpr int savePanelInset = 8;
constexpr float cardCornerRadius = 10.0f;

// The title and preset caption stay in English in both languages.
const char* const titleText = "CUSTOM WEIGHT RMS";
const char* const presetCaptionText = "PRESET";

juce::Font titleFont()
{
    return trw::ui::dinFont (15.0f, juce::Font::bold).withExtraKerningFactor (0.07f);
}

juce::Font presetCaptionFont()
{
    return trw::ui::dinFont (11.0f).withExtraKerningFactor (0.09f);
}

int measuredWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

juce::Font CustomWeightedRmsEditor::smallCaptionFont (const juce::String& caption) const
{
    // Japanese captions get a larger Japanese face; Latin ones use the spaced small caption font.
    return trw::ui::needsJapaneseFont (caption) ? trw::ui::japaneseFont (15.0f)
                                                : trw::ui::dinFont (11.0f).withExtraKerningFactor (0.09f);
}

void CustomWeightedRmsEditor::applyNameFont()
{
    // The framework draws no glyph a font lacks, so a Japanese name typed in English takes the
    // Japanese face as well.
    const auto japaneseFace = isJapanese() || trw::ui::needsJapaneseFont (presetNameEditor.getText());
    const auto font = japaneseFace ? trw::ui::japaneseFont (16.0f) : trw::ui::dinFont (13.0f);
    // The font is reapplied only when it differs, since applying it restyles all of the editor's
    // text.
    if (font != presetNameEditor.getFont())
        presetNameEditor.applyFontToAllText (font);
}

//==============================================================================
void CustomWeightedRmsEditor::updateTexts()
{
    // Any language value other than 1 falls back to English (0).
    textLanguage = processor->tooltipLang.load() == 1 ? 1 : 0;

    typeBox.clear (juce::dontSendNotification);
    for (int type = 0; type < 6; ++type)
        typeBox.addItem (filterTypeName (type), type + 1);
    typeBox.setName (text ("Filter type", u8"フィルタータイプ"));

    presetBox.setName (text ("Preset", u8"プリセット"));
    // Set only on change, so the box is not repainted for nothing.
    if (presetBox.getTextWhenNothingSelected() != "Custom")
    {
        presetBox.setTextWhenNothingSelected ("Custom");
        presetBox.repaint();
    }
    slopeBox.setName (text ("Slope", u8"スロープ"));
    powerButton.setName (text ("Selected band power", u8"選択バンドのオン・オフ"));
    saveOpenButton.setName (text ("Save preset", u8"プリセットを保存"));
    deleteButton.setName (text ("Delete preset", u8"プリセットを削除"));

    saveConfirmButton.setButtonText (text ("Save", u8"保存"));
    saveCloseButton.setButtonText (text ("Cancel", u8"キャンセル"));
    cancelButton.setButtonText (text ("Cancel", u8"キャンセル"));
    applyButton.setButtonText (text ("Apply", u8"適用"));

    applyNameFont();
    presetNameEditor.setTextToShowWhenEmpty (text ("Preset name", u8"プリセット名を入力"), juce::Colour (colours::dim));

    const auto tips = cwrms::buildPanelTooltips (textLanguage);
    // The same drag hint is added to each numeric field's tooltip.
    const auto hint = text ("Drag up or down to adjust (Shift: fine, Esc: cancel). Click to type a value.",
                            u8"上下ドラッグで調整（Shiftで微調整、Escで取り消し）。クリックで数値を入力します。");
    graph.setTooltip (tips.graph);
    graph.rangeSelector.updateTooltips (text ("Vertical display range", u8"縦軸の表示範囲"));
    typeBox.setTooltip (tips.type);
    frequencyField.slider.setTooltip (tips.frequency + "\n" + hint);
    gainField.slider.setTooltip (tips.gain + "\n" + hint);
    qField.slider.setTooltip (tips.q + "\n" + hint);
    slopeBox.setTooltip (tips.slope);
    powerButton.setTooltip (powerButton.getName());
    presetNameEditor.setTooltip (tips.presetName);
    saveOpenButton.setTooltip (tips.save);
    saveConfirmButton.setTooltip (tips.save);
    deleteButton.setTooltip (tips.deleteText);
    applyButton.setTooltip (tips.apply);
    cancelButton.setTooltip (tips.cancel);

    // The new texts change measured widths, so the header layout is redone before repainting.
    resized();
    repaint();
}

//==============================================================================
void CustomWeightedRmsEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The side margin grows with width, held to 12..24 pixels; an 800-pixel editor gets 18.
    const auto m = std::clamp (w / 44, 12, 24);

    contentBounds = { m, cardTop, std::max (0, w - 2 * m), std::max (0, h - 2 * cardTop) };
    const auto cw = contentBounds.getWidth();
    // The band row is anchored to the card's height, but never starts above the graph top; a
    // 500-pixel editor gives a 476-pixel card and a band row starting at 432.
    const auto r = std::max (graphTop, contentBounds.getHeight() - bandRowHeight);
    // The graph runs from y 60 to 68 pixels above the band row, inset 14 pixels on each side; in
    // that example it is 364 pixels tall.
    graphBounds = { m + 14, graphTop, std::max (0, cw - 28), std::max (0, r - 68) };
    bandRowBounds = { m + 14, r, std::max (0, cw - 28), bandRowHeight };

    layoutHeader();
    graph.setBounds (graphBounds);
    layoutBandRow();

    // Right-aligned under its button, but never out of the card.
    const auto& saveButton = headerLayout.saveOpenBounds;
    const auto lowest = contentBounds.getX() + savePanelInset;
    const auto highest = std::max (lowest, contentBounds.getRight() - savePanelWidth - savePanelInset);
    // For a card narrower than the save panel, highest equals lowest and the panel sits at the
    // card's left inset.
    savePanel.setBounds (std::clamp (saveButton.getRight() - savePanelWidth, lowest, highest), saveButton.getBottom() + 6,
                         savePanelWidth, savePanelHeight);
    // These three are positioned inside the save panel, relative to its own origin.
    presetNameEditor.setBounds (14, 34, 272, 30);
    saveConfirmButton.setBounds (214, 76, 72, 28);
    // Cancel sits left of Save with an 8-pixel gap.
    saveCloseButton.setBounds (saveConfirmButton.getX() - 92, 76, 84, 28);

    if (savePanel.isVisible())
        savePanel.toFront (false);

    if (confirmDialog.isVisible())
    {
        // The confirmation dialog covers the whole editor and takes focus.
        confirmDialog.setBounds (0, 0, w, h);
        confirmDialog.toFront (true);
    }
}

void CustomWeightedRmsEditor::layoutHeader()
{
    const auto marker = text ("NOT APPLIED", u8"未適用の変更");
    const auto markerWidth = measuredWidth (smallCaptionFont (marker), marker);
    const auto captionWidth = measuredWidth (presetCaptionFont(), presetCaptionText);
    const auto titleWidth = measuredWidth (titleFont(), titleText);

    // Each width gets 2 pixels of slack; the layout decides whether the preset caption and the NOT
    // APPLIED text fit, and paintHeader reads that choice.
    headerLayout = cwrms::computeHeaderRowLayout ({ contentBounds.getX(), contentBounds.getY(), contentBounds.getWidth(), headerHeight },
                                                  titleWidth + 2, captionWidth + 2, markerWidth + 2);
    showPresetCaption = headerLayout.showPresetCaption;
    showNotAppliedText = headerLayout.showNotAppliedText;

    presetBox.setBounds (headerLayout.presetBoxBounds);
    saveOpenButton.setBounds (headerLayout.saveOpenBounds);
    deleteButton.setBounds (headerLayout.deleteBounds);
    cancelButton.setBounds (headerLayout.cancelBounds);
    applyButton.setBounds (headerLayout.applyBounds);
}

void CustomWeightedRmsEditor::layoutBandRow()
{
    applyBandRowLayout (cwrms::computeBandRowLayout (bandRowBounds));
}

//==============================================================================
void CustomWeightedRmsEditor::paint (juce::Graphics& g)
{
    // A veil covers the whole editor before the card is drawn over it.
    g.fillAll (juce::Colour (colours::veil));

    const auto card = contentBounds.toFloat();
    trw::ui::drawRoundedShadow (g, card, cardCornerRadius, juce::Colour (colours::cardShadow), 20, { 0, 5 });
    trw::ui::drawPanel (g, card, 0, cardCornerRadius);

    paintHeader (g);

    g.setColour (juce::Colour (colours::border));
    for (const auto x : bandLayout.dividerX)
        g.fillRect (x, bandRowBounds.getY() + bandRowBounds.getHeight() / 2 - 14, 1, 28);

    if (savePanel.isVisible())
        trw::ui::drawRoundedShadow (g, savePanel.getBounds().toFloat(), 8.0f, juce::Colour (colours::savePanelShadow), 24,
                                    { 0, 10 });
}

void CustomWeightedRmsEditor::paintHeader (juce::Graphics& g)
{
    const auto& header = headerLayout;

    g.setColour (juce::Colour (colours::mark));
    const auto centreY = (float) header.markBounds.getY() + (float) header.markBounds.getHeight() / 2.0f;
    for (int i = 0; i < 4; ++i)
    {
        // Four bars at a 5-pixel pitch with heights 9, 14, 19 and 9, centred on the mark's middle.
        const auto barHeight = (float) (9 + 5 * (i % 3));
        g.fillRoundedRectangle ((float) (header.markBounds.getX() + 5 * i), centreY - barHeight / 2.0f, 2.0f, barHeight, 1.0f);
    }

    g.setColour (juce::Colour (colours::text));
    g.setFont (titleFont());
    g.drawText (titleText, header.titleBounds, juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (colours::border));
    g.fillRect (header.titleDividerBounds);

    if (showPresetCaption)
    {
        g.setColour (juce::Colour (colours::label));
        g.setFont (presetCaptionFont());
        g.drawText (presetCaptionText, header.presetCaptionBounds, juce::Justification::centredLeft, false);
    }

    // The dot, and the marker text when there is room for it, show only while changes are pending.
    if (hasPendingChanges())
    {
        g.setColour (juce::Colour (colours::accent));
        g.fillEllipse (header.dirtyDotBounds.toFloat());

        if (showNotAppliedText)
        {
            const auto marker = text ("NOT APPLIED", u8"未適用の変更");
            g.setFont (smallCaptionFont (marker));
            g.drawText (marker, header.notAppliedBounds, juce::Justification::centredLeft, false);
        }
    }
}

void CustomWeightedRmsEditor::paintSavePanel (juce::Graphics& g)
{
    const auto w = (float) savePanel.getWidth();
    const auto h = (float) savePanel.getHeight();
    // The face is inset half a pixel so the 1-pixel border lands on whole pixels.
    const juce::Rectangle<float> face { 0.5f, 0.5f, w - 1.0f, h - 1.0f };

    g.setColour (juce::Colour (colours::savePanelFace));
    g.fillRoundedRectangle (face, 8.0f);
    g.setColour (juce::Colour (colours::border));
    g.drawRoundedRectangle (face, 8.0f, 1.0f);

    const auto caption = text ("PRESET NAME", u8"プリセット名");
    g.setColour (juce::Colour (colours::label));
    g.setFont (smallCaptionFont (caption));
    g.drawText (caption, juce::Rectangle<float> { 14.0f, 9.0f, w - 28.0f, 20.0f }, juce::Justification::centredLeft, true);
}
