// The Custom Weighted RMS panel's model and band controls. Every control edits the pending copy
// of the curve, and every edit path sanitises it before the controls are shown it again, so no
// control can leave a band outside its limits.

#include "ui/panels/CustomWeightedRmsEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "plugin/vst3/ClickFocus.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cmath>

namespace colours = trw::ui::colours::cwrms;

namespace
{
// Wraps the u8 literals so juce::String decodes them as UTF-8; the plain const char* constructor
// is meant for ASCII text only.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// True only when Shift, Ctrl and Alt are all up, so keyPressed leaves an Escape with any of them
// held to other handlers.
bool plainKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
}
} // namespace

// The language is read from the processor once, here; isJapanese later compares this stored copy,
// not the processor's current value.
CustomWeightedRmsEditor::CustomWeightedRmsEditor (TarrowinProcessor& processorToEdit)
    : processor (&processorToEdit), textLanguage (processorToEdit.tooltipLang.load()), graph (*this)
{
    setOpaque (false);
    setLookAndFeel (&panelLookAndFeel);
    setWantsKeyboardFocus (true);
    // The panel covers the window: Tab moves among its own controls, never to those under it,
    // where Escape would no longer reach the panel.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Escape closes the panel: a field's typing or a question that ends in the panel leaves the
    // keyboard with the window.
    getProperties().set (trw::trwHoldsKeyboard, true);

    addAndMakeVisible (graph);
    graph.setComponentID ("cwrms-graph");

    addAndMakeVisible (cancelButton);
    cancelButton.setComponentID ("cwrms-cancel");
    addAndMakeVisible (applyButton);
    applyButton.setComponentID ("cwrms-apply");
    // The question card starts hidden and shows itself only when show is called on it.
    addChildComponent (confirmDialog);

    addAndMakeVisible (presetBox);
    presetBox.setComponentID ("cwrms-preset");
    presetBox.setLookAndFeel (&menuLookAndFeel);
    // With the wheel off, scrolling over the box cannot change its selection by accident.
    presetBox.setScrollWheelEnabled (false);
    presetBox.onChange = [this] { pickPreset(); };
    for (auto* button : { &saveOpenButton, &deleteButton })
    {
        addAndMakeVisible (*button);
        button->iconColour = colours::icon;
        button->accentColour = colours::accent;
        button->toggledOutlineAlpha = 1.0f;
        button->toggledFillAlpha = 0.12f;
    }
    saveOpenButton.setComponentID ("cwrms-save-open");
    deleteButton.setComponentID ("cwrms-delete");
    // The save panel starts hidden; its drawing is handed back to paintSavePanel through the
    // callback.
    addChildComponent (savePanel);
    savePanel.setComponentID ("cwrms-save-panel");
    savePanel.callback = [this] (juce::Graphics& g) { paintSavePanel (g); };
    savePanel.addAndMakeVisible (presetNameEditor);
    presetNameEditor.setComponentID ("cwrms-preset-name");
    // This caps only the length of a preset name; it puts no limit on which characters may be
    // typed.
    presetNameEditor.setInputRestrictions (CustomWeightedRmsPreset::maxNameLength);
    savePanel.addAndMakeVisible (saveConfirmButton);
    saveConfirmButton.setComponentID ("cwrms-save-confirm");
    savePanel.addAndMakeVisible (saveCloseButton);
    saveCloseButton.setComponentID ("cwrms-save-close");
    saveConfirmButton.setLookAndFeel (&primaryButtonLookAndFeel);
    applyButton.setLookAndFeel (&primaryButtonLookAndFeel);
    saveCloseButton.setLookAndFeel (&secondaryButtonLookAndFeel);
    cancelButton.setLookAndFeel (&secondaryButtonLookAndFeel);

    // Six bands, indices 0 to 5. Each lambda captures i by value, so each pill always acts on its
    // own band.
    for (int i = 0; i < 6; ++i)
    {
        auto& pill = bandPills[(size_t) i];
        addAndMakeVisible (pill);
        pill.setComponentID ("cwrms-band-" + juce::String (i + 1));
        pill.bandIndex = i;
        pill.onClick = [this, i] { selectBand (i); };
        // Selecting first makes the toggled band the selected one, and onBandEdited(true) then
        // resyncs every control from it.
        pill.onDoubleClick = [this, i]
        {
            selectBand (i);
            auto& band = pendingBands.bands[(size_t) i];
            band.enabled = ! band.enabled;
            onBandEdited (true);
        };
    }

    addAndMakeVisible (typeBox);
    typeBox.setComponentID ("cwrms-type");
    typeBox.setLookAndFeel (&menuLookAndFeel);
    typeBox.setScrollWheelEnabled (false);
    // Item ids are type + 1 because a ComboBox id of 0 means nothing is selected. For example,
    // Bell (type 2) is id 3.
    for (int type = 0; type < 6; ++type)
        typeBox.addItem (filterTypeName (type), type + 1);
    typeBox.onChange = [this]
    {
        const auto id = typeBox.getSelectedId();
        // Id 0 or any id past 6 is ignored, so a cleared box never writes a type into the band.
        if (id < 1 || id > 6)
            return;
        pendingBands.bands[(size_t) selectedBand].type = id - 1;
        onBandEdited (true);
    };

    addAndMakeVisible (powerButton);
    powerButton.setComponentID ("cwrms-selected-power");
    powerButton.setClickingTogglesState (true);
    // Clicking toggles the state before onClick runs, so the band takes the button's new state.
    powerButton.onClick = [this]
    {
        pendingBands.bands[(size_t) selectedBand].enabled = powerButton.getToggleState();
        onBandEdited (true);
    };

    addAndMakeVisible (slopeBox);
    slopeBox.setComponentID ("cwrms-slope");
    slopeBox.setLookAndFeel (&menuLookAndFeel);
    slopeBox.setScrollWheelEnabled (false);
    slopeBox.getProperties().set ("caption", "SLOPE");
    // Slope ids follow the list's index plus one, so id 1 is the first entry in
    // slopeChoicesDbPerOct.
    for (size_t k = 0; k < slopeChoicesDbPerOct.size(); ++k)
        slopeBox.addItem (cwrms::formatSlope (slopeChoicesDbPerOct[k]), (int) k + 1);
    slopeBox.onChange = [this]
    {
        const auto id = slopeBox.getSelectedId();
        // Id 0 is what syncSelectedBandControls sets for an off-list slope shown as free text, so
        // that text is never written back as a choice.
        if (id < 1 || id > (int) slopeChoicesDbPerOct.size())
            return;
        pendingBands.bands[(size_t) selectedBand].slopeDbPerOct = slopeChoicesDbPerOct[(size_t) id - 1];
        onBandEdited (true);
    };

    buildValueFields();

    // Listening to its own children lets mouseDown see clicks that land on any control in the
    // panel, not only on the panel's bare background.
    addMouseListener (this, true);

    presetNameEditor.onTextChange = [this]
    {
        applyNameFont();
        updateSaveConfirmEnabled();
    };
    presetNameEditor.onReturnKey = [this] { confirmSavePreset(); };
    presetNameEditor.onEscapeKey = [this] { closeSavePanel(); };
    saveOpenButton.onClick = [this] { setSavePanelOpen (! savePanel.isVisible()); };
    saveCloseButton.onClick = [this] { closeSavePanel(); };
    saveConfirmButton.onClick = [this] { confirmSavePreset(); };
    deleteButton.onClick = [this] { confirmDeletePreset(); };
    cancelButton.onClick = [this] { cancel(); };
    applyButton.onClick = [this] { requestApply(); };
    // Sets the Save button's enabled state once at start; after that, every name edit updates it.
    updateSaveConfirmEnabled();

    // The panel is built hidden and must be made visible by its owner.
    setVisible (false);
}

