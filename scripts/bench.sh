#!/usr/bin/env bash
# Builds the benchmarks and runs them. usage: scripts/bench.sh [FILTER] [benchmark options...]
# FILTER is a Google Benchmark regex over benchmark names (all when absent), for example
#   scripts/bench.sh 'Sse|Json' --benchmark_repetitions=5
# VEXO_JOBS limits parallel compiles.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

filter=${1:-.}
[ "$#" -gt 0 ] && shift

scripts/build.sh vexo_bench
# Like the tests, the benchmarks keep away from the user's folders, session bus and sound server:
# the audio benchmarks play and record on a private sound server of their own (null sinks and a
# sine source), and run without one where none can start here.
scratch=$(mktemp -d)
sound="$scratch/sound"
mkdir -p "$scratch/runtime" "$sound" && chmod 700 "$scratch/runtime"
trap 'tests/support/pulse_fixture.sh stop "$sound" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
tests/support/pulse_fixture.sh start "$sound"
pulse_server="unix:$scratch/runtime/no-sound-server"
[ -f "$sound/unavailable" ] || pulse_server="unix:$sound/native"
HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-session-bus" PULSE_SERVER="$pulse_server" \
    build/bin/vexo_bench --benchmark_filter="$filter" "$@"
