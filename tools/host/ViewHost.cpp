#include "ViewHost.h"

#include "HostObjects.h"
#include "HostRunLoop.h"

#include "engines/LoudnessMeter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace trw::viewhost
{
using Steinberg::IPtr;

namespace
{
// The render mode's codes where they mean the same.
enum ExitCode
{
    exitOk = 0,
    exitNoBundle = 2,
    exitLoadFailed = 3,
    exitNoDisplay = 5
};

constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;
constexpr int numChannels = 2;
// One block every 10 ms keeps the audio in real time.
constexpr int blockSamples = 480;
constexpr auto blockPeriod = std::chrono::milliseconds (10);

// Windows sit side by side in instance order, three to a row, so on a large enough screen none
// covers another's corner. A column leaves room for an editor that grows by a few meters.
constexpr int windowMargin = 24;
constexpr int windowColumnStep = 1100;
constexpr int windowRowStep = 660;

juce::String describeResult (tresult result)
{
    switch (result)
    {
        case kResultOk: return "ok";
        case kResultFalse: return "false";
        case kInvalidArgument: return "invalid-argument";
        case kNoInterface: return "no-interface";
        case Steinberg::kNotImplemented: return "not-implemented";
        default: return juce::String (result);
    }
}

struct OpenView
{
    IPtr<Steinberg::IPlugView> view;
    Window window = 0;
    // The keys this window received (their X names, in order): the host's shortcuts.
    juce::StringArray keysReceived;
    std::unique_ptr<HostRunLoop> ownLoop;
    std::unique_ptr<Frame> frame;
};

//==============================================================================
struct Instance : vst3::PluginParts
{
    explicit Instance (int i) : index (i) {}

    void queueChange (vst::ParamID id, vst::ParamValue value)
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        pending.emplace_back (id, value);
    }

    int index;
    HostApplication hostApplication { "Ostrevan view host" };
    EditRecorder handler { [this] (vst::ParamID id, vst::ParamValue value) { queueChange (id, value); } };
    bool active = false, processing = false;

    std::mutex pendingLock;
    std::vector<std::pair<vst::ParamID, vst::ParamValue>> pending;
    Steinberg::int64 position = 0;
    bool processFailureTold = false;

    std::unique_ptr<OpenView> open;

    // What the instance put out, metered over the last 3 s as a DAW's loudness meter on its
    // track would; the audio thread writes, the command reads, under the lock.
    std::mutex meterLock;
    trw::LoudnessMeter outputMeter;
    // The last block's output, for the instance a chain feeds.
    juce::AudioBuffer<float> lastOutput { numChannels, blockSamples };
};

//==============================================================================
int reportXError (Display* display, XErrorEvent* event)
{
    // Xlib's own handler ends the process; a host lives on, as the plug-in's windows expect.
    // The framework keeps asking for properties of a window manager that a bare display does
    // not run, so each kind of error is told once.
    static std::set<std::pair<int, int>> told;

    if (! told.insert ({ (int) event->error_code, (int) event->request_code }).second)
        return 0;

    char text[256] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::cerr << "view host: X error " << (int) event->error_code << " (" << text << ") in request "
              << (int) event->request_code << ", not told again\n";
    return 0;
}

class ViewHost
{
public:
    explicit ViewHost (const Options& o) : options (o) {}

    int run();

private:
    bool openDisplay();
    bool loadModule();
    bool createInstances();
    bool initialise (Instance& instance, juce::String& error);
    bool prepareAudio (Instance& instance);
    void startAudio();
    void stopAudio();
    void audioLoop();
    void processBlock (Instance& instance, BlockChanges& changes, std::vector<float>& left, std::vector<float>& right);

    void serve();
    std::vector<HostRunLoop*> runLoops();
    void readInput();
    void handleLine (const juce::String& line);
    void handleXEvents();

    void openView (Instance& instance);
    void closeView (Instance& instance);
    void reportSize (Instance& instance);
    void scaleView (Instance& instance, const juce::String& text);
    void handKey (Instance& instance, const juce::String& name);
    void releaseKey();
    void reportKeys (Instance& instance);
    void reportEdits();
    void reportParameterId (const juce::String& title);
    void reportState (Instance& instance);
    void loadState (Instance& instance, const juce::String& text);
    void reportLoudness (Instance& instance);
    void setEffectGain (const juce::String& text);

    void shutdown();
    void reply (const juce::String& line);

    const Options& options;
    FILE* replies = nullptr;

    Display* display = nullptr;
    Atom deleteWindowAtom = 0;

    std::shared_ptr<vst3::Module> module;

    HostRunLoop sharedLoop { "the shared run loop" };
    std::vector<std::unique_ptr<Instance>> instances;
    std::optional<vst::ParamID> roleId;

    std::thread audioThread;
    std::atomic<bool> audioRunning { false };
    std::atomic<juce::int64> blocks { 0 };
    // The host-side effect between a chain's two instances, in dB.
    std::atomic<double> effectGainDb { 0.0 };

    std::string input;
    bool inputOpen = true, quitting = false;

    // A key `key` pressed whose release is still to come, a few loop turns later as a user's
    // finger lifts: by then the press may have closed the field or popup that took it.
    struct HeldKey
    {
        Instance* instance = nullptr;
        Steinberg::char16 character = 0;
        Steinberg::int16 virtualKey = 0;
        tresult down = kResultFalse;
        HostRunLoop::Clock::time_point due;
    };
    std::optional<HeldKey> heldKey;
};

//==============================================================================
int ViewHost::run()
{
    // Answers go to a private copy of stdout; whatever the plug-in prints there goes to stderr,
    // so a driver reading the answers never reads the plug-in's words.
    replies = fdopen (dup (STDOUT_FILENO), "w");
    dup2 (STDERR_FILENO, STDOUT_FILENO);

    // A driver that went away must not end the host before it has let the plug-in go.
    std::signal (SIGPIPE, SIG_IGN);

    if (replies == nullptr)
    {
        std::cerr << "error: cannot duplicate stdout\n";
        return exitLoadFailed;
    }

    if (! options.bundle.isDirectory())
    {
        std::cerr << "error: bundle not found: " << options.bundle.getFullPathName() << "\n";
        return exitNoBundle;
    }

    if (! openDisplay())
        return exitNoDisplay;

    if (! loadModule() || ! createInstances())
    {
        shutdown();
        return exitLoadFailed;
    }

    startAudio();
    reply ("ready");

    serve();

    shutdown();
    reply ("bye");
    std::fclose (replies);
    return exitOk;
}

bool ViewHost::openDisplay()
{
    // The plug-in's framework shares this Xlib from other threads.
    XInitThreads();
    XSetErrorHandler (reportXError);

    display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::cerr << "error: cannot open the X display \"" << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) << "\"\n";
        return false;
    }

    deleteWindowAtom = XInternAtom (display, "WM_DELETE_WINDOW", False);
    return true;
}