// Each box's open popup is closed before its look and feel is detached. Every look and feel set in
// the constructor is detached here.
CustomWeightedRmsEditor::~CustomWeightedRmsEditor()
{
    for (auto* box : { &typeBox, &slopeBox, &presetBox })
    {
        box->hidePopup();
        box->setLookAndFeel (nullptr);
    }
    for (auto* button : { &saveConfirmButton, &saveCloseButton, &cancelButton, &applyButton })
        button->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    // Undoes the listener that the constructor added to the panel.
    removeMouseListener (this);
}

// One table drives all three value fields. Each row gives the field, its limits and step, whether
// its scale is logarithmic, the band member it edits, and its formatter.
void CustomWeightedRmsEditor::buildValueFields()
{
    struct FieldRow
    {
        // Member pointers let one loop address each ScrubField and each band value without naming
        // them.
        ScrubField CustomWeightedRmsEditor::*field;
        const char* id;
        const char* label;
        const char* unit;
        double low, high, step;
        bool logarithmic;
        double trw::CustomWeightingBand::*bandValue;
        // The formatters are captureless lambdas, so they convert to this plain function pointer.
        juce::String (*format) (double);
    };

    // Frequency shows as a whole number when within 0.05 of one: 1000.02 shows as "1000", but
    // 1000.5 shows as "1000.5". Gain gets a sign, so 0 shows as "+0.0" and -2.5 as "-2.5". Q
    // always has two decimals.
    static const FieldRow rows[] = {
        { &CustomWeightedRmsEditor::frequencyField, "freq", "FREQ", "Hz", 20.0, 20000.0, 1.0, true,
          &trw::CustomWeightingBand::frequencyHz,
          [] (double v)
          { return std::abs (v - std::round (v)) < 0.05 ? juce::String ((juce::int64) std::round (v)) : juce::String (v, 1); } },
        { &CustomWeightedRmsEditor::gainField, "gain", "GAIN", "dB", -24.0, 24.0, 0.1, false,
          &trw::CustomWeightingBand::gainDb, [] (double v) { return (v >= 0.0 ? "+" : "") + juce::String (v, 1); } },
        { &CustomWeightedRmsEditor::qField, "q", "Q", "", 0.1, 10.0, 0.01, true, &trw::CustomWeightingBand::q,
          [] (double v) { return juce::String (v, 2); } },
    };

    for (const auto& row : rows)
    {
        auto& field = this->*row.field;
        addAndMakeVisible (field);
        field.label = row.label;
        field.resized();
        field.repaint();
        field.setUnit (row.unit);
        field.slider.setComponentID ("cwrms-" + juce::String (row.id));
        field.slider.setName (row.id);
        field.valueField.setComponentID ("cwrms-" + juce::String (row.id) + "-value");

        const auto step = row.step;
        // Snapping goes through cwrms::snapToStep, using the row's step and the range's ends.
        const auto snap = [step] (double start, double end, double v) { return cwrms::snapToStep (v, step, start, end); };
        juce::NormalisableRange<double> range;
        // On a log scale, a proportion p maps to start·(end/start)^p. For frequency, 20 to 20000
        // Hz, p = 0.5 gives about 632 Hz, not the linear midpoint of 10010 Hz. The second lambda
        // is its inverse.
        if (row.logarithmic)
            range = { row.low, row.high,
                      [] (double start, double end, double p) { return start * std::pow (end / start, p); },
                      [] (double start, double end, double v) { return std::log (v / start) / std::log (end / start); },
                      snap };
        else
            range = { row.low, row.high, [] (double start, double end, double p) { return start + (end - start) * p; },
                      [] (double start, double end, double v) { return (v - start) / (end - start); }, snap };
        range.interval = step;
        field.slider.setNormalisableRange (range);

        field.formatValue = row.format;
        field.slider.onDragStart = [this] { notePress(); };
        field.slider.onCancel = [this] { cancelPress(); };
        const auto member = row.bandValue;
        // The write goes to whichever band is selected when the change arrives, not the one that
        // was selected when the field was built.
        field.onChange = [this, member] (double value)
        {
            pendingBands.bands[(size_t) selectedBand].*member = value;
            onBandEdited (false);
        };
    }

    // Only the frequency field gets this flag.
    frequencyField.frequencyUnits = true;
}

