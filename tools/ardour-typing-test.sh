#!/usr/bin/env bash
# Types into the plug-in's fields in Ardour 7 as a user does, and checks that every letter reached
# the project. The set-up is tools/ardour-session.sh's (Ardour on a virtual display under a window
# manager with JACK's dummy driver, a session holding one VOCAL instance on a track, its window
# opened from the mixer strip). Then, as many times as --repeat says, two flows that each click
# into a field half-way through the typing, where the caret is to go:
#   - the name: the VOCAL tab double-clicked, the name's first two letters typed, a click into the
#     field after them, the rest typed, Return;
#   - OFFSET GAIN: its value double-clicked, a digit typed, a click into the field, ".5" typed,
#     Return.
# After each, the keyboard must be Ardour's again, and the session, saved from Ardour's main
# window, must hold the whole name or value (section A's offset) in the plug-in's chunk. Exit
# status 0 when nothing typed was lost.
#
#   tools/ardour-typing-test.sh [--repeat N] [--wm openbox|xfwm4] [path/to/Ostrevan.vst3]
#
# The bundle defaults to the test build's. Screenshots of each step land in the work folder it
# names.

source "$(dirname "$0")/ardour-session.sh"
ardour_options "$@"

ardour_prepare typing
ardour_create_session
ardour_open
ardour_open_plugin_window

# What the plug-in's chunk in the saved session holds: the instance name, or section A's offset.
saved()
{
    python3 - "$session_file" "$1" << 'EOF'
import base64, re, sys
text = open(sys.argv[1]).read()
pattern = rb'instanceName="([^"]*)"' if sys.argv[2] == 'name' else rb'<PARAM id="offset_A" value="([^"]*)"'
for chunk in re.findall(r'<chunk>([^<]*)</chunk>', text):
    found = re.search(pattern, base64.b64decode(chunk))
    if found:
        print(found.group(1).decode())
EOF
}

# Saves from the main window, whose keys are Ardour's own.
save()
{
    xdotool windowactivate --sync "$main"
    sleep 0.5
    xdotool key ctrl+s
    sleep 2
}

lost=()

# Opens a field by a double-click at the view's point X Y, types its text in two parts with a
# click into the open field at CLICK_X CLICK_Y between them, and ends it by Return. A typed key
# that went to Ardour instead is lost.
type_with_a_click()
{
    local x=$1 y=$2 click_x=$3 click_y=$4 first=$5 rest=$6 what=$7
    xdotool mousemove --window "$view" "$x" "$y" click --repeat 2 --delay 80 1
    sleep 1
    xdotool type --delay 50 "$first"
    sleep 0.5
    xdotool mousemove --window "$view" "$click_x" "$click_y" click 1
    sleep 0.5
    xdotool type --delay 50 "$rest"
    sleep 0.5
    shot "$run-$what-typed"
    xdotool key Return
    sleep 1
}

# Typing is over: the keyboard is Ardour's again, for its shortcuts.
keyboard_back()
{
    local focus
    focus=$(xdotool getwindowfocus -f)
    echo "run $run, $1: keyboard after Return on window $focus (the view is $((view)))" >> "$work/focus.log"
    [[ $focus != $((view)) ]] || lost+=("run $run, $1: the keyboard stayed on the plug-in's view after Return")
}

names=(Lead Bass Keys Horn Alto Tuba Oboe Harp Solo Duet)
for ((run = 1; run <= repeat; run++)); do
    # Each run names a value the run before did not, so that one that did not land shows.
    name=${names[(run - 1) % ${#names[@]}]}
    digit=$(((run - 1) % 9 + 1))

    # The VOCAL tab, and a click into the field after the two letters.
    type_with_a_click 452 23 482 23 "${name:0:2}" "${name:2}" name
    keyboard_back name
    save
    got=$(saved name)
    [[ $got == "$name" ]] || lost+=("run $run, name: \"$name\" typed, \"$got\" saved")

    # The OFFSET GAIN value, and a click into the field right of the digit.
    type_with_a_click 545 271 575 271 "$digit" ".5" offset
    keyboard_back offset
    save
    got=$(saved offset)
    [[ $got == "$digit.5" ]] || lost+=("run $run, OFFSET GAIN: $digit.5 typed, $got saved")

    echo "run $run of $repeat: ${#lost[@]} lost so far"
done

if ((${#lost[@]} > 0)); then
    printf '%s\n' "${lost[@]}" > "$work/lost.log"
    fail "typing was lost: $(printf '%s; ' "${lost[@]}")"
fi

echo "PASS: nothing typed was lost in $repeat runs of both flows under $window_manager ($((SECONDS - started)) s; screenshots in $work)"
