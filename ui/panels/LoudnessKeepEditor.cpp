// The Loudness Keep panel acts only through the processor's Loudness Keep calls, each of which
// decides on its own undo step, and reads back only atomics, the history ring and the link slot's
// audio-time block, each with its sequence check. Its refresh compares before it writes, so a
// quiet tick of the window changes no control.

#include "ui/panels/LoudnessKeepEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/QuietSetters.h"
#include "ui/widgets/Theme.h"

#include <cmath>

namespace
{
namespace colours = trw::ui::colours;
using trw::ui::setEnabledIfChanged;
using trw::ui::setTextIfChanged;

// Alpha that refresh gives each disabled control; enabled controls draw at 1.0.
constexpr float disabledOpacity = 0.35f;
// A reading at or below this, or a non-finite one, counts as no level: formatLufs shows "--" and
// the graph breaks its line there. GraphPoint's default of -120 falls below it.
constexpr float noLevelLufs = -119.0f;
// Tolerance handed to keepHeldAtGainLimit when choosing the "AT GAIN LIMIT" status.
constexpr float limitErrorDb = 0.25f;
// Height of the graph in LU. With a -24 LUFS target the plot runs from -12 down to -48.
constexpr float graphSpanLufs = 36.0f;
// Centres the graph's scale while no target is ready.
constexpr float defaultTargetLufs = -24.0f;
// How many sequence-checked reads of the link slot audioPresent tries before it reports no audio.
constexpr int maxAudioTimeReads = 3;

// Layout of the panel.
constexpr int sideInset = 24;
constexpr int topInset = 16;
constexpr int headerHeight = 32;
constexpr int headerButtonWidth = 92;
constexpr int subtitleHeight = 28;
constexpr int readoutHeight = 86;
constexpr int settingsHeight = 110;
constexpr int statusHeight = 34;
constexpr int cardInset = 14;
constexpr int captionHeight = 18;
constexpr int speedRowHeight = 32;
constexpr int speedButtonWidth = 78;
constexpr int speedGap = 5;
// 3 * 78 + 2 * 5 = 244 px. resized and paintSettingsCard both use it, so the speed caption sits
// over the speed buttons.
constexpr int speedBlockWidth = 3 * speedButtonWidth + 2 * speedGap;
constexpr int actionRowHeight = 28;
constexpr int graphAxisWidth = 35;
constexpr int graphTimeLabelHeight = 18;
constexpr int legendSlotWidth = 78;

// Indexed by processor.keepStatus. A code outside 0..7 gives an empty text, and updateStatusText
// overrides several of these. Only code 3 is checked for the gain limit.
const char* const statusTexts[] = { "WAITING FOR VOCAL", "SET OR LEARN A TARGET", "FILLING AVERAGE WINDOW",
                                    "KEEPING TARGET",    "GAIN HELD",             "DAW STOPPED",
                                    "LEARNING OUTPUT",   "BYPASSED" };

// One tooltip in both languages as UTF-8 literals; refresh picks one from tooltipLang.
struct Tooltip
{
    const char* english;
    const char* japanese;
};

const Tooltip targetTip { "Fixed output loudness. Section OFFSET does not change this target.",
                          "固定の出力目標です。SectionのOFFSETはこの目標を変えません。" };
const Tooltip learnTip {
    "Play a representative phrase at the desired level, then use the learned integrated LUFS. Correction is held "
    "while learning.",
    "基準にしたい音量で代表的なフレーズを再生し、USE LEARNEDで積分LUFSを確定します。学習中は補正ゲインを保持します。"
};
const Tooltip cancelTip { "Discard this learning pass and keep the previous target.",
                          "今回の学習を破棄し、元の目標を使います。" };
const Tooltip sectionTip { "Use the current Section's matched LUFS plus OFFSET. Requires a valid LUFS measurement.",
                           "現在のSectionで合わせたLUFS（INST + OFFSET）を使います。有効なLUFS測定が必要です。" };
const Tooltip holdTip { "Freeze the current correction gain; resume to follow the target.",
                        "現在の補正ゲインを保持します。RESUMEで固定目標への補正を再開します。" };
const Tooltip bypassTip { "Bypass Loudness Keep's gain correction. The learned target is retained.",
                          "Loudness Keepのゲイン補正をバイパスします。基準LUFSは保持します。" };

// Compares before setting, so a quiet refresh leaves every tooltip untouched. fromUTF8 is needed
// because the Japanese literals hold multi-byte characters.
template <typename Control>
void setTooltipIfChanged (Control& control, const Tooltip& tip, bool japanese)
{
    const auto text = juce::String::fromUTF8 (japanese ? tip.japanese : tip.english);
    if (control.getTooltip() != text)
        control.setTooltip (text);
}

// Draws one line of mono text fitted into the area, left-aligned and vertically centred.
void drawLine (juce::Graphics& g, const juce::String& text, float height, juce::uint32 colour, juce::Rectangle<int> area)
{
    trw::ui::drawFittedLine (g, text, trw::ui::monoFont (height), juce::Colour (colour), area,
                             juce::Justification::centredLeft, 1.0f);
}
} // namespace