//==============================================================================
bool CustomWeightedRmsEditor::isJapanese() const
{
    // 1 means Japanese; any other value gives English text.
    return textLanguage == 1;
}

// Both arrays follow type ids 0 to 5, as the type box lists them. An out-of-range type falls back
// to the Bell name instead of reading past the array.
juce::String CustomWeightedRmsEditor::filterTypeName (int type) const
{
    static const char* const english[] = { "High Pass", "Low Shelf", "Bell", "High Shelf", "Low Pass", "Flat Tilt" };
    static const char* const japanese[] = { u8"ハイパス", u8"ローシェルフ", u8"ベル", u8"ハイシェルフ", u8"ローパス", u8"フラットチルト" };
    const auto index = type >= 0 && type < 6 ? type : (int) trw::bell;
    return isJapanese() ? utf8 (japanese[index]) : juce::String (english[index]);
}

bool CustomWeightedRmsEditor::hasPendingChanges() const
{
    // Apply is enabled only while this is true, that is, while the pending copy differs from the
    // processor's curve.
    return pendingBands != processor->getCustomWeighting();
}

//==============================================================================
void CustomWeightedRmsEditor::selectBand (int index)
{
    // An open text editor in a field is closed, keeping its text rather than discarding it. This
    // happens before selectedBand changes.
    for (auto* field : valueFields())
        if (field->isTyping())
            field->valueField.hideEditor (false);

    // The index is clamped, so 7 selects band 5 and -1 selects band 0.
    selectedBand = std::clamp (index, 0, 5);
    syncSelectedBandControls();
    graph.repaint();
    repaint();
}

