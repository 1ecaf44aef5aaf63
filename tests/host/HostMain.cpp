#include "HostFixture.h"
#include "helpers/NoDisplay.h"
#include "helpers/TestHome.h"

#include <gtest/gtest.h>

// JUCE's hosting needs its message manager on the thread that creates plug-ins; the tests run
// on that thread, with no display.
int main (int argc, char** argv)
{
    useTestHome();
    useNoDisplay();
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);

    const auto result = RUN_ALL_TESTS();

    trw::host::releaseSharedModule();
    return result;
}
