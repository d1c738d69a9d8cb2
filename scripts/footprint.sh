#!/usr/bin/env bash
# Start-up and idle footprint of the app beside its anchor (a Qt Widgets hello window), each under
# a private Xvfb with private folders: the time to its first shown window, the CPU of its first 3 s
# (with its kernel part and page faults), its peak RSS, the libraries mapped, RSS, PSS (also as if
# no other Qt program ran) and USS after an idle wait, and whether the GL stack, the web engine, the
# JavaScript engine, Qt Multimedia or the sound server's client (libpulse) were loaded. The app runs
# twice: signed out (the sign-in page), then with a saved session, where "shell" is the time until
# the signed-in shell shows its first module (the "[Shell] module" line in its log). A window counts
# as shown when the X server maps it (seen by one xev on the root window, which also keeps the server
# from resetting between the programs), a log line when it reaches the pipe.
# usage: scripts/footprint.sh [IDLE_SECONDS]   (builds first; VEXO_JOBS limits parallel compiles)
# VEXO_FOOTPRINT_BIN=DIR measures the programs in DIR (a copy of an older build/bin, say) unbuilt.
# VEXO_FOOTPRINT_RUNTIME_ON_DISK=1 keeps the runtime folder in the scratch folder on the disk.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
idle=${1:-8}

source scripts/lib/app_session.sh
bin=$(measured_programs "$root")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The probes below wait on what the X server and the app report rather than poll: a probe process
# started every 10 ms took a quarter of a core beside the start it timed, more the longer it was.

# nap: a hundredth of a second's wait without starting a process.
nap() { read -r -t 0.01 -u "$nap_fd" || true; }

# shown_after START_S: seconds from START_S (an $EPOCHREALTIME) until the X server maps a window.
shown_after() {
    local start=$1 at
    for _ in $(seq 1000); do
        while read -r at; do
            if [[ ${at/./} -ge ${start/./} ]]; then
                echo "scale=3; ($at - $start) / 1" | bc
                return
            fi
        done <"$maps"
        nap
    done
    echo "none"
}

# logged_after START_S FILE PATTERN: seconds from START_S until FILE, whose lines the app's output
# reached stamped with "SECONDS ", holds a line matching PATTERN.
logged_after() {
    local start=$1 file=$2 pattern=$3 at line
    for _ in $(seq 1000); do
        while read -r at line; do
            if [[ $line =~ $pattern ]]; then
                echo "scale=3; ($at - $start) / 1" | bc
                return
            fi
        done <"$file"
        nap
    done
    echo "none"
}

# stamped FILE: writes its input to FILE, each line after the moment it came.
stamped() {
    local line
    while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done >"$1"
}

# cpu_until START_S PID SECONDS: CPU seconds the process used in its first SECONDS, the part of
# them spent in the kernel and the page faults it took (its own, not its children's).
cpu_until() {
    local start=$1 pid=$2 seconds=$3 left
    left=$(echo "$seconds - ($EPOCHREALTIME - $start)" | bc -l)
    if (( $(echo "$left > 0" | bc) )); then sleep "$left"; fi
    awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f %.2f %d", ($14 + $15) / hz, $15 / hz, $10}' "/proc/$pid/stat"
}

