#include "plugin/vst3/ClickFocus.h"

#include <gtest/gtest.h>

TEST (ClickFocus, OnlyMarkedComponentsThatTakeFocusOnClicksActivate)
{
    juce::Component wrapper;
    EXPECT_FALSE (trw::shouldActivateOnClick (wrapper)) << "unmarked";

    wrapper.getProperties().set (trw::trwVst3ClickFocus, true);
    EXPECT_TRUE (trw::shouldActivateOnClick (wrapper));

    wrapper.setMouseClickGrabsKeyboardFocus (false);
    EXPECT_FALSE (trw::shouldActivateOnClick (wrapper));
}

TEST (ClickFocus, ModalComponentsDecide)
{
    juce::Component wrapper, child, elsewhere;
    wrapper.getProperties().set (trw::trwVst3ClickFocus, true);
    wrapper.addAndMakeVisible (child);

    child.enterModalState (false);
    EXPECT_TRUE (trw::shouldActivateOnClick (wrapper)) << "its own popup is modal";
    child.exitModalState (0);

    wrapper.enterModalState (false);
    EXPECT_TRUE (trw::shouldActivateOnClick (wrapper)) << "it is the modal component";
    wrapper.exitModalState (0);

    elsewhere.enterModalState (false);
    EXPECT_FALSE (trw::shouldActivateOnClick (wrapper)) << "blocked by a modal component elsewhere";
    elsewhere.exitModalState (0);
}
