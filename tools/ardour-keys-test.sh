#!/usr/bin/env bash
# Checks in Ardour 7 that Ardour's own keys keep working around the plug-in's window: after each
# of the ways a user leaves the window (below), Space must start or stop Ardour's transport. The
# set-up is tools/ardour-session.sh's: Ardour with JACK's dummy driver on a virtual display under
# a window manager, a session with one VOCAL instance, its window opened from the mixer strip.
# Ardour's transport is read through its OSC surface (the transport speed), which the session
# switches on. Every case runs; exit status 0 when Space reached Ardour in all of them.
#
#   tools/ardour-keys-test.sh [--wm openbox|xfwm4] [path/to/Ostrevan.vst3]
#
# The bundle defaults to the test build's. Screenshots of each case land in the work folder it
# names. Ardour's OSC surface listens on its fixed port (3819), so one run at a time.

source "$(dirname "$0")/ardour-session.sh"
ardour_options "$@"

ardour_prepare keys
ardour_create_session
# Ardour's OSC surface on, answering queries at the port they came from.
sed -i 's|<Protocol name="Open Sound Control (OSC)" active="0"/>|<Protocol name="Open Sound Control (OSC)" active="1" address-only="0"/>|' \
    "$session_file"
grep -q 'Open Sound Control (OSC)" active="1"' "$session_file" || fail "the session has no OSC surface to switch on"
ardour_open

# Talks to Ardour's OSC surface: sends one message without arguments and, for a query, prints
# what Ardour answers about its transport ("rolling" or "stopped"; nothing when it does not answer).
osc_port=3819
osc()
{
    python3 - "$osc_port" "$1" << 'EOF' 2> /dev/null || true
import socket, struct, sys
def padded(text):
    data = text.encode()
    return data + b'\0' * (4 - len(data) % 4)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(1)
s.sendto(padded(sys.argv[2]) + padded(','), ('127.0.0.1', int(sys.argv[1])))
if sys.argv[2] == '/transport_speed':
    data, _ = s.recvfrom(1024)
    if data.startswith(padded('/transport_speed') + padded(',d')):
        print('rolling' if struct.unpack('>d', data[-8:])[0] != 0 else 'stopped')
EOF
}

transport() { osc /transport_speed; }

# Ardour listens for OSC once its session is up; the first answer says it is.
for _ in $(seq 50); do
    [[ -n $(transport) ]] && break
    sleep 0.2
done
[[ $(transport) == stopped ]] || fail "Ardour's transport cannot be read through OSC (see $work/ardour.log)"

ardour_open_plugin_window

# Presses Space and waits for the transport to change; the state it ended in, or "unchanged".
press_space()
{
    local before after
    before=$(transport)
    xdotool key space
    for _ in $(seq 25); do
        after=$(transport)
        if [[ -n $after && $after != "$before" ]]; then
            echo "$after"
            return
        fi
        sleep 0.1
    done
    echo unchanged
}

# Where the pointer rests: a point of the view, or Ardour's toolbar above it in the plug-in's window.
pointer_over_view() { xdotool mousemove --window "$view" 700 200; }
pointer_on_toolbar() { xdotool mousemove --window "$plugin" 300 16; }

# Points of the view at its first size (972 x 612), as the view tests name them.
click_view() { xdotool mousemove --window "$view" "$1" "$2" click "${@:3}" 1; }

# The pixels around a point of the view, as a hash.
pixels_near() { import -window "$view" -crop "120x30+$(($1 - 60))+$(($2 - 15))" rgb:- 2> /dev/null | md5sum; }

# Whether the X input focus rests on the view (typed keys go to its open field) for a moment.
keyboard_on_view()
{
    local settled=0
    for _ in $(seq 20); do
        if [[ $(xdotool getwindowfocus -f 2> /dev/null) == $((view)) ]]; then
            settled=$((settled + 1))
            ((settled == 3)) && return 0
        else
            settled=0
        fi
        sleep 0.1
    done
    return 1
}

# Opens a field by a double-click and waits until it shows and has the keyboard, as a user types
# once the caret shows: a double-click that the window took as two clicks is tried again, and
# when Ardour's window took the keyboard back right after the click (its window manager's focus
# notice can come after the view took the focus), a click into the field takes it again. False
# when the field never showed or never had the keyboard.
open_field()
{
    local before opened=false
    xdotool mousemove --window "$view" "$1" "$2"
    sleep 0.3
    before=$(pixels_near "$1" "$2")
    for _ in 1 2 3; do
        click_view "$1" "$2" --repeat 2 --delay 80
        for _ in $(seq 20); do
            [[ $(pixels_near "$1" "$2") != "$before" ]] && opened=true && break
            sleep 0.1
        done
        $opened && break
    done
    $opened || return 1
    for _ in 1 2 3; do
        keyboard_on_view && return 0
        click_view "$1" "$2"
    done
    return 1
}

