#!/usr/bin/env bash
# Start-up and idle footprint of the app beside its anchor (a Qt Widgets hello window), each under
# a private Xvfb with private folders: the time to its first shown window, the libraries mapped,
# start-up CPU, RSS and PSS after an idle wait, and whether the GL stack, the web engine or the
# JavaScript engine were loaded.
# usage: scripts/footprint.sh [IDLE_SECONDS]   (builds first; VEXO_JOBS limits parallel compiles)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
idle=${1:-8}

scripts/build.sh vexo-cn vexo-gateway vexo_anchor_hello_window >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# shown_after START_NS PID: seconds from START_NS until the process shows a window.
shown_after() {
    local start=$1 pid=$2
    for _ in $(seq 1000); do
        if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
            echo "scale=2; ($(date +%s%N) - $start) / 1000000000" | bc
            return
        fi
        sleep 0.01
    done
    echo "none"
}

# report NAME PID SHOWN: the figures of a running process.
report() {
    local name=$1 pid=$2 shown=$3 ticks hz rss pss libs gl web qml
    hz=$(getconf CLK_TCK)
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    rss=$(awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status")
    pss=$(awk '/^Pss:/ {print int($2 / 1024)}' "/proc/$pid/smaps_rollup")
    libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    gl=$(awk '$6 ~ /(libGLX|libEGL|_dri\.so|libgallium|libLLVM)/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    web=$(awk '$6 ~ /libQt6WebEngine/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    qml=$(awk '$6 ~ /libQt6Qml/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    printf '%-8s window %5s s  cpu %5.2f s  rss %4d MiB  pss %4d MiB  libraries %3d  gl %d  webengine %d  qml %d\n' \
        "$name" "$shown" "$(echo "$ticks / $hz" | bc -l)" "$rss" "$pss" "$libs" "$gl" "$web" "$qml"
}

mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-session-bus"
export PULSE_SERVER="unix:$scratch/runtime/no-sound-server"
export idle root scratch
export -f report shown_after
tests/support/with_xvfb.sh bash -c '
    start=$(date +%s%N)
    build/bin/vexo_anchor_hello_window >/dev/null 2>&1 &
    anchor=$!
    shown=$(shown_after "$start" $anchor)
    sleep "$idle"
    report anchor $anchor "$shown"
    kill $anchor

    build/bin/vexo-gateway --port 0 --seed >"$scratch/gateway.log" 2>&1 &
    gateway=$!
    for _ in $(seq 100); do grep -q "^listening on " "$scratch/gateway.log" && break; sleep 0.1; done
    url=$(sed -n "s/^listening on //p" "$scratch/gateway.log" | head -n 1)
    start=$(date +%s%N)
    VEXO_GATEWAY_URL=$url VEXO_FRONTEND_URL=$url VEXO_OSS_ENDPOINT_URL=$url build/bin/vexo-cn >"$scratch/app.log" 2>&1 &
    app=$!
    shown=$(shown_after "$start" $app)
    sleep "$idle"
    report app $app "$shown"
    kill $app $gateway
    wait 2>/dev/null || true
'
