#!/usr/bin/env bash
# Installs, builds and runs every test. Extra arguments go to ctest (for example -L audio).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh

jobs=${VEXO_TEST_JOBS:-$(nproc)}
if [ "$#" -gt 0 ]; then
    exec ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" "$@"
fi
# Audio tests measure real-time capture: run them after the rest, so a loaded machine does not
# starve their streams.
status=0
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" -LE audio || status=1
ctest --test-dir build --output-on-failure --no-tests=error -j 2 -L audio || status=1
# Dates and times must not depend on the machine's zone: the models and the network code run again
# in a zone far from UTC.
TZ=Asia/Shanghai ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" -L '^(core|net)$' || status=1
exit $status
