#pragma once

#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"
#include "ui/UiTestSupport.h"
#include "ui/editor/TarrowinEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The window under test in the test process itself: real processors fed with audio, the window
// made as a host makes it, refreshed by calling its tick, and driven by synthetic mouse and key
// events straight into the children's handlers. Nothing here needs a display.
namespace editortest
{
//==================================================================================================
// The instances of one process. Setting a role pairs them at once, as the host's parameter change
// followed by the message thread's update would.
class Scene
{
public:
    TarrowinProcessor& add (int role, float peakAmplitude = 0.25f);
    // One host block after another, each instance processing the same number of samples.
    void run (int numBlocks = 4);
    void clear() { instances.clear(); }

    TarrowinProcessor& operator[] (size_t index) const { return *instances[index]->processor; }
    size_t size() const { return instances.size(); }

private:
    std::vector<std::unique_ptr<testrig::Instance>> instances;
};

//==================================================================================================
// A window on one processor, deleted when the host would close it.
class OpenEditor
{
public:
    explicit OpenEditor (TarrowinProcessor& processor);
    ~OpenEditor();

    TarrowinEditor& operator*() const { return *editor; }
    TarrowinEditor* operator->() const { return editor.get(); }
    TarrowinEditor* get() const { return editor.get(); }

    // The window's 50 ms refresh, run now. Its timer runs it too, from pumpMessages, once 50 ms
    // have passed since the last time. A test that pumps reaches its state through the refresh (a
    // tick after setting up the processors), not by writing what the refresh works out, so that
    // a refresh falling due during the pump changes nothing.
    void tick (int count = 1);
    void close() { editor.reset(); }

private:
    std::unique_ptr<TarrowinEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (OpenEditor)
};

//==================================================================================================
// The window's views, each brought about by the instances around the one it shows.
enum class View
{
    noRole,
    instStatus,
    instConflict, // a second INST: the first keeps the role
    instTarget,
    vocal,
    vocalKeep // Loudness Keep
};

std::string viewName (View view);

// Adds the instances the view needs and returns the one to open the window on. The vocal views
// have an INST, the VOCAL shown, then `partners` more VOCALs.
TarrowinProcessor& addView (Scene& scene, View view, int partners = 0);
// Puts an open window into the view's mode where the processors alone do not, as the user's
// switch would.
void enterView (OpenEditor& editor, View view);

//==================================================================================================
// Mouse and keys, delivered to one component's handlers as if the pointer were over it.
using uitest::leftButton;
using uitest::leftWithShift;
using uitest::mouseEvent;

void press (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods = leftButton);
// A move of a button held since the press at `from`.
void dragTo (juce::Component& target, juce::Point<float> from, juce::Point<float> to,
             juce::ModifierKeys mods = leftButton);
void release (juce::Component& target, juce::Point<float> from, juce::Point<float> at,
              juce::ModifierKeys mods = leftButton);
void click (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods = leftButton);
bool pressKey (juce::Component& target, const juce::KeyPress& key);

//==================================================================================================
// Pictures and the pixels in them.
using uitest::render;
// Writes the image as folder/name and returns the file; fails the test when it cannot.
juce::File writePng (const juce::Image& image, const juce::File& folder, const juce::String& name);

using uitest::sameColour;
juce::Colour pixelAt (const juce::Image& image, juce::Point<int> point);
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);
bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);

//==================================================================================================
// "x y w h", for failure messages.
std::string text (juce::Rectangle<int> r);

// Every component below the root, depth first.
std::vector<juce::Component*> descendants (juce::Component& root);

// The first component of a type below the root (a call-out box's content, say); null when none.
template <typename Type>
Type* findIn (juce::Component* root)
{
    if (root == nullptr)
        return nullptr;

    for (auto* child : descendants (*root))
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

    return nullptr;
}

// Every text a person can read off the root and the components below it: labels, button texts,
// a list's text while nothing is picked, tooltips.
std::vector<juce::String> shownTexts (juce::Component& root);

// A text of the window in both languages.
struct Translation
{
    const char* english;
    const char* japanese;
};

// Each pair's text in the language is among the root's shown texts; in English, no shown text is
// left over from the Japanese either.
void expectShownIn (juce::Component& root, const std::vector<Translation>& pairs, bool japanese);

// Picks the entry with this text in the settings menu (its submenus included), as a click on it
// would; fails the test when the menu has no such entry.
void chooseFromSettingsMenu (TarrowinEditor& editor, const juce::String& entry);

// The first component of a type below the root with this component id; null when none.
template <typename Type>
Type* findById (juce::Component& root, const juce::String& id)
{
    for (auto* child : descendants (root))
        if (auto* found = dynamic_cast<Type*> (child); found != nullptr && child->getComponentID() == id)
            return found;

    return nullptr;
}

