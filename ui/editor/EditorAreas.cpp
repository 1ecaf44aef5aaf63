// Where each area of the window puts its children. Every step works in the window's own
// unscaled coordinates and clamps sizes at zero, so a window smaller than the fixed bands gets
// empty children rather than negative ones.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/editor/EditorShared.h"
#include "ui/editor/LayoutRules.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextBuilders.h"
#include "ui/widgets/TextWrap.h"

namespace
{
// Height of the top band. layoutHeader caps its strip at this less 4, and the meter strip and the
// expanded chart use it to find where the content starts.
constexpr int headerBand = 46;
// Height kept at the bottom for the footer. layoutFooter, the meter strip and the expanded chart
// each take at most this much, so a short window gives up its footer before anything else.
constexpr int footerBand = 26;
// The charts keep their header controls this far from their right edge on their own.
constexpr int chartHeaderEdge = 16;
// Between the charts' last header control and the expand button.
constexpr int chartHeaderGap = 6;
// Between the VOCAL panel's status row and its read-out card.
constexpr int statusGap = 12;

// Takes items from the right end of a strip; an item wider than what is left keeps its width
// and is centred on the remainder.
struct RightToLeft
{
    // Moves only by being raised; right moves leftward as items are taken, and never crosses below
    // left through gap.
    int left;
    int right;

    // Returns the x of the taken item. With left 8 and right 100, take (24) leaves right at 76 and
    // returns 76. For take (120), available is 92, so x = 8 + (92 - 120) / 2 = -6 and right drops
    // to left. Every later take then has nothing available and is centred on left alone.
    int take (int width)
    {
        const auto available = right - left;

        if (width <= available)
        {
            right -= width;
            return right;
        }

        const auto x = left + (available - width) / 2;
        right = left;
        return x;
    }

    // Shrinks by at most what remains. With 3 left, gap (6) moves right by 3, so a later take sees
    // 0 rather than a negative width.
    void gap (int width) { right -= juce::jmin (width, right - left); }
};

// Null entries are skipped, so optional children can be listed alongside the required ones.
void setEmpty (std::initializer_list<juce::Component*> components)
{
    for (auto* component : components)
        if (component != nullptr)
            component->setBounds ({});
}
} // namespace

//==================================================================================================
void TarrowinEditor::layoutHeader()
{
    const auto w = getWidth();
    // With the usual 46-pixel band, h is 42. A window shorter than 4 pixels makes h negative; the
    // strip height and d below are clamped to zero.
    const auto h = juce::jmin (getHeight(), headerBand) - 4;
    const juce::Rectangle<int> strip (8, 2, juce::jmax (w - 16, 0), juce::jmax (h, 0));
    // Buttons fill two thirds of the strip and are centred in it. For h = 42, d = 28 and y = (42 -
    // 28) / 2 + 2 = 9.
    const auto d = juce::jmax (0, 2 * h / 3);
    const auto y = (h - d) / 2 + 2;

    // Controls are packed from the right edge inward. take is called only for buttons that exist,
    // so an absent undo or redo leaves no hole.
    RightToLeft row { strip.getX(), strip.getRight() };
    gearButton.setBounds (row.take (24), y, 24, d);
    row.gap (4);

    if (redoButton != nullptr)
        redoButton->setBounds (row.take (28), y, 28, d);

    if (undoButton != nullptr)
        undoButton->setBounds (row.take (28), y, 28, d);

    row.gap (10);
    abCopyButton.setBounds (row.take (52), y, 52, d);
    row.gap (6);
    abButton.setBounds (row.take (52), y, 52, d);

    if (sidebarToggle != nullptr)
    {
        // The sidebar toggle gets a slot only in the vocal role. In the other role it is collapsed
        // and takes no space from the row.
        if (processorRef.getRoleValue() == roleVocal)
        {
            row.gap (6);
            sidebarToggle->setBounds (row.take (28), y, 28, d);
        }
        else
        {
            sidebarToggle->setBounds ({});
        }
    }

    // Tabs are at most 30 pixels tall and centred like the buttons. For h = 42, tabY is 8. Their x
    // positions are fixed and do not follow the window width.
    const auto t = juce::jmax (0, juce::jmin (h, 30));
    const auto tabY = (h - t) / 2 + 2;
    vocalRoleTab.setBounds (418, tabY, 68, t);
    instRoleTab.setBounds (486, tabY, 68, t);

    // While the name is being edited, the editor sits exactly over the vocal tab set just above.
    // The catcher covers the whole window so that a click anywhere can be caught.
    if (nameEditor.isVisible())
    {
        nameEditor.setBounds (vocalRoleTab.getBounds());
        nameClickCatcher.setBounds (getLocalBounds());
    }
}

