#include "ui/EditorFixture.h"

#include <string>
#include <vector>

// Closing the window while the user is in the middle of something: the host and the framework
// must find everything the window started ended.
using namespace editortest;

namespace
{
// Records the host-facing gesture calls of one parameter and when the window went.
class GestureLog : public juce::AudioProcessorListener, public juce::ComponentListener
{
public:
    explicit GestureLog (int parameterIndex) : index (parameterIndex) {}

    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        if (parameterIndex == index)
            events.push_back ("begin");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        if (parameterIndex == index)
            events.push_back ("end");
    }

    void componentBeingDeleted (juce::Component&) override { events.push_back ("window deleted"); }

private:
    int index;
};

// Holds a call-out box as launchAsynchronously's callback does: the modal manager deletes the
// callback, and the box with it, once the box leaves the modal state. That launcher also takes
// the keyboard focus, which a window off screen cannot give.
struct CallOutOwner : public juce::ModalComponentManager::Callback
{
    struct Content : public juce::Component
    {
        Content() { setSize (100, 50); }
    };

    // The box leaves the modal state by itself when its parent goes; only its dismissal, a
    // command message, tells that the window dismissed it.
    struct Box : public juce::CallOutBox
    {
        Box (juce::Component& shown, juce::Rectangle<int> area, juce::Component& parent, bool& dismissedFlag)
            : juce::CallOutBox (shown, area, &parent), dismissed (dismissedFlag)
        {
        }

        void handleCommandMessage (int commandId) override
        {
            dismissed = true;
            juce::CallOutBox::handleCommandMessage (commandId);
        }

        bool& dismissed;
    };

    CallOutOwner (juce::Rectangle<int> area, juce::Component& parent, bool& dismissed)
        : box (content, area, parent, dismissed)
    {
    }

    void modalStateFinished (int) override {}

    Content content;
    Box box;
};
} // namespace

using EditorClose = EditorTest;

TEST_F (EditorClose, ClosingMidDragEndsTheHostGestureFirst)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = open (vocal);

    const auto id = TarrowinProcessor::makeOffsetParamId (editor->boundSection);
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (vocal.getValueTreeState().getParameter (id));
    ASSERT_NE (parameter, nullptr) << id;

    GestureLog log (parameter->getParameterIndex());
    vocal.addListener (&log);
    editor->addComponentListener (&log);

    auto& slider = editor->offsetSlider;
    ASSERT_FALSE (slider.getBounds().isEmpty());
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    press (slider, centre);
    dragTo (slider, centre, centre + juce::Point<float> (20.0f, 0.0f));
    scene.run (1);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin" }));
    EXPECT_TRUE (slider.dragging);

    editors.clear();
    vocal.removeListener (&log);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "end", "window deleted" }));
}

TEST_F (EditorClose, ClosingWithACallOutOpenDismissesIt)
{
    auto& editor = open (addView (scene, View::vocal));

    bool dismissed = false;
    auto* owner = new CallOutOwner ({ 400, 300, 20, 20 }, *editor, dismissed);
    auto& box = owner->box;
    box.enterModalState (false, owner);
    box.setLookAndFeel (&editor->callOutLookAndFeel);
    editor->currentCallOut = &box;
    const juce::Component::SafePointer<juce::CallOutBox> watch (&box);
    ASSERT_EQ (box.getParentComponent(), editor.get());

    // A look-and-feel deleted while the box still used it would have set off an assertion here.
    editors.clear();
    ASSERT_NE (watch, nullptr) << "the box goes through the message loop";
    EXPECT_EQ (watch->getParentComponent(), nullptr);
    EXPECT_EQ (&watch->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    pumpMessages (50);
    EXPECT_TRUE (dismissed);
    EXPECT_EQ (watch, nullptr);
}