// Runs the messages already posted and those they post, then the ones that come in until the
// given time has passed. The timers of the windows and panels that are due run among them, so
// a test must not count on one having run or not.
void pumpMessages (int milliseconds);

// Runs the messages already posted and those they post, at once: what a key or click handed to
// the message loop (a field's closing, a button's click, the focus mark's placing), without
// waiting for any time to pass.
void runPostedMessages();

// A stand-in for the screen while it lives: the component goes into a top-level window whose
// peer draws nothing and always has the focus, so the framework counts it as showing and lets
// it take the keyboard focus, as a label's inline editor does. Nothing here needs a display.
class OnScreen
{
public:
    explicit OnScreen (juce::Component& content);
    ~OnScreen();

private:
    class Window;
    std::unique_ptr<Window> window;

    JUCE_DECLARE_NON_COPYABLE (OnScreen)
};

// The framework's assertion reports (JUCE_LOG_ASSERTIONS routes them through the logger), kept
// for the test to check; every message still reaches stderr, where ctest looks for them too.
class AssertionLog : private juce::Logger
{
public:
    AssertionLog();
    ~AssertionLog() override;

    std::vector<std::string> failures() const { return reports; }

private:
    void logMessage (const juce::String& message) override;

    juce::Logger* previous = nullptr;
    std::vector<std::string> reports;
};

// Points the settings at a folder of the test's own, emptied, for its lifetime: a test that
// writes the zoom must not change what the parallel test processes read.
class PrivateSettings
{
public:
    explicit PrivateSettings (const std::string& folder);
    ~PrivateSettings();
};

//==================================================================================================
// Base of the window tests: windows close before their processors go, and a test that set off a
// framework assertion fails.
class EditorTest : public ::testing::Test
{
protected:
    void TearDown() override;

    // A window on the processor, refreshed once.
    OpenEditor& open (TarrowinProcessor& processor);

    AssertionLog assertions;
    Scene scene;
    std::vector<std::unique_ptr<OpenEditor>> editors;
};

//==================================================================================================
// Small probes the window's tests share.
inline juce::Point<float> centreOf (const juce::Component& component)
{
    return component.getLocalBounds().getCentre().toFloat();
}

// The text box a slider shows its value in.
inline juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

#ifdef OSTREVAN_UI_OUTPUT_DIR
// Whether the focus mark shows around the control in a render of the window: the mark's
// colour, an accent over the dark panel, along the control's left edge. With a file name the
// control and what lies around it are kept, enlarged, for a person to look at.
inline bool focusMarkShown (juce::Component& window, juce::Component& control, const juce::String& keepAs = {})
{
    pumpMessages (30); // the framework places the mark once the focus change has gone round
    const auto image = render (window);
    const auto r = window.getLocalArea (&control, control.getLocalBounds());
    if (keepAs.isNotEmpty())
        uitest::writeSheet (keepAs, { image.getClippedImage (r.expanded (14)) }, 3);

    const auto edge = juce::Rectangle<int> (r.getX(), r.getY() + 4, 1, r.getHeight() - 8);
    const auto marked = uitest::countPixels (image, edge, [] (juce::Colour c)
                                             { return c.getGreen() > 120 && c.getGreen() > c.getRed() + 50; });
    return marked >= edge.getHeight() / 2;
}
#endif

// Counts the repaints of one component: the framework tells a component's cached image about
// every area it invalidates, which is the one place all repaints pass through. Saying "handled"
// keeps a child's repaint from counting for its parents too.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    explicit RepaintCounter (int& counter) : count (counter) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return false;
    }
    void releaseResources() override {}

private:
    int& count;
};
// What a screen shows of a window that paints only what it invalidates: a full render at the
// start, then on each update() the areas invalidated since (the window's own and its
// children's) drawn anew from a fresh render. Where the two differ the screen shows a stale
// picture. The window must be on a screen (OnScreen), as moves repaint only what is showing.
class ScreenModel
{
public:
    explicit ScreenModel (juce::Component& window);
    ~ScreenModel();

    void update();
    // Pixels of the area (window coordinates) where the screen differs from a fresh render.
    int stalePixels (juce::Rectangle<int> area) const;

    const juce::Image& screen() const { return shown; }
    const juce::Image& fresh() const { return latest; }

private:
    class Recorder;

    juce::Component& component;
    juce::RectangleList<int> invalid;
    juce::Image shown, latest;

    JUCE_DECLARE_NON_COPYABLE (ScreenModel)
};
} // namespace editortest