void TarrowinEditor::layoutFooter()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // A 14-pixel grip in the bottom-right corner, clipped to the window so a tiny window gets only
    // the part that fits.
    resizeGrip.setBounds (juce::Rectangle<int> (w - 14, h - 14, 14, 14).getIntersection (getLocalBounds()));

    const auto f = juce::jmin (h, footerBand);
    const auto y = h - f;
    auto right = w - 18;

    if (updateButton.isVisible())
    {
        // The update button is 236 wide with an 18-pixel right margin. For w = 800 it starts at
        // 546, and the label then ends 6 pixels before it, at 540.
        updateButton.setBounds (w - 18 - 236, y, 236, f);
        right = w - 18 - 236 - 6;
    }
    else
    {
        updateButton.setBounds ({});
    }

    // The label starts 12 in and spans up to the update button or the right margin. For w = 800
    // with the button shown, its width is 528.
    connectionLabel.setBounds (12, y, juce::jmax (right - 12, 0), f);
}

void TarrowinEditor::layoutMeterStrip (juce::Rectangle<int>& content)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto c = meterStripWidth();

    // Marks are taken from content before it is narrowed, at 3 and 31 pixels below its top.
    meterRowMarks = { content.getY() + 3, content.getY() + 31 };
    // The strip is cut from the right of content, and content keeps its x. The inner width s
    // leaves 10 pixels on each side.
    content.setWidth (juce::jmax (content.getWidth() - c, 0));

    const auto x0 = w - c + 10;
    const auto s = juce::jmax (c - 20, 0);
    readoutModeButton.setBounds (x0, content.getY() + 3, s, 22);

    const auto header = juce::jmin (h, headerBand);
    const auto rest = h - header;
    // The meter band is the height between the header and footer, less 16. Its first 58 pixels are
    // kept free below the read-out button. For h = 600, band = 600 - 46 - 26 - 16 = 512, m = 58, y
    // = 112 and height = 454.
    const auto band = juce::jmax (h - header - juce::jmin (rest, footerBand) - 16, 0);
    const auto m = juce::jmin (band, 58);
    const auto y = header + 8 + m;
    const auto height = band - m;

    const auto b = partnerBarWidth();
    // Combined width of the vocal meter, the inst meter and the partner bars. It is centred in s
    // but never starts left of x0 when it is wider.
    const auto total = 60 + 38 + (int) partnerMeters.size() * (b + 10);
    auto x = x0 + juce::jmax ((s - total) / 2, 0);

    vocalMeter.setBounds (x, y, 60, height);
    x += 60;
    instMeter.setBounds (x, y, 38, height);
    x += 38;

    for (auto& bar : partnerMeters)
    {
        // Each bar's bounds are 10 wider than its drawn width and start 5 to the right, so
        // hitInset 5 matches the padding on each side.
        bar->setBounds (x + 5, y, b + 10, height);

        // The bar is repainted only when its width really changes, so a resize at the same width
        // costs no repaint.
        if (bar->barWidth != (float) b)
        {
            bar->barWidth = (float) b;
            bar->repaint();
        }

        bar->hitInset = 5;
        x += b + 10;
    }
}