bool ViewHost::loadModule()
{
    juce::String error;
    module = vst3::Module::open (options.bundle, error);

    if (module == nullptr)
    {
        std::cerr << "error: cannot load " << vst3::moduleBinary (options.bundle).getFullPathName() << ": " << error << "\n";
        return false;
    }

    return true;
}

bool ViewHost::createInstances()
{
    for (size_t i = 0; i < options.roles.size(); ++i)
    {
        // Kept even when it fails half-way, so shutdown terminates what it initialised.
        instances.push_back (std::make_unique<Instance> ((int) i));
        juce::String error;

        if (! initialise (*instances.back(), error))
        {
            std::cerr << "error: instance " << i << ": " << error << "\n";
            return false;
        }
    }

    auto& controller = *instances.front()->controller;

    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        vst::ParameterInfo info {};

        if (controller.getParameterInfo (i, info) == kResultOk && vst3::toString (info.title).equalsIgnoreCase ("role"))
            roleId = info.id;
    }

    if (! roleId)
    {
        std::cerr << "error: the plug-in has no role parameter\n";
        return false;
    }

    for (size_t i = 0; i < instances.size(); ++i)
    {
        // The controller shows the role at once; the processor takes it in its next block.
        instances[i]->controller->setParamNormalized (*roleId, options.roles[i]);
        instances[i]->queueChange (*roleId, options.roles[i]);

        if (! prepareAudio (*instances[i]))
            return false;
    }

    return true;
}

