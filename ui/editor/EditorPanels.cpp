// The INST and VOCAL panels: their labels, the inline edits of the editable read-outs, the INST
// learn button and target mode buttons, the chart range edits and the main offset slider's binding.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/InlineEditorStyle.h"
#include "ui/widgets/TextBuilders.h"

namespace
{
// The colours are raw values because styleLabel takes the colour as a juce::uint32.
constexpr juce::uint32 captionColour = 0xff7e7f83;
constexpr juce::uint32 mainTextColour = 0xffeaefe9;
constexpr juce::uint32 accentColour = 0xff7cf2c8;

// The hover pair replaces the top and bottom gradient colours while the button is highlighted.
constexpr juce::uint32 ctaShadowColour = 0xff39c98a;
constexpr juce::uint32 ctaTop = 0xff8bf0c4;
constexpr juce::uint32 ctaBottom = 0xff39c98a;
constexpr juce::uint32 ctaHoverTop = 0xff91f0c7;
constexpr juce::uint32 ctaHoverBottom = 0xff44cc90;
constexpr float ctaCorner = 9.0f;

// These are the only characters the inline editors accept: digits, the point and both signs.
const juce::String numberCharacters { "0123456789.+-" };

void styleLabel (juce::Label& label, const juce::String& text, juce::Justification justification,
                 const juce::Font& font, juce::uint32 colour)
{
    // Setting the text without a notification keeps styling from reaching the onTextChange
    // handlers, which commit edits.
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
}

juce::Font monoBold (float height)
{
    return trw::ui::monoFont (height, juce::Font::bold);
}

void styleHeading (juce::Label& label, const juce::String& text)
{
    styleLabel (label, text, juce::Justification::centredLeft, monoBold (16.0f), captionColour);
}

void styleUnit (juce::Label& label, const juce::String& text, float height)
{
    styleLabel (label, text, juce::Justification::bottomLeft, monoBold (height), captionColour);
}

void styleValue (juce::Label& label, float height)
{
    styleLabel (label, {}, juce::Justification::bottomRight, monoBold (height), mainTextColour);
}

// The INST panel's read-outs shrink before they clip: its cards are narrower than the VOCAL ones.
void styleInstValue (juce::Label& label, float height)
{
    styleValue (label, height);
    label.setMinimumHorizontalScale (0.6f);
}

// Double-click only, so a click on a read-out never opens an editor by accident; a click
// elsewhere keeps what was typed, as Return would.
void makeEditable (juce::Label& label)
{
    label.setEditable (false, true, false);
    // Keyboard focus lets a double-click editor take typing at once.
    label.setWantsKeyboardFocus (true);
}

bool containsDigit (const juce::String& text)
{
    // An empty text or a bare dash fails this test, and every commit then returns without touching
    // a parameter.
    return text.containsAnyOf ("0123456789");
}

// Sets a parameter to a plain value, clamped to the given limits and snapped to its step, as the
// host would see a user's move.
void setPlainValue (juce::RangedAudioParameter& parameter, float value, float low, float high)
{
    const auto& range = parameter.getNormalisableRange();
    // The value is clamped before it is snapped. Typing 9 for the INST offset, with limits of −6
    // and 6, sets 6 and sends its 0-to-1 position to the host.
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (low, high, value))));
}

// Brings a chart in line with what the processor holds after an edit, which it may have refused
// or adjusted.
void applyChartData (LearnHistoryChart& chart, const HistoryChartData& data)
{
    // A chart with no data is left exactly as it is.
    if (! data.hasData)
        return;

    chart.setSeconds (data.seconds);
    chart.setTrimWindow (data.trimStart, data.trimEnd, data.editable);
    chart.setExcludedRanges (data.excludedRanges);
}
} // namespace