//==============================================================================
LoudnessKeepEditor::LoudnessKeepEditor (TarrowinProcessor& p) : processor (p)
{
    setComponentID ("loudness-keep-editor");

    learnButton.setButtonText ("LEARN TARGET");
    cancelButton.setButtonText ("CANCEL");
    sectionLevelButton.setButtonText ("USE SECTION LEVEL");
    setButton.setButtonText ("SET TARGET");
    holdButton.setButtonText ("HOLD");
    bypassButton.setButtonText ("BYPASS");

    for (auto* button : { &learnButton, &cancelButton, &sectionLevelButton, &setButton, &holdButton, &bypassButton })
        addAndMakeVisible (*button);

    targetField.setSliderStyle (juce::Slider::LinearHorizontal);
    // Targets from -60 to 0 LUFS in 0.1 LU steps.
    targetField.setRange (-60.0, 0.0, 0.1);
    targetField.setTextBoxStyle (juce::Slider::TextBoxRight, false, 112, 32);
    targetField.setTextBoxIsEditable (true);
    targetField.setTextValueSuffix (" LUFS");
    // A drag sends a value per 0.1 LU step; each target store is an undo step, so the target is
    // stored once at the end. A typed value comes wrapped in its own drag start and end.
    targetField.onDragStart = [this] { targetDragging = true; };
    // Stores the final value once, then refreshes so the field shows what the engine kept.
    targetField.onDragEnd = [this]
    {
        targetDragging = false;
        processor.setKeepTarget ((float) targetField.getValue());
        refresh();
    };
    // A change outside a drag is stored at once; during a drag it only moves the slider.
    targetField.onValueChange = [this]
    {
        if (! targetDragging)
            processor.setKeepTarget ((float) targetField.getValue());
    };
    addAndMakeVisible (targetField);

    learnButton.onClick = [this]
    {
        // The same button starts learning and, labelled USE LEARNED, ends it.
        processor.toggleKeepLearning();
        refresh();
    };
    cancelButton.onClick = [this]
    {
        processor.cancelKeepLearning();
        refresh();
    };
    sectionLevelButton.onClick = [this]
    {
        processor.setKeepTargetFromSection();
        refresh();
    };
    setButton.onClick = [this]
    {
        processor.setKeepTarget ((float) targetField.getValue());
        refresh();
    };
    holdButton.onClick = [this]
    {
        // Toggles from the engine's flag rather than the button's state, so a button that refresh
        // has not yet caught up with still flips the real value.
        processor.setKeepHold (! processor.keepHold.load());
        refresh();
    };
    bypassButton.onClick = [this]
    {
        processor.setKeepBypass (! processor.keepBypass.load());
        refresh();
    };

    // Index i is the speed value itself; refresh lights the button whose index equals keepSpeed.
    const char* const speedTexts[] = { "Slow 6s", "Normal 3s", "Fast 1s" };
    for (int i = 0; i < (int) speedButtons.size(); ++i)
    {
        auto& button = speedButtons[(size_t) i];
        button.setButtonText (speedTexts[i]);
        addAndMakeVisible (button);
        // Captures i by value so each button sets its own speed.
        button.onClick = [this, i]
        {
            processor.setKeepSpeed (i);
            refresh();
        };
    }

    // The first paint then shows the engine's state instead of the defaults.
    refresh();
}

