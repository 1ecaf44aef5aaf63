#include "ViewHostDriver.h"
#include "helpers/NoDisplay.h"
#include "helpers/TestHome.h"
#include "helpers/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>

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

    const auto result = RUN_ALL_TESTS();
    virtualDisplay.stop();
    return result;
}
