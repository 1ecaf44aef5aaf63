#!/usr/bin/env bash
# Renames the plug-in in Ardour 7 as a user does and checks that the name reached the project:
# the set-up of tools/ardour-session.sh (Ardour on a virtual display under a window manager with
# JACK's dummy driver, a session holding one VOCAL instance on a track, its window opened from the
# mixer strip), then the VOCAL tab double-clicked, "Lead" typed (with a click into the field
# half-way) and Return pressed, the session saved, and the name looked up in the plug-in's chunk
# in the saved session file. Exit status 0 when the name is there.
#
#   tools/ardour-rename-test.sh [path/to/Ostrevan.vst3]
#
# The bundle defaults to the test build's. Screenshots of each step land in the work folder it
# names.

bundle=${1:-}
source "$(dirname "$0")/ardour-session.sh"
name=Lead

ardour_prepare rename
ardour_create_session
ardour_open
ardour_open_plugin_window

# Double-click on the VOCAL tab and type the name as a user does: the first letters, then a click
# into the field after them (the window manager gives Ardour's window the focus first) and the
# rest.
xdotool mousemove --window "$view" 452 23 click --repeat 2 --delay 80 1
sleep 1
xdotool type --delay 50 "${name:0:2}"
sleep 0.5
xdotool mousemove --window "$view" 482 23 click 1
sleep 0.5
xdotool type --delay 50 "${name:2}"
sleep 0.5
shot 3-typed
xdotool key Return
sleep 1
shot 4-renamed

# Typing is over: the keyboard is Ardour's again, for its shortcuts.
focus=$(xdotool getwindowfocus -f)
echo "keyboard after Return: window $focus (the view is $((view)), the plug-in window $plugin)" > "$work/focus.log"
[[ $focus != $((view)) ]] || fail "the keyboard stayed on the plug-in's view after Return"

# Save from the main window, whose keys are Ardour's own.
xdotool windowactivate --sync "$main"
sleep 0.5
xdotool key ctrl+s
sleep 2
shot 5-saved

python3 - "$session_file" "$name" << 'EOF' || fail "the name is not in the saved session"
import base64, re, sys
text = open(sys.argv[1]).read()
wanted = ('instanceName="%s"' % sys.argv[2]).encode()
chunks = [base64.b64decode(c) for c in re.findall(r'<chunk>([^<]*)</chunk>', text)]
sys.exit(0 if any(wanted in c for c in chunks) else 1)
EOF

echo "PASS: Ardour saved the instance name \"$name\" ($((SECONDS - started)) s; screenshots in $work)"
