#include "RealWindow.h"
#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "ui/EditorFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window's gear and update menus opened on a virtual display by real clicks (xdotool): an
// entry picked with the mouse reaches the processors, and a window deleted while its menu is
// open leaves nothing behind that could still run.

using namespace realwindow;

namespace
{
juce::Component& gear (TarrowinEditor& editor)
{
    return editor.gearButton;
}

juce::Component& updateBadge (TarrowinEditor& editor)
{
    return editor.updateButton;
}

// A VOCAL window beside its INST, shown as a window of its own, as a host shows it.
struct EditorOnScreen
{
    EditorOnScreen()
    {
        onMessageThread ([this]
                         {
                             settings = std::make_unique<editortest::PrivateSettings> ("window-menus");
                             // Known before the window opens, so it shows the update badge.
                             AppSettings::getInstance().setLatestSeen ("9.0.0", "https://example.com/releases/9.0.0");
                             scene.add (roleInst);
                             vocal = &scene.add (roleVocal);
                             scene.run();
                             editor.reset (dynamic_cast<TarrowinEditor*> (vocal->createEditor()));
                             editor->setTopLeftPosition (40, 40);
                             editor->addToDesktop (0);
                             editor->setVisible (true);
                             editor->toFront (true);
                         });
        waitUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; });
        setWakeWindow (readOnMessageThread<unsigned long> ([this] { return (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle(); }));
        settle (std::chrono::milliseconds (300));
    }

    ~EditorOnScreen()
    {
        setWakeWindow (0);
        onMessageThread ([this]
                         {
                             juce::PopupMenu::dismissAllActiveMenus();
                             editor.reset();
                             scene.clear();
                             AppSettings::getInstance().setLatestSeen ("", "");
                             settings.reset();
                         });
    }

    // The centre of a child of the window on the screen.
    juce::Point<int> centreOf (const std::function<juce::Component& (TarrowinEditor&)>& child)
    {
        return readOnMessageThread<juce::Point<int>> ([this, &child] { return child (*editor).getScreenBounds().getCentre(); });
    }

    std::unique_ptr<editortest::PrivateSettings> settings;
    editortest::Scene scene;
    TarrowinProcessor* vocal = nullptr;
    std::unique_ptr<TarrowinEditor> editor;
};

// The menus open on the screen now (the framework names its menu windows "menu").
std::vector<juce::Component*> openMenus()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isShowing())
            menus.push_back (window);

    return menus;
}

int countOpenMenus()
{
    return readOnMessageThread<int> ([] { return (int) openMenus().size(); });
}

// The screen centre of a menu entry, by its place among the entries (separators and headers
// count).
juce::Point<int> entryCentre (int index)
{
    return readOnMessageThread<juce::Point<int>> ([index]
                                                  {
                                                      const auto menus = openMenus();
                                                      if (menus.empty() || index >= menus.front()->getNumChildComponents())
                                                          return juce::Point<int> {};
                                                      return menus.front()->getChildComponent (index)->getScreenBounds().getCentre();
                                                  });
}

bool clickAt (juce::Point<int> point, int button)
{
    return xdotool ("mousemove " + at (point) + " click " + std::to_string (button));
}
} // namespace

TEST (MenuWindow, AnEntryPickedWithTheMouseChangesTheModeOfBothInstances)
{
    EditorOnScreen window;
    auto* inst = &window.scene[0];

    ASSERT_TRUE (clickAt (window.centreOf (gear), 3));
    ASSERT_TRUE (waitUntil ([] { return openMenus().size() == 1; })) << "a right click opens the measurement menu";
    settle();
    screenshot ("window-measurement-menu.png");

    // The header, LUFS, then K-weighted RMS.
    const auto entry = entryCentre (2);
    ASSERT_NE (entry, juce::Point<int> {});
    ASSERT_TRUE (xdotool ("mousemove " + at (entry)));
    settle();
    ASSERT_TRUE (xdotool ("click 1"));

    EXPECT_TRUE (waitUntil ([&] { return window.vocal->measMode.load() == 1 && inst->measMode.load() == 1; }));
    EXPECT_TRUE (waitUntil ([] { return openMenus().empty(); }));
    EXPECT_EQ (readOnMessageThread<juce::String> ([&] { return window.editor->readoutModeButton.getButtonText(); }),
               "K-weighted RMS");
    settle();
    screenshot ("window-measurement-picked.png");
}

TEST (MenuWindow, AWindowDeletedWithItsMenuOpenLeavesNothingToRun)
{
    struct Case
    {
        const char* name;
        juce::Component& (*button) (TarrowinEditor&);
        int mouseButton;
        const char* shot;
        int restOn;
        int menuWindows;
    };

    const std::vector<Case> cases {
        // Resting on Tooltip Language opens its submenu, a window of its own.
        { "settings menu with a submenu", gear, 1, "window-open-settings-menu.png", 0, 2 },
        { "measurement menu", gear, 3, "window-open-measurement-menu.png", 1, 1 },
        { "update menu", updateBadge, 1, "window-open-update-menu.png", 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorOnScreen window;
        ASSERT_TRUE (readOnMessageThread<bool> ([&] { return c.button (*window.editor).isShowing(); }));

        const auto button = window.centreOf (c.button);
        ASSERT_TRUE (clickAt (button, c.mouseButton));
        ASSERT_TRUE (waitUntil ([] { return openMenus().size() == 1; }));
        settle();

        // The pointer rests on an entry, as if the user were about to choose it.
        const auto entry = entryCentre (c.restOn);
        ASSERT_TRUE (xdotool ("mousemove " + at (entry)));
        EXPECT_TRUE (waitUntil ([&] { return (int) openMenus().size() == c.menuWindows; }));
        settle();
        screenshot (c.shot);

        const auto mode = window.vocal->measMode.load();
        const auto checks = readOnMessageThread<bool> ([] { return AppSettings::getInstance().getUpdateChecksEnabled(); });

        // Closed with the window, not a message later when its look-and-feels are gone.
        EXPECT_TRUE (readOnMessageThread<bool> ([&]
                                                {
                                                    window.editor.reset();
                                                    return openMenus().empty();
                                                }));
        settle (std::chrono::milliseconds (300));
        // A click where the entry was, after the window is gone, reaches no menu.
        ASSERT_TRUE (xdotool ("click 1"));
        settle (std::chrono::milliseconds (300));

        EXPECT_EQ (countOpenMenus(), 0);
        EXPECT_EQ (window.vocal->measMode.load(), mode);
        EXPECT_EQ (readOnMessageThread<bool> ([] { return AppSettings::getInstance().getUpdateChecksEnabled(); }), checks);
    }
}