bool ViewHost::initialise (Instance& instance, juce::String& error)
{
    return instance.create (*module, instance.hostApplication, instance.handler, error);
}

//==============================================================================
bool ViewHost::prepareAudio (Instance& instance)
{
    vst::ProcessSetup setup {};
    setup.processMode = vst::kRealtime;
    setup.symbolicSampleSize = vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = sampleRate;

    auto stereo = vst::SpeakerArr::kStereo;
    const auto fail = [&instance] (const char* what)
    {
        std::cerr << "error: instance " << instance.index << " refused " << what << "\n";
        return false;
    };

    if (instance.processor->setupProcessing (setup) != kResultOk)
        return fail ("setupProcessing");

    if (instance.processor->setBusArrangements (&stereo, 1, &stereo, 1) != kResultTrue)
        return fail ("stereo buses");

    for (const auto direction : { vst::kInput, vst::kOutput })
        if (instance.component->activateBus (vst::kAudio, direction, 0, true) != kResultOk)
            return fail ("bus activation");

    if (instance.component->setActive (true) != kResultOk)
        return fail ("setActive");

    instance.active = true;

    // Optional for a plug-in; only an error counts.
    if (const auto result = instance.processor->setProcessing (true); result != kResultOk && result != Steinberg::kNotImplemented)
        return fail ("setProcessing");

    instance.processing = true;

    // Only the sliding window is read: the gating lists would grow on the audio thread.
    instance.outputMeter.recordBlocks = false;
    instance.outputMeter.recordSubBlocks = false;
    instance.outputMeter.prepare (sampleRate, 3.0);
    instance.outputMeter.reset();
    instance.lastOutput.clear();
    return true;
}

void ViewHost::startAudio()
{
    audioRunning = true;
    audioThread = std::thread ([this] { audioLoop(); });
}

void ViewHost::stopAudio()
{
    audioRunning = false;

    if (audioThread.joinable())
        audioThread.join();
}

void ViewHost::audioLoop()
{
    BlockChanges changes;
    std::vector<float> left ((size_t) blockSamples), right ((size_t) blockSamples);
    auto next = std::chrono::steady_clock::now();

    while (audioRunning)
    {
        for (auto& instance : instances)
            processBlock (*instance, changes, left, right);

        ++blocks;

        next += blockPeriod;
        const auto now = std::chrono::steady_clock::now();

        // After a stall (a debugger, a loaded machine) the clock restarts instead of racing.
        if (next < now)
            next = now;

        std::this_thread::sleep_until (next);
    }
}