void CustomWeightedRmsEditor::syncSelectedBandControls()
{
    // Sanitising before anything is shown means no control ever displays an out-of-limit value.
    trw::weighting::sanitiseBands (pendingBands);
    const auto& b = pendingBands.bands[(size_t) selectedBand];

    typeBox.setSelectedId (b.type + 1, juce::dontSendNotification);
    frequencyField.showValue (b.frequencyHz);
    gainField.showValue (b.gainDb);
    qField.showValue (b.q);

    // A stored slope matches a list entry if it is within 0.01 dB/oct of it.
    const auto choice = std::find_if (slopeChoicesDbPerOct.begin(), slopeChoicesDbPerOct.end(),
                                      [&b] (double slope) { return std::abs (b.slopeDbPerOct - slope) < 0.01; });
    if (choice != slopeChoicesDbPerOct.end())
    {
        slopeBox.setSelectedId ((int) (choice - slopeChoicesDbPerOct.begin()) + 1, juce::dontSendNotification);
    }
    else
    {
        // A stored slope off the list (6 or 10.5 dB/oct, say) shows as free text.
        slopeBox.setSelectedId (0, juce::dontSendNotification);
        slopeBox.setText (cwrms::formatSlope (b.slopeDbPerOct), juce::dontSendNotification);
    }

    refreshBandControls();
    // Marks the graph's curves for rebuilding from the new bands before it repaints.
    graph.curvesDirty = true;
    graph.repaint();
}

void CustomWeightedRmsEditor::refreshBandControls()
{
    const auto& b = pendingBands.bands[(size_t) selectedBand];
    const auto c = cwrms::bandColour (selectedBand);
    const auto japanese = isJapanese();

    typeBox.setEnabled (b.enabled);

    powerButton.iconColour = colours::dim;
    powerButton.accentColour = c;
    powerButton.toggledOutlineAlpha = 0.55f;
    powerButton.toggledFillAlpha = 0.1f;
    powerButton.repaint();
    powerButton.setToggleState (b.enabled, juce::dontSendNotification);
    powerButton.setTooltip (japanese ? utf8 (u8"選択バンド: ") + utf8 (b.enabled ? u8"オン" : u8"オフ")
                                     : juce::String ("Selected band: ") + (b.enabled ? "On" : "Off"));

    applyButton.setEnabled (hasPendingChanges());

    for (int i = 0; i < 6; ++i)
    {
        auto& pill = bandPills[(size_t) i];
        const auto& band = pendingBands.bands[(size_t) i];
        const auto isSelected = i == selectedBand;
        // A pill repaints only when its index, on state or selection actually changes.
        if (pill.bandIndex != i || pill.bandEnabled != band.enabled || pill.selected != isSelected)
        {
            pill.bandIndex = i;
            pill.bandEnabled = band.enabled;
            pill.selected = isSelected;
            pill.repaint();
        }

        const auto bypassed = band.enabled ? juce::String() : japanese ? utf8 (u8"（バイパス中）") : juce::String (" (bypassed)");
        pill.setTooltip ("BAND " + juce::String (i + 1) + "  " + filterTypeName (band.type) + bypassed + "\n"
                         + (japanese ? utf8 (u8"ダブルクリックでオン／バイパスを切り替えます。")
                                     : juce::String ("Double-click to turn the band on or off.")));
    }

    // Every type except High Pass and Low Pass uses gain. The active flags go in field order:
    // frequency needs only the band on, gain also needs a gain-using type, and Q needs any type
    // but Flat Tilt.
    const auto usesGain = b.type != trw::highPass && b.type != trw::lowPass;
    const bool active[] = { b.enabled, b.enabled && usesGain, b.enabled && b.type != trw::flatTilt };
    auto fields = valueFields();
    for (size_t i = 0; i < fields.size(); ++i)
    {
        fields[i]->setAccentColour (c);
        fields[i]->setInactive (! active[i]);
    }

    // Slope applies only to the gainless types, so choosing Bell, for example, disables the box.
    slopeBox.setEnabled (b.enabled && ! usesGain);

    // The boxes place and colour their text only when laid out.
    typeBox.resized();
    slopeBox.resized();
}

