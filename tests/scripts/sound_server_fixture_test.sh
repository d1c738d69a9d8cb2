#!/usr/bin/env bash
# Starts the audio tests' private sound server of each kind (VEXO_TEST_SOUND_SERVER=pulseaudio and
# =pipewire) from an empty environment that holds only a stand-in for the user's desktop session:
# its session bus (a dbus-daemon of our own), its runtime folder and its sound-server address.
# Each server must report its kind, serve the null sinks and the sine source as defaults, listen
# only under the fixture's folder, run in the private environment, and never touch the session.
# Exits 77 (skipped) when neither kind can run here.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fixture="$root/tests/support/pulse_fixture.sh"
work=$(mktemp -d)
bus_pid=""
cleanup() {
    for kind in pulseaudio pipewire; do
        [ -d "$work/$kind" ] && "$fixture" stop "$work/$kind" >/dev/null 2>&1 || true
    done
    [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The user's session, as a desktop would hand it down.
user_runtime="$work/user-runtime"
mkdir -m 700 "$user_runtime"
user_bus="unix:path=$work/user-bus"
bus_pid=$(dbus-daemon --session --address="$user_bus" --fork --print-pid=1 --nopidfile)
bus_clients() {
    dbus-send --bus="$user_bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames | grep -c 'string ":' || true
}
[ "$(bus_clients)" -eq 1 ] || fail "the stand-in session bus has clients before any server started"

# listening_paths PID: the unix socket paths the process listens on.
listening_paths() {
    local inodes
    inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | sed 's/socket:\[\(.*\)\]/\1/' | sort -u)
    # /proc/net/unix: Num RefCount Protocol Flags Type St Inode Path; flag 00010000 = listening.
    awk -v inodes=" $(tr '\n' ' ' <<<"$inodes") " \
        'NR > 1 && $4 == "00010000" && NF >= 8 && index(inodes, " " $7 " ") { print $8 }' /proc/net/unix
}

started=0
for kind in pulseaudio pipewire; do
    dir="$work/$kind"
    out=$(env -i VEXO_TEST_SOUND_SERVER="$kind" DBUS_SESSION_BUS_ADDRESS="$user_bus" \
        XDG_RUNTIME_DIR="$user_runtime" PULSE_SERVER="unix:$user_runtime/pulse/native" \
        "$fixture" start "$dir" 2>&1) || fail "$kind: the fixture failed: $out"
    if [ -f "$dir/unavailable" ]; then
        echo "$kind: not available here ($(cat "$dir/unavailable"))"
        continue
    fi
    started=$((started + 1))
    [ "$(cat "$dir/server")" = "$kind" ] || fail "$kind: the fixture reports $(cat "$dir/server"): $out"
    grep -q "^$kind .*ready at unix:$dir/native\$" <<<"$out" || fail "$kind: unexpected report: $out"
    [ -S "$dir/native" ] || fail "$kind: no socket at $dir/native"

    pactl_here() { env -i HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_SERVER="unix:$dir/native" pactl "$@"; }
    info=$(pactl_here info)
    case "$kind" in
    pipewire) grep -q '^Server Name: PulseAudio (on PipeWire' <<<"$info" || fail "pipewire: not PipeWire: $info" ;;
    pulseaudio) grep -q '^Server Name: pulseaudio$' <<<"$info" || fail "pulseaudio: not PulseAudio: $info" ;;
    esac
    grep -q '^Default Sink: vexo_sink_a$' <<<"$info" || fail "$kind: default sink: $info"
    grep -q '^Default Source: vexo_sine$' <<<"$info" || fail "$kind: default source: $info"
    sinks=$(pactl_here list short sinks | cut -f2 | sort | tr '\n' ' ')
    [ "$sinks" = "vexo_sink_a vexo_sink_b " ] || fail "$kind: sinks are $sinks"
    sources=$(pactl_here list short sources | cut -f2 | sort | tr '\n' ' ')
    [ "$sources" = "vexo_sine vexo_sink_a.monitor vexo_sink_b.monitor " ] || fail "$kind: sources are $sources"

    while read -r pid; do
        env_of=$(tr '\0' '\n' <"/proc/$pid/environ")
        for want in "XDG_RUNTIME_DIR=$dir/runtime" "HOME=$dir/home" "XDG_STATE_HOME=$dir/state" \
            "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/runtime/no-session-bus"; do
            grep -qxF "$want" <<<"$env_of" || fail "$kind: process $pid runs without $want"
        done
        grep -q '^PULSE_SERVER=' <<<"$env_of" && fail "$kind: process $pid inherited PULSE_SERVER"
        while read -r path; do
            [ -z "$path" ] || [[ "$path" == "$dir/"* ]] || fail "$kind: process $pid listens outside its folder: $path"
        done < <(listening_paths "$pid")
    done <"$dir/pids"
    [ -S "$dir/runtime/pipewire-0" ] || [ "$kind" != pipewire ] || fail "pipewire: no socket in the private runtime folder"
    echo "$kind: started privately, listening under $dir"
done

[ -z "$(ls -A "$user_runtime")" ] || fail "a server wrote into the user's runtime folder: $(ls -A "$user_runtime")"
[ "$(bus_clients)" -eq 1 ] || fail "a server connected to the user's session bus"
if [ "$started" -eq 0 ]; then
    echo "SKIP: no sound server of either kind can run here"
    exit 77
fi
echo "$started started, none touched the session"
