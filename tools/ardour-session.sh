# The Ardour set-up the Ardour scripts share (sourced, not run): Ardour 7 on a virtual display
# (Xvfb) under a window manager (openbox) with JACK's dummy driver, in a private home, a session
# holding one VOCAL instance on a track, and its window opened from the mixer strip, as a user
# opens it. Everything runs in a private home, display and JACK server, so a user's own Ardour
# set-up is neither read nor changed. Installs what it needs with apt when it is missing (run as
# root).
#
# The script that sources it sets `bundle` (the plug-in bundle) and then calls, in order:
#   ardour_prepare NAME              work folder, home, display, window manager, JACK, the scan
#   ardour_create_session [LUA]      the session; LUA is more of ardour7-lua's session set-up,
#                                    run with the session as `s` before it is saved
#   ardour_open                      Ardour with the session, its main window showing the mixer
#   ardour_open_plugin_window        the plug-in's window; sets `plugin` and `view`
# and has `fail`, `shot` and `$work` (screenshots and logs) at hand.

set -euo pipefail

ardour_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bundle=${bundle:-$ardour_root/build-tests/Ostrevan_artefacts/Release/VST3/Ostrevan.vst3}
started=$SECONDS
pids=()
work=""

if [[ ! -f $bundle/Contents/x86_64-linux/Ostrevan.so ]]; then
    echo "no plug-in bundle at $bundle" >&2
    exit 2
fi

needed=(ardour7-lua ardour jackd Xvfb openbox xdotool xwininfo xdpyinfo import python3)
for tool in "${needed[@]}"; do
    if ! command -v "$tool" > /dev/null; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y ardour jackd2 xvfb openbox xdotool x11-utils imagemagick python3
        break
    fi
done

ardour_cleanup()
{
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2> /dev/null || true
    done
    wait 2> /dev/null || true
}
trap ardour_cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    import -display "$DISPLAY" -window root "$work/failure.png" 2> /dev/null || true
    echo "screenshots and logs: $work" >&2
    exit 1
}

shot()
{
    import -display "$DISPLAY" -window root "$work/$1.png" 2> /dev/null || true
}

# A window that shows; xdotool's own waiting gives up on a window that goes while it looks.
windowNamed()
{
    local found=""
    for _ in $(seq "$2"); do
        found=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1 || true)
        [[ -n $found ]] && break
        sleep 1
    done
    echo "$found"
}

ardour_prepare()
{
    session_name=$1
    work=$(mktemp -d "/tmp/ostrevan-ardour-$session_name.XXXXXX")

    # A private home: Ardour's settings, its plug-in cache and the bundle's copy live there.
    export HOME=$work/home
    mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7"
    cp -r "$bundle" "$HOME/.vst3/Ostrevan.vst3"

    # Not a first start (no welcome wizard), JACK as the audio system (no engine dialog), no warning
    # about locked memory, and the main window at a known place, showing the mixer.
    touch "$HOME/.config/ardour7/.a7"
    cat > "$HOME/.config/ardour7/config" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config/>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000" buffer-size="512" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
    cat > "$HOME/.config/ardour7/instant.xml" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <no-memory-warning/>
  <Main x="0" y="0" w="1400" h="900" current-tab="mixer"/>
</instant>
EOF

    # A display and a JACK server of our own.
    local display=90
    while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
        display=$((display + 1))
    done
    export DISPLAY=:$display
    export JACK_DEFAULT_SERVER=ostrevan-ardour-$$

    Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        xdpyinfo -display "$DISPLAY" > /dev/null 2>&1 && break
        sleep 0.1
    done

    openbox > "$work/openbox.log" 2>&1 &
    pids+=($!)
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    pids+=($!)
    sleep 2

    # Ardour finds VST3 plug-ins through its scanner's cache.
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Ostrevan.vst3" \
        > "$work/scan.log" 2>&1 || fail "Ardour's scanner could not index the bundle (see $work/scan.log)"
}

ardour_create_session()
{
    session=$work/session
    session_file=$session/$session_name.ardour

    # The session, made headless: one track with the plug-in, its role set to VOCAL.
    cat > "$work/session.lua" << EOF
AudioEngine:set_backend ("JACK", "", "")
local s = create_session ("$session", "$session_name", 48000)
assert (s, "no session")
local tracks = s:new_audio_track (1, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local plugin = ARDOUR.LuaAPI.new_plugin (s, "Ostrevan", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "Ardour does not know the plug-in")
tracks:front ():add_processor_by_index (plugin, 0, nil, true)
-- The role parameter's normalised value: 1 is VOCAL.
assert (ARDOUR.LuaAPI.set_plugin_insert_param (plugin:to_insert (), 0, 1.0), "role not set")
${1:-}
s:save_state ("", false, false, false, false, false)
close_session ()
EOF
    ardour7-lua "$work/session.lua" > "$work/session.log" 2>&1 || fail "no session (see $work/session.log)"
    [[ -f $session_file ]] || fail "no session file (see $work/session.log)"
}

ardour_open()
{
    ardour -n -a "$session_file" > "$work/ardour.log" 2>&1 &
    pids+=($!)

    main=$(windowNamed "$session_name - Ardour" 120)
    [[ -n $main ]] || fail "Ardour's window did not show (see $work/ardour.log)"
    sleep 3
    xdotool windowactivate --sync "$main" key alt+m
    sleep 2
    shot 1-mixer
}

ardour_open_plugin_window()
{
    # The plug-in's entry in the track's strip, the first processor above the fader, where the
    # mixer puts it in a main window at the top left of the screen.
    xdotool mousemove 342 235 click --repeat 2 --delay 80 1
    plugin=$(windowNamed "Vocal: Ostrevan" 30)
    [[ -n $plugin ]] || fail "the plug-in window did not open from the mixer strip"
    sleep 2
    shot 2-plugin-window

    # The view's own window inside Ardour's: the innermost one of the editor's size (Ardour's own
    # holder around it has that size too).
    view=$(xwininfo -tree -id "$plugin" | awk '/972x612/ { last = $1 } END { print last }')
    [[ -n $view ]] || fail "no view window inside the plug-in window"
}