LoudnessKeepEditor::~LoudnessKeepEditor() = default;

juce::String LoudnessKeepEditor::formatLufs (float lufs)
{
    // For example, -23.46 gives "-23.5", while -119 or NaN gives "--".
    if (! std::isfinite (lufs) || lufs <= noLevelLufs)
        return "--";

    return juce::String (lufs, 1);
}

//==============================================================================
void LoudnessKeepEditor::refresh()
{
    // Each flag is loaded once so every control in this pass agrees on the same state.
    const auto learning = processor.keepLearning.load();
    const auto bypass = processor.keepBypass.load();
    const auto hold = processor.keepHold.load();

    // Leaves the field alone while the user drags it, holds the mouse on it or types in it; true
    // includes its text box child.
    if (! targetDragging && ! targetField.isMouseButtonDown (true) && ! targetField.hasKeyboardFocus (true))
        targetField.setValue ((double) processor.keepTargetLufs.load(), juce::dontSendNotification);

    // While learning, the target can't be edited or stored.
    setEnabledIfChanged (targetField, ! learning);
    setEnabledIfChanged (setButton, ! learning);

    setTextIfChanged (learnButton, learning ? "USE LEARNED" : "LEARN TARGET");
    // Not available when bypassed. While learning, it also needs a valid measurement, since its
    // click then uses the learned level.
    setEnabledIfChanged (learnButton, ! bypass && (! learning || processor.hasValidMeasurement()));
    learnButton.setToggleState (learning, juce::dontSendNotification);
    // Compare first, so a quiet tick causes no visibility change.
    if (cancelButton.isVisible() != learning)
        cancelButton.setVisible (learning);

    // Needs a valid Section level to copy.
    setEnabledIfChanged (sectionLevelButton, ! learning && processor.keepTargetFromSection().valid);
    setEnabledIfChanged (holdButton, ! learning && ! bypass);
    setTextIfChanged (holdButton, hold ? "RESUME" : "HOLD");
    bypassButton.setToggleState (bypass, juce::dontSendNotification);

    // Runs after every enable state above is set, so each alpha matches this pass.
    for (auto* component : std::initializer_list<juce::Component*> { &learnButton, &cancelButton, &sectionLevelButton,
                                                                     &setButton, &holdButton, &bypassButton, &targetField })
        component->setAlpha (component->isEnabled() ? 1.0f : disabledOpacity);

    const auto speed = processor.keepSpeed.load();
    for (int i = 0; i < (int) speedButtons.size(); ++i)
        speedButtons[(size_t) i].setToggleState (speed == i, juce::dontSendNotification);

    // A language value of 1 selects Japanese; any other value selects English.
    const auto japanese = processor.tooltipLang.load() == 1;
    setTooltipIfChanged (targetField, targetTip, japanese);
    setTooltipIfChanged (learnButton, learnTip, japanese);
    setTooltipIfChanged (cancelButton, cancelTip, japanese);
    setTooltipIfChanged (sectionLevelButton, sectionTip, japanese);
    setTooltipIfChanged (holdButton, holdTip, japanese);
    setTooltipIfChanged (bypassButton, bypassTip, japanese);

    // paint reads statusText and graphPoints, so both are rebuilt before the repaint.
    updateStatusText (audioPresent());
    copyHistory();
    repaint();
}

