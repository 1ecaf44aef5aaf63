/*
 * Holds the shared test machinery for editor windows. Scene owns the processor instances and runs
 * audio blocks through all of them together; addView fills a scene for a given role and reports
 * which processor to show. OpenEditor owns one editor and advances it by calling its timer
 * directly. EditorTest::open collects those editors, and TearDown closes every editor before
 * clearing the scene. Mouse and key helpers call a component's handlers directly, and pumpMessages
 * and runPostedMessages drive the message queue by hand. OnScreen gives a component a headless
 * desktop peer, ScreenModel tracks which pixels were invalidated, and PrivateSettings and
 * AssertionLog redirect the settings folder and JUCE's logger for the length of a test.
 */
#include "ui/EditorFixture.h"

#include "helpers/TestHome.h"
#include "settings/AppSettings.h"
#include "settings/AppSettingsTestAccess.h"
#include "ui/widgets/Fonts.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

// The plug-in's build permits no modal loops, so MessageManager::runDispatchLoopUntil is not
// there; the function it runs on is.
namespace juce
{
// Called with true, it returns false when no message was waiting, and does not block.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
//==================================================================================================
TarrowinProcessor& Scene::add (int role, float peakAmplitude)
{
    // A frequency of its own per instance, so no two share a signal.
    const auto hz = 440.0 + 110.0 * (double) instances.size();
    // Each instance sits behind a unique_ptr, so the returned reference stays valid when later
    // additions grow the vector. Instance 0 gets 440 Hz, instance 1 gets 550 Hz and instance 2
    // gets 660 Hz.
    instances.push_back (std::make_unique<testrig::Instance> (role, peakAmplitude, hz));
    return *instances.back()->processor;
}

void Scene::run (int numBlocks)
{
    std::vector<testrig::Instance*> all;
    for (auto& instance : instances)
        all.push_back (instance.get());

    // Every instance is passed in one call, so all of them run the same blocks together.
    testrig::runBlocks (all, numBlocks);
}

//==================================================================================================
OpenEditor::OpenEditor (TarrowinProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditor());
    // If the cast fails, made still owns the editor and deletes it on leaving the constructor;
    // only a TarrowinEditor is handed over to editor.
    editor.reset (dynamic_cast<TarrowinEditor*> (made.get()));

    if (editor != nullptr)
        made.release();

    EXPECT_NE (editor, nullptr) << "createEditor makes a TarrowinEditor";
}

OpenEditor::~OpenEditor() = default;

void OpenEditor::tick (int count)
{
    // The editor's timer is called directly, so a test moves it forward step by step without
    // waiting for a real timer.
    for (int i = 0; i < count; ++i)
        editor->timerCallback();
}

//==================================================================================================
std::string viewName (View view)
{
    switch (view)
    {
        case View::noRole: return "no role";
        case View::instStatus: return "INST status";
        case View::instConflict: return "INST in conflict";
        case View::instTarget: return "INST target panel";
        case View::vocal: return "VOCAL";
        case View::vocalKeep: return "VOCAL in Loudness Keep";
    }

    // Reached only for a value outside the enumeration, and gives an empty name.
    return {};
}

TarrowinProcessor& addView (Scene& scene, View view, int partners)
{
    TarrowinProcessor* shown = nullptr;

    switch (view)
    {
        // The processor shown is the one the view looks at; the others exist only so the roles
        // around it are present.
        case View::noRole:
            shown = &scene.add (roleNone);
            break;

        case View::instStatus:
        case View::instTarget:
            shown = &scene.add (roleInst);
            scene.add (roleVocal);
            break;

        // Two INST instances, the second one shown; enterView expects a role conflict for exactly
        // this view.
        case View::instConflict:
            scene.add (roleInst);
            scene.add (roleVocal);
            shown = &scene.add (roleInst);
            break;

        case View::vocal:
        case View::vocalKeep:
            scene.add (roleInst);
            shown = &scene.add (roleVocal);
            break;
    }

    // Partners are extra VOCAL instances added after the ones the view needs.
    for (int i = 0; i < partners; ++i)
        scene.add (roleVocal);

    // Runs the new instances once, so they have processed audio before any window opens.
    scene.run();
    return *shown;
}

void enterView (OpenEditor& editor, View view)
{
    auto& processor = editor->processorRef;

    // The target panel is switched on through its flag, and the layout is redone at once to show
    // it.
    if (view == View::instTarget)
    {
        processor.instTargetUiOpen = true;
        editor->updateLayout();
    }
    else if (view == View::vocalKeep)
    {
        // Gain match mode 1 is switched on and then taken up through one editor tick.
        EXPECT_TRUE (processor.setGainMatchMode (1)) << "a VOCAL that neither learns nor waits may switch";
        editor.tick();
    }

    // The conflict flag must be true for the conflict view and false for every other.
    EXPECT_EQ (processor.roleConflict.load(), view == View::instConflict) << viewName (view);
}

//==================================================================================================
void press (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods)
{
    // The handlers are called on the target itself, with no hit testing and no parent seeing the
    // event.
    target.mouseDown (mouseEvent (target, at, mods, at));
}