void ViewHost::processBlock (Instance& instance, BlockChanges& changes, std::vector<float>& left, std::vector<float>& right)
{
    changes.clear();

    {
        const std::lock_guard<std::mutex> lock (instance.pendingLock);

        for (const auto& [id, value] : instance.pending)
            changes.set (id, value);

        instance.pending.clear();
    }

    // A sine, -20 dBFS unless asked otherwise, a fifth apart on the two sides, so meters have
    // something to show; every instance plays the same tones, so levels alone tell them apart.
    const auto levelDb = (size_t) instance.index < options.levels.size() ? options.levels[(size_t) instance.index] : -20.0;
    const auto amplitude = std::pow (10.0, levelDb / 20.0);
    const double frequencies[numChannels] = { 220.0, 330.0 };
    float* channels[numChannels] = { left.data(), right.data() };

    const auto source = instance.index == options.chainTarget && options.chainSource >= 0 ? instances[(size_t) options.chainSource].get()
                                                                                            : nullptr;

    for (int c = 0; c < numChannels; ++c)
    {
        if (source != nullptr)
        {
            // Instance order is processing order, so the source's block of this round is ready.
            const auto gain = (float) std::pow (10.0, effectGainDb.load() / 20.0);

            for (int i = 0; i < blockSamples; ++i)
                channels[c][i] = gain * source->lastOutput.getSample (c, i);

            continue;
        }

        const auto step = juce::MathConstants<double>::twoPi * frequencies[c] / sampleRate;

        for (int i = 0; i < blockSamples; ++i)
            channels[c][i] = (float) (amplitude * std::sin (step * (double) (instance.position + i)));
    }

    vst::ProcessContext context {};
    context.state = vst::ProcessContext::kPlaying | vst::ProcessContext::kTempoValid | vst::ProcessContext::kTimeSigValid
                  | vst::ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = sampleRate;
    context.projectTimeSamples = instance.position;
    context.continousTimeSamples = instance.position;
    context.tempo = 120.0;
    context.projectTimeMusic = (double) instance.position / sampleRate * context.tempo / 60.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    BlockChanges outputChanges;

    // The plug-in processes in place, as many DAWs ask.
    if (const auto result = vst3::process (*instance.processor, channels, channels, numChannels, blockSamples, &changes,
                                           &outputChanges, context);
        result != kResultOk && ! instance.processFailureTold)
    {
        std::cerr << "view host: instance " << instance.index << " failed to process: " << describeResult (result) << "\n";
        instance.processFailureTold = true;
    }

    for (int c = 0; c < numChannels; ++c)
        instance.lastOutput.copyFrom (c, 0, channels[c], blockSamples);

    {
        const std::lock_guard<std::mutex> lock (instance.meterLock);
        instance.outputMeter.process (instance.lastOutput);
    }

    instance.position += blockSamples;
}

//==============================================================================
std::vector<HostRunLoop*> ViewHost::runLoops()
{
    std::vector<HostRunLoop*> loops { &sharedLoop };

    for (auto& instance : instances)
        if (instance->open != nullptr && instance->open->ownLoop != nullptr)
            loops.push_back (instance->open->ownLoop.get());

    return loops;
}

void ViewHost::serve()
{
    while (! quitting)
    {
        handleXEvents();

        const auto loops = runLoops();
        std::vector<pollfd> fds;
        const auto watch = [&fds] (int fd)
        {
            for (const auto& existing : fds)
                if (existing.fd == fd)
                    return;

            fds.push_back ({ fd, POLLIN, 0 });
        };

        if (inputOpen)
            watch (STDIN_FILENO);

        watch (ConnectionNumber (display));

        for (auto* loop : loops)
            for (const auto fd : loop->watchedDescriptors())
                watch (fd);

        auto due = heldKey ? heldKey->due : HostRunLoop::Clock::time_point::max();
        for (auto* loop : loops)
            due = std::min (due, loop->nextDue());

        // A timeout keeps the loop turning even when a descriptor is missed.
        auto timeout = 100;
        if (due != HostRunLoop::Clock::time_point::max())
        {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds> (due - HostRunLoop::Clock::now()).count();
            timeout = (int) juce::jlimit ((decltype (wait)) 0, (decltype (wait)) timeout, wait);
        }

        if (poll (fds.data(), (nfds_t) fds.size(), timeout) < 0 && errno != EINTR)
        {
            std::cerr << "view host: poll failed: " << std::strerror (errno) << "\n";
            return;
        }

        auto inputReady = false;

        // The plug-in's descriptors and timers first: a command read later may close a window
        // and take its run loop with it.
        for (const auto& fd : fds)
        {
            if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            if (fd.fd == STDIN_FILENO)
                inputReady = true;
            else if (fd.fd == ConnectionNumber (display))
                handleXEvents();
            else
                for (auto* loop : loops)
                    loop->descriptorReady (fd.fd);
        }

        const auto now = HostRunLoop::Clock::now();
        for (auto* loop : loops)
            loop->fireDueTimers (now);

        if (heldKey && heldKey->due <= now)
            releaseKey();

        if (inputReady)
            readInput();
    }
}