//==================================================================================================
void TarrowinEditor::buildVocalPanel()
{
    styleHeading (vocalLufsHeading, "VOCAL LUFS");
    // Only the vocal heading may squeeze down to 60 % of its width.
    vocalLufsHeading.setMinimumHorizontalScale (0.6f);
    styleHeading (instLufsHeading, "INST LUFS");

    for (auto* label : { &vocalLufsHeading, &instLufsHeading })
        addAndMakeVisible (*label);

    addAndMakeVisible (vocalDynamics);
    addAndMakeVisible (instDynamics);

    styleHeading (gainDetailHeading, "GAIN DETAIL");
    addAndMakeVisible (gainDetailHeading);

    styleLabel (sectionTitle, {}, juce::Justification::centredLeft, monoBold (18.0f), mainTextColour);
    styleLabel (linkBadge, {}, juce::Justification::centredLeft, monoBold (12.0f), accentColour);
    styleLabel (learnStatusLine, {}, juce::Justification::topLeft, trw::ui::monoFont (16.0f), captionColour);
    // A scale of 1.0 means the status line is never squeezed horizontally.
    learnStatusLine.setMinimumHorizontalScale (1.0f);

    styleValue (vocalLufsValue, 39.0f);
    styleValue (instLufsValue, 39.0f);
    styleUnit (vocalLufsUnit, "LUFS", 16.0f);
    styleUnit (instLufsUnit, "LUFS", 16.0f);

    styleHeading (matchGainHeading, "MATCH GAIN");
    styleHeading (offsetGainHeading, "OFFSET GAIN");
    styleHeading (totalGainHeading, "TOTAL GAIN");
    styleValue (matchGainValue, 36.0f);
    styleValue (totalGainValue, 36.0f);
    styleValue (offsetGainValue, 36.0f);
    makeEditable (offsetGainValue);

    for (auto* unit : { &matchGainUnit, &offsetGainUnit, &totalGainUnit })
        styleUnit (*unit, "dB", 17.0f);

    // The cast gives the braced list a single element type for the offset label.
    for (auto* label : { &sectionTitle, &linkBadge, &learnStatusLine, &vocalLufsValue, &instLufsValue, &vocalLufsUnit,
                         &instLufsUnit, &matchGainHeading, &offsetGainHeading, &totalGainHeading, &matchGainValue,
                         &totalGainValue, static_cast<juce::Label*> (&offsetGainValue), &matchGainUnit,
                         &offsetGainUnit, &totalGainUnit })
        addAndMakeVisible (*label);

    // The chart starts hidden; it is added as a child but not made visible.
    addChildComponent (vocalHistoryChart);

    offsetGainValue.onEditorShow = [this]
    {
        // The commit goes to the section the editor opened on, and only while it stays current.
        offsetEditSection = shownSection;

        if (auto* editor = offsetGainValue.getCurrentTextEditor())
        {
            trw::ui::styleInlineEditor (offsetGainValue, *editor);
            editor->setTooltip (offsetGainValue.getTooltip());
        }
    };
    // Each committed text goes straight to commitOffsetEdit, which decides whether it reaches a
    // parameter.
    offsetGainValue.onTextChange = [this] { commitOffsetEdit (offsetGainValue.getText()); };

    vocalHistoryChart.setOnRangesChanged (
        [this] (float trimStart, float trimEnd, const std::vector<ExcludedRange>& ranges)
        { vocalChartRangesEdited (trimStart, trimEnd, ranges); });
    vocalHistoryChart.setOnRangeLabelClicked (
        [this]
        {
            // The popup is placed at the range label's position converted to screen coordinates,
            // so it opens over the label.
            showRangeEditPopup (1, vocalHistoryChart.localAreaToGlobal (vocalHistoryChart.layoutHeader().rangeLabel));
        });

    vocalHistoryChart.setTooltip (lufsRangeTooltipText (processorRef.tooltipLang.load()));
    // This runs after the chart's callbacks and tooltip are set up.
    applyLearnRange();
}

