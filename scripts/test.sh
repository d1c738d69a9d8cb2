#!/usr/bin/env bash
# Installs, builds and runs every test. Extra arguments go to ctest (for example -L audio).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh

jobs=${VEXO_TEST_JOBS:-$(nproc)}
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" "$@"
