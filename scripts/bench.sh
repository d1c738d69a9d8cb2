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
# Like the tests, the benchmarks keep away from the user's folders, session bus and sound server.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-session-bus" PULSE_SERVER="unix:$scratch/runtime/no-sound-server" \
    build/bin/vexo_bench --benchmark_filter="$filter" "$@"
