#include "helpers/NoDisplay.h"
#include "helpers/TestHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

// The checker's change messages reach their listeners through the message loop, so the loop
// runs on the main thread, as in a host, and the tests run on a thread of their own.
int main (int argc, char** argv)
{
    useTestHome();
    useNoDisplay();
    ::testing::InitGoogleTest (&argc, argv);

    // ctest lists the tests first; that needs no message loop.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // The test server may write to a connection the checker has already dropped.
    std::signal (SIGPIPE, SIG_IGN);

    int result = 1;
    const juce::ScopedJuceInitialiser_GUI juce;

    std::thread tests ([&result]
                       {
                           result = RUN_ALL_TESTS();
                           juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
                       });

    juce::MessageManager::getInstance()->runDispatchLoop();
    tests.join();
    return result;
}
