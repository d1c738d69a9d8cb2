#!/usr/bin/env bash
# start|stop a private sound server in DIR: two null sinks (vexo_sink_a, the default, and
# vexo_sink_b) and a 440 Hz sine source (vexo_sine, the default source).
# source DIR NAME HZ [DESCRIPTION] plugs another capture device into the running server, a HZ sine
# or (HZ 0) a silent one, printing its module index; remove-source DIR NAME unplugs it. Both work
# the same on either kind of server.
# Clients reach it through PULSE_SERVER=unix:DIR/native.
#
# The server is of the kind the machine has: a PulseAudio daemon where pulseaudio is installed, or,
# where PipeWire's PulseAudio server is the machine's sound system, PipeWire with its session manager
# and its PulseAudio server. Either runs with its own runtime, home, config and state folders and
# never touches the user's session or devices. VEXO_TEST_SOUND_SERVER=pulseaudio|pipewire forces one.
# start writes the kind it started to DIR/server. When none can run here, start writes the reason
# to DIR/unavailable and succeeds, and the audio tests report themselves skipped with it.
set -euo pipefail
action=${1:-}
dir=${2:-}
[ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

stop() {
    # Feeders of sine sources the tests added and left behind.
    local feeder
    for feeder in "$dir"/feeds/*.pid; do
        [ -f "$feeder" ] && { kill "$(cat "$feeder")" 2>/dev/null || true; rm -f "$feeder"; }
    done
    [ -f "$dir/pids" ] || return 0
    # Stopped in reverse start order, so a client never outlives its server by much.
    local pids
    pids=$(tac "$dir/pids")
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
    done
    rm -f "$dir/pids"
}

# The private environment every server process runs in. It replaces the calling shell, so a
# server started as `private_env X &` has its own pid in $!; run it in a subshell in the foreground.
private_env() {
    exec env -u DBUS_SESSION_BUS_ADDRESS -u PULSE_SERVER -u PULSE_COOKIE -u PIPEWIRE_REMOTE -u DISPLAY \
        HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_STATE_HOME="$dir/state" \
        XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" \
        PIPEWIRE_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/no-session-bus" "$@"
}

# pactl too runs in the private environment: libpulse writes a cookie into the client's home.
pactl_private() {
    (private_env env PULSE_SERVER="unix:$dir/native" pactl "$@")
}

wait_for_server() {
    for _ in $(seq 150); do
        pactl_private info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

unavailable() {
    echo "$1" > "$dir/unavailable"
    echo "no private sound server: $1"
    exit 0
}

fail_start() {
    echo "$1; logs follow" >&2
    tail -n 40 "$dir"/*.log >&2 2>/dev/null || true
    stop
    exit 1
}

# One second of a HZ sine at 48 kHz, 16-bit mono: a whole number of periods, so it loops seamlessly.
tone_samples() {
    LC_ALL=C awk -v hz="$1" 'BEGIN {
        for (i = 0; i < 48000; i++) {
            v = int(16000 * sin(2 * 3.14159265358979 * hz * i / 48000))
            if (v < 0) v += 65536
            printf "%c%c", v % 256, int(v / 256)
        }
    }'
}

# A capture device: a HZ sine, or with HZ 0 a silent one. Prints the module index.
# PipeWire's PulseAudio server has neither sine- nor null-source modules: a silent source is a
# null sink made a virtual source. SPA's test source stalls for good once a recording from it ends
# ("out of buffers"), so there a sine source is a pipe source fed by a loop that writes the tone
# into it; the full pipe paces the loop.
add_source() {
    local name=$1 hz=$2 description=$3 feeds="$dir/feeds" index
    mkdir -p "$feeds"
    if [ "$(cat "$dir/server" 2>/dev/null)" = pulseaudio ]; then
        if [ "$hz" = 0 ]; then
            index=$(pactl_private load-module module-null-source source_name="$name" description="$description") ||
                return 1
        else
            index=$(pactl_private load-module module-sine-source source_name="$name" frequency="$hz" rate=16000 \
                "source_properties=device.description=$description") || return 1
        fi
    elif [ "$hz" = 0 ]; then
        index=$(pactl_private load-module module-null-sink media.class=Audio/Source/Virtual sink_name="$name" \
            channel_map=mono "sink_properties=device.description=$description") || return 1
    else
        tone_samples "$hz" > "$feeds/$name.raw"
        index=$(pactl_private load-module module-pipe-source source_name="$name" file="$feeds/$name.fifo" \
            format=s16le rate=48000 channels=1 "source_properties=device.description=$description") || return 1
        [ -p "$feeds/$name.fifo" ] || { pactl_private unload-module "$index"; return 1; }
        # The feeder ends its writer with itself; the writer alone would block on the pipe.
        (private_env bash -c 'trap "kill \$writer 2>/dev/null; exit 0" TERM
            exec 3>"$1"
            while :; do cat "$2" >&3 & writer=$!; wait $writer || exit 0; done' feeder "$feeds/$name.fifo" "$feeds/$name.raw") \
            </dev/null >/dev/null 2>&1 &
        echo $! > "$feeds/$name.pid"
    fi
    echo "$index" > "$feeds/$name.module"
    echo "$index"
}

# Takes a source of add_source out again, as a device unplugged.
remove_source() {
    local name=$1 feeds="$dir/feeds"
    if [ -f "$feeds/$name.module" ]; then
        pactl_private unload-module "$(cat "$feeds/$name.module")" || true
        rm -f "$feeds/$name.module"
    fi
    if [ -f "$feeds/$name.pid" ]; then
        kill "$(cat "$feeds/$name.pid")" 2>/dev/null || true
        rm -f "$feeds/$name.pid"
    fi
    rm -f "$feeds/$name.fifo" "$feeds/$name.raw"
}

start_pulseaudio() {
    cat > "$dir/default.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=vexo_sink_a sink_properties=device.description=VexoSinkA rate=48000 channels=2
load-module module-null-sink sink_name=vexo_sink_b sink_properties=device.description=VexoSinkB rate=48000 channels=2
load-module module-sine-source source_name=vexo_sine frequency=440 rate=16000
set-default-sink vexo_sink_a
set-default-source vexo_sine
PA
    private_env pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --system=false --log-target=file:"$dir/pulse.log" -F "$dir/default.pa" >/dev/null 2>&1 &
    echo $! >> "$dir/pids"
    wait_for_server || fail_start "pulseaudio did not start"
    echo pulseaudio > "$dir/server"
    echo "pulseaudio ready at unix:$dir/native"
}

# The session manager's own device monitors stay off: the private graph holds only our nodes.
write_pipewire_config() {
    mkdir -p "$dir/config/pipewire/pipewire.conf.d" "$dir/config/pipewire/pipewire-pulse.conf.d" \
        "$dir/config/wireplumber/main.lua.d" \
        "$dir/config/wireplumber/bluetooth.lua.d" "$dir/config/wireplumber/wireplumber.conf.d"
    cat > "$dir/config/pipewire/pipewire.conf.d/50-vexo-private.conf" <<'CONF'
context.properties = {
    default.clock.min-quantum = 1024
}
CONF
    cat > "$dir/config/pipewire/pipewire-pulse.conf.d/50-vexo-private.conf" <<CONF
pulse.properties = {
    server.address = [ "unix:$dir/native" ]
    pulse.min.req = 1024/48000
    pulse.min.frag = 1024/48000
    pulse.min.quantum = 1024/48000
}
CONF
    # WirePlumber 0.4 runs these fragments in name order: after the 50-*-config.lua files turn
    # the monitors on and before 90-enable-all.lua starts them. The portal needs a session bus.
    cat > "$dir/config/wireplumber/main.lua.d/51-vexo-private.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
if default_access then
    default_access.properties["enable-flatpak-portal"] = false
end
LUA
    cat > "$dir/config/wireplumber/bluetooth.lua.d/51-vexo-private.lua" <<'LUA'
bluez_monitor.enabled = false
if bluez_midi_monitor then
    bluez_midi_monitor.enabled = false
end
LUA
    # WirePlumber 0.5 reads profiles instead.
    cat > "$dir/config/wireplumber/wireplumber.conf.d/99-vexo-private.conf" <<'CONF'
wireplumber.profiles = {
    main = {
        monitor.alsa = disabled
        monitor.alsa-midi = disabled
        monitor.bluez = disabled
        monitor.bluez-midi = disabled
        monitor.v4l2 = disabled
        monitor.libcamera = disabled
    }
}
CONF
}

start_pipewire() {
    local manager=""
    if command -v wireplumber >/dev/null 2>&1; then
        manager=wireplumber
    elif command -v pipewire-media-session >/dev/null 2>&1; then
        manager=pipewire-media-session
    fi
    command -v pipewire >/dev/null 2>&1 || unavailable "PipeWire's pipewire daemon is not installed"
    [ -n "$manager" ] || unavailable "PipeWire has no session manager (wireplumber) installed"
    command -v pactl >/dev/null 2>&1 || unavailable "pactl (pulseaudio-utils) is not installed"
    write_pipewire_config

    private_env pipewire >"$dir/pipewire.log" 2>&1 &
    echo $! >> "$dir/pids"
    for _ in $(seq 100); do [ -S "$dir/runtime/pipewire-0" ] && break; sleep 0.1; done
    [ -S "$dir/runtime/pipewire-0" ] || fail_start "pipewire did not start"
    private_env "$manager" >"$dir/session-manager.log" 2>&1 &
    echo $! >> "$dir/pids"
    private_env pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
    echo $! >> "$dir/pids"
    wait_for_server || fail_start "pipewire-pulse did not start"

    pactl_private load-module module-null-sink sink_name=vexo_sink_a \
        'sink_properties="device.description=VexoSinkA session.suspend-timeout-seconds=0"' rate=48000 channels=2 >/dev/null ||
        fail_start "pipewire-pulse could not create vexo_sink_a"
    pactl_private load-module module-null-sink sink_name=vexo_sink_b \
        'sink_properties="device.description=VexoSinkB session.suspend-timeout-seconds=0"' rate=48000 channels=2 >/dev/null ||
        fail_start "pipewire-pulse could not create vexo_sink_b"
    echo pipewire > "$dir/server"
    add_source vexo_sine 440 VexoSine >/dev/null || fail_start "pipewire-pulse could not create vexo_sine"
    cat "$dir/feeds/vexo_sine.pid" >> "$dir/pids"
    # The session manager applies defaults once it has seen the nodes: wait until it has.
    for _ in $(seq 100); do
        if pactl_private list short sources 2>/dev/null | grep -q $'\tvexo_sine\t' &&
            pactl_private set-default-sink vexo_sink_a 2>/dev/null &&
            pactl_private set-default-source vexo_sine 2>/dev/null &&
            [ "$(pactl_private get-default-sink 2>/dev/null)" = vexo_sink_a ] &&
            [ "$(pactl_private get-default-source 2>/dev/null)" = vexo_sine ]; then
            echo "pipewire ($manager, pipewire-pulse) ready at unix:$dir/native"
            return 0
        fi
        sleep 0.1
    done
    fail_start "PipeWire did not make vexo_sink_a and vexo_sine the defaults"
}

case "$action" in
start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir/runtime" "$dir/home" "$dir/state" "$dir/config" "$dir/data" "$dir/cache"
    chmod 700 "$dir/runtime"
    kind=${VEXO_TEST_SOUND_SERVER:-}
    if [ -z "$kind" ]; then
        # pipewire-pulse beside pulseaudio is a second server installed for the tests
        # (install-deps.sh --with-pipewire); pulseaudio stays the machine's own.
        if command -v pulseaudio >/dev/null 2>&1; then
            kind=pulseaudio
        elif command -v pipewire-pulse >/dev/null 2>&1; then
            kind=pipewire
        else
            unavailable "neither pulseaudio nor PipeWire's pipewire-pulse is installed (scripts/install-deps.sh installs one)"
        fi
    fi
    case "$kind" in
    pulseaudio)
        command -v pulseaudio >/dev/null 2>&1 || unavailable "pulseaudio is not installed"
        start_pulseaudio ;;
    pipewire) start_pipewire ;;
    *) echo "VEXO_TEST_SOUND_SERVER must be pulseaudio or pipewire, not $kind" >&2; exit 2 ;;
    esac
    ;;
stop)
    stop
    ;;
source)
    [ $# -ge 4 ] || { echo "usage: $0 source DIR NAME HZ [DESCRIPTION]" >&2; exit 2; }
    add_source "$3" "$4" "${5:-$3}"
    ;;
remove-source)
    [ $# -ge 3 ] || { echo "usage: $0 remove-source DIR NAME" >&2; exit 2; }
    remove_source "$3"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