failures=()
results=()

# Runs one case: its steps, then Space with the pointer where they left it, then, when that was
# not over the view, Space again with the pointer moved over the view. The steps must leave the
# transport as the case says (stopped unless named): a key typed into a field stays there.
check()
{
    local name=$1 steps=$2 expected=${3:-stopped} state where
    "$steps"
    sleep 0.5
    shot "case-$name"
    state=$(transport)
    [[ $state == "$expected" ]] || failures+=("$name: the transport was $state after the steps")
    for where in here view; do
        if [[ $where == view ]]; then
            [[ $pointer_left == view ]] && break
            pointer_over_view
            sleep 0.3
        fi
        state=$(press_space)
        results+=("$name (pointer over the ${where/here/$pointer_left}): $state")
        [[ $state == unchanged ]] && failures+=("$name, pointer over the ${where/here/$pointer_left}")
    done
    # Every case starts with the transport stopped, whatever Space did.
    osc /transport_stop
    for _ in $(seq 25); do
        [[ $(transport) == stopped ]] && break
        sleep 0.1
    done
}

title_bar()
{
    # The window manager's title bar, a few pixels above the plug-in window's own top edge.
    local top
    top=$(xwininfo -id "$plugin" | awk '/Absolute upper-left Y/ { print $4 }')
    xdotool mousemove 300 $((top - 10)) click 1
    pointer_left="title bar"
}

offset_gain()
{
    open_field 545 271 || failures+=("the OFFSET GAIN field did not open")
    xdotool type --delay 50 2
    xdotool key Return
    pointer_left=view
}

offset_gain_then_toolbar()
{
    offset_gain
    sleep 0.5
    pointer_on_toolbar
    pointer_left=toolbar
}

rename()
{
    open_field 452 23 || failures+=("the name field did not open")
    xdotool type --delay 50 "Lead"
    xdotool key Return
    pointer_left=view
}

rename_ended_by_escape()
{
    open_field 452 23 || failures+=("the name field did not open")
    xdotool type --delay 50 "Le d"
    xdotool key Escape
    pointer_left=view
}

chart_tab()
{
    click_view 409 364
    pointer_left=view
}

chart_tab_then_toolbar()
{
    chart_tab
    sleep 0.5
    pointer_on_toolbar
    pointer_left=toolbar
}

menu_entry()
{
    # The read-out button's menu, its Short-term entry.
    click_view 888 74
    sleep 1
    click_view 886 131
    pointer_left=view
}

fx_panel_closed()
{
    # The gear's right-click menu, its FX Gain Match entry; a click on the panel's title, then
    # Escape closes it.
    xdotool mousemove --window "$view" 952 23 click 3
    sleep 1
    click_view 980 192
    sleep 1
    click_view 300 90
    sleep 0.5
    shot "fx-panel-open"
    xdotool key Escape
    pointer_left=view
}

# The history chart's RANGE text opens its popup, which takes the keyboard; then a click on
# Ardour's toolbar above the view, as a user goes back to Ardour with the popup still open. The
# keyboard must stay with Ardour. A popup that closed again at once, as the framework closes a
# call-out while Ardour's window still counts as the active one (see open_field), is opened again.
range_popup_then_toolbar()
{
    local opened=false
    for _ in 1 2 3; do
        click_view 702 364
        keyboard_on_view && opened=true && break
        sleep 0.5
    done
    shot "range-popup-open"
    $opened || failures+=("range-popup-then-toolbar: the popup did not take the keyboard")
    xdotool mousemove --window "$plugin" 300 16 click 1
    sleep 0.5
    if keyboard_on_view; then
        failures+=("range-popup-then-toolbar: the keyboard went back to the view")
    fi
    pointer_left=toolbar
}

check "title-bar" title_bar
check "offset-gain-typed" offset_gain
check "offset-gain-typed-toolbar" offset_gain_then_toolbar
check "renamed" rename
check "chart-tab-clicked" chart_tab
check "chart-tab-clicked-toolbar" chart_tab_then_toolbar
check "rename-ended-by-escape" rename_ended_by_escape
check "menu-entry-picked" menu_entry
check "fx-panel-closed-by-escape" fx_panel_closed
check "range-popup-then-toolbar" range_popup_then_toolbar

# The Learn flow: playback started with Space, MATCH TO INST clicked, Space stops it.
learn()
{
    press_space > /dev/null
    click_view 667 82
    pointer_left=view
}
check "match-to-inst-clicked" learn rolling

printf '%s\n' "${results[@]}" | tee "$work/results.log"
if ((${#failures[@]} > 0)); then
    fail "Space did not reach Ardour: $(printf '%s; ' "${failures[@]}")"
fi

echo "PASS: Space reached Ardour's transport in every case ($((SECONDS - started)) s; screenshots in $work)"