void TarrowinEditor::buildInstPanel()
{
    styleHeading (instPanelLufsHeading, "INST LUFS");
    styleHeading (targetLufsHeading, "TARGET LUFS");
    styleHeading (instMatchGainHeading, "MATCH GAIN");
    styleHeading (instOffsetGainHeading, "OFFSET GAIN");
    styleHeading (instTotalGainHeading, "TOTAL GAIN");

    styleInstValue (instPanelLufsValue, 39.0f);
    styleInstValue (targetLufsValue, 39.0f);
    makeEditable (targetLufsValue);
    styleInstValue (instMatchGainValue, 36.0f);
    styleInstValue (instTotalGainValue, 36.0f);
    styleInstValue (instOffsetGainValue, 36.0f);
    makeEditable (instOffsetGainValue);

    styleUnit (instPanelLufsUnit, "LUFS", 16.0f);
    styleUnit (targetLufsUnit, "LUFS", 16.0f);

    for (auto* unit : { &instMatchGainUnit, &instOffsetGainUnit, &instTotalGainUnit })
        styleUnit (*unit, "dB", 17.0f);

    // The slider shows no text box; its value is shown by instOffsetGainValue.
    instOffsetSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    instOffsetSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    instOffsetSlider.setLookAndFeel (&offsetSliderLookAndFeel);

    instHistoryChart.setInstMode (true);

    // Every INST control starts hidden. The layout decides which ones show for the current role
    // and target mode.
    for (auto* component : std::initializer_list<juce::Component*> {
             &instPanelLufsHeading, &targetLufsHeading, &instMatchGainHeading, &instOffsetGainHeading,
             &instTotalGainHeading, &instPanelLufsValue, &targetLufsValue, &instMatchGainValue, &instTotalGainValue,
             &instOffsetGainValue, &instPanelLufsUnit, &targetLufsUnit, &instMatchGainUnit, &instOffsetGainUnit,
             &instTotalGainUnit, &instOffsetSlider, &instLearnButton, &instHistoryChart, &openTargetButton,
             &closeTargetButton })
        addChildComponent (*component);

    // Without an instOffset parameter the slider stays unbound and moves nothing.
    if (processorRef.getValueTreeState().getParameter ("instOffset") != nullptr)
        instOffsetAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processorRef.getValueTreeState(), "instOffset", instOffsetSlider);

    // While the flag is up the processor records no undo step per move: the drag is one step.
    instOffsetSlider.onDragStart = [this] { processorRef.beginTargetGesture(); };
    // This closes the target gesture opened when the drag began.
    instOffsetSlider.onDragEnd = [this] { processorRef.endTargetGesture(); };

    targetLufsValue.onEditorShow = [this]
    {
        if (auto* editor = targetLufsValue.getCurrentTextEditor())
        {
            trw::ui::styleInlineEditor (targetLufsValue, *editor);
            // The target editor takes up to 7 characters and the offset editor up to 6, which is
            // enough for values such as "-36.0" and "+6.0".
            editor->setInputRestrictions (7, numberCharacters);
        }
    };
    targetLufsValue.onTextChange = [this] { commitTargetLufsEdit (targetLufsValue.getText()); };

    instOffsetGainValue.onEditorShow = [this]
    {
        if (auto* editor = instOffsetGainValue.getCurrentTextEditor())
        {
            trw::ui::styleInlineEditor (instOffsetGainValue, *editor);
            editor->setInputRestrictions (6, numberCharacters);
        }
    };
    instOffsetGainValue.onTextChange = [this] { commitInstOffsetEdit (instOffsetGainValue.getText()); };

    // The learn button only toggles; the processor decides whether a pass starts or stops.
    instLearnButton.onClick = [this] { instLearnClicked(); };
    openTargetButton.onClick = [this] { setTargetPanelOpen (true); };
    closeTargetButton.onClick = [this] { setTargetPanelOpen (false); };

    instHistoryChart.setOnRangesChanged (
        [this] (float trimStart, float trimEnd, const std::vector<ExcludedRange>& ranges)
        { instChartRangesEdited (trimStart, trimEnd, ranges); });
    instHistoryChart.setOnRangeLabelClicked (
        [this]
        { showRangeEditPopup (1, instHistoryChart.localAreaToGlobal (instHistoryChart.layoutHeader().rangeLabel)); });

    instHistoryChart.setTooltip (lufsRangeTooltipText (processorRef.tooltipLang.load()));
}

