#!/usr/bin/env bash
# Launches the app against the stand-in gateway under a private Xvfb and saves a screenshot.
# usage: scripts/screenshot.sh OUT.png [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
wait_s=${2:-8}
cd "$root"
# A private runtime folder: another running instance would otherwise take over the launch.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
tests/support/with_xvfb.sh bash -c '
    scripts/run.sh >/tmp/vexo-screenshot-run.log 2>&1 &
    run=$!
    sleep '"$wait_s"'
    scripts/capture-screen.sh "'"$out"'"
    kill $run 2>/dev/null || true
    pkill -P $run 2>/dev/null || true
    wait $run 2>/dev/null || true
'