bool LoudnessKeepEditor::audioPresent() const
{
    const auto& slot = processor.getLinkSlot();
    // Without a link slot there is no audio-time block, so no audio is reported.
    if (slot == nullptr)
        return false;

    trw::KeepMeterReading reading;
    // A read that fails its sequence check is retried. If all maxAudioTimeReads attempts fail, the
    // panel reports no audio.
    for (int attempt = 0; attempt < maxAudioTimeReads; ++attempt)
    {
        if (slot->readKeepReading (reading))
        {
            const auto now = processor.keepClock();
            // Two blocks' length. For example, 4096 samples at 48 kHz give about 0.17 s, so the
            // 0.5 s minimum applies. The max with 1.0 keeps a zero rate from dividing by zero.
            const auto blockSeconds = 2.0 * reading.numSamples / std::max (reading.sampleRate, 1.0);
            // Audio counts as present while the last block's host time is within that window of
            // keepClock.
            return now - reading.hostTimeSeconds < std::max (minimumSilenceSeconds, blockSeconds);
        }
    }

    return false;
}

double LoudnessKeepEditor::TargetField::getValueFromText (const juce::String& text)
{
    // A text with no digit, such as "" or "LUFS", keeps the current value; "-18 LUFS" is parsed by
    // the base slider.
    return text.containsAnyOf ("0123456789") ? juce::Slider::getValueFromText (text) : getValue();
}

void LoudnessKeepEditor::updateStatusText (bool audio)
{
    // An out-of-range code yields an empty text unless an override below applies.
    const auto code = processor.keepStatus.load();
    juce::String text (code >= 0 && code < (int) std::size (statusTexts) ? statusTexts[code] : "");

    const auto target = processor.keepTargetLufs.load();
    const auto gain = processor.keepGainDb.load();

    // The first match wins, in this order: bypass, learning, hold, no target, no audio, gain
    // limit. For example, learning gives "LEARNING  4.2 s  /  -21.3 LUFS". "AT GAIN LIMIT"
    // replaces only code 3.
    if (processor.keepBypass.load())
        text = "BYPASSED";
    else if (processor.keepLearning.load())
        text = "LEARNING  " + juce::String (processor.keepMeasuredSeconds.load(), 1) + " s  /  "
               + formatLufs (processor.keepMeasuredLufs.load()) + " LUFS";
    else if (processor.keepHold.load())
        text = "GAIN HELD";
    else if (! processor.keepTargetReady.load())
        text = "SET OR LEARN A TARGET";
    else if (! audio)
        text = "WAITING FOR AUDIO";
    else if (code == 3 && TarrowinProcessor::keepHeldAtGainLimit (target, processor.keepInputLufs.load(), gain, limitErrorDb))
        text = "AT GAIN LIMIT";

    statusText = text;
}

void LoudnessKeepEditor::copyHistory()
{
    // Rebuilt from scratch on each refresh.
    graphPoints.clear();

    // keepHistoryCount is the number of entries ever written. Sequence s lives in slot (s - 1) %
    // 300. Reading starts after the later of the oldest sequence the ring still holds and
    // keepHistoryFirstVisible. With a count of 450 and nothing hidden, it reads 151..450.
    const auto count = processor.keepHistoryCount.load();
    const auto first = std::max (count >= (uint64_t) historySize ? count - (uint64_t) historySize : (uint64_t) 0,
                                 processor.keepHistoryFirstVisible.load());

    for (auto sequence = first + 1; sequence <= count; ++sequence)
    {
        const auto& entry = processor.keepHistory[(size_t) ((sequence - 1) % (uint64_t) historySize)];
        // The stamp is checked before and after the values are copied. This skips a slot already
        // holding a newer sequence, and drops a point whose slot was rewritten during the copy.
        if (entry.stamp.load() != sequence)
            continue;

        GraphPoint point { entry.inputLufs.load(), entry.targetLufs.load(), entry.outputLufs.load() };

        if (entry.stamp.load() == sequence)
            graphPoints.push_back (point);
    }
}