void TarrowinEditor::layoutSectionSidebar (juce::Rectangle<int>& content)
{
    const auto toneShown = tonePanel != nullptr && tonePanel->isVisible();

    // The sidebar exists only while it is toggled on or the tone panel is showing. Otherwise its
    // children and its stored areas are cleared, and content keeps its full width.
    if (! sidebarVisible && ! toneShown)
    {
        setEmpty ({ &sectionsTitle, &allLabel, &allBypassButton, &allResetButton, &allLinkButton, &allLockButton,
                    &sectionViewport, &sectionList });
        sidebarAreas = {};
        return;
    }

    // The sidebar is up to 296 wide and cut from content's left. Below a 28-pixel header row, the
    // card ends 14 above the bottom of content.
    const auto sw = juce::jmin (content.getWidth(), 296);
    const auto top = content.getY();
    const auto height = content.getHeight();
    content.removeFromLeft (sw);

    sidebarAreas[0] = { 0, top, sw, 28 };
    const juce::Rectangle<int> card (0, top + 28, sw, juce::jmax (height - 14 - 28, 0));
    sectionTableArea = card;

    sectionsTitle.setBounds (12, top + 2, juce::jmax (0, juce::jmin (sw - 24, 72)), 24);
    allLabel.setBounds (sw - 128, top + 2, 28, 24);

    // The four header buttons are 16 wide at an 18 step, spanning sw - 94 to sw - 22. Each row's
    // buttons reuse the same x values, so the columns line up.
    auto buttonX = sw - 94;
    for (auto* button : { &allBypassButton, &allResetButton, &allLinkButton, &allLockButton })
    {
        button->setBounds (buttonX, top + 6, 16, 16);
        buttonX += 18;
    }

    // The row count is clamped to 1 to 16, matching the 16 fixed row slots below.
    const auto count = juce::jlimit (1, 16, processorRef.numSections.load());
    // The scroll position is read before the viewport is resized, then clamped to the new range.
    // With 5 rows, the list is 256 tall; in a 300-pixel viewport it grows to 300 and the scroll
    // becomes 0.
    const auto scrollY = sectionViewport.getViewPositionY();
    sectionViewport.setBounds (0, card.getY() + 1, sw, juce::jmax (card.getHeight() - 1, 0));
    const auto viewHeight = sectionViewport.getHeight();
    const auto listHeight = juce::jmax (viewHeight, count * 50 + 6);
    sectionList.setSize (juce::jmax (sw - 8, 0), listHeight);
    sectionViewport.setViewPosition (0, juce::jlimit (0, juce::jmax (listHeight - viewHeight, 0), scrollY));

    const auto rowWidth = juce::jmax (sw - 32, 0);
    auto& column1 = tableCells[0];
    auto& column2 = tableCells[1];
    auto& column5 = tableCells[4];
    auto& column7 = tableCells[6];

    // Rows are 48 tall on a 50 step, with r = 1 + i * 50. Slots past the count are collapsed, and
    // their stored areas are cleared so no old rectangle stays behind.
    for (int i = 0; i < 16; ++i)
    {
        const auto index = (size_t) i;
        auto rowButtons = { &rowBypassButtons[index], &rowResetButtons[index], &rowLinkButtons[index],
                            &rowLockButtons[index] };

        if (i >= count)
        {
            setEmpty ({ &sectionCells[index], &column1[index], &column2[index], &column5[index], &column7[index] });
            for (auto* button : rowButtons)
                button->setBounds ({});

            sectionRowAreas.rows[index] = {};
            sectionRowAreas.badges[index] = {};
            sectionRowAreas.cells[index] = {};
            continue;
        }

        const auto r = 1 + i * 50;
        sectionCells[index].setBounds (12, r, rowWidth, 48);
        column1[index].setBounds (52, r + 13, 34, 20);
        column2[index].setBounds (96, r + 13, 34, 20);
        // Column 7 runs from 140 to sw - 100, so the cell area stored below is sw - 152 wide.
        // Column 5 is always collapsed here.
        column7[index].setBounds (140, r + 13, juce::jmax (sw - 240, 0), 20);
        column5[index].setBounds ({});

        for (auto* cell : { &column1[index], &column2[index], &column7[index] })
        {
            cell->setJustificationType (juce::Justification::bottomLeft);
            cell->setBorderSize ({});
            // Text may shrink horizontally to 55 percent before it is cut off, which lets long
            // values fit narrow sidebars.
            cell->setMinimumHorizontalScale (0.55f);
        }

        column1[index].setFont (trw::ui::monoFont (14.0f, juce::Font::bold));
        column2[index].setFont (trw::ui::monoFont (14.0f, juce::Font::bold));
        column7[index].setFont (trw::ui::monoFont (16.0f, juce::Font::bold));

        buttonX = sw - 94;
        for (auto* button : rowButtons)
        {
            button->setBounds (buttonX, r + 16, 16, 16);
            buttonX += 18;
        }

        sectionRowAreas.rows[index] = { 12, r, rowWidth, 48 };
        sectionRowAreas.badges[index] = { 16, r + 10, 28, 28 };
        sectionRowAreas.cells[index] = { 52, r + 13, juce::jmax (column7[index].getRight() - 52, 0), 20 };
    }
}

