#include "RealWindow.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <string>

// A text field in a window embedded in a host's window, as a plug-in's view sits in a DAW's, on
// the bare virtual display: no window manager moves the keys on a click, as Xfce's moves none on
// a click into the window that is already active. A click on the host's own window around the
// view (a toolbar the host draws) gives the host's window the keys, so its shortcuts work again;
// a click into the field, or the wheel turned over the toolbar, leaves them with the field.

using namespace realwindow;

namespace
{
struct Field : public juce::Component
{
    Field()
    {
        addAndMakeVisible (editor);
        setSize (400, 160);
    }

    void resized() override { editor.setBounds (40, 60, 200, 30); }

    juce::TextEditor editor;
};

// The host's top-level window with a toolbar of its own above the view's place, and the view in
// it. The toolbar takes button presses, as a toolkit's widgets do.
class HostWindow
{
public:
    HostWindow()
    {
        x = XOpenDisplay (displayName().c_str());
        if (x == nullptr)
            return;

        const auto root = DefaultRootWindow (x);
        host = XCreateSimpleWindow (x, root, 100, 100, 400, 200, 0, 0, 0x303030);
        toolbar = XCreateSimpleWindow (x, host, 0, 0, 400, 40, 0, 0, 0x606060);
        XSelectInput (x, toolbar, ButtonPressMask | ButtonReleaseMask);
        XSelectInput (x, host, KeyPressMask | KeyReleaseMask);
        XMapWindow (x, toolbar);
        XMapWindow (x, host);
        XSync (x, False);

        onMessageThread ([this]
                         {
                             view = std::make_unique<Field>();
                             view->setTopLeftPosition (0, 40);
                             view->addToDesktop (0, (void*) host);
                             view->setVisible (true);
                         });
        waitUntil ([this] { return view->isShowing() && view->getPeer() != nullptr; });
        viewWindow = readOnMessageThread<unsigned long> ([this] { return (unsigned long) (juce::pointer_sized_uint) view->getPeer()->getNativeHandle(); });
        setWakeWindow (viewWindow);
        settle (std::chrono::milliseconds (300));
    }

    ~HostWindow()
    {
        setWakeWindow (0);
        onMessageThread ([this] { view.reset(); });

        if (x != nullptr)
        {
            XDestroyWindow (x, host);
            XCloseDisplay (x);
        }
    }

    bool isOpen() const { return x != nullptr && viewWindow != 0; }

    // The window the keys go to.
    Window keysGoTo()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (x, &focus, &revert);
        return focus;
    }

    // These two on the message thread, as waitUntil asks them.
    bool fieldHasTheKeys() { return keysGoTo() == (Window) viewWindow && view->editor.hasKeyboardFocus (false); }
    juce::String typed() const { return view->editor.getText(); }

    Display* x = nullptr;
    Window host = 0, toolbar = 0;
    unsigned long viewWindow = 0;
    std::unique_ptr<Field> view;
};
} // namespace

TEST (HostWindowClick, AClickOnTheHostsOwnWindowGivesItTheKeys)
{
    HostWindow window;
    ASSERT_TRUE (window.isOpen());

    const auto inToolbar = " --window " + std::to_string (window.toolbar) + " 60 20 ";
    const auto inField = " --window " + std::to_string (window.viewWindow) + " 100 75 ";

    struct Case
    {
        const char* what;
        std::string action;
        bool hostTakesTheKeys;
    };

    const Case cases[] {
        { "a click on the toolbar", "mousemove" + inToolbar + "click 1", true },
        { "a right click on the toolbar", "mousemove" + inToolbar + "click 3", true },
        { "the wheel turned over the toolbar", "mousemove" + inToolbar + "click 5", false },
        // Away from the first click, which a second one there would make a double-click.
        { "a click into the field", "mousemove --window " + std::to_string (window.viewWindow) + " 180 75 click 1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        onMessageThread ([&] { window.view->editor.clear(); });

        ASSERT_TRUE (xdotool ("mousemove" + inField + "click 1"));
        ASSERT_TRUE (waitUntil ([&] { return window.fieldHasTheKeys(); })) << "the click into the field gave it no keys";
        ASSERT_TRUE (xdotool ("type ab"));
        ASSERT_TRUE (waitUntil ([&] { return window.typed() == "ab"; })) << readOnMessageThread<juce::String> ([&] { return window.typed(); });

        ASSERT_TRUE (xdotool (c.action));

        if (c.hostTakesTheKeys)
        {
            EXPECT_TRUE (waitUntil ([&] { return window.keysGoTo() == window.host; })) << "the keys stayed on " << window.keysGoTo();
            EXPECT_FALSE (readOnMessageThread<bool> ([&] { return window.view->editor.hasKeyboardFocus (false); }));
        }
        else
        {
            settle (std::chrono::milliseconds (400));
            EXPECT_TRUE (readOnMessageThread<bool> ([&] { return window.fieldHasTheKeys(); }));
        }

        ASSERT_TRUE (xdotool ("type c"));
        settle (std::chrono::milliseconds (200));
        EXPECT_EQ (readOnMessageThread<juce::String> ([&] { return window.typed(); }), c.hostTakesTheKeys ? "ab" : "abc");
    }
}