//==============================================================================
void LoudnessKeepEditor::resized()
{
    // The area is clamped at zero so a tiny window gives empty rectangles rather than negative
    // ones.
    auto area = juce::Rectangle<int> (sideInset, topInset, std::max (getWidth() - 2 * sideInset, 0),
                                      std::max (getHeight() - 2 * topInset, 0));

    // Each section is capped at the height left, so a short window empties the lowest sections
    // first.
    auto header = area.removeFromTop (std::min (headerHeight, area.getHeight()));
    bypassButton.setBounds (header.removeFromRight (headerButtonWidth));
    header.removeFromRight (8);
    holdButton.setBounds (header.removeFromRight (headerButtonWidth));
    header.removeFromRight (12);
    titleBox = header;

    subtitleRow = area.removeFromTop (std::min (subtitleHeight, area.getHeight()));
    area.removeFromTop (std::min (8, area.getHeight()));
    readoutRow = area.removeFromTop (std::min (readoutHeight, area.getHeight()));
    area.removeFromTop (std::min (16, area.getHeight()));
    settingsCard = area.removeFromTop (std::min (settingsHeight, area.getHeight()));
    statusRow = area.removeFromTop (std::min (statusHeight, area.getHeight()));
    graphBox = area;

    // The same as settingsCard.getX() + cardInset, since the card starts at sideInset.
    const auto innerX = sideInset + cardInset;
    const auto innerWidth = std::max (settingsCard.getWidth() - 2 * cardInset, 0);
    const auto innerRight = innerX + innerWidth;
    // The caption shrinks only when the card is shorter than 34 px; paintSettingsCard repeats this
    // rule.
    const auto caption = std::max (0, std::min (captionHeight, settingsCard.getHeight() - 16));

    const auto speedTop = settingsCard.getY() + 8 + caption;
    const auto speedHeight = std::max (0, std::min (speedRowHeight, settingsCard.getBottom() - speedTop));
    // The speed block is right-aligned within the card's inner width.
    auto speedLeft = innerRight - speedBlockWidth;
    for (auto& button : speedButtons)
    {
        button.setBounds (speedLeft, speedTop, speedButtonWidth, speedHeight);
        speedLeft += speedButtonWidth + speedGap;
    }
    // The target field takes what remains, up to 12 px before the speed block.
    targetField.setBounds (innerX, speedTop, std::max (0, innerRight - speedBlockWidth - 12 - innerX), speedHeight);

    const auto actionTop = speedTop + speedHeight + 10;
    const auto actionHeight = std::max (0, std::min (actionRowHeight, settingsCard.getBottom() - actionTop));
    learnButton.setBounds (innerX, actionTop, 146, actionHeight);
    cancelButton.setBounds (innerX + 146 + 8, actionTop, 74, actionHeight);
    // SECTION sits at the right edge, and SET sits 8 px to its left.
    sectionLevelButton.setBounds (innerRight - 160, actionTop, 160, actionHeight);
    setButton.setBounds (innerRight - 160 - 8 - 110, actionTop, 110, actionHeight);
}

//==============================================================================
float LoudnessKeepEditor::GraphScale::yFor (float lufs) const noexcept
{
    // Linear mapping: topLufs maps to the plot's top edge. With top -12, bottom -48 and a height
    // of 180, -30 lands 90 px down.
    return plot.getY() + (topLufs - lufs) / (topLufs - bottomLufs) * plot.getHeight();
}

float LoudnessKeepEditor::GraphScale::xFor (int index, int count) const noexcept
{
    // The newest point (index count - 1) sits on the right edge. Each older point sits 1/299 of
    // the width further left, so a full history of 300 spans the plot and a short one hugs the
    // right.
    return plot.getRight() - (float) (count - 1 - index) / (float) (historySize - 1) * plot.getWidth();
}