void ViewHost::readInput()
{
    char buffer[4096];
    const auto count = read (STDIN_FILENO, buffer, sizeof (buffer));

    if (count <= 0)
    {
        if (count < 0 && errno == EINTR)
            return;

        // The driver is gone: leave as after `quit`.
        inputOpen = false;
        quitting = true;
        return;
    }

    input.append (buffer, (size_t) count);

    for (auto end = input.find ('\n'); end != std::string::npos && ! quitting; end = input.find ('\n'))
    {
        const auto line = juce::String::fromUTF8 (input.data(), (int) end).trim();
        input.erase (0, end + 1);

        if (line.isNotEmpty())
            handleLine (line);
    }
}

void ViewHost::handleXEvents()
{
    while (XPending (display) > 0)
    {
        XEvent event {};
        XNextEvent (display, &event);

        if (event.type == KeyPress)
        {
            for (auto& instance : instances)
                if (instance->open != nullptr && instance->open->window == event.xkey.window)
                    if (const auto* name = XKeysymToString (XLookupKeysym (&event.xkey, 0)))
                        instance->open->keysReceived.add (name);

            continue;
        }

        if (event.type != ClientMessage || (Atom) event.xclient.data.l[0] != deleteWindowAtom)
            continue;

        // The user closed a window through the window manager: the DAW closes the view.
        for (auto& instance : instances)
        {
            if (instance->open != nullptr && instance->open->window == event.xclient.window)
            {
                std::cerr << "view host: window of instance " << instance->index << " closed by the window manager\n";
                closeView (*instance);
            }
        }
    }
}

void ViewHost::handleLine (const juce::String& line)
{
    // Commands act and answer in their order: a held key is let go first.
    if (heldKey)
        releaseKey();

    auto words = juce::StringArray::fromTokens (line, " \t", {});
    words.removeEmptyStrings();

    const auto command = words[0];
    const auto needs = [&] (int count)
    {
        if (words.size() == count + 1)
            return true;

        reply ("error " + command + ": expects " + juce::String (count) + " argument(s)");
        return false;
    };

    if (command == "edits")
    {
        if (needs (0))
            reportEdits();
        return;
    }

    if (command == "blocks")
    {
        if (needs (0))
            reply ("blocks " + juce::String (blocks.load()));
        return;
    }

    if (command == "quit")
    {
        if (needs (0))
            quitting = true;
        return;
    }

    if (command == "gain")
    {
        if (needs (1))
            setEffectGain (words[1]);
        return;
    }

    if (command == "param")
    {
        // A title may hold spaces, so it is the rest of the line.
        const auto title = line.fromFirstOccurrenceOf (command, false, false).trim();

        if (title.isEmpty())
            reply ("error param: expects a parameter title");
        else
            reportParameterId (title);

        return;
    }

    const auto perInstance = juce::StringArray { "open", "close", "size", "scale", "window", "state", "load", "loudness", "key", "keys" };

    if (! perInstance.contains (command))
    {
        reply ("error unknown command: " + line);
        return;
    }

    if (! needs (command == "scale" || command == "load" || command == "key" ? 2 : 1))
        return;

    const auto indexText = words[1];
    const auto index = indexText.getIntValue();

    if (! indexText.containsOnly ("0123456789") || index < 0 || index >= (int) instances.size())
    {
        reply ("error " + command + " " + indexText + ": no such instance");
        return;
    }

    auto& instance = *instances[(size_t) index];

    if (command == "open")
    {
        openView (instance);
        return;
    }

    if (command == "state")
    {
        reportState (instance);
        return;
    }

    if (command == "load")
    {
        loadState (instance, words[2]);
        return;
    }

    if (command == "loudness")
    {
        reportLoudness (instance);
        return;
    }

    if (instance.open == nullptr)
    {
        reply ("error " + command + " " + indexText + ": no open window");
        return;
    }

    if (command == "close")
    {
        closeView (instance);
        reply ("closed " + indexText);
    }
    else if (command == "size")
        reportSize (instance);
    else if (command == "scale")
        scaleView (instance, words[2]);
    else if (command == "key")
        handKey (instance, words[2]);
    else if (command == "keys")
        reportKeys (instance);
    else if (command == "window")
        reply ("window " + indexText + " " + juce::String ((juce::uint64) instance.open->window));
}

