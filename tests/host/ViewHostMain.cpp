#include "ViewHostDriver.h"
#include "helpers/NoDisplay.h"
#include "helpers/TestHome.h"
#include "helpers/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <X11/Xatom.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
// Wide enough for three plug-in windows side by side, as the view host lays them out.
constexpr int screenWidth = 3400, screenHeight = 1100;

VirtualDisplay virtualDisplay;

// A window read just as the host closes it is no reason to end the test process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
// openbox announces itself on the root window once it manages the screen; windows mapped before
// that would never be decorated or focused by it.
bool waitUntilManaged (const std::string& name)
{
    auto* display = XOpenDisplay (name.c_str());
    if (display == nullptr)
        return false;

    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    bool managed = false;

    for (int attempt = 0; attempt < 200 && ! managed; ++attempt)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                &type, &format, &count, &after, &data) == Success)
            managed = count == 1;

        if (data != nullptr)
            XFree (data);

        if (! managed)
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }

    XCloseDisplay (display);
    return managed;
}
} // namespace

namespace trw::viewtest
{
const std::string& displayName()
{
    return virtualDisplay.name();
}
} // namespace trw::viewtest

int main (int argc, char** argv)
{
    // The host inherits the private home; only it gets the virtual display.
    useTestHome ("view-host");
    useNoDisplay();
    ::testing::InitGoogleTest (&argc, argv);

    // ctest lists the tests first; that needs no display.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // A host that died must fail its test, not end this process on the next command.
    std::signal (SIGPIPE, SIG_IGN);

    if (! virtualDisplay.start (screenWidth, screenHeight))
    {
        std::fprintf (stderr, "Could not start Xvfb (install it with tools/deps.sh)\n");
        return 1;
    }

    XSetErrorHandler (ignoreXError);

    // The plug-in's windows are tried as on a desktop: a window manager that decorates, places and
    // focuses them on click.
    if (! virtualDisplay.startWindowManager() || ! waitUntilManaged (virtualDisplay.name()))
    {
        std::fprintf (stderr, "Could not start openbox on the virtual display (install it with tools/deps.sh)\n");
        return 1;
    }

    const auto result = RUN_ALL_TESTS();
    virtualDisplay.stop();
    return result;
}