void TarrowinEditor::layoutVocalPanel (juce::Rectangle<int>& content)
{
    for (auto& label : tableHeaderLabels)
        label.setBounds ({});

    linkBadge.setBounds ({});

    // Table header labels, the link badge and columns 2, 3 and 5 are not used in this panel, so
    // they are collapsed first.
    for (auto column : { 2, 3, 5 })
        for (auto& cell : tableCells[(size_t) column])
            cell.setBounds ({});

    const auto x = content.getX();
    const auto w = content.getWidth();
    // Each of the two halves is (w - 10) / 2 wide, with a 10-pixel gutter between them. The learn
    // button takes the whole right half of the status row.
    const auto l = juce::jmax ((w - 10) / 2, 0);

    // Status row.
    {
        const auto row = content.removeFromTop (44);
        const auto y = row.getY();
        previousSectionButton.setBounds (x, y + 3, 18, 38);
        vocalCardAreas[vocalBadge] = { x + 18, y + 3, 38, 38 };
        nextSectionButton.setBounds (x + 56, y + 3, 18, 38);
        learnButton.setBounds (x + w - l, y + 2, l, 40);

        // Title and hint fill the space from just after the badge and the two arrow buttons (x +
        // 82) up to the learn button.
        const auto textWidth = juce::jmax (learnButton.getX() - (x + 82), 0);
        sectionTitle.setBounds (x + 82, y, textWidth, 22);
        // Down to the read-out card, so a hint too long for one line takes a second.
        learnStatusLine.setBounds (x + 82, y + 22, textWidth, 22 + statusGap);
    }

    // The panel stacks 44 + 12 + 90 + 12 + 118 + 12 + 226 + 12 = 526 pixels of content from the
    // top.
    content.removeFromTop (statusGap);

    // Read-out card.
    {
        const auto card = content.removeFromTop (90);
        vocalCardAreas[vocalReadoutCard] = card;
        const auto a = card.getY() + 12;

        const auto f = x + 14;
        // The dynamics label is right-aligned 14 in from the left half's edge, less the heading's
        // left border. The heading stops 4 pixels before it.
        const auto leftInnerRight = x + l - 14 - vocalLufsHeading.getBorderSize().getLeft();
        vocalDynamics.setBounds (leftInnerRight - 94, a + 2, 94, 16);
        vocalLufsHeading.setBounds (f, a, juce::jmax (vocalDynamics.getX() - 4 - f, 0), 20);

        const auto b = x + l + 24;
        const auto m = juce::jmax (w - l - 38, 0);
        const auto rightInnerRight = b + m - instLufsHeading.getBorderSize().getLeft();
        instDynamics.setBounds (rightInnerRight - 74, a + 2, 74, 16);
        instLufsHeading.setBounds (b, a, juce::jmax (instDynamics.getX() - 4 - b, 0), 20);

        const auto leftCentre = x + l / 2;
        // Each value box is 182 wide and centred in its half. The right centre also counts the
        // 10-pixel gutter.
        const auto rightCentre = x + l + 10 + (w - l - 10) / 2;
        const juce::Rectangle<int> leftValue (leftCentre - 91, a + 20, 182, 46);
        const juce::Rectangle<int> rightValue (rightCentre - 91, a + 20, 182, 46);

        // While the shown section is learning, the values use the whole box and the units are
        // hidden. Otherwise placeValueWithUnit splits each box, giving a 44-wide unit and the lift
        // computed by baselineOffset from the two sizes.
        if (isShownSectionLearning())
        {
            vocalLufsValue.setBounds (leftValue);
            instLufsValue.setBounds (rightValue);
            vocalLufsUnit.setBounds ({});
            instLufsUnit.setBounds ({});
        }
        else
        {
            const auto lift = trw::editor::baselineOffset (39.0f, 16.0f);
            trw::editor::placeValueWithUnit (leftValue, vocalLufsValue, vocalLufsUnit, 44, lift);
            trw::editor::placeValueWithUnit (rightValue, instLufsValue, instLufsUnit, 44, lift);
        }
    }

    content.removeFromTop (12);

    // Gain card.
    {
        const auto card = content.removeFromTop (118);
        vocalCardAreas[vocalGainCard] = card;
        gainDetailHeading.setBounds ({});

        const auto layout = trw::editor::threeColumnCardLayout (card, matchGainHeading.getBorderSize());
        matchGainHeading.setBounds (layout.captions[0]);
        offsetGainHeading.setBounds (layout.captions[1]);
        totalGainHeading.setBounds (layout.captions[2]);

        const auto lift = trw::editor::baselineOffset (36.0f, 17.0f);
        trw::editor::placeValueWithUnit (layout.values[0], matchGainValue, matchGainUnit, 30, lift);
        trw::editor::placeValueWithUnit (layout.values[1], offsetGainValue, offsetGainUnit, 30, lift);
        trw::editor::placeValueWithUnit (layout.values[2], totalGainValue, totalGainUnit, 30, lift);

        offsetSlider.setBounds (layout.slider);
        // The target button is 120 by 16, centred under the slider's bottom edge. Its rectangle
        // and the slider's centre x are also kept in offsetTargetArea.
        const juce::Rectangle<int> target (layout.slider.getCentreX() - 60, layout.slider.getBottom() - 15, 120, 16);
        offsetTargetButton.setBounds (target);
        offsetTargetArea = { target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                             layout.slider.getCentreX() };
    }

    content.removeFromTop (12);

    // Chart.
    {
        const auto chart = content.removeFromTop (226);
        // Set here and then passed on. When the chart is expanded, layoutChartArea replaces these
        // bounds with the expanded area.
        vocalHistoryChart.setBounds (chart);
        vocalCardAreas[vocalChart] = chart;
        layoutChartArea (chart);
    }

    content.removeFromTop (12);
    sidebarAreas[1] = {};
    linkAllButton.setBounds ({});
}