//==============================================================================
void ViewHost::openView (Instance& instance)
{
    const auto prefix = "error open " + juce::String (instance.index) + ": ";

    if (instance.open != nullptr)
    {
        reply (prefix + "already open");
        return;
    }

    auto open = std::make_unique<OpenView>();
    open->view = IPtr<Steinberg::IPlugView>::adopt (instance.controller->createView (vst::ViewType::kEditor));

    if (open->view == nullptr)
    {
        reply (prefix + "the controller created no editor view");
        return;
    }

    if (open->view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        reply (prefix + "the view does not embed into X11 windows");
        return;
    }

    Steinberg::ViewRect rect {};
    if (open->view->getSize (&rect) != kResultTrue || rect.getWidth() <= 0 || rect.getHeight() <= 0)
        rect = { 0, 0, 640, 480 };

    const auto screen = DefaultScreen (display);
    const auto x = windowMargin + (instance.index % 3) * windowColumnStep;
    const auto y = windowMargin + (instance.index / 3) * windowRowStep;

    // Black where the plug-in paints nothing, so a window it stopped serving shows.
    open->window = XCreateSimpleWindow (display, RootWindow (display, screen), x, y,
                                        (unsigned int) rect.getWidth(), (unsigned int) rect.getHeight(), 0,
                                        BlackPixel (display, screen), BlackPixel (display, screen));

    const auto title = "Ostrevan " + juce::String (instance.index);
    XStoreName (display, open->window, title.toRawUTF8());

    // Without a position hint a window manager may place it anywhere.
    XSizeHints hints {};
    hints.flags = PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints (display, open->window, &hints);
    XSetWMProtocols (display, open->window, &deleteWindowAtom, 1);
    // As a DAW's window, it takes keys for its shortcuts.
    XSelectInput (display, open->window, KeyPressMask | KeyReleaseMask);
    XMapWindow (display, open->window);
    XSync (display, False);

    if (options.loop == LoopMode::own)
        open->ownLoop = std::make_unique<HostRunLoop> ("the run loop of window " + juce::String (instance.index));

    open->frame = std::make_unique<Frame> (display, open->window, open->ownLoop != nullptr ? *open->ownLoop : sharedLoop);
    open->view->setFrame (open->frame.get());

    if (open->view->attached (reinterpret_cast<void*> (open->window), Steinberg::kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        open->view->setFrame (nullptr);
        open->view = nullptr;
        XDestroyWindow (display, open->window);
        XSync (display, False);
        reply (prefix + "the view refused to attach");
        return;
    }

    if (open->view->getSize (&rect) != kResultTrue)
        rect = {};

    const auto window = open->window;
    instance.open = std::move (open);
    reply ("opened " + juce::String (instance.index) + " " + juce::String ((juce::uint64) window) + " "
           + juce::String (rect.getWidth()) + " " + juce::String (rect.getHeight()));
}

void ViewHost::closeView (Instance& instance)
{
    auto open = std::move (instance.open);

    if (open == nullptr)
        return;

    // In a DAW's order: the view lets go of the window first, then of the frame, then goes.
    open->view->removed();
    open->view->setFrame (nullptr);
    open->view = nullptr;

    XDestroyWindow (display, open->window);
    XSync (display, False);
}

void ViewHost::reportSize (Instance& instance)
{
    Steinberg::ViewRect rect {};
    instance.open->view->getSize (&rect);

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, instance.open->window, &attributes);

    reply ("size " + juce::String (instance.index) + " " + juce::String (rect.getWidth()) + " " + juce::String (rect.getHeight())
           + " window " + juce::String (attributes.width) + " " + juce::String (attributes.height));
}

