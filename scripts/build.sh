#!/usr/bin/env bash
# Configures and builds into build/: everything, or only the given targets. VEXO_JOBS limits
# parallel compiles.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Let ccache share objects between clones of the repository.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}

jobs=${VEXO_JOBS:-$(nproc)}
# VEXO_ASAN=1: an AddressSanitizer build of its own in build-asan/; VEXO_SANITIZE=address,undefined:
# an AddressSanitizer and UndefinedBehaviorSanitizer build of its own in build-sanitize/.
# VEXO_TARGETS limits what is built.
# VEXO_DEBUG_INFO=full|lines: the debug information of a newly configured build (see
# cmake/build_speed.cmake); an existing build keeps what it was configured with.
dir=build
options=()
if [ "${VEXO_ASAN:-0}" = 1 ]; then
    dir=build-asan
    options+=(-DVEXO_SANITIZE=address)
elif [ -n "${VEXO_SANITIZE:-}" ]; then
    dir=build-sanitize
    options+=(-DVEXO_SANITIZE="$VEXO_SANITIZE")
fi
[ -z "${VEXO_DEBUG_INFO:-}" ] || options+=(-DVEXO_DEBUG_INFO="$VEXO_DEBUG_INFO")
start=$(date +%s)
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${VEXO_BUILD_TYPE:-RelWithDebInfo}" "${options[@]}"
fi
# Targets: the arguments, else VEXO_TARGETS, else everything.
[ "$#" -gt 0 ] || set -- ${VEXO_TARGETS:-}
cmake --build "$dir" -j "$jobs" ${1:+--target "$@"}
echo "build: finished in $(( $(date +%s) - start )) s"
