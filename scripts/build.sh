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
start=$(date +%s)
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${VEXO_BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build build -j "$jobs" ${1:+--target "$@"}
echo "build: finished in $(( $(date +%s) - start )) s"
