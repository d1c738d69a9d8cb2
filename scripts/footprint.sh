#!/usr/bin/env bash
# Start-up and idle footprint of the app beside its anchor (a Qt Widgets hello window), each under
# a private Xvfb with private folders: the time to its first shown window, the CPU of its first 3 s,
# its peak RSS, the libraries mapped, RSS and PSS after an idle wait, and whether the GL stack, the
# web engine or the JavaScript engine were loaded. The app runs twice: signed out (the sign-in
# page), then with a saved session, where "shell" is the time until the signed-in shell shows its
# first module (the "[Shell] module" line in its log).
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

# logged_after START_NS FILE PATTERN: seconds from START_NS until FILE holds a line matching PATTERN.
logged_after() {
    local start=$1 file=$2 pattern=$3
    for _ in $(seq 1000); do
        if grep -q "$pattern" "$file" 2>/dev/null; then
            echo "scale=2; ($(date +%s%N) - $start) / 1000000000" | bc
            return
        fi
        sleep 0.01
    done
    echo "none"
}

# cpu_until START_NS PID SECONDS: CPU seconds the process used in its first SECONDS.
cpu_until() {
    local start=$1 pid=$2 seconds=$3 left
    left=$(echo "$seconds - ($(date +%s%N) - $start) / 1000000000" | bc -l)
    if (( $(echo "$left > 0" | bc) )); then sleep "$left"; fi
    awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$pid/stat"
}

# signed_in_session URL: signs the demo phone number in at the stand-in and saves the session
# where the app keeps it (the user id in the preferences, the token in the private secrets file).
signed_in_session() {
    local url=$1 phone=13800000000 code session folder
    curl -sf -X POST -H "Content-Type: application/json" \
        -d "{\"userMobile\":\"$phone\",\"mobileCaptchaType\":\"CREATE_USER_TOKEN\"}" \
        "$url/quarnasst-account/mobile-captchas" >/dev/null
    code=$(curl -sf "$url/__control/account/captcha?userMobile=$phone" | jq -r .resContent.code)
    session=$(curl -sf -X POST "$url/quarnasst-account/tokens?userMobile=$phone&mobileCaptcha=$code&platformType=5")
    folder="$HOME/.local/share/vexo-cn"
    mkdir -p -m 700 "$HOME/.local/share" "$folder"
    jq -c "{\"auth_environment\": \"pro\", \"vexo.desktop.env\": \"pro\", \"vexo.desktop.userId\": .resContent.userId}" \
        <<<"$session" >"$folder/shared_preferences.json"
    jq -c "{\"vexo.desktop.userToken\": .resContent.userToken}" <<<"$session" >"$folder/secrets.json"
    chmod 600 "$folder/shared_preferences.json" "$folder/secrets.json"
}

# report NAME PID SHOWN SHELL CPU3: the figures of a running process.
report() {
    local name=$1 pid=$2 shown=$3 shell=$4 cpu3=$5 ticks hz rss peak pss libs gl web qml
    hz=$(getconf CLK_TCK)
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    rss=$(awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status")
    peak=$(awk '/^VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status")
    pss=$(awk '/^Pss:/ {print int($2 / 1024)}' "/proc/$pid/smaps_rollup")
    libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    gl=$(awk '$6 ~ /(libGLX|libEGL|_dri\.so|libgallium|libLLVM)/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    web=$(awk '$6 ~ /libQt6WebEngine/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    qml=$(awk '$6 ~ /libQt6Qml/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    printf '%-10s window %5s s  shell %5s s  cpu 3 s %5.2f s  peak rss %4d MiB  idle: cpu %5.2f s  rss %4d MiB  pss %4d MiB  libraries %3d  gl %d  webengine %d  qml %d\n' \
        "$name" "$shown" "$shell" "$cpu3" "$peak" "$(echo "$ticks / $hz" | bc -l)" "$rss" "$pss" "$libs" "$gl" "$web" "$qml"
}

mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-session-bus"
export PULSE_SERVER="unix:$scratch/runtime/no-sound-server"
export idle root scratch
export -f report shown_after logged_after cpu_until signed_in_session
tests/support/with_xvfb.sh bash -c '
    start=$(date +%s%N)
    build/bin/vexo_anchor_hello_window >/dev/null 2>&1 &
    anchor=$!
    shown=$(shown_after "$start" $anchor)
    cpu3=$(cpu_until "$start" $anchor 3)
    sleep "$idle"
    report anchor $anchor "$shown" - "$cpu3"
    kill $anchor

    build/bin/vexo-gateway --port 0 --seed >"$scratch/gateway.log" 2>&1 &
    gateway=$!
    for _ in $(seq 100); do grep -q "^listening on " "$scratch/gateway.log" && break; sleep 0.1; done
    url=$(sed -n "s/^listening on //p" "$scratch/gateway.log" | head -n 1)
    export VEXO_GATEWAY_URL=$url VEXO_FRONTEND_URL=$url VEXO_OSS_ENDPOINT_URL=$url
    start=$(date +%s%N)
    build/bin/vexo-cn >"$scratch/app.log" 2>&1 &
    app=$!
    shown=$(shown_after "$start" $app)
    cpu3=$(cpu_until "$start" $app 3)
    sleep "$idle"
    report app $app "$shown" - "$cpu3"
    kill $app
    wait $app 2>/dev/null || true

    signed_in_session "$url"
    start=$(date +%s%N)
    build/bin/vexo-cn >"$scratch/signed-in.log" 2>&1 &
    app=$!
    shown=$(shown_after "$start" $app)
    shell=$(logged_after "$start" "$scratch/signed-in.log" "\[Shell\] module ")
    cpu3=$(cpu_until "$start" $app 3)
    sleep "$idle"
    report signed-in $app "$shown" "$shell" "$cpu3"
    kill $app $gateway
    wait 2>/dev/null || true
'