// Once the curve has been edited it no longer matches the named preset, so the preset selection is
// cleared and Delete is disabled.
void CustomWeightedRmsEditor::clearPresetSelection()
{
    presetId = 0;
    presetBox.setSelectedId (0, juce::dontSendNotification);
    deleteButton.setEnabled (false);
}

// Every band edit ends here, so each edit is sanitised and also drops the preset selection.
void CustomWeightedRmsEditor::onBandEdited (bool syncControls)
{
    trw::weighting::sanitiseBands (pendingBands);

    if (syncControls)
    {
        syncSelectedBandControls();
    }
    else
    {
        // The fields keep their text, so a field under a drag is not rewritten under the mouse.
        refreshBandControls();
        graph.curvesDirty = true;
        graph.repaint();
    }

    clearPresetSelection();
    repaint();
}

// The layout is stored in bandLayout and then applied to every band-row control.
void CustomWeightedRmsEditor::applyBandRowLayout (const cwrms::BandRowLayout& layout)
{
    bandLayout = layout;
    for (size_t i = 0; i < bandPills.size(); ++i)
        bandPills[i].setBounds (layout.pillBounds[i]);
    powerButton.setBounds (layout.powerBounds);
    typeBox.setBounds (layout.typeBounds);
    frequencyField.setBounds (layout.frequencyBounds);
    gainField.setBounds (layout.gainBounds);
    qField.setBounds (layout.qBounds);

    showSlopeCaption = layout.showSlopeCaption;
    // A layout without room for the caption gets an empty one instead.
    slopeBox.getProperties().set ("caption", showSlopeCaption ? "SLOPE" : "");
    slopeBox.setBounds (layout.slopeBounds);
    slopeBox.resized();
    slopeBox.repaint();
}

//==============================================================================
void CustomWeightedRmsEditor::mouseDown (const juce::MouseEvent& e)
{
    // Thanks to the mouse listener, eventComponent may be any child that was clicked, not only the
    // panel itself.
    auto* clicked = e.eventComponent;

    for (auto* field : valueFields())
        if (field->isTyping() && clicked != &field->valueField && ! field->valueField.isParentOf (clicked))
            field->valueField.hideEditor (false);

    // Clicks on the open button are excluded; otherwise this would close the panel and that
    // button's own toggle would reopen it.
    if (savePanel.isVisible() && clicked != &saveOpenButton && clicked != &savePanel && ! savePanel.isParentOf (clicked))
        closeSavePanel();
}

bool CustomWeightedRmsEditor::keyPressed (const juce::KeyPress& key)
{
    if (trw::ui::keepTabInsidePanel (*this, key))
        return true;

    // Only a plain Escape is handled here; any other key goes on to other handlers.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || ! plainKey (key))
        return false;

    // Each Escape undoes one layer, in this order: a graph drag, then an armed slider gesture,
    // then the save panel, and only then the panel itself.
    if (graph.cancelDrag())
        return true;

    for (auto* field : valueFields())
        if (field->slider.armed)
        {
            field->slider.cancelGesture();
            return true;
        }

    if (savePanel.isVisible())
    {
        closeSavePanel();
        return true;
    }

    // Hiding is all this does; the pending bands are left as they are.
    setVisible (false);
    return true;
}

// The panel's own traverser decides the Tab order among its controls.
std::unique_ptr<juce::ComponentTraverser> CustomWeightedRmsEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<trw::ui::PanelFocusTraverser>();
}