void TarrowinEditor::layoutInstTargetPanel (juce::Rectangle<int>& content)
{
    const auto x = content.getX();
    const auto w = content.getWidth();
    const auto d = juce::jmax ((w - 10) / 2, 0);

    {
        const auto row = content.removeFromTop (44);
        closeTargetButton.setBounds (x, row.getY() + 2, d, 40);
        instLearnButton.setBounds (x + w - d, row.getY() + 2, d, 40);
        openTargetButton.setBounds ({});
    }

    content.removeFromTop (12);

    {
        const auto card = content.removeFromTop (90);
        instCardAreas[instReadoutCard] = card;
        const auto a = card.getY() + 12;
        const auto lift = trw::editor::baselineOffset (39.0f, 16.0f);

        instPanelLufsHeading.setBounds (x + 14, a, juce::jmax (d - 28, 0), 20);
        // The 182-wide value box is centred in the left half inside 14-pixel margins. For d = 300,
        // xv = x + 14 + 45.
        const auto xv = x + 14 + (d - 28 - 182) / 2;
        // Number-only, number-plus-unit (138 + 44 = 182) and unit rectangles are stored rather
        // than applied. layoutInstLufsValue chooses between them from the learning flag read at
        // the end.
        instCardAreas[instValueNumber] = { xv, a + 20, 138, 46 };
        instCardAreas[instValueWide] = { xv, a + 20, 182, 46 };
        instCardAreas[instValueUnit] = { xv + 138, a + 20 - lift, 44, 46 };

        const auto xr = x + d + 24;
        const auto wr = juce::jmax (w - d - 38, 0);
        targetLufsHeading.setBounds (xr, a, wr, 20);
        targetLufsValue.setBounds (xr + (wr - 182) / 2, a + 20, 138, 46);
        targetLufsUnit.setBounds (targetLufsValue.getRight(), a + 20 - lift, 44, 46);
    }

    content.removeFromTop (12);

    {
        const auto card = content.removeFromTop (118);
        instCardAreas[instGainCard] = card;

        const auto layout = trw::editor::threeColumnCardLayout (card, instMatchGainHeading.getBorderSize());
        instMatchGainHeading.setBounds (layout.captions[0]);
        instOffsetGainHeading.setBounds (layout.captions[1]);
        instTotalGainHeading.setBounds (layout.captions[2]);

        const auto lift = trw::editor::baselineOffset (36.0f, 17.0f);
        trw::editor::placeValueWithUnit (layout.values[0], instMatchGainValue, instMatchGainUnit, 30, lift);
        trw::editor::placeValueWithUnit (layout.values[1], instOffsetGainValue, instOffsetGainUnit, 30, lift);
        trw::editor::placeValueWithUnit (layout.values[2], instTotalGainValue, instTotalGainUnit, 30, lift);
        instOffsetSlider.setBounds (layout.slider);
    }

    content.removeFromTop (12);

    {
        const auto chart = content.removeFromTop (226);
        instHistoryChart.setBounds (chart);
        instCardAreas[instChart] = chart;
        layoutChartArea (chart);
    }

    layoutInstLufsValue (processorRef.instLearning.load());
}

