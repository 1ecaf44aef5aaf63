// Renaming the instance in `ostrevan-host --view`, by typing on the keyboard and by keys the host
// hands to the view (IPlugView::onKeyDown), as hosts that keep the keyboard for their own window
// do: the name field takes them, and a key it does not take goes back to the host. The host's
// saved state tells what was stored.

#include "ViewHostDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::viewtest
{
namespace
{
// The VOCAL role tab of a 972 x 612 window (ui/editor/EditorAreas.cpp), which a double-click
// turns into the name field.
constexpr Screen::Point vocalTab { 452, 23 };
// Inside the field, right of a short name: a click there puts the caret after the last letter.
constexpr Screen::Point nameFieldEnd { 482, 23 };
// The history chart's LUFS tab: a control that takes a click and no keys.
constexpr Screen::Point lufsTab { 409, 364 };
// OFFSET GAIN's value, which a double-click opens for typing, and a point in the open field right
// of a one-digit value.
constexpr Screen::Point offsetGainValue { 545, 271 };
constexpr Screen::Point offsetGainField { 575, 271 };

juce::String instanceName (HostProcess& host)
{
    const auto state = savedState (host, 0);
    return appliedOf (state) != nullptr ? appliedOf (state)->getStringAttribute ("instanceName", "?") : "?";
}

// One VOCAL instance with its window open in the host, and the screen it shows on.
class ViewKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (startedAndReady (host));
        const auto window = openView (host, 0);
        ASSERT_TRUE (window);
        id = window->id;
        ASSERT_TRUE (screen.isOpen());
        std::this_thread::sleep_for (500ms);
    }

    HostProcess host { hostArguments ({ "--roles", "vocal" }) };
    Screen screen;
    unsigned long id = 0;
};
} // namespace

TEST_F (ViewKeys, TheNameFieldTakesTypedKeysAndKeysTheHostHandsOver)
{
    {
        SCOPED_TRACE ("typed on the keyboard");
        ASSERT_TRUE (clickAt (id, vocalTab, "click --repeat 2 --delay 80 1"));
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the name field has no keyboard";
        ASSERT_TRUE (xdotool ("type --delay 20 Lead"));
        ASSERT_TRUE (xdotool ("key Return"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return instanceName (host) == "Lead"; })) << instanceName (host);
        // A click that comes before the view has handed the keyboard back would be older than
        // that hand-over, and the X server keeps the later one.
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return ! screen.keyboardIsIn (id); })) << "the keyboard stayed on the view";
    }

    {
        // The window manager focuses the host's window on every click before the click comes
        // down to the view; the field clicked into must stay open and keep the keyboard.
        SCOPED_TRACE ("a click inside the open field puts the caret there");
        ASSERT_TRUE (clickAt (id, vocalTab, "click --repeat 2 --delay 80 1"));
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the name field has no keyboard";
        std::this_thread::sleep_for (500ms);
        ASSERT_TRUE (clickAt (id, nameFieldEnd, "click 1"));
        std::this_thread::sleep_for (500ms);
        EXPECT_TRUE (screen.keyboardIsIn (id)) << "the click took the keyboard from the field";
        ASSERT_TRUE (xdotool ("type --delay 20 s"));
        ASSERT_TRUE (xdotool ("key Return"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return instanceName (host) == "Leads"; })) << instanceName (host);
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return ! screen.keyboardIsIn (id); })) << "the keyboard stayed on the view";
    }

    {
        SCOPED_TRACE ("handed over by the host");
        EXPECT_EQ (host.send ("key 0 space"), std::optional<std::string> ("key 0 passed")) << "no field is open";

        ASSERT_TRUE (clickAt (id, vocalTab, "click --repeat 2 --delay 80 1"));
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the name field did not open";

        // The field opens with the name selected, so the first key replaces it.
        for (const auto* key : { "D", "u", "e", "t" })
            EXPECT_EQ (host.send (std::string ("key 0 ") + key), std::optional<std::string> ("key 0 taken")) << key;

        screenshotWindow (id, "view-keys-host-typed.png");
        // Return closes the field before its release comes; the release still goes with the press.
        EXPECT_EQ (host.send ("key 0 Return"), std::optional<std::string> ("key 0 taken"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return instanceName (host) == "Duet"; })) << instanceName (host);

        // The field is closed: the host keeps its shortcuts.
        EXPECT_EQ (host.send ("key 0 space"), std::optional<std::string> ("key 0 passed"));
        EXPECT_EQ (host.send ("key 0 x"), std::optional<std::string> ("key 0 passed"));
        EXPECT_EQ (host.send ("key 0 Nope"), std::optional<std::string> ("error key 0: not a key: Nope"));
    }

    expectCleanExit (host);
}

