# The plug-in's changes to JUCE's juce_gui_basics: every window embedded in a host window keeps its
# own parent position, so several open windows of one host process each follow the mouse; a late
# focus notice leaves a component that already took the focus alone; an embedded window under the
# pointer waits a moment before it takes a focus loss as real, since a window manager that
# focuses on click moves the focus to the host's window before the click comes down to ours, and
# takes the focus back at once when a click into it while a text field is being typed into sent
# the keys to the host's window (the window manager's early hand-over, or the host's toolkit's
# late one for the click's time); a click on the host's own window around an embedded window
# that holds the keys gives the host's window the keys, also under window managers that move no
# focus on a click into the active window (told by the X Input extension's raw button events,
# libXi loaded at run time); and an embedded window passes the keys it does not use on to the
# host's window, as on Windows. Every
# target that links the module (the plug-in's shared code, the host, the tests) compiles the copy.
#
# Only a file that juce_gui_basics.cpp includes by a relative path is patched, so the module's
# headers, found through the installed module folder by every other translation unit, stay the same.

ostrevan_patch_juce_module(juce_gui_basics ${PROJECT_SOURCE_DIR}/plugin/vst3/juce_gui_basics.patch
                           juce_gui_basics juce_gui_basics.cpp)