TarrowinEditor::InstStatusCardLayout TarrowinEditor::layoutInstStatusCard (juce::Rectangle<int> area)
{
    // Language index 1 is chosen when tooltipLang is 1, and 0 otherwise. The partner count counts
    // only while hasPartner is set.
    const auto japanese = processorRef.tooltipLang.load() == 1;
    const auto connected = processorRef.hasPartner.load() ? processorRef.partnerCount.load() : 0;
    const auto texts = roleConflictText (japanese ? 1 : 0, false, connected);

    const auto [title, body] = trw::editor::roleCardTexts (texts, japanese, juce::Colour (0xffeaefe9));

    InstStatusCardLayout result;
    // Text is up to 520 wide and keeps 40 pixels clear on each side. It can go negative in a
    // narrow area, so wrapping is given at least 1 and the boxes at least 0.
    const auto width = juce::jmin (520, area.getWidth() - 80);
    result.centreX = area.getX() + area.getWidth() / 2;

    // The very large height limit lets the title wrap onto as many lines as it needs. Its real
    // height is read back after recalculateSize.
    trw::ui::createWrappedLayout (result.title, title, (float) juce::jmax (width, 1), 1.0e7f);
    result.title.recalculateSize();
    trw::ui::createBalancedWrappedLayout (result.body, body, (float) juce::jmax (width, 1));

    const auto titleHeight = (int) std::lround (result.title.getHeight());
    const auto bodyHeight = (int) std::lround (result.body.getHeight());
    // The stack is an icon band of 44, the title, 12, the body, 26 and a 40-pixel button, centred
    // vertically. With title 24 and body 60 the total is 206; in an area at y 0 with height 600,
    // the icon starts at 197 and the button at 363.
    const auto total = 44 + titleHeight + 12 + bodyHeight + 26 + 40;
    const auto top = area.getY() + area.getHeight() / 2 - total / 2;
    const auto buttonWidth = juce::jmin (width, 420);

    result.icon = { result.centreX - 14, top, 28, 28 };
    result.titleBox = { result.centreX - width / 2, top + 44, juce::jmax (width, 0), titleHeight };
    result.bodyBox = { result.centreX - width / 2, result.titleBox.getBottom() + 12, juce::jmax (width, 0), bodyHeight };
    result.button = { result.centreX - buttonWidth / 2, result.bodyBox.getBottom() + 26, juce::jmax (buttonWidth, 0), 40 };
    return result;
}

