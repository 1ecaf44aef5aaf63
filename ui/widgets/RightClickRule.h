#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The right-click rule of the window's buttons: a right press goes to the button's right-click
// callback instead of pressing it, and the release that follows is swallowed, so it never clicks.
namespace trw::ui::rightclick
{
using Callback = std::function<void (const juce::MouseEvent&)>;

// True when the press was taken; `always` takes a right press even without a callback.
inline bool takePress (const juce::MouseEvent& event, const Callback& onRightClick, bool always, bool& active)
{
    if (! event.mods.isRightButtonDown() || (! always && onRightClick == nullptr))
        return false;

    active = true;
    if (onRightClick != nullptr)
        onRightClick (event);
    return true;
}

// True when the release ends a taken press.
inline bool takeRelease (bool& active)
{
    const bool wasActive = active;
    active = false;
    return wasActive;
}
} // namespace trw::ui::rightclick