LoudnessKeepEditor::GraphScale LoudnessKeepEditor::graphScale() const
{
    GraphScale scale;
    const auto base = processor.keepTargetReady.load() ? processor.keepTargetLufs.load() : defaultTargetLufs;
    // For example, a target of -10 gives a top of 2, and a target of 0 is capped at 6 rather than
    // 12.
    scale.topLufs = std::min (base + 12.0f, 6.0f);
    scale.bottomLufs = scale.topLufs - graphSpanLufs;

    const auto box = graphBox.toFloat();
    // Mirrors paintGraph's header rectangle, so the plot starts under the legend and right of the
    // axis labels.
    const juce::Rectangle<float> header (box.getX() + 14.0f, box.getY() + 10.0f, box.getWidth() - 28.0f,
                                         std::min (box.getHeight() - 20.0f, 22.0f));
    const auto plotHeight = box.getBottom() - header.getBottom() - 10.0f - (float) graphTimeLabelHeight;
    scale.plot = { header.getX() + (float) graphAxisWidth, header.getBottom(),
                   std::max (header.getWidth() - (float) graphAxisWidth, 0.0f), std::max (plotHeight, 0.0f) };
    return scale;
}

void LoudnessKeepEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (colours::panelBackground));

    drawLine (g, "LOUDNESS KEEP", 23.0f, colours::text, titleBox);
    drawLine (g, "Place after EQ / compression. Keep one fixed output level.", 13.0f, colours::panelCaption,
              subtitleRow);

    paintReadouts (g);
    paintSettingsCard (g);
    drawLine (g, statusText, 13.0f, colours::accent, statusRow);
    paintGraph (g);
}

void LoudnessKeepEditor::paintReadouts (juce::Graphics& g)
{
    // Three cards with two 12 px gaps between them.
    const auto cardWidth = (readoutRow.getWidth() - 24) / 3;
    // Shown as 0 dB while bypassed.
    const auto gain = processor.keepBypass.load() ? 0.0f : processor.keepGainDb.load();

    struct Readout
    {
        const char* caption;
        juce::String value;
        juce::uint32 colour;
    };

    const Readout readouts[] = {
        { "INPUT LUFS", formatLufs (processor.keepInputLufs.load()), colours::accent },
        { "OUTPUT LUFS", formatLufs (processor.keepOutputLufs.load()), colours::warning },
        // One decimal, as the FX Gain Match level line shows its correction.
        { "CORRECTION", (gain > 0.0f ? "+" : "") + juce::String (gain, 1) + " dB", colours::text },
    };

    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<int> card (readoutRow.getX() + i * (cardWidth + 12), readoutRow.getY(), cardWidth,
                                         readoutRow.getHeight());
        trw::ui::drawPanel (g, card.toFloat(), 0, 6.0f);
        const juce::Rectangle<int> caption (card.getX() + 14, card.getY() + 10, card.getWidth() - 28, 20);
        drawLine (g, readouts[i].caption, 13.0f, colours::panelCaption, caption);
        const juce::Rectangle<int> value (caption.getX(), caption.getBottom(), caption.getWidth(),
                                          std::max (card.getBottom() - caption.getBottom() - 10, 0));
        drawLine (g, readouts[i].value, 30.0f, readouts[i].colour, value);
    }
}

void LoudnessKeepEditor::paintSettingsCard (juce::Graphics& g)
{
    trw::ui::drawPanel (g, settingsCard.toFloat(), 0, 6.0f);

    const auto innerX = settingsCard.getX() + cardInset;
    const auto innerWidth = std::max (settingsCard.getWidth() - 2 * cardInset, 0);
    // Same caption rule as resized, so the texts line up with the controls.
    const auto caption = std::max (0, std::min (captionHeight, settingsCard.getHeight() - 16));
    const auto top = settingsCard.getY() + 8;

    drawLine (g, "AVERAGING / SPEED", 12.0f, colours::panelCaption,
              { innerX + innerWidth - speedBlockWidth, top, speedBlockWidth, caption });
    drawLine (g, processor.keepTargetReady.load() ? "TARGET LUFS" : "TARGET LUFS  /  NOT SET", 12.0f,
              colours::panelCaption, { innerX, top, std::max (innerWidth - speedBlockWidth - 12, 0), caption });
}