void TarrowinEditor::layoutChartArea (juce::Rectangle<int> area)
{
    // An empty area collapses the chart controls and leaves the charts' own settings as they were.
    if (area.isEmpty())
    {
        setEmpty ({ &chartTitle, &lufsTab, &freqTab, &chartExpandButton, &spectrumChart });
        return;
    }

    const auto w = getWidth();
    const auto h = getHeight();
    const auto toneShown = tonePanel != nullptr && tonePanel->isVisible();

    if (chartExpanded)
    {
        // When expanded, the chart fills the window between header and footer. It keeps clear of
        // the 296-wide sidebar only in the vocal role with the sidebar or tone panel shown, and
        // gives the tone panel its height at the bottom.
        const auto sidebarShown = processorRef.getRoleValue() == roleVocal && (sidebarVisible || toneShown);
        const auto s = sidebarShown ? juce::jmin (w, 296) : 0;
        const auto header = juce::jmin (h, headerBand);
        const auto rest = h - header;
        area = { s, header, juce::jmax (w - s, 0), rest - juce::jmin (rest, footerBand) };

        if (toneShown)
            area.removeFromBottom (juce::jmin (area.getHeight(), trw::editor::toneMatchPanelHeight));

        vocalHistoryChart.setBounds (area);
        instHistoryChart.setBounds (area);
    }

    // The title is measured in the font it is shown in, plus 10. Each tab is its text width plus
    // 14.
    const auto titleWidth = (int) std::lround (trw::ui::monoFont (16.0f, juce::Font::bold)
                                                   .getStringWidthFloat (chartTitle.getText())) + 10;
    const auto tabFont = trw::ui::dinFont (11.0f);
    const auto t1 = (int) std::lround (tabFont.getStringWidthFloat (lufsTab.getButtonText()));
    const auto t2 = (int) std::lround (tabFont.getStringWidthFloat (freqTab.getButtonText()));
    // With the tone panel shown, the charts' own header starts right after the title instead of
    // after the tabs.
    const auto headerInset = titleWidth + (toneShown ? 0 : t1 + t2 + 40);

    chartTitle.setBounds (area.getX() + 16, area.getY() + 7, titleWidth, 18);
    lufsTab.setBounds (area.getX() + titleWidth + 24, area.getY() + 8, t1 + 14, 16);
    freqTab.setBounds (lufsTab.getRight() + 4, area.getY() + 8, t2 + 14, 16);
    // The expand button ends 16 pixels from the right, at the same inset as chartHeaderEdge.
    chartExpandButton.setBounds (area.getRight() - 40, area.getY() + 8, 24, 16);
    spectrumChart.setBounds (area);

    // The charts end their header controls this far from their right edge, clear of the expand
    // button that lies over them.
    const auto headerRightInset = area.getRight() - chartExpandButton.getX() + chartHeaderGap - chartHeaderEdge;

    for (auto* chart : { &vocalHistoryChart, &instHistoryChart })
        chart->setHeaderRightInset (headerRightInset);

    spectrumChart.setHeaderRightInset (headerRightInset);

    // When expanded, the charts are raised first and their controls last, so the title, tabs and
    // button stay above the charts, and all of them above the other panels.
    if (chartExpanded)
        for (auto* component : std::initializer_list<juce::Component*> { &vocalHistoryChart, &instHistoryChart,
                                                                         &spectrumChart, &chartTitle, &lufsTab,
                                                                         &freqTab, &chartExpandButton })
            component->toFront (false);

    // The charts draw their own header after the owner's title and tabs.
    vocalHistoryChart.setTitleWidth (headerInset);
    instHistoryChart.setTitleWidth (headerInset);
    vocalHistoryChart.setExpanded (chartExpanded);
    instHistoryChart.setExpanded (chartExpanded);
    spectrumChart.setExpanded (chartExpanded);
}

