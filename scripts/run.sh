#!/usr/bin/env bash
# Builds, starts the stand-in gateway on a free 127.0.0.1 port and launches the app against it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh

log_dir=${XDG_STATE_HOME:-$HOME/.local/state}/vexo
mkdir -p "$log_dir"
gateway_log="$log_dir/gateway.log"

coproc GATEWAY { exec build/bin/vexo-gateway --port "${VEXO_GATEWAY_PORT:-0}" --seed 2>>"$gateway_log"; }
gateway_pid=$GATEWAY_PID
trap 'kill $gateway_pid 2>/dev/null || true' EXIT
read -r -t 20 first_line <&"${GATEWAY[0]}" || { echo "run: the gateway did not start (see $gateway_log)" >&2; exit 1; }
url=${first_line#listening on }
echo "run: stand-in gateway at $url (log: $gateway_log)"
# Keep draining the gateway's output into its log.
cat <&"${GATEWAY[0]}" >>"$gateway_log" &

export VEXO_GATEWAY_URL="$url"
build/bin/vexo-cn "$@"