void dragTo (juce::Component& target, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
{
    target.mouseDrag (mouseEvent (target, to, mods, from, true));
}

void release (juce::Component& target, juce::Point<float> from, juce::Point<float> at, juce::ModifierKeys mods)
{
    // The release still names the button, as the framework's does.
    target.mouseUp (mouseEvent (target, at, mods, from, from != at));
}

void click (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods)
{
    press (target, at, mods);
    // The release is at the press point, so it is not treated as a drag.
    release (target, at, at, mods);
}

bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    // Returns whether the target used the key; focus and the parents' handlers are not involved.
    return target.keyPressed (key);
}

//==================================================================================================
juce::File writePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile (name);
    // Returns the path that was written, for messages that name it.
    uitest::writePng (image, file);
    return file;
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<int> point)
{
    return image.getPixelAt (point.x, point.y);
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // The area is clipped to the image, so a rectangle that reaches past the edge counts only the
    // overlap, and one wholly outside counts 0.
    const auto clipped = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (sameColour (pixels.getPixelColour (x, y), colour, tolerance))
                ++count;

    return count;
}

bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return countPixels (image, area, colour, tolerance) > 0;
}

//==================================================================================================
std::string text (juce::Rectangle<int> r)
{
    return r.toString().toStdString();
}

std::vector<juce::Component*> descendants (juce::Component& root)
{
    std::vector<juce::Component*> result;

    // Depth first: each child comes right before its own descendants. The root itself is not
    // included.
    for (auto* child : root.getChildren())
    {
        result.push_back (child);
        const auto below = descendants (*child);
        result.insert (result.end(), below.begin(), below.end());
    }

    return result;
}

std::vector<juce::String> shownTexts (juce::Component& root)
{
    std::vector<juce::String> texts;
    auto components = descendants (root);
    // The root goes in front, so its own texts count too.
    components.insert (components.begin(), &root);

    for (auto* component : components)
    {
        // The casts are not exclusive: a button is also a tooltip client, so it gives both its
        // text and its tooltip.
        if (auto* label = dynamic_cast<juce::Label*> (component))
            texts.push_back (label->getText());
        if (auto* button = dynamic_cast<juce::Button*> (component))
            texts.push_back (button->getButtonText());
        if (auto* list = dynamic_cast<juce::ComboBox*> (component))
            texts.push_back (list->getTextWhenNothingSelected());
        if (auto* client = dynamic_cast<juce::TooltipClient*> (component))
            texts.push_back (client->getTooltip());
    }

    // Empty texts, such as unset tooltips, are dropped before anything searches the list.
    texts.erase (std::remove_if (texts.begin(), texts.end(), [] (const juce::String& t) { return t.isEmpty(); }),
                 texts.end());
    return texts;
}

void expectShownIn (juce::Component& root, const std::vector<Translation>& pairs, bool japanese)
{
    const auto texts = shownTexts (root);
    for (const auto& pair : pairs)
    {
        const auto expected = juce::String::fromUTF8 (japanese ? pair.japanese : pair.english);
        // Each expected text must appear somewhere among the shown texts; order and count do not
        // matter.
        EXPECT_NE (std::find (texts.begin(), texts.end(), expected), texts.end()) << expected;
    }

    // In English nothing shown may still need the Japanese font, which catches a text left over
    // after switching back.
    if (! japanese)
    {
        for (const auto& text : texts)
        {
            EXPECT_FALSE (trw::ui::needsJapaneseFont (text)) << text << " left from the Japanese";
        }
    }
}

void chooseFromSettingsMenu (TarrowinEditor& editor, const juce::String& entry)
{
    const auto menu = editor.buildSettingsMenu();
    // true makes the iterator search submenus as well. Items with ID 0 are skipped, since they
    // have no result to hand on. The first match is chosen.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        if (it.getItem().text == entry && it.getItem().itemID != 0)
        {
            editor.handleSettingsMenuResult (it.getItem().itemID);
            return;
        }
    }

    ADD_FAILURE() << "no \"" << entry << "\" in the settings menu";
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // One dispatch runs every message posted so far. On a loaded machine the time may be up
    // before this thread gets the processor back, which must not leave them waiting.
    do
    {
        // The do-while dispatches at least once, even when milliseconds is 0. When nothing is
        // pending the thread sleeps 1 ms rather than spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (juce::Time::getMillisecondCounter() < end);
}