void LoudnessKeepEditor::paintGraph (juce::Graphics& g)
{
    if (graphBox.isEmpty())
        return;

    trw::ui::drawPanel (g, graphBox.toFloat(), 1, 6.0f);

    const juce::Rectangle<int> header (graphBox.getX() + 14, graphBox.getY() + 10, graphBox.getWidth() - 28,
                                       std::min (graphBox.getHeight() - 20, 22));
    drawLine (g, "LAST 30 SECONDS", 12.0f, colours::panelCaption, header);

    auto legend = header;
    // Slots come off the right in order, so TARGET ends up rightmost and INPUT leftmost.
    const std::pair<const char*, juce::uint32> legendItems[] = { { "TARGET", colours::panelCaption },
                                                                 { "OUTPUT", colours::warning },
                                                                 { "INPUT", colours::accent } };
    for (const auto& [label, colour] : legendItems)
        drawLine (g, label, 11.0f, colour, legend.removeFromRight (legendSlotWidth));

    const auto scale = graphScale();
    const auto plot = scale.plot;
    if (plot.isEmpty())
        return;

    for (int k = 0; k <= 4; ++k)
    {
        const auto value = scale.bottomLufs + (float) k * graphSpanLufs / 4.0f;
        const auto y = std::round (scale.yFor (value));
        g.setColour (juce::Colour (colours::border));
        g.fillRect (juce::Rectangle<float> (plot.getX(), y, plot.getWidth(), 1.0f));
        drawLine (g, juce::String (juce::roundToInt (value)), 10.0f, colours::mutedText,
                  { header.getX(), (int) y - 8, 30, 16 });
    }

    const auto plotInt = plot.toNearestInt();
    drawLine (g, "30 s ago", 10.0f, colours::mutedText, { plotInt.getX(), plotInt.getBottom() + 2, 100, 16 });
    drawLine (g, "Now", 10.0f, colours::mutedText, { plotInt.getRight() - 24, plotInt.getBottom() + 2, 24, 16 });

    // The clip to the plot holds until paint returns, so no line strays over the labels.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plotInt);

    if (processor.keepTargetReady.load())
    {
        const auto y = scale.yFor (processor.keepTargetLufs.load());
        const float dashes[] = { 4.0f, 4.0f };
        g.setColour (juce::Colour (colours::panelCaption));
        g.drawDashedLine ({ plot.getX(), y, plot.getRight(), y }, dashes, 2, 1.0f);
    }

    const auto count = (int) graphPoints.size();
    // A no-level point ends the current sub-path, so silence shows as a gap rather than a drop to
    // the floor.
    const auto strokeSeries = [&] (float GraphPoint::*field, juce::uint32 colour)
    {
        juce::Path path;
        auto open = false;
        for (int i = 0; i < count; ++i)
        {
            const auto value = graphPoints[(size_t) i].*field;
            if (! std::isfinite (value) || value <= noLevelLufs)
            {
                open = false;
                continue;
            }

            const juce::Point<float> point (scale.xFor (i, count), scale.yFor (value));
            if (open)
                path.lineTo (point);
            else
                path.startNewSubPath (point);
            open = true;
        }

        g.setColour (juce::Colour (colour));
        g.strokePath (path, juce::PathStrokeType (1.6f));
    };

    // Only input and output are stroked; the target appears as the dashed line above.
    strokeSeries (&GraphPoint::inputLufs, colours::accent);
    strokeSeries (&GraphPoint::outputLufs, colours::warning);
}