// A click into a field that is being typed into keeps the field open, with what comes next typed
// into it, also when the host's window takes the keys on the way: right after the press, as a
// host's toolkit asks for them for the click's time once the window manager told it to take the
// focus, or well before the press, which a busy window manager that focuses on click holds back.
// A host's window that takes the keys without a click into the view still ends the field.
TEST_F (ViewKeys, AClickIntoAFieldBeingTypedIntoKeepsItWhenTheHostsWindowTakesTheKeys)
{
    // The keys that reached the host's window, but for modifiers (Shift for a capital): a
    // modifier alone is no key a field takes.
    const auto keysAtHost = [&]
    {
        const auto reply = words (host.send ("keys 0").value_or ("no reply"));
        std::string keys;
        for (size_t i = 3; i < reply.size(); ++i)
            if (reply[i].find ("Shift") == std::string::npos)
                keys += reply[i] + " ";
        return reply.size() >= 3 ? keys : std::string ("no reply");
    };
    const auto offsetA = [&] { return juce::String (parameterValue (savedState (host, 0), "offset_A"), 1); };

    struct Field
    {
        Screen::Point open, into;
        std::function<juce::String()> stored;
    };

    const Field name { vocalTab, nameFieldEnd, [&] { return instanceName (host); } };
    const Field offset { offsetGainValue, offsetGainField, offsetA };

    // Opens the field, types the first part, clicks into the field, types the rest and Return.
    const auto typeWithAClick = [&] (const Field& field, const char* first, const char* rest,
                                     const std::function<bool (Screen::Point)>& clickInto)
    {
        ASSERT_TRUE (clickAt (id, field.open, "click --repeat 2 --delay 80 1"));
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the field has no keyboard";
        ASSERT_TRUE (xdotool (std::string ("type --delay 20 ") + first));
        std::this_thread::sleep_for (300ms);
        ASSERT_TRUE (clickInto (field.into));
        std::this_thread::sleep_for (500ms);
        ASSERT_TRUE (xdotool (std::string ("type --delay 20 ") + rest));
        ASSERT_TRUE (xdotool ("key Return"));
    };

    struct Case
    {
        const char* how;
        const Field& field;
        const char *first, *rest, *stored;
        std::function<bool (Screen::Point)> clickInto;
    };

    const auto tookTheKeysAfterThePress = [&] (Screen::Point at)
    {
        if (! clickAt (id, at))
            return false;

        std::this_thread::sleep_for (150ms);
        screen.giveKeysTo (id);
        return true;
    };
    const auto heldThePressBack = [&] (Screen::Point at) { return screen.clickHeldBack (id, at, 600ms); };

    const Case cases[] {
        { "the host's window takes the keys right after the press", name, "Le", "ad", "Lead", tookTheKeysAfterThePress },
        { "the host's window takes the keys right after the press", offset, "1", ".5", "1.5", tookTheKeysAfterThePress },
        { "a busy window manager holds the press back", name, "Ba", "ss", "Bass", heldThePressBack },
        { "a busy window manager holds the press back", offset, "2", ".5", "2.5", heldThePressBack },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.how) + ": " + c.stored);
        const auto keysBefore = keysAtHost();

        typeWithAClick (c.field, c.first, c.rest, c.clickInto);

        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return c.field.stored() == c.stored; })) << c.field.stored();
        EXPECT_EQ (keysAtHost(), keysBefore) << "a typed key went past the field";
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return ! screen.keyboardIsIn (id); })) << "the keyboard stayed on the view";
        // What the window shows once it has painted the stored value.
        screen.wake (id);
        std::this_thread::sleep_for (300ms);
        screenshotWindow (id, std::string ("view-keys-click-into-field-") + std::to_string (&c - cases) + ".png");
    }

    {
        SCOPED_TRACE ("the host's window takes the keys with no click into the view");
        ASSERT_TRUE (clickAt (id, vocalTab, "click --repeat 2 --delay 80 1"));
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the name field has no keyboard";
        ASSERT_TRUE (xdotool ("type --delay 20 Duet"));
        std::this_thread::sleep_for (1500ms);

        // The pointer still rests over the field.
        screen.giveKeysTo (id);
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return instanceName (host) == "Duet"; })) << instanceName (host);
        EXPECT_FALSE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); }, 1s)) << "the view took the keys back";
    }

    expectCleanExit (host);
}

// A DAW keeps its shortcuts (space for play) around the plug-in's window: a key no field of the
// view takes goes on to the host's window, whether a click on a control left the keyboard on the
// view or the host has it back and the pointer rests over the view. The host's window takes keys
// as a DAW's does and tells which ones reached it.
TEST_F (ViewKeys, KeysNoFieldTakesGoOnToTheHostsWindow)
{
    const auto keysReached = [&] (const std::string& keys)
    {
        return screen.eventuallyIn (id, [&] { return host.send ("keys 0") == std::optional<std::string> ("keys 0 " + keys); }, 5s);
    };

    {
        SCOPED_TRACE ("a click on a control leaves the keyboard on the view");
        ASSERT_TRUE (clickAt (id, lufsTab));
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the click left the keyboard elsewhere";
        ASSERT_TRUE (xdotool ("key space"));
        EXPECT_TRUE (keysReached ("1 space")) << host.send ("keys 0").value_or ("no reply");
    }

    {
        SCOPED_TRACE ("a field takes what is typed, then the host has the keyboard back");
        ASSERT_TRUE (clickAt (id, vocalTab, "click --repeat 2 --delay 80 1"));
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the name field has no keyboard";
        ASSERT_TRUE (xdotool ("type --delay 20 'a b'"));
        ASSERT_TRUE (xdotool ("key Return"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return instanceName (host) == "a b"; })) << instanceName (host);
        EXPECT_EQ (host.send ("keys 0"), std::optional<std::string> ("keys 0 1 space")) << "a typed key went past the field";
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return ! screen.keyboardIsIn (id); })) << "the keyboard stayed on the view";

        // The pointer still rests over the view, so X hands the keys to the view first.
        ASSERT_TRUE (xdotool ("key space Escape"));
        EXPECT_TRUE (keysReached ("3 space space Escape")) << host.send ("keys 0").value_or ("no reply");
    }

    expectCleanExit (host);
}
} // namespace trw::viewtest
