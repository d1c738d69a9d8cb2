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

: > "$gateway_log"
# The stand-in's https listener has a certificate made at its start; the app trusts it because
# this run names it, and nothing else does.
ca_file="$log_dir/gateway-ca.pem"
rm -f "$ca_file"
# VEXO_GATEWAY_FLAGS adds options (for example --force-update).
# shellcheck disable=SC2086
build/bin/vexo-gateway --port "${VEXO_GATEWAY_PORT:-0}" --ca-file "$ca_file" --seed ${VEXO_GATEWAY_FLAGS:-} >>"$gateway_log" 2>&1 &
gateway_pid=$!
trap 'kill $gateway_pid 2>/dev/null || true' EXIT
first_line=""
for _ in $(seq 200); do
    first_line=$(head -n 1 "$gateway_log")
    case "$first_line" in "listening on "*) break ;; esac
    kill -0 $gateway_pid 2>/dev/null || break
    sleep 0.1
done
case "$first_line" in
"listening on "*) ;;
*) echo "run: the gateway did not start (see $gateway_log)" >&2; exit 1 ;;
esac
url=${first_line#listening on }
echo "run: stand-in gateway at $url (log: $gateway_log)"

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
export VEXO_GATEWAY_URL="$url"
# The stand-in also serves the web front-end pages the app links to (the sign-in agreements).
export VEXO_FRONTEND_URL="$url"
# Its object store is path-style on the same port; signed links point at its https listener.
export VEXO_OSS_ENDPOINT_URL="$url"
export VEXO_EXTRA_CA_FILE="$ca_file"
# A machine without a camera offers the generated test pattern, so the photo capture can be tried.
export VEXO_CAMERA_TEST_PATTERN="${VEXO_CAMERA_TEST_PATTERN:-1}"
build/bin/vexo-cn "$@"
