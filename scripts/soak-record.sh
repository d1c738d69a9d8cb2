#!/usr/bin/env bash
# Records for MINUTES minutes in real time in the recording window as the app shows it (the record
# page at the window's size, offscreen, with the live transcript, translation and interpretation)
# and prints, each minute, the process's CPU use and resident memory, its busiest threads and the
# main thread's wake-ups: the record session on the real capture chain of a private sound server
# (a stepped tone played into the null sink, a sine source as the microphone), streaming to the
# stand-in gateway. The gateway and the tone player run as processes of their own, so the measured
# test process holds only the recording window. First it measures its anchor for a minute: the two
# raw capture streams alone (pacat --record); the same two streams then keep running beside the
# recording, so each minute also prints their CPU and the ratio of the two, under the same load.
# usage: scripts/soak-record.sh MINUTES
# VEXO_JOBS limits parallel compiles; VEXO_SOAK_NO_BUILD=1 uses the tests and gateway as built;
# VEXO_SOAK_TESTS names another audio test binary to measure (an older build, say);
# VEXO_SOAK_TAB=transcript stays on the transcript tab after the first minute's look around,
# VEXO_SOAK_TAB=translation on the translation tab (by default they take turns by the minute);
# VEXO_SOAK_EVENTS=1 also counts the main thread's timer fires, paints and relayouts (at a cost).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

minutes=${1:-}
case "$minutes" in
'' | *[!0-9]* | 0) echo "usage: $0 MINUTES (a whole number above 0)" >&2; exit 2 ;;
esac
for tool in curl jq pacat python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "soak: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

[ "${VEXO_SOAK_NO_BUILD:-0}" = 1 ] || scripts/build.sh tests_audio vexo-gateway
tests_binary=${VEXO_SOAK_TESTS:-build/tests/tests_audio}

# Like the tests, the soak keeps away from the user's folders, session bus and sound server.
scratch=$(mktemp -d)
sound="$scratch/sound"
gateway_pid=""
tone_pid=""
anchor_pids=()
cleanup() {
    for pid in "${anchor_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -z "$tone_pid" ] || kill "$tone_pid" 2>/dev/null || true
    [ -z "$gateway_pid" ] || kill "$gateway_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    tests/support/pulse_fixture.sh stop "$sound" >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/runtime" "$sound" && chmod 700 "$scratch/runtime"
tests/support/pulse_fixture.sh start "$sound"
if [ -f "$sound/unavailable" ]; then
    echo "soak: no private sound server: $(cat "$sound/unavailable")" >&2
    exit 1
fi
export PULSE_SERVER="unix:$sound/native"

# The stand-in gateway on a free port of its own choosing; it prints the address it listens on.
build/bin/vexo-gateway --port 0 >"$scratch/gateway.out" 2>"$scratch/gateway.log" &
gateway_pid=$!
base=""
for _ in $(seq 300); do
    base=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$scratch/gateway.out")
    [ -n "$base" ] && break
    kill -0 "$gateway_pid" 2>/dev/null || { echo "soak: the gateway did not start" >&2; cat "$scratch/gateway.log" >&2; exit 1; }
    sleep 0.1
done
[ -n "$base" ] || { echo "soak: the gateway did not say where it listens" >&2; exit 1; }

# Signed in as a desktop client would be: a phone code, then a token for it.
mobile=13800000000
curl -fsS -X POST -H 'Content-Type: application/json' \
    -d "{\"userMobile\":\"$mobile\",\"mobileCaptchaType\":\"CREATE_USER_TOKEN\"}" \
    "$base/quarnasst-account/mobile-captchas" >/dev/null
code=$(curl -fsS "$base/__control/account/captcha?userMobile=$mobile" | jq -er '.resContent.code')
session=$(curl -fsS -X POST "$base/quarnasst-account/tokens?userMobile=$mobile&mobileCaptcha=$code&platformType=5")
user_id=$(jq -er '.resContent.userId' <<<"$session")
user_token=$(jq -er '.resContent.userToken' <<<"$session")

# A minute of tone whose pitch steps every 320 ms, played into the default (null) sink in a loop.
python3 - "$scratch/tone.raw" <<'PY'
import math, random, struct, sys
rate, step = 48000, 15360
pitches = random.Random(7)
out, phase, hz = bytearray(), 0.0, 600
for n in range(rate * 60):
    if n % step == 0:
        hz = pitches.randint(300, 3000)
    phase += 2 * math.pi * hz / rate
    out += struct.pack('<h', int(9000 * math.sin(phase)))
open(sys.argv[1], 'wb').write(out)
PY
(
    player=""
    trap '[ -z "$player" ] || kill "$player" 2>/dev/null; exit 0' TERM
    while :; do
        HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" pacat --playback --raw --format=s16le --rate=48000 \
            --channels=1 --latency-msec=30 "$scratch/tone.raw" &
        player=$!
        wait "$player" || sleep 1
    done
) &
tone_pid=$!

# The anchor, measured in the same run: a minute of the two raw capture streams a recording opens
# (the null sink's monitor and the microphone), written nowhere; they go on beside the recording.
cpu_seconds() { awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / tick }' "/proc/$1/stat"; }
for device in vexo_sink_a.monitor vexo_sine; do
    HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" pacat --record --raw --format=s16le --rate=16000 --channels=1 \
        --latency-msec=40 --device="$device" >/dev/null &
    anchor_pids+=("$!")
done
sleep 60
anchor_cpu=0
for pid in "${anchor_pids[@]}"; do
    anchor_cpu=$(awk -v a="$anchor_cpu" -v b="$(cpu_seconds "$pid")" 'BEGIN { print a + b }')
done
echo "[SOAK] anchor, two raw capture streams (pacat --record) for a minute: cpu=$(awk -v s="$anchor_cpu" 'BEGIN { printf "%.2f", 100 * s / 60 }')%"

echo "[SOAK] load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-session-bus" \
    VEXO_TEST_PULSE_DIR="$sound" VEXO_SOAK_MINUTES="$minutes" VEXO_SOAK_EVENTS="${VEXO_SOAK_EVENTS:-0}" VEXO_SOAK_GATEWAY_URL="$base" \
    VEXO_SOAK_TAB="${VEXO_SOAK_TAB:-}" VEXO_SOAK_ANCHOR_PIDS="${anchor_pids[*]}" \
    VEXO_SOAK_USER_ID="$user_id" VEXO_SOAK_USER_TOKEN="$user_token" \
    "$tests_binary" --gtest_filter='RecordingSoak.*' --gtest_brief=1 || status=$?
echo "[SOAK] load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