# alone_pss PID: the process's PSS in MiB as if no other Qt program ran: pages of files that other
# processes mapping Qt Core share with it count whole, unless a process without Qt maps the file too
# (the C library, the X server's shared memory), since those share it either way.
alone_pss() {
    local pid=$1 p qt plain
    qt=$(mktemp) plain=$(mktemp)
    for p in /proc/[0-9]*; do
        [[ ${p#/proc/} == "$pid" ]] && continue
        if grep -q libQt6Core "$p/maps" 2>/dev/null; then
            awk '$6 ~ /^\// {print $6}' "$p/maps" 2>/dev/null >>"$qt"
        else
            awk '$6 ~ /^\// {print $6}' "$p/maps" 2>/dev/null >>"$plain"
        fi
    done
    awk -v qt="$qt" -v plain="$plain" '
        BEGIN { while ((getline f < plain) > 0) other[f] = 1; while ((getline f < qt) > 0) if (!(f in other)) whole[f] = 1 }
        /^[0-9a-f]+-[0-9a-f]+ / { path = $6 }
        /^Rss:/ { rss = $2 }
        /^Pss:/ { kb += (path in whole) ? rss : $2 }
        END { print int(kb / 1024) }' "/proc/$pid/smaps"
    rm -f "$qt" "$plain"
}

# report NAME PID SHOWN SHELL "CPU3 SYS3 FAULTS3": the figures of a running process.
report() {
    local name=$1 pid=$2 shown=$3 shell=$4 cpu3 sys3 faults3 ticks hz rss peak pss alone uss libs gl web qml media pulse
    read -r cpu3 sys3 faults3 <<<"$5"
    hz=$(getconf CLK_TCK)
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    rss=$(awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status")
    peak=$(awk '/^VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status")
    pss=$(awk '/^Pss:/ {print int($2 / 1024)}' "/proc/$pid/smaps_rollup")
    alone=$(alone_pss "$pid")
    # PSS shares each library page among every process mapping it, so it moves with whatever else
    # runs; USS (the pages only this process holds) does not.
    uss=$(awk '/^Private_(Clean|Dirty):/ {kb += $2} END {print int(kb / 1024)}' "/proc/$pid/smaps_rollup")
    libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    gl=$(awk '$6 ~ /(libGLX|libEGL|_dri\.so|libgallium|libLLVM)/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    web=$(awk '$6 ~ /libQt6WebEngine/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    qml=$(awk '$6 ~ /libQt6Qml/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    media=$(awk '$6 ~ /libQt6Multimedia/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    pulse=$(awk '$6 ~ /libpulse/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
    printf '%-10s window %5s s  shell %5s s  cpu 3 s %5.2f s (kernel %4.2f, faults %5d)  peak rss %4d MiB  idle: cpu %5.2f s  rss %4d MiB  pss %4d MiB (alone %4d)  uss %4d MiB  libraries %3d  gl %d  webengine %d  qml %d  multimedia %d  pulse %d\n' \
        "$name" "$shown" "$shell" "$cpu3" "$sys3" "$faults3" "$peak" "$(echo "$ticks / $hz" | bc -l)" "$rss" "$pss" "$alone" "$uss" "$libs" "$gl" "$web" "$qml" "$media" "$pulse"
}

private_app_environment "$scratch"
# A desktop session's runtime folder (/run/user/UID) lives in memory; one on the disk would make the
# single-instance lock wait for it, which no user's start does.
if [[ -d /dev/shm && ${VEXO_FOOTPRINT_RUNTIME_ON_DISK:-} != 1 ]]; then
    XDG_RUNTIME_DIR=$(mktemp -d /dev/shm/vexo-runtime.XXXXXX)
    chmod 700 "$XDG_RUNTIME_DIR"
    trap 'rm -rf "$scratch" "$XDG_RUNTIME_DIR"' EXIT
fi
export idle root scratch bin
export -f report alone_pss watch_maps nap shown_after logged_after stamped cpu_until signed_in_session start_gateway
tests/support/with_xvfb.sh bash -c '
    maps=$scratch/maps
    mkfifo "$scratch/nap" && exec {nap_fd}<>"$scratch/nap"
    watch_maps "$maps"
    start=$EPOCHREALTIME
    "$bin"/vexo_anchor_hello_window >/dev/null 2>&1 &
    anchor=$!
    shown=$(shown_after "$start")
    cpu3=$(cpu_until "$start" $anchor 3)
    sleep "$idle"
    report anchor $anchor "$shown" - "$cpu3"
    kill $anchor

    start_gateway "$bin" "$scratch/gateway.log"
    start=$EPOCHREALTIME
    "$bin"/vexo-cn >"$scratch/app.log" 2>&1 &
    app=$!
    shown=$(shown_after "$start")
    cpu3=$(cpu_until "$start" $app 3)
    sleep "$idle"
    report app $app "$shown" - "$cpu3"
    kill $app
    wait $app 2>/dev/null || true

    signed_in_session "$VEXO_GATEWAY_URL"
    start=$EPOCHREALTIME
    "$bin"/vexo-cn > >(stamped "$scratch/signed-in.log") 2>&1 &
    app=$!
    shown=$(shown_after "$start")
    shell=$(logged_after "$start" "$scratch/signed-in.log" "\[Shell\] module ")
    cpu3=$(cpu_until "$start" $app 3)
    sleep "$idle"
    report signed-in $app "$shown" "$shell" "$cpu3"
    kill $app $gateway_pid
    kill $maps_pid 2>/dev/null || true
    wait 2>/dev/null || true
'
