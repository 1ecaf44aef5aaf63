// The offset target button under the main offset slider, its menu and the edit popup. The targets
// are shared by every instance of the user through the settings file; which one is picked belongs
// to the instance. A target is a guide only: nothing here moves an offset or pushes an undo step.
//
// Several windows may hold their own copy of the list at once, so every write starts from the
// stored list as it is at that moment, never from the copy this window loaded earlier.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "ui/panels/OffsetTargetEditPopup.h"
#include "ui/widgets/TextBuilders.h"

namespace
{
enum OffsetTargetMenuId
{
    noneId = 1,
    newTargetId = 2,
    editSelectedId = 3,
    firstTargetId = 100
};

constexpr int offsetTargetMenuMinimumWidth = 232;
constexpr float newTargetLoDb = -2.0f;
constexpr float newTargetHiDb = 2.0f;

// As the settings reader cuts it, so the pick names the entry exactly as it is read back.
juce::String storedName (const juce::String& name)
{
    return name.trim().substring (0, OffsetTarget::maxNameLength).trimEnd();
}

// Stores the target under its old name (empty for a new one); false, writing nothing, when the
// name is not allowed beside the targets stored now. An entry that another window deleted
// meanwhile comes back at the end rather than being lost.
bool storeOffsetTarget (const juce::String& oldName, const juce::String& name, float lo, float hi)
{
    auto& settings = AppSettings::getInstance();
    auto stored = settings.getOffsetTargets();
    const auto index = oldName.isEmpty() ? -1 : OffsetTargetList::indexOf (stored, oldName);

    if (! OffsetTargetList::isValidName (name, stored, index))
        return false;

    const auto [clampedLo, clampedHi] = clampOffsetRange (lo, hi, newTargetLoDb, newTargetHiDb);
    const OffsetTarget entry { storedName (name), clampedLo, clampedHi };

    if (index >= 0)
        stored[(size_t) index] = entry;
    else
        stored.push_back (entry);

    settings.setOffsetTargets (stored);
    return true;
}

// Removes the stored target of that name; false when there was none to remove.
bool removeOffsetTarget (const juce::String& name)
{
    auto& settings = AppSettings::getInstance();
    auto stored = settings.getOffsetTargets();
    const auto index = OffsetTargetList::indexOf (stored, name);

    if (index < 0)
        return false;

    stored.erase (stored.begin() + index);
    settings.setOffsetTargets (stored);
    return true;
}
} // namespace

//==================================================================================================
void TarrowinEditor::refreshOffsetTargets()
{
    offsetTargets = AppSettings::getInstance().getOffsetTargets();

    const auto picked = processorRef.getOffsetTargetName();

    if (picked.isNotEmpty() && OffsetTargetList::indexOf (offsetTargets, picked) < 0)
        processorRef.setOffsetTargetName ({});

    offsetTargetFlag = false;
    updateOffsetTargetButton();
}

void TarrowinEditor::updateOffsetTargetButton()
{
    // Runs on every tick: an unchanged pick costs one string comparison.
    const auto picked = processorRef.getOffsetTargetName();

    if (offsetTargetFlag && picked == offsetTargetName)
        return;

    offsetTargetFlag = true;
    offsetTargetName = picked;

    const auto index = picked.isEmpty() ? -1 : OffsetTargetList::indexOf (offsetTargets, picked);
    offsetTargetButton.setToggleState (index >= 0, juce::dontSendNotification);

    if (index < 0)
    {
        if (offsetSlider.showTargetRange)
        {
            offsetSlider.showTargetRange = false;
            offsetSlider.repaint();
        }

        offsetTargetButton.setButtonText ("TARGET");
    }
    else
    {
        const auto& target = offsetTargets[(size_t) index];
        offsetSlider.targetLo = target.lo;
        offsetSlider.targetHi = target.hi;
        offsetSlider.showTargetRange = true;
        offsetSlider.repaint();
        offsetTargetButton.setButtonText (target.name);
    }

    offsetTargetButton.setTooltip (offsetTargetTooltip (processorRef.tooltipLang.load()));
}

