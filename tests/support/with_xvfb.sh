#!/usr/bin/env bash
# Runs a command under a private Xvfb server on a free display number.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
exec 3<>"$fifo"
rm -f "$fifo"
# -noreset: by default the server resets whenever its last client leaves (between two starts, or
# after each probe of a script waiting for a window), which re-initialises it and runs xkbcomp;
# a client that connects meanwhile waits for that or is refused. A desktop's server never resets
# while its session runs.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
read -r -t 20 display <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
"$@"
