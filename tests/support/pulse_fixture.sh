#!/usr/bin/env bash
# start|stop a private PulseAudio daemon in DIR: two null sinks and a 440 Hz sine source.
# Clients reach it through PULSE_SERVER=unix:DIR/native.
set -euo pipefail
action=$1
dir=$2

stop() {
    if [ -f "$dir/pid" ]; then
        kill "$(cat "$dir/pid")" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$(cat "$dir/pid")" 2>/dev/null || break; sleep 0.1; done
        rm -f "$dir/pid"
    fi
}

case "$action" in
start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir/runtime" "$dir/home" "$dir/state"
    chmod 700 "$dir/runtime"
    cat > "$dir/default.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=vexo_sink_a sink_properties=device.description=VexoSinkA rate=48000 channels=2
load-module module-null-sink sink_name=vexo_sink_b sink_properties=device.description=VexoSinkB rate=48000 channels=2
load-module module-sine-source source_name=vexo_sine frequency=440 rate=16000
set-default-sink vexo_sink_a
set-default-source vexo_sine
PA
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_STATE_HOME="$dir/state" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --system=false --log-target=file:"$dir/pulse.log" -F "$dir/default.pa" >/dev/null 2>&1 &
    echo $! > "$dir/pid"
    for _ in $(seq 100); do
        if PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
            echo "pulseaudio ready at unix:$dir/native"
            exit 0
        fi
        sleep 0.1
    done
    echo "pulseaudio did not start; log follows" >&2
    cat "$dir/pulse.log" >&2 || true
    stop
    exit 1
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