//==================================================================================================
juce::PopupMenu TarrowinEditor::buildOffsetTargetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);

    const auto picked = OffsetTargetList::indexOf (offsetTargets, processorRef.getOffsetTargetName());

    menu.addSectionHeader ("OFFSET TARGET");
    menu.addItem (noneId, "None", true, picked < 0);

    for (size_t i = 0; i < offsetTargets.size(); ++i)
    {
        const auto& target = offsetTargets[i];
        juce::PopupMenu::Item item (target.name);
        item.itemID = firstTargetId + (int) i;
        item.isTicked = (int) i == picked;
        item.shortcutKeyDescription = offsetTargetRangeText (target.lo, target.hi);
        menu.addItem (std::move (item));
    }

    menu.addSeparator();
    menu.addItem (newTargetId, pickLanguageText ("New target...", "新しいターゲット..."));

    if (picked >= 0)
    {
        const auto quoted = "\"" + offsetTargets[(size_t) picked].name + "\"";
        menu.addItem (editSelectedId, processorRef.tooltipLang.load() == 1
                                          ? quoted + juce::String::fromUTF8 (" を編集...")
                                          : "Edit " + quoted + "...");
    }
    else
    {
        menu.addItem (editSelectedId, pickLanguageText ("Edit selected...", "選択中を編集..."), false);
    }

    return menu;
}

void TarrowinEditor::showOffsetTargetMenu()
{
    // Other windows may have changed the targets since this one last looked.
    refreshOffsetTargets();

    const juce::Component::SafePointer<TarrowinEditor> editor (this);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&offsetTargetButton)
                             .withMinimumWidth (offsetTargetMenuMinimumWidth)
                             .withDeletionCheck (*this);

    buildOffsetTargetMenu().showMenuAsync (options,
                                           [editor] (int result)
                                           {
                                               if (auto* window = editor.getComponent())
                                                   window->handleOffsetTargetMenuResult (result);
                                           });
}

void TarrowinEditor::handleOffsetTargetMenuResult (int result)
{
    if (result == noneId)
    {
        processorRef.setOffsetTargetName ({});
        updateOffsetTargetButton();
        return;
    }

    if (result == newTargetId)
    {
        showOffsetTargetEditPopup (-1, offsetTargetButton.getScreenBounds());
        return;
    }

    if (result == editSelectedId)
    {
        const auto index = OffsetTargetList::indexOf (offsetTargets, processorRef.getOffsetTargetName());

        if (index >= 0)
            showOffsetTargetEditPopup (index, offsetTargetButton.getScreenBounds());

        return;
    }

    const auto index = result - firstTargetId;

    if (juce::isPositiveAndBelow (index, (int) offsetTargets.size()))
    {
        processorRef.setOffsetTargetName (offsetTargets[(size_t) index].name);
        updateOffsetTargetButton();
    }
}

void TarrowinEditor::showOffsetTargetEditPopup (int index, juce::Rectangle<int> screenAnchor)
{
    refreshOffsetTargets();

    const auto existing = juce::isPositiveAndBelow (index, (int) offsetTargets.size());

    if (index >= 0 && ! existing)
        return;

    const auto initial = existing ? offsetTargets[(size_t) index] : OffsetTarget { {}, newTargetLoDb, newTargetHiDb };

    const OffsetTargetEditPopup::Texts texts {
        existing ? pickLanguageText ("Edit Target", "ターゲットを編集") : pickLanguageText ("New Target", "新しいターゲット"),
        pickLanguageText ("Name", "名前"),
        pickLanguageText ("Min", "最小"),
        pickLanguageText ("Max", "最大"),
        pickLanguageText ("Delete", "削除"),
        pickLanguageText ("Cancel", "キャンセル"),
        "OK"
    };

    auto popup = std::make_unique<OffsetTargetEditPopup> (initial.name, initial.lo, initial.hi, existing, texts);
    auto* nameField = &popup->nameEditor;
    const juce::Component::SafePointer<TarrowinEditor> editor (this);
    // The entry is found again by this name when the popup closes: the stored list may have
    // changed order or length by then.
    const auto oldName = existing ? initial.name : juce::String();

    popup->onSave = [editor, oldName] (const juce::String& name, float lo, float hi)
    {
        auto* window = editor.getComponent();

        if (window == nullptr)
            return true;

        if (! storeOffsetTarget (oldName, name, lo, hi))
            return false;

        auto& picker = window->processorRef;

        // A new target becomes the pick; renaming the picked one keeps it picked.
        if (oldName.isEmpty() || picker.getOffsetTargetName().compareIgnoreCase (oldName) == 0)
            picker.setOffsetTargetName (storedName (name));

        window->refreshOffsetTargets();
        return true;
    };

    popup->onDelete = [editor, oldName]
    {
        auto* window = editor.getComponent();

        if (window == nullptr || oldName.isEmpty())
            return;

        if (removeOffsetTarget (oldName)
            && window->processorRef.getOffsetTargetName().compareIgnoreCase (oldName) == 0)
            window->processorRef.setOffsetTargetName ({});

        window->refreshOffsetTargets();
    };

    launchCallOut (std::move (popup), screenAnchor, nameField, CallOutEscape::closes);
}
