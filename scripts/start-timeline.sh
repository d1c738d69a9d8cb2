#!/usr/bin/env bash
# The signed-in start, phase by phase: for each round, the milliseconds from the process's start to
# its connection to the X server (the application object's first act), the first window mapped,
# the session check sent and its answer's first bytes, the signed-in state (the log line of the
# signed-in hook), the onboarding context sent and answered, and the shell's first module shown.
# Log lines are stamped as they reach the pipe; windows by one xev on the root window; the system
# calls only with "strace" (strace -f -ttt), which slows the start: its rounds show the order of
# the phases, the plain rounds (log and windows only) their length.
# usage: scripts/start-timeline.sh [ROUNDS] [strace]   (builds first; VEXO_FOOTPRINT_BIN as in
# footprint.sh; VEXO_TIMELINE_KEEP=1 keeps the logs and traces in the scratch folder;
# VEXO_TIMELINE_DELAY_MS=N has the stand-in hold its answers to the session check and the onboarding
# context N ms each, as a distant server would)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=${1:-10}
tracing=${2:-}

source scripts/lib/app_session.sh
bin=$(measured_programs "$root")
scratch=$(mktemp -d)
trap '[[ -n ${VEXO_TIMELINE_KEEP:-} ]] || rm -rf "$scratch"' EXIT
private_app_environment "$scratch"
export rounds tracing scratch bin VEXO_TIMELINE_DELAY_MS=${VEXO_TIMELINE_DELAY_MS:-}
export -f signed_in_session start_gateway watch_maps
tests/support/with_xvfb.sh bash -c '
    maps=$scratch/maps
    watch_maps "$maps"
    start_gateway "$bin" "$scratch/gateway.log"
    signed_in_session "$VEXO_GATEWAY_URL"
    # ms FROM TO: milliseconds between two epoch times.
    ms() { [[ -n $2 ]] && awk -v a="$1" -v b="$2" "BEGIN {printf \"%.1f\", (b - a) * 1000}" || echo -; }
    # logged FILE PATTERN: the stamp of the first line matching PATTERN.
    logged() { local at line; while read -r at line; do [[ $line =~ $2 ]] && { echo "$at"; return; }; done <"$1"; }
    # traced FILE PATTERN: the time (-ttt) of the first traced call matching PATTERN.
    traced() { grep -m1 -E "$2" "$1" | awk "{print \$2}" || true; }
    # answered FILE PATTERN: the time of the first bytes read back on the connection (file
    # descriptor) that the request matching PATTERN went out on.
    answered() {
        awk -v pat="$2" "
            !fd && \$0 ~ pat && match(\$0, /(sendto|write|writev)\\([0-9]+/) {
                fd = substr(\$0, RSTART, RLENGTH); sub(/.*\\(/, \"\", fd); next }
            fd && \$0 ~ \"(recvfrom|read)\\\\(\" fd \", \\\"\" && \$0 ~ /= [1-9][0-9]*\$/ { print \$2; exit }" "$1"
    }
    printf "%-5s %7s %7s %7s %7s %7s %7s %7s %7s\n" round x-conn window chk-out chk-in signed ctx-out ctx-in module
    for round in $(seq "$rounds"); do
        log=$scratch/round$round.log trace=$scratch/round$round.trace
        : >"$trace"
        if [[ -n ${VEXO_TIMELINE_DELAY_MS:-} ]]; then
            for path in /quarnasst-account/tokens /quarnasst-management/api/user/onboarding/context; do
                curl -sf -X POST -H "Content-Type: application/json" \
                    -d "{\"method\":\"GET\",\"path\":\"$path\",\"delayMs\":$VEXO_TIMELINE_DELAY_MS}" \
                    "$VEXO_GATEWAY_URL/__control/faults" >/dev/null
            done
        fi
        start=$EPOCHREALTIME
        if [[ $tracing == strace ]]; then
            strace -f -ttt -e trace=connect,sendto,write,writev,recvfrom,read -s 200 -o "$trace" "$bin"/vexo-cn \
                > >(while IFS= read -r l; do echo "$EPOCHREALTIME $l"; done >"$log") 2>&1 &
        else
            "$bin"/vexo-cn > >(while IFS= read -r l; do echo "$EPOCHREALTIME $l"; done >"$log") 2>&1 &
        fi
        app=$!
        for _ in $(seq 300); do grep -q "\[Shell\] module " "$log" 2>/dev/null && break; sleep 0.05; done
        sleep 0.5
        window=
        while read -r at; do [[ ${at/./} -ge ${start/./} ]] && { window=$at; break; }; done <"$maps"
        printf "%-5s %7s %7s %7s %7s %7s %7s %7s %7s\n" "$round" \
            "$(ms "$start" "$(traced "$trace" "connect\\(.*X11-unix")")" "$(ms "$start" "$window")" \
            "$(ms "$start" "$(traced "$trace" "GET /quarnasst-account/tokens")")" \
            "$(ms "$start" "$(answered "$trace" "GET /quarnasst-account/tokens")")" \
            "$(ms "$start" "$(logged "$log" "signed in: flushing")")" \
            "$(ms "$start" "$(traced "$trace" "GET /quarnasst-management/api/user/onboarding/context")")" \
            "$(ms "$start" "$(answered "$trace" "GET /quarnasst-management/api/user/onboarding/context")")" \
            "$(ms "$start" "$(logged "$log" "\[Shell\] module ")")"
        # Under strace the app is strace'"'"'s child, which a signal to strace would only detach.
        kill $(pgrep -P $app) $app 2>/dev/null || true
        wait $app 2>/dev/null || true
        sleep 0.3
    done
    kill $gateway_pid $maps_pid 2>/dev/null || true
    wait 2>/dev/null || true
'