void ViewHost::scaleView (Instance& instance, const juce::String& text)
{
    // strtod, unlike the framework's parser, takes "nan" and "inf", which a host may pass on.
    char* end = nullptr;
    const auto factor = std::strtod (text.toRawUTF8(), &end);

    if (end == text.toRawUTF8() || *end != 0)
    {
        reply ("error scale " + juce::String (instance.index) + ": not a number: " + text);
        return;
    }

    const Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling (instance.open->view);

    if (scaling == nullptr)
    {
        reply ("scaled " + juce::String (instance.index) + " " + describeResult (kNoInterface));
        return;
    }

    const auto result = scaling->setContentScaleFactor ((Steinberg::IPlugViewContentScaleSupport::ScaleFactor) factor);
    reply ("scaled " + juce::String (instance.index) + " " + describeResult (result));
}

void ViewHost::handKey (Instance& instance, const juce::String& name)
{
    // The SDK's virtual key codes (pluginterfaces/base/keycodes.h) of the keys a test names; any
    // other name is one character, handed over as typed.
    static const std::map<juce::String, Steinberg::int16> virtualKeys { { "BackSpace", 1 }, { "Tab", 2 }, { "Return", 4 },
                                                                        { "Escape", 6 },    { "space", 7 } };
    const auto known = virtualKeys.find (name);

    if (known == virtualKeys.end() && name.length() != 1)
    {
        reply ("error key " + juce::String (instance.index) + ": not a key: " + name);
        return;
    }

    const auto character = (Steinberg::char16) (known != virtualKeys.end() ? (known->second == 7 ? ' ' : 0) : name[0]);
    const auto virtualKey = known != virtualKeys.end() ? known->second : (Steinberg::int16) 0;

    // As hosts that keep the keyboard for their own window do: the press, then the release once
    // the plug-in's messages of the press have run.
    const auto down = instance.open->view->onKeyDown (character, virtualKey, 0);
    heldKey = HeldKey { &instance, character, virtualKey, down, HostRunLoop::Clock::now() + std::chrono::milliseconds (50) };
}

void ViewHost::releaseKey()
{
    const auto key = *std::exchange (heldKey, std::nullopt);
    const auto taken = [] (tresult result) { return juce::String (result == kResultTrue ? "taken" : "passed"); };
    auto answer = "key " + juce::String (key.instance->index) + " " + taken (key.down);

    // A window closed meanwhile gets no release. One that went elsewhere than its press would
    // leave the host's key held, or release one the host never saw pressed.
    if (key.instance->open != nullptr)
        if (const auto up = key.instance->open->view->onKeyUp (key.character, key.virtualKey, 0); up != key.down)
            answer << ", release " << taken (up);

    reply (answer);
}

void ViewHost::reportKeys (Instance& instance)
{
    const auto& keys = instance.open->keysReceived;
    reply (("keys " + juce::String (instance.index) + " " + juce::String (keys.size()) + " " + keys.joinIntoString (" ")).trimEnd());
}

void ViewHost::reportEdits()
{
    juce::StringArray entries;

    for (auto& instance : instances)
    {
        for (const auto& edit : instance->handler.recorded())
        {
            auto entry = juce::String (instance->index) + ":" + edit.kind + ":" + juce::String (edit.id);

            if (std::strcmp (edit.kind, "perform") == 0)
                entry << ":" << juce::String (edit.value, 6);

            entries.add (entry);
        }
    }

    reply (("edits " + juce::String (entries.size()) + " " + entries.joinIntoString (" ")).trimEnd());
}

void ViewHost::reportParameterId (const juce::String& title)
{
    auto& controller = *instances.front()->controller;

    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        vst::ParameterInfo info {};

        if (controller.getParameterInfo (i, info) == kResultOk && vst3::toString (info.title).equalsIgnoreCase (title))
        {
            reply ("param " + title + " " + juce::String (info.id));
            return;
        }
    }

    reply ("error param " + title + ": no such parameter");
}

void ViewHost::reportState (Instance& instance)
{
    // What a DAW saves with the project: the component's chunk, one line of base64.
    MemoryStream stream;
    const auto result = instance.component->getState (&stream);

    if (result != kResultOk)
    {
        reply ("error state " + juce::String (instance.index) + ": " + describeResult (result));
        return;
    }

    const auto& data = stream.bytes();
    reply ("state " + juce::String (instance.index) + " " + juce::Base64::toBase64 (data.data(), data.size()));
}

