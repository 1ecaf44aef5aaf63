#include "RealWindow.h"
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"
#include "ui/editor/TarrowinEditor.h"
#include "ui/widgets/DynamicsTolerancePopup.h"

#include <gtest/gtest.h>

#include <memory>

// The window's call-out popups in a real window on the virtual display, closed by the host while
// they are open, once in the middle of a real drag: the message loop then deletes the box after
// the window, and nothing it runs may reach the window or leave the processor inside a gesture.
// The instrumented build runs these too, where a late callback into the deleted window shows.

using namespace realwindow;

namespace
{
template <typename Type>
Type* findIn (juce::Component* root)
{
    if (root == nullptr)
        return nullptr;

    if (auto* found = dynamic_cast<Type*> (root))
        return found;

    for (auto* child : root->getChildren())
        if (auto* found = findIn<Type> (child))
            return found;

    return nullptr;
}

// An INST and a VOCAL, and a window on the VOCAL as a host opens one: a window of its own on
// the screen. Everything here lives on the message thread.
struct OpenWindow
{
    OpenWindow()
    {
        onMessageThread ([this]
                         {
                             inst = std::make_unique<testrig::Instance> (roleInst, 0.25f, 440.0);
                             vocal = std::make_unique<testrig::Instance> (roleVocal, 0.25f, 550.0);
                             testrig::runBlocks ({ inst.get(), vocal.get() }, 4);
                             vocal->processor->measMode = 1;

                             editor.reset (dynamic_cast<TarrowinEditor*> (vocal->processor->createEditor()));
                             editor->setTopLeftPosition (40, 40);
                             editor->addToDesktop (0);
                             editor->setVisible (true);
                             editor->toFront (true);
                         });

        waitUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; });
        window = readOnMessageThread<unsigned long> ([this] { return (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle(); });
        setWakeWindow (window);
        // A call-out box closes itself while its process is in the background.
        xdotool ("windowfocus --sync " + std::to_string (window));
        settle (std::chrono::milliseconds (300));
    }

    ~OpenWindow()
    {
        setWakeWindow (0);
        onMessageThread ([this]
                         {
                             editor.reset();
                             vocal.reset();
                             inst.reset();
                         });
    }

    TarrowinProcessor& processor() const { return *vocal->processor; }

    std::unique_ptr<testrig::Instance> inst, vocal;
    std::unique_ptr<TarrowinEditor> editor;
    unsigned long window = 0;
};
} // namespace

TEST (CallOutWindow, ClosingTheWindowWithAPopupOpenLeavesNothingRunning)
{
    enum class Popup
    {
        rmsTimeMidDrag,
        tolerance
    };

    for (const auto popup : { Popup::rmsTimeMidDrag, Popup::tolerance })
    {
        SCOPED_TRACE (popup == Popup::tolerance ? "the tolerance popup" : "the RMS Time popup in the middle of a drag");
        OpenWindow open;
        auto& processor = open.processor();

        juce::Component::SafePointer<juce::CallOutBox> box;
        onMessageThread ([&]
                         {
                             if (popup == Popup::tolerance)
                                 open.editor->showDynamicsTolerancePopup();
                             else
                                 open.editor->showRmsTimePopup (open.editor->readoutModeButton.getScreenBounds());

                             box = open.editor->currentCallOut;
                         });

        ASSERT_TRUE (waitUntil ([&] { return box != nullptr && box->isShowing(); }));
        settle (std::chrono::milliseconds (300));
        ASSERT_TRUE (waitUntil ([&] { return box != nullptr; })) << "the box stays open while the window has the focus";
        screenshot (popup == Popup::tolerance ? "callout-window-tolerance.png" : "callout-window-rms-time.png");

        if (popup == Popup::rmsTimeMidDrag)
        {
            auto* slider = readOnMessageThread<juce::Slider*> ([&] { return findIn<juce::Slider> (box.getComponent()); });
            ASSERT_NE (slider, nullptr);
            const auto thumb = readOnMessageThread<juce::Point<int>> (
                [&] { return slider->localPointToGlobal (juce::Point<int> ((int) slider->getPositionOfValue (3.0), slider->getHeight() / 2)); });

            ASSERT_TRUE (xdotool ("mousemove " + at (thumb)));
            ASSERT_TRUE (waitUntil ([&] { return slider->isMouseOver(); }));
            ASSERT_TRUE (xdotool ("mousedown 1"));
            ASSERT_TRUE (waitUntil ([&] { return processor.rmsGestureActive.load(); })) << "the drag began";
            ASSERT_TRUE (xdotool ("mousemove " + at (thumb + juce::Point<int> (30, 0))));
            ASSERT_TRUE (waitUntil ([&] { return processor.rmsTimeSec.load() > 3.0f; })) << "the drag moved the time";
            screenshot ("callout-window-rms-time-drag.png");
        }

        // The host closes the window: the box outlives it until the message loop deletes it.
        onMessageThread ([&] { open.editor.reset(); });
        EXPECT_FALSE (processor.rmsGestureActive.load()) << "the closing ended the gesture";

        settle (std::chrono::milliseconds (400));
        EXPECT_TRUE (waitUntil ([&] { return box == nullptr; })) << "the box was deleted";

        if (popup == Popup::rmsTimeMidDrag)
            ASSERT_TRUE (xdotool ("mouseup 1"));

        settle();

        // Every later change outside a drag is an undo step of its own.
        const auto steps = readOnMessageThread<int> (
            [&]
            {
                const auto depth = TarrowinProcessorTestAccess (processor).undoDepth();
                processor.setRmsTime (6.0f);
                processor.setRmsTime (7.0f);
                return (int) (TarrowinProcessorTestAccess (processor).undoDepth() - depth);
            });
        EXPECT_EQ (steps, 2);
    }
}
