# The Ardour set-up the Ardour scripts share (sourced, not run): Ardour 7 on a virtual display (Xvfb)
# under a window manager with JACK's dummy driver, in a private home, a session holding one VOCAL
# instance on a track, and its window opened from the mixer strip, as a user opens it. Everything
# runs in a private home, display and JACK server, so a user's own Ardour and JACK set-up is
# neither read nor changed. Installs what it needs with apt when it is missing (run as root).
#
# The script that sources it calls, in order:
#   ardour_options "$@"              the options every Ardour script takes (below); sets `bundle`,
#                                    `window_manager` and `repeat`
#   ardour_prepare NAME              work folder, home, display, window manager, JACK, the scan
#   ardour_create_session [LUA]      the session; LUA is more of ardour7-lua's session set-up,
#                                    run with the session as `s` before it is saved
#   ardour_open                      Ardour with the session, its main window showing the mixer
#   ardour_open_plugin_window        the plug-in's window; sets `plugin` and `view`
# and has `fail`, `shot` and `$work` (screenshots and logs) at hand.
#
# Options:
#   --wm openbox|xfwm4     the window manager: openbox (the default) focuses on click, as most
#                          desktops do; xfwm4 is Xfce's
#   --repeat N             how many times a script that repeats its steps goes through them (1)
#   path/to/Ostrevan.vst3  the bundle (the test build's by default)
#
# Every process it starts runs in a session of its own, so an interrupt reaches only the script,
# which then ends them in order: Ardour first, so that JACK closes Ardour's client, then JACK,
# which takes its semaphores, shared memory and registry entry out of /dev/shm, then the window
# manager and the display. A JACK server that had to be killed is cleared up after by JACK itself
# (see stop_jack); no other JACK server's files are touched.

set -euo pipefail

ardour_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
started=$SECONDS
work=""
ardour_pid="" jackd_pid="" wm_pid="" xvfb_pid=""

ardour_options()
{
    bundle="" window_manager=openbox repeat=1
    while (($# > 0)); do
        case $1 in
            --wm) window_manager=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
            --repeat) repeat=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
            -*) echo "unknown option $1" >&2; exit 2 ;;
            *) bundle=$1; shift ;;
        esac
    done
    bundle=${bundle:-$ardour_root/build-tests/Ostrevan_artefacts/Release/VST3/Ostrevan.vst3}

    case $window_manager in
        openbox | xfwm4) ;;
        *) echo "--wm takes openbox or xfwm4, not '$window_manager'" >&2; exit 2 ;;
    esac
    if [[ ! $repeat =~ ^[1-9][0-9]*$ ]]; then
        echo "--repeat takes a count of 1 or more, not '$repeat'" >&2
        exit 2
    fi
    if [[ ! -f $bundle/Contents/x86_64-linux/Ostrevan.so ]]; then
        echo "no plug-in bundle at $bundle" >&2
        exit 2
    fi

    local needed=(ardour7-lua ardour jackd Xvfb openbox xdotool xwininfo xdpyinfo import python3 setsid)
    local packages=(ardour jackd2 xvfb openbox xdotool x11-utils imagemagick python3 util-linux)
    if [[ $window_manager == xfwm4 ]]; then
        needed+=(xfwm4 dbus-run-session)
        packages+=(xfwm4 xfconf dbus-x11)
    fi
    for tool in "${needed[@]}"; do
        if ! command -v "$tool" > /dev/null; then
            apt-get update
            DEBIAN_FRONTEND=noninteractive apt-get install -y "${packages[@]}"
            break
        fi
    done
}

# Asks a process group (each child leads its own) to end and waits for its leader. A group still
# there after ten seconds is killed, and the answer is false.
stop_group()
{
    local pid=$1 ended=true
    [[ -n $pid ]] || return 0
    kill -TERM -- "-$pid" 2> /dev/null || true
    for _ in $(seq 100); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
        kill -KILL -- "-$pid" 2> /dev/null || true
        ended=false
    fi
    wait "$pid" 2> /dev/null || true
    $ended
}

# JACK takes its server's semaphores, shared memory and registry entry out of /dev/shm when it
# ends on its own. A server that had to be killed leaves them, and its registry entry takes one of
# the registry's eight places ("Too many servers already active"): a server of the same name takes
# all of it over when it starts and gives it back when it ends, so one is started for a moment.
# The server's own semaphores and socket, named after it, go last.
stop_jack()
{
    if ! stop_group "$jackd_pid"; then
        setsid jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >> "$work/jackd.log" 2>&1 &
        jackd_pid=$!
        sleep 2
        stop_group "$jackd_pid" || true
    fi
    if [[ -n ${JACK_DEFAULT_SERVER:-} ]]; then
        rm -f "/dev/shm/jack_sem.$(id -u)_${JACK_DEFAULT_SERVER}_"* "/dev/shm/jack_${JACK_DEFAULT_SERVER}_"*
    fi
}

ardour_cleanup()
{
    stop_group "$ardour_pid" || true
    [[ -z $jackd_pid ]] || stop_jack
    stop_group "$wm_pid" || true
    stop_group "$xvfb_pid" || true
    ardour_pid="" jackd_pid="" wm_pid="" xvfb_pid=""
}
trap ardour_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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

    # A display and a JACK server of our own. The server is named after the display, so the names
    # stay few: a registry entry that a killed server left is taken over by the next run on that
    # display.
    local display=90
    while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
        display=$((display + 1))
    done
    export DISPLAY=:$display
    export JACK_DEFAULT_SERVER=ostrevan-ardour-$display

    setsid Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        xdpyinfo -display "$DISPLAY" > /dev/null 2>&1 && break
        sleep 0.1
    done

    if [[ $window_manager == xfwm4 ]]; then
        setsid dbus-run-session -- xfwm4 --compositor=off > "$work/wm.log" 2>&1 &
    else
        setsid openbox > "$work/wm.log" 2>&1 &
    fi
    wm_pid=$!
    setsid jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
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
    setsid ardour -n -a "$session_file" > "$work/ardour.log" 2>&1 &
    ardour_pid=$!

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
