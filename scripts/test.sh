#!/usr/bin/env bash
# Installs, builds and runs every test. Extra arguments go to ctest (for example -L audio);
# --asan first runs the host tests under AddressSanitizer instead; --sanitize runs the core and net
# tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# A fresh build made here carries line tables only: reports still name file and line, and
# compiling costs about a fifth less (see cmake/build_speed.cmake).
export VEXO_DEBUG_INFO=${VEXO_DEBUG_INFO:-lines}

# --asan: the host and engine tests (or the ctest arguments that follow) in an AddressSanitizer
# build of their own (build-asan/). Leak reports are off: Qt and the web engine keep caches to exit.
if [ "${1:-}" = --asan ]; then
    shift
    scripts/install-deps.sh
    VEXO_ASAN=1 VEXO_TARGETS="tests_host vexo-cn app vexo_system_audio_plugin" scripts/build.sh
    [ "$#" -gt 0 ] || set -- -L host
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
    exec ctest --test-dir build-asan --output-on-failure --no-tests=error -j "${VEXO_TEST_JOBS:-$(nproc)}" "$@"
fi

# --sanitize: the core and net tests (or the ctest arguments that follow) in an AddressSanitizer and
# UndefinedBehaviorSanitizer build of their own (build-sanitize/). Any undefined behaviour fails the
# test that met it.
if [ "${1:-}" = --sanitize ]; then
    shift
    scripts/install-deps.sh
    VEXO_SANITIZE=address,undefined VEXO_TARGETS="tests_core tests_net" scripts/build.sh
    [ "$#" -gt 0 ] || set -- -L '^(core|net)$'
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
    exec ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "${VEXO_TEST_JOBS:-$(nproc)}" "$@"
fi

scripts/install-deps.sh
scripts/build.sh

jobs=${VEXO_TEST_JOBS:-$(nproc)}
if [ "$#" -gt 0 ]; then
    exec ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" "$@"
fi
# Audio tests measure real-time capture: run them after the rest, so a loaded machine does not
# starve their streams.
# Each run's failures are repeated at the very end, so a log read from its tail still names them.
status=0
failures=""
run_phase() {
    local name=$1
    shift
    if ! "$@"; then
        status=1
        failures+="test.sh: failed in the $name run:"$'\n'
        failures+="$(sed 's/^/    /' build/Testing/Temporary/LastTestsFailed.log 2>/dev/null || echo '    (no list)')"$'\n'
    fi
}
# The main run includes the core tests' second pass under TZ=Asia/Shanghai (label "zone", see
# tests/CMakeLists.txt).
run_phase main ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" -LE audio
# Dates and times must not depend on the machine's zone: the network code runs again in a zone far
# from UTC.
run_phase Asia/Shanghai env TZ=Asia/Shanghai ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" -L '^net$'
run_phase audio ctest --test-dir build --output-on-failure --no-tests=error -j 2 -L audio
[ -z "$failures" ] || printf '%s' "$failures"
exit $status
