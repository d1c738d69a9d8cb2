#!/usr/bin/env bash
# Records for MINUTES minutes in real time: the record session on the real capture chain of a
# private sound server (a tone played into the null sink, a sine source as the microphone),
# streaming to the stand-in gateway, and prints the process's CPU use and resident memory each
# minute. usage: scripts/soak-record.sh MINUTES
# VEXO_JOBS limits parallel compiles; VEXO_SOAK_NO_BUILD=1 uses the tests as built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

minutes=${1:-}
case "$minutes" in
'' | *[!0-9]* | 0) echo "usage: $0 MINUTES (a whole number above 0)" >&2; exit 2 ;;
esac

[ "${VEXO_SOAK_NO_BUILD:-0}" = 1 ] || scripts/build.sh tests_audio

# Like the tests, the soak keeps away from the user's folders, session bus and sound server.
scratch=$(mktemp -d)
sound="$scratch/sound"
cleanup() {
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

HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-session-bus" \
    VEXO_TEST_PULSE_DIR="$sound" VEXO_SOAK_MINUTES="$minutes" \
    build/tests/tests_audio --gtest_filter='RecordingSoak.*' --gtest_brief=1
