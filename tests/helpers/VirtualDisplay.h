#pragma once

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// An X server of the test process's own (Xvfb), so real windows never reach the developer's
// desktop and parallel test processes never share one.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { stop(); }

    // Xvfb picks a free display itself and writes its number to the descriptor it is given.
    bool start (int width, int height)
    {
        int pipeEnds[2];
        if (pipe (pipeEnds) != 0)
            return false;

        const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
        serverPid = fork();

        if (serverPid == 0)
        {
            detachFromTestOutput();
            close (pipeEnds[0]);
            const auto fd = std::to_string (pipeEnds[1]);
            execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", (char*) nullptr);
            _exit (127);
        }

        close (pipeEnds[1]);

        if (serverPid < 0)
        {
            close (pipeEnds[0]);
            return false;
        }

        std::string number;
        char c = 0;
        while (read (pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (pipeEnds[0]);

        if (number.empty())
        {
            stop();
            return false;
        }

        displayName = ":" + number;
        return true;
    }

    // A window manager on the display (openbox), as on a desktop: it decides which window has
    // the input focus, and menus and call-outs close when their window loses it. Call after
    // start(); the caller waits until it manages the screen (see waitUntilManaged).
    bool startWindowManager()
    {
        if (displayName.empty())
            return false;

        managerPid = fork();

        if (managerPid == 0)
        {
            detachFromTestOutput();
            setenv ("DISPLAY", displayName.c_str(), 1);
            execlp ("openbox", "openbox", "--sm-disable", (char*) nullptr);
            _exit (127);
        }

        return managerPid > 0;
    }

    void stop()
    {
        if (managerPid > 0)
        {
            kill (managerPid, SIGTERM);
            waitpid (managerPid, nullptr, 0);
            managerPid = -1;
        }

        if (serverPid > 0)
        {
            kill (serverPid, SIGTERM);
            waitpid (serverPid, nullptr, 0);
            serverPid = -1;
        }
    }

    // ":N", empty until the server runs.
    const std::string& name() const noexcept { return displayName; }

private:
    // In a child about to exec: it goes with this process, however it ends, and keeps none of
    // its output pipes open, as ctest waits for those to close.
    static void detachFromTestOutput()
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const auto devNull = open ("/dev/null", O_WRONLY);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);
    }

    pid_t serverPid = -1;
    pid_t managerPid = -1;
    std::string displayName;

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;
};