void ViewHost::loadState (Instance& instance, const juce::String& text)
{
    // What a DAW does when it opens a project: the component gets the chunk it saved.
    juce::MemoryOutputStream chunk;

    if (! juce::Base64::convertFromBase64 (chunk, text))
    {
        reply ("error load " + juce::String (instance.index) + ": not base64");
        return;
    }

    MemoryStream stream;
    stream.write (const_cast<void*> (chunk.getData()), (Steinberg::int32) chunk.getDataSize(), nullptr);
    stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    reply ("loaded " + juce::String (instance.index) + " " + describeResult (instance.component->setState (&stream)));
}

void ViewHost::reportLoudness (Instance& instance)
{
    // Short-term loudness of the output; -120 until the instance has put out any signal.
    float lufs = 0.0f;

    {
        const std::lock_guard<std::mutex> lock (instance.meterLock);
        lufs = instance.outputMeter.windowLufs();
    }

    reply ("loudness " + juce::String (instance.index) + " " + juce::String (lufs, 2));
}

void ViewHost::setEffectGain (const juce::String& text)
{
    char* end = nullptr;
    const auto db = std::strtod (text.toRawUTF8(), &end);

    if (end == text.toRawUTF8() || *end != 0 || ! std::isfinite (db) || db < -60.0 || db > 24.0)
    {
        reply ("error gain: not a dB value from -60 to 24: " + text);
        return;
    }

    if (options.chainSource < 0)
    {
        reply ("error gain: no --chain to put it in");
        return;
    }

    effectGainDb = db;
    reply ("gain " + juce::String (db, 2));
}

//==============================================================================
void ViewHost::shutdown()
{
    for (auto& instance : instances)
        closeView (*instance);

    stopAudio();

    for (auto& instance : instances)
    {
        if (instance->processing)
            instance->processor->setProcessing (false);

        if (instance->active)
            instance->component->setActive (false);

        instance->release();
    }

    instances.clear();
    module = nullptr;

    if (display != nullptr)
        XCloseDisplay (std::exchange (display, nullptr));
}

void ViewHost::reply (const juce::String& line)
{
    std::fputs ((line + "\n").toRawUTF8(), replies);
    std::fflush (replies);
}
} // namespace

//==============================================================================
std::optional<std::vector<double>> parseRoles (const juce::String& text)
{
    std::vector<double> roles;

    for (const auto& word : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto role = word.trim().toLowerCase();

        if (role == "none")
            roles.push_back (0.0);
        else if (role == "inst")
            roles.push_back (0.5);
        else if (role == "vocal")
            roles.push_back (1.0);
        else
            return std::nullopt;
    }

    if (roles.empty())
        return std::nullopt;

    return roles;
}

std::optional<std::vector<double>> parseLevels (const juce::String& text)
{
    std::vector<double> levels;

    for (const auto& word : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto trimmed = word.trim();

        if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-.0123456789"))
            return std::nullopt;

        const auto level = trimmed.getDoubleValue();

        if (! (level >= -60.0 && level <= 0.0))
            return std::nullopt;

        levels.push_back (level);
    }

    if (levels.empty())
        return std::nullopt;

    return levels;
}

std::optional<std::pair<int, int>> parseChain (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", {});

    if (parts.size() != 2 || ! parts[0].trim().containsOnly ("0123456789") || ! parts[1].trim().containsOnly ("0123456789")
        || parts[0].trim().isEmpty() || parts[1].trim().isEmpty())
        return std::nullopt;

    const auto source = parts[0].trim().getIntValue(), target = parts[1].trim().getIntValue();

    // The source is processed first in each round, so its block is there for the target.
    if (source >= target)
        return std::nullopt;

    return std::make_pair (source, target);
}

std::optional<LoopMode> parseLoopMode (const juce::String& text)
{
    if (text == "shared")
        return LoopMode::shared;

    if (text == "own")
        return LoopMode::own;

    return std::nullopt;
}

int run (const Options& options)
{
    ViewHost host (options);
    return host.run();
}

} // namespace trw::viewhost
