#!/usr/bin/env bash
# Writes app/entry/startup_order.txt: the functions of app.so that a window's start runs, for the
# linker to lay side by side (see app/CMakeLists.txt). The app starts under callgrind against the
# stand-in twice, with a saved session (up to the signed-in shell) and signed out (the sign-in
# page); the functions it ran, by the instructions they took, the shell's first. Run it again
# when start-up changes much: a stale list costs memory and page faults, never behaviour.
# usage: scripts/startup-order.sh [SECONDS]   (builds first; SECONDS each run is given, default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
for tool in valgrind callgrind_annotate jq curl; do
    command -v "$tool" >/dev/null || { echo "startup-order: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

scripts/build.sh vexo-cn vexo-gateway >/dev/null
bin=$root/build/bin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source scripts/lib/app_session.sh
private_app_environment "$scratch"
export bin scratch seconds
export -f signed_in_session start_gateway

tests/support/with_xvfb.sh bash -c '
    profile() {
        valgrind --tool=callgrind --demangle=no --callgrind-out-file="$scratch/$1.out" \
            "$bin"/vexo-cn >"$scratch/$1.log" 2>&1 &
        local app=$!
        sleep "$seconds"
        kill -TERM $app # callgrind writes its counts as the process ends
        wait $app 2>/dev/null || true
    }
    start_gateway "$bin" "$scratch/gateway.log"
    profile signed-out
    signed_in_session "$VEXO_GATEWAY_URL"
    profile signed-in
    kill $gateway_pid
    wait 2>/dev/null || true
'
grep -q '\[Shell\] module ' "$scratch/signed-in.log" ||
    { echo "startup-order: the shell never showed in $seconds s under callgrind; give it more" >&2; exit 1; }

# callgrind_annotate lists "count (share)  file:function [object]", costliest first; mangled
# names hold no colon, and a recursion suffix ("'2") is no part of the name.
functions() {
    callgrind_annotate --threshold=100 "$scratch/$1.out" |
        awk '$NF ~ /\/data\/app\.so\]$/ { name = $(NF - 1); sub(/.*:/, "", name); sub(/'"'"'[0-9]+$/, "", name); print name }'
}
out=app/entry/startup_order.txt
{
    echo "# The functions of app.so a window's start runs, for the linker to lay side by side."
    echo "# Written by scripts/startup-order.sh; names app.so no longer has are skipped."
    { functions signed-in; functions signed-out; } | awk '!seen[$0]++'
} >"$out"
echo "startup-order: $(grep -vc '^#' "$out") functions in $out"