void runPostedMessages()
{
    // Stops at the first empty queue. The cap of 200 keeps a message that posts itself again from
    // looping forever.
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

//==================================================================================================
AssertionLog::AssertionLog() : previous (juce::Logger::getCurrentLogger())
{
    // Installs itself as JUCE's logger until destroyed, then puts the previous one back.
    juce::Logger::setCurrentLogger (this);
}

AssertionLog::~AssertionLog()
{
    juce::Logger::setCurrentLogger (previous);
}

void AssertionLog::logMessage (const juce::String& message)
{
    // Every message is still echoed; only assertion reports are kept, and EditorTest::TearDown
    // turns each one into a test failure.
    std::cerr << message << std::endl;

    if (message.contains ("JUCE Assertion failure"))
        reports.push_back (message.toStdString());
}

//==================================================================================================
PrivateSettings::PrivateSettings (const std::string& folder)
{
    // Switches the home folder first, so the file deleted here and the settings instance made next
    // both belong to this test's folder. Dropping the instance makes the next getInstance start
    // with no file.
    useTestHome (folder);
    AppSettings::getSettingsFile().deleteFile();
    AppSettingsTestAccess::dropInstance();
    // An update check started by a window would write the file from the settings object the
    // test is about to drop.
    AppSettings::getInstance().setUpdateChecksEnabled (false);
}

PrivateSettings::~PrivateSettings()
{
    // Drops the test's instance before restoring the home folder, so nothing holds settings from
    // the private folder afterwards.
    AppSettingsTestAccess::dropInstance();
    useTestHome();
}

//==================================================================================================
OpenEditor& EditorTest::open (TarrowinProcessor& processor)
{
    // Editors are kept behind unique_ptr, so the returned reference stays valid as more windows
    // open. Each new editor is ticked once before the test sees it.
    editors.push_back (std::make_unique<OpenEditor> (processor));
    editors.back()->tick();
    return *editors.back();
}

void EditorTest::TearDown()
{
    // Editors go before the scene, whose instances own the processors the editors refer to.
    // Assertions are reported last, after anything the shutdown itself logged.
    editors.clear();
    scene.clear();
    for (const auto& report : assertions.failures())
        ADD_FAILURE() << report;
}
//==================================================================================================
namespace
{
class HeadlessPeer : public juce::ComponentPeer
{
public:
    // A peer with no native window: it only keeps its bounds and answers the calls a component
    // makes on its desktop peer.
    explicit HeadlessPeer (juce::Component& owner) : juce::ComponentPeer (owner, 0) {}

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    // Global coordinates are the local ones shifted by the stored position; contains works in
    // local coordinates, so it tests against zero-origin bounds.
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    // Reports itself focused, so components in it can act as if they hold the keyboard focus.
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    // Set by setBounds and read back by getBounds; it starts empty.
    juce::Rectangle<int> bounds;
};
} // namespace

class OnScreen::Window : public juce::Component
{
public:
    // addToDesktop calls this, so the window gets a HeadlessPeer instead of a native one.
    juce::ComponentPeer* createNewPeer (int, void*) override { return new HeadlessPeer (*this); }
};

OnScreen::OnScreen (juce::Component& content) : window (std::make_unique<Window>())
{
    // The window is sized to the content's right and bottom edges, so content at its present
    // position fits wholly inside.
    window->setSize (content.getRight(), content.getBottom());
    window->addAndMakeVisible (content);
    window->setVisible (true);
    window->addToDesktop (0);
}

OnScreen::~OnScreen()
{
    // The content is owned elsewhere; it is detached here, so it does not keep a parent that is
    // about to be destroyed.
    window->removeAllChildren();
    window->removeFromDesktop();
}

//==================================================================================================
class ScreenModel::Recorder : public juce::CachedComponentImage
{
public:
    // Records each area the component invalidates into the list it is given, instead of keeping a
    // cached image.
    Recorder (juce::RectangleList<int>& areas, juce::Component& window) : invalid (areas), owner (window) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        invalid.add (owner.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        invalid.add (area);
        return false;
    }
    void releaseResources() override {}

private:
    juce::RectangleList<int>& invalid;
    juce::Component& owner;
};

// shown is rendered before the recorder is installed and latest is copied from it, so both start
// equal. The list of invalid areas starts empty.
ScreenModel::ScreenModel (juce::Component& window) : component (window)
{
    shown = render (component);
    // JUCE images share their pixels when assigned, so the copy keeps the writes into shown from
    // changing latest.
    latest = shown.createCopy();
    component.setCachedComponentImage (new Recorder (invalid, component));
    invalid.clear();
}

ScreenModel::~ScreenModel()
{
    // Removes the recorder, so repaints of the component stop writing into this model's list.
    component.setCachedComponentImage (nullptr);
}

void ScreenModel::update()
{
    // latest is a fresh render, while shown takes new pixels only where something was invalidated
    // since the last update.
    latest = render (component);

    for (const auto& area : invalid)
    {
        const auto clipped = area.getIntersection (shown.getBounds());
        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
                shown.setPixelAt (x, y, latest.getPixelAt (x, y));
    }

    invalid.clear();
}

int ScreenModel::stalePixels (juce::Rectangle<int> area) const
{
    auto count = 0;
    const auto clipped = area.getIntersection (shown.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            count += shown.getPixelAt (x, y) != latest.getPixelAt (x, y) ? 1 : 0;

    // Counts pixels whose content changed without being invalidated. For example, a value redrawn
    // with no repaint call leaves its pixels differing here until an invalidation covers them.
    return count;
}

} // namespace editortest
