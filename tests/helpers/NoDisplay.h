#pragma once

#include <cstdlib>

// JUCE connects to ":0.0" when DISPLAY is unset, and the window tests may be running a virtual
// display there at the same moment: a headless test process that joined it would die with it.
// Naming a display that nobody serves keeps these processes off every X server.
inline void useNoDisplay()
{
    setenv ("DISPLAY", ":65535", 1);
}
