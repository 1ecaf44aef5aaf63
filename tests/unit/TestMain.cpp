#include "helpers/NoDisplay.h"
#include "helpers/TestHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// The processors use the message manager (parameter listeners, async updates), so every test
// process runs with JUCE initialised on its main thread.
int main (int argc, char** argv)
{
    useTestHome();
    useNoDisplay();
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