//==================================================================================================
void TarrowinEditor::bindOffsetSlider (int section)
{
    // The clamp allows sections 0 to 15 only, so an out-of-range request binds the nearest end.
    const auto clamped = juce::jlimit (0, 15, section);

    // Already bound to this section means nothing to do. Rebuilding the attachment would only
    // resync the slider.
    if (boundSection == clamped && offsetAttachment != nullptr)
        return;

    // The release goes to the old attachment, which closes the host gesture it opened on the
    // previous section's parameter.
    if (offsetSlider.dragging && offsetSlider.pressEvent.has_value())
        offsetSlider.mouseUp (*offsetSlider.pressEvent);

    // The old attachment is destroyed before the new one is made, so the slider is never bound to
    // two parameters at once.
    offsetAttachment.reset();
    boundSection = clamped;
    offsetAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.getValueTreeState(), TarrowinProcessor::makeOffsetParamId (clamped), offsetSlider);
}

//==================================================================================================
void TarrowinEditor::commitOffsetEdit (const juce::String& text)
{
    const auto section = offsetEditSection;
    // The pending section is cleared before any early return, so a commit with no matching editor
    // show finds −1 and fails the range check.
    offsetEditSection = -1;

    if (! containsDigit (text))
        return;

    // The section may have changed or been locked while the editor was open.
    if (! juce::isPositiveAndBelow (section, 16) || ! isLiveSectionUnlocked (section))
        return;

    auto* parameter = processorRef.getValueTreeState().getParameter (TarrowinProcessor::makeOffsetParamId (section));
    if (parameter == nullptr)
        return;

    // The change is framed as a single gesture, so the host sees one move. Typing 20 sets 12.
    parameter->beginChangeGesture();
    setPlainValue (*parameter, text.getFloatValue(), -12.0f, 12.0f);
    parameter->endChangeGesture();
}

void TarrowinEditor::commitTargetLufsEdit (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (! containsDigit (trimmed))
        return;

    // The processor's own handling of the target records no step, so the typed value is a target
    // gesture of its own: its step keeps the value before it. The host still sees no gesture.
    if (auto* parameter = processorRef.getValueTreeState().getParameter ("targetLufs"))
    {
        processorRef.beginTargetGesture();
        // The target is limited to −36 to −6. Typing −40 sets −36.
        setPlainValue (*parameter, trimmed.getFloatValue(), -36.0f, -6.0f);
        processorRef.endTargetGesture();
    }
}

void TarrowinEditor::commitInstOffsetEdit (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (! containsDigit (trimmed))
        return;

    if (auto* parameter = processorRef.getValueTreeState().getParameter ("instOffset"))
    {
        parameter->beginChangeGesture();
        // The INST offset is limited to −6 to 6 before it is snapped to the parameter's step.
        setPlainValue (*parameter, trimmed.getFloatValue(), -6.0f, 6.0f);
        parameter->endChangeGesture();
    }
}

void TarrowinEditor::instLearnClicked()
{
    processorRef.toggleInstLearn();
}

void TarrowinEditor::setTargetPanelOpen (bool open)
{
    // The flag is stored before the layout runs, because the layout and paint read it to choose
    // the target panel or the status card.
    processorRef.instTargetUiOpen.store (open);
    updateLayout();
}

void TarrowinEditor::vocalChartRangesEdited (float trimStart, float trimEnd, const std::vector<ExcludedRange>& ranges)
{
    processorRef.setSectionExclusions (chartSection, trimStart, trimEnd, ranges);
    // The chart is reloaded from the processor after the change, so a refused or adjusted edit
    // shows what was kept.
    applyChartData (vocalHistoryChart, processorRef.getSectionHistoryChartData (chartSection));
}

void TarrowinEditor::instChartRangesEdited (float trimStart, float trimEnd, const std::vector<ExcludedRange>& ranges)
{
    // A running pass or one without a result has nothing to trim; the chart goes back to what
    // the processor holds.
    if (processorRef.instFrozen.load() && ! processorRef.instLearning.load())
        processorRef.setInstTrimAndExclusions (trimStart, trimEnd, ranges);

    // The chart is reloaded on every path, so an edit that was ignored snaps back.
    applyChartData (instHistoryChart, processorRef.getInstHistoryChartData());
}

