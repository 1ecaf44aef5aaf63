/*
 * Turns the Custom Weighted RMS panel's values and row sizes into display text, snapped numbers,
 * pixel rectangles and tooltip texts, with no component or stored state. formatFrequency reuses
 * formatDb below 1 kHz. The two layout functions are pure: each takes a row rectangle (the header
 * also takes measured text widths) and returns each control's bounds plus flags telling the caller
 * which optional texts to show. A caller can therefore rerun them on every resize, in any order.
 */
#include "ui/panels/CustomWeightedRmsRules.h"

#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cwrms
{
juce::uint32 bandColour (int bandIndex) noexcept
{
    // For example -1 gives band 0's colour and 9 gives band 5's, so the table is never read
    // outside indices 0..5.
    return trw::ui::colours::cwrms::bands[std::clamp (bandIndex, 0, 5)];
}

juce::String formatSlope (double slopeDbPerOct)
{
    const auto whole = juce::roundToInt (slopeDbPerOct);
    // 12.004 rounds to 12 and lies within 0.01 of it, giving "12"; 7.5 is 0.5 from its rounded
    // value, giving "7.5" with one decimal.
    const auto number = std::abs (slopeDbPerOct - whole) < 0.01 ? juce::String (whole) : juce::String (slopeDbPerOct, 1);
    return number + " dB/oct";
}

juce::String formatDb (double valueDb)
{
    const auto whole = std::round (valueDb);
    // -3.04 is within 0.05 of -3 and reads "-3", while 2.94 reads "2.9"; the int64 cast prints the
    // whole case with no decimal point.
    if (std::abs (valueDb - whole) < 0.05)
        return juce::String ((juce::int64) whole);
    return juce::String (valueDb, 1);
}

juce::String formatFrequency (double frequencyHz)
{
    // 440.3 reads "440.3 Hz" through formatDb, and 2510 reads "2.51 kHz" with two decimals.
    if (frequencyHz < 1000.0)
        return formatDb (frequencyHz) + " Hz";
    return juce::String (frequencyHz / 1000.0, 2) + " kHz";
}

double snapToStep (double value, double step, double low, double high) noexcept
{
    // The grid counts from zero, not from low: value 101 with step 10 snaps to 100. A step of zero
    // or less skips the snap. The clamp comes after, so an off-grid bound wins: with low 15 and
    // step 10, 12 snaps to 10 and returns 15.
    const auto snapped = step > 0.0 ? std::round (value / step) * step : value;
    return std::clamp (snapped, low, high);
}

//==============================================================================
HeaderRowLayout computeHeaderRowLayout (juce::Rectangle<int> row, int titleWidth, int presetCaptionWidth,
                                        int markerWidth)
{
    // Negative measured widths count as zero, so no bound gets a negative width.
    const auto a = std::max (0, titleWidth);
    const auto b = std::max (0, presetCaptionWidth);
    const auto c = std::max (0, markerWidth);
    const auto x = row.getX(), y = row.getY(), w = row.getWidth(), h = row.getHeight();
    const auto cy = y + h / 2;
    // What the preset box, its two buttons and their gaps need beside the box itself.
    constexpr int presetButtonsWidth = 114;
    constexpr int minimumBox = 110, maximumBox = 196;

    HeaderRowLayout layout;
    // Apply and Cancel are fixed 84 x 28 boxes anchored to the right edge, 12 px apart and centred
    // on cy; later x positions derive from Cancel's left edge or from the title width.
    layout.applyBounds = { x + w - 98, cy - 14, 84, 28 };
    layout.cancelBounds = { layout.applyBounds.getX() - 96, cy - 14, 84, 28 };
    layout.markBounds = { x + 20, cy - 9, 17, 19 };
    layout.titleBounds = { x + 47, y, a, h };
    layout.titleDividerBounds = { layout.titleBounds.getX() + a + 12, cy - 10, 1, 20 };
    // x0 is the running left edge of the preset group, 13 px past the divider.
    auto x0 = layout.titleDividerBounds.getX() + 13;

    const auto cancelX = layout.cancelBounds.getX();
    // room is the space left of Cancel after setting aside the caption and its 8 px gap. Example
    // with x 0, width 800, title 100, caption 50, marker 80: Cancel at 606, x0 172, room 548, and
    // 548 - 172 - 86 - 114 = 176, so the marker fits.
    const auto room = cancelX - b - 8;
    layout.showNotAppliedText = room - x0 - (c + 6) - presetButtonsWidth >= minimumBox;
    // This test subtracts the marker's share only when the marker is kept, so dropping the marker
    // can free room for the caption; in the example it also gives 176.
    layout.showPresetCaption = room - (layout.showNotAppliedText ? c + 6 : 0) - x0 - presetButtonsWidth >= minimumBox;

    // Room freed by a hidden caption or marker goes to the box; in the example 606 - 58 - 86 - 172
    // - 114 = 176.
    const auto boxWidth = std::clamp (cancelX - (layout.showPresetCaption ? b + 8 : 0)
                                          - (layout.showNotAppliedText ? c + 6 : 0) - x0 - presetButtonsWidth,
                                      minimumBox, maximumBox);

    if (layout.showPresetCaption)
    {
        layout.presetCaptionBounds = { x0, y, b, h };
        // The box then starts past the caption and its 8 px gap, at 230 in the example.
        x0 += b + 8;
    }

    layout.presetBoxBounds = { x0, cy - 14, boxWidth, 28 };
    // The two 28 px buttons sit 6 px and 40 px past the box's right edge, at 412 and 446 in the
    // example.
    layout.saveOpenBounds = { x0 + boxWidth + 6, cy - 14, 28, 28 };
    layout.deleteBounds = { x0 + boxWidth + 40, cy - 14, 28, 28 };

    if (layout.showNotAppliedText)
    {
        // The marker text ends 16 px left of Cancel, with the dirty dot 12 px before it; without
        // the marker, the dot moves next to Cancel at the same height.
        layout.notAppliedBounds = { cancelX - 16 - c, y, c, h };
        layout.dirtyDotBounds = { layout.notAppliedBounds.getX() - 12, cy - 3, 6, 6 };
    }
    else
    {
        layout.dirtyDotBounds = { cancelX - 22, cy - 3, 6, 6 };
    }

    return layout;
}

BandRowLayout computeBandRowLayout (juce::Rectangle<int> row)
{
    // Type, FREQ, GAIN, Q, slope.
    constexpr std::array<int, 5> preferred { 124, 120, 104, 86, 116 };
    constexpr std::array<int, 5> minimum { 88, 104, 98, 70, 88 };
    constexpr int height = 28, powerWidth = 28, slopeCaptionMinimum = 110;

    // widths starts at the preferred sizes and only ever shrinks toward the minimums.
    auto widths = preferred;
    int pill = 30, gap = 4, spacing = 6;
    // Total width needed: 16 px of margin, six pills and five gaps, 55 fixed pixels (the 28 px
    // power button plus three 9 px break gaps), nine spacings and the five control widths. With
    // the defaults: 16 + 180 + 20 + 55 + 54 + 550 = 875.
    const auto required = [&]
    { return 16 + 6 * pill + 5 * gap + 55 + 9 * spacing + std::accumulate (widths.begin(), widths.end(), 0); };

    // Each pass takes one pixel from the control furthest above its minimum, and the strict test
    // resolves a tie to the lower index. For an 865 px row (excess 10), Type (36 spare) gives 8 px
    // until it matches Slope's 28; then Type and Slope each give one, ending both at 115.
    for (auto excess = required() - row.getWidth(); excess > 0; --excess)
    {
        int widest = -1;
        for (int i = 0; i < 5; ++i)
            if (widths[(size_t) i] > minimum[(size_t) i]
                && (widest < 0
                    || widths[(size_t) i] - minimum[(size_t) i] > widths[(size_t) widest] - minimum[(size_t) widest]))
                widest = i;

        // Every control is at its minimum, so the remaining excess falls to the steps below.
        if (widest < 0)
            break;
        --widths[(size_t) widest];
    }

    // Pills shrink toward 24, then gaps toward 2, then spacing toward 2, each only while still too
    // wide; with every value at its floor, required() is 691.
    while (required() > row.getWidth() && pill > 24)
        --pill;
    while (required() > row.getWidth() && gap > 2)
        --gap;
    while (required() > row.getWidth() && spacing > 2)
        --spacing;

    BandRowLayout layout;
    // Every control is 28 px tall and centred vertically on the row.
    const auto y0 = row.getY() + row.getHeight() / 2 - 14;
    auto x = row.getX() + 8;
    for (auto& bounds : layout.pillBounds)
    {
        bounds = { x, y0, pill, height };
        x += pill + gap;
    }

    const auto pillsEnd = layout.pillBounds[5].getRight();
    // Each group break is 9 + 2 x spacing wide, and its 1 px divider sits at 4 + spacing, leaving
    // 4 + spacing on either side; the same pattern follows Type and Q.
    layout.dividerX[0] = pillsEnd + 4 + spacing;
    layout.powerBounds = { pillsEnd + 9 + 2 * spacing, y0, powerWidth, height };
    layout.typeBounds = { layout.powerBounds.getX() + powerWidth + spacing, y0, widths[0], height };
    layout.dividerX[1] = layout.typeBounds.getRight() + spacing + 4;
    layout.frequencyBounds = { layout.typeBounds.getRight() + 9 + 2 * spacing, y0, widths[1], height };
    layout.gainBounds = { layout.frequencyBounds.getRight() + spacing, y0, widths[2], height };
    layout.qBounds = { layout.gainBounds.getRight() + spacing, y0, widths[3], height };
    layout.dividerX[2] = layout.qBounds.getRight() + spacing + 4;
    layout.slopeBounds = { layout.qBounds.getRight() + 9 + 2 * spacing, y0, widths[4], height };
    // In the 865 px example Slope keeps 115 px, enough for its caption.
    layout.showSlopeCaption = widths[4] >= slopeCaptionMinimum;
    return layout;
}

//==============================================================================
PanelTooltips buildPanelTooltips (int language)
{
    // Any value but 1, including unknown ones, gets English.
    const auto japanese = language == 1;
    const auto pick = [japanese] (const char* english, const char* japaneseUtf8)
    { return japanese ? juce::String (juce::CharPointer_UTF8 (japaneseUtf8)) : juce::String (english); };

    PanelTooltips tips;
    tips.graph = pick ("Drag a band's node to move it. The wheel over a node changes its Q. Double-click a bypassed node "
                       "to enable that band. Clicking away from a node does nothing.",
                       u8"ノードをドラッグするとそのバンドを動かせます。ノード上でホイールを回すとQが変わります。"
                       u8"バイパス中のノードはダブルクリックで有効になります。ノードから離れた場所のクリックでは何も起きません。");
    tips.type = pick ("Filter shape for the selected band. High Pass and Low Pass use Slope; the others use Gain.",
                      u8"選択中バンドのフィルタ形状。ハイパスとローパスはスロープを、それ以外はゲインを使います。");
    tips.frequency = pick ("Corner or centre frequency for the band. Drag or type a value.",
                           u8"バンドのコーナー周波数（ベルは中心周波数）。数値の直接入力もできます。");
    tips.gain = pick ("Boost or cut. Not used by High Pass / Low Pass.",
                      u8"ブースト／カット量。ハイパスとローパスでは使いません。");
    tips.q = pick ("Resonance at the corner, or bandwidth for a Bell. Not used by Flat Tilt.",
                   u8"コーナーの共振の鋭さ。ベルでは帯域幅になります。Flat Tiltでは使いません。");
    tips.slope = pick ("Roll-off for High Pass / Low Pass, continuously variable from 0 to 96 dB/oct. 0 is transparent. "
                       "Multiples of 12 are exact Butterworth; other values are approximated over the audible band.",
                       u8"ハイパス／ローパスの傾き。0〜96 dB/oct を連続で設定できます。0 は素通し。"
                       u8"12の倍数は厳密なButterworthで、それ以外は可聴帯域内での近似です。");
    tips.power = pick ("Enable or bypass this band.", u8"このバンドを有効／バイパスします。");
    tips.presetName = pick ("Name for a new saved preset.", u8"新しく保存するプリセットの名前。");
    tips.save = pick ("Save the current settings under the typed name.", u8"入力した名前で現在の設定を保存します。");
    tips.deleteText = pick ("Delete the selected saved preset.", u8"選択中の保存プリセットを削除します。");
    tips.apply = pick ("Apply these settings. Changing the weighting curve clears existing Custom RMS results and needs a "
                       "re-measure.",
                       u8"設定を適用します。重み付けカーブを変えると既存のCustom RMS結果を消去して再測定が必要になります。");
    tips.cancel = pick ("Close without applying anything.", u8"何も適用せずに閉じます。");
    return tips;
}
} // namespace cwrms