void TarrowinEditor::collapseVocalWidgets()
{
    // Collapses every child the vocal panel, sidebar and meter strip place, so nothing from that
    // role stays on screen or takes clicks.
    setEmpty ({ &offsetSlider, &learnButton, &previousSectionButton, &nextSectionButton, &sectionTitle, &linkBadge,
                &learnStatusLine, &vocalLufsHeading, &instLufsHeading, &vocalDynamics, &instDynamics,
                &vocalLufsValue, &instLufsValue, &vocalLufsUnit, &instLufsUnit, &gainDetailHeading,
                &matchGainHeading, &matchGainValue, &matchGainUnit, &offsetGainHeading, &offsetGainUnit,
                &offsetGainValue, &totalGainHeading, &totalGainValue, &totalGainUnit, &offsetTargetButton,
                &vocalHistoryChart, &sectionsTitle, &allLabel, &allBypassButton, &allResetButton, &allLinkButton,
                &allLockButton, &sectionViewport, &linkAllButton, &vocalMeter, &instMeter, &readoutModeButton });

    for (auto& label : tableHeaderLabels)
        label.setBounds ({});

    for (auto& bar : partnerMeters)
        bar->setBounds ({});

    // The stored areas are reset as well, so hit tests and painting see no areas from the vocal
    // role.
    vocalCardAreas = {};
    sidebarAreas = {};
    sectionRowAreas = {};
    meterRowMarks = {};
}

void TarrowinEditor::collapseInstTargetWidgets()
{
    // Collapses the target panel's children and its stored card areas, mirroring
    // collapseVocalWidgets.
    setEmpty ({ &openTargetButton, &closeTargetButton, &instLearnButton, &targetLufsHeading, &instPanelLufsHeading,
                &targetLufsValue, &targetLufsUnit, &instPanelLufsUnit, &instPanelLufsValue, &instMatchGainHeading,
                &instMatchGainValue, &instMatchGainUnit, &instOffsetGainHeading, &instOffsetGainUnit,
                &instOffsetGainValue, &instTotalGainHeading, &instTotalGainValue, &instTotalGainUnit,
                &instOffsetSlider, &instHistoryChart });

    instCardAreas = {};
}

void TarrowinEditor::refreshPaintCaches() {}

bool TarrowinEditor::isShownSectionLearning() const
{
    const auto slot = processorRef.getLinkSlot();
    // False when there is no link slot or shownSection is outside 0 to numSections - 1. The range
    // check comes before the index is used.
    return slot != nullptr && juce::isPositiveAndBelow (shownSection, LinkSlot::numSections)
           && slot->selfEntries[(size_t) shownSection].learning.load();
}