//==================================================================================================
TarrowinEditor::HoverEditLabel::HoverEditLabel() : juce::Label ({}, {})
{
    // The I-beam cursor marks the label as one the user can edit.
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

void TarrowinEditor::HoverEditLabel::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void TarrowinEditor::HoverEditLabel::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void TarrowinEditor::HoverEditLabel::paint (juce::Graphics& g)
{
    // The faint hover fill shows only while no editor is open. It is drawn before the label's own
    // paint so the text sits on top of it.
    if (hovered && getCurrentTextEditor() == nullptr)
    {
        g.setColour (juce::Colour (0x14ffffff));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }

    juce::Label::paint (g);
}

//==================================================================================================
void TarrowinEditor::PrimaryCtaButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                    bool shouldDrawButtonAsDown)
{
    // The body keeps a 1 px margin on every side. A 200 × 44 button draws a 198 × 42 body starting
    // at (1, 1).
    const auto w = juce::jmax (0, getWidth() - 2);
    const auto h = juce::jmax (0, getHeight() - 2);
    const auto fw = (float) w;
    const auto fh = (float) h;

    juce::Path body;
    body.addRoundedRectangle (1.0f, 1.0f, fw, fh, ctaCorner);

    const auto over = shouldDrawButtonAsHighlighted;
    // Hovering strengthens the shadow from alpha 0.38 to 0.55 and raises its size argument from 16
    // to 24.
    trw::ui::drawRoundedShadow (g, { 1.0f, 1.0f, fw, fh }, ctaCorner, juce::Colour (ctaShadowColour).withAlpha (over ? 0.55f : 0.38f),
                                over ? 24 : 16, {});

    auto top = juce::Colour (over ? ctaHoverTop : ctaTop);
    auto bottom = juce::Colour (over ? ctaHoverBottom : ctaBottom);

    // Pressing darkens both gradient ends by 0.1, on top of whichever pair hover chose.
    if (shouldDrawButtonAsDown)
    {
        top = top.darker (0.1f);
        bottom = bottom.darker (0.1f);
    }

    const auto centreX = fw / 2.0f + 1.0f;
    // The gradient runs vertically from the body's top edge to its bottom edge.
    g.setGradientFill (juce::ColourGradient (top, centreX, 1.0f, bottom, centreX, fh + 1.0f, false));
    g.fillPath (body);

    // A 1 px light line at y 2 runs from x 10 to 8 px short of the body's width.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x47));
    g.drawHorizontalLine (2, 10.0f, fw - 8.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));
    g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (0.0f, fw - 1.0f), juce::jmax (0.0f, fh - 1.0f), ctaCorner, 1.0f);

    trw::ui::drawFittedLine (g, getButtonText(),
                             trw::ui::dinFont (15.0f, juce::Font::bold).withExtraKerningFactor (0.1f),
                             juce::Colours::white, { 1, 1, w, h }, juce::Justification::centred);

    // arrowKind 2 draws no glyph. 1 puts the first glyph in a box starting at x 15, and any other
    // value puts the second glyph in a box at the right end.
    if (arrowKind == 2)
        return;

    const auto span = juce::jmax (w - 14, 0);
    // The glyph box is at most 24 px wide. For a 198 px body, span is 184 and the right box covers
    // x 161 to 185.
    const auto s = juce::jmin (span, 24);
    const auto arrowColour = juce::Colours::white.withAlpha ((juce::uint8) 0x8c);
    const auto arrowFont = trw::ui::monoFont (20.0f, juce::Font::bold);

    if (arrowKind == 1)
        trw::ui::drawFittedLine (g, juce::String::fromUTF8 ("\xe2\x80\xb9"), arrowFont, arrowColour, { 15, 1, s, h },
                                 juce::Justification::centred);
    else
        trw::ui::drawFittedLine (g, juce::String::fromUTF8 ("\xe2\x80\xba"), arrowFont, arrowColour,
                                 { span + 1 - s, 1, s, h }, juce::Justification::centred);
}
