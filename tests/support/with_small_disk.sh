#!/usr/bin/env bash
# Runs a command with a small filesystem of its own: a tmpfs mounted in a mount namespace private
# to the command, so it is gone with it and nobody else sees it. The command finds it through
# VEXO_TEST_SMALL_DISK. Exits 77 (skipped) where no private mount can be made.
set -euo pipefail
size=${VEXO_TEST_SMALL_DISK_SIZE:-64m}
mountpoint=$(mktemp -d "${TMPDIR:-/tmp}/vexo-small-disk.XXXXXX")
trap 'rmdir "$mountpoint" 2>/dev/null || true' EXIT
if [ "$(id -u)" = 0 ]; then
    namespace=(unshare --mount --propagation private)
else
    namespace=(unshare --user --map-root-user --mount --propagation private)
fi
if ! "${namespace[@]}" true 2>/dev/null; then
    echo "with_small_disk: no private mount namespace can be made here" >&2
    exit 77
fi
status=0
"${namespace[@]}" sh -c '
    size=$1 mountpoint=$2
    shift 2
    mount -t tmpfs -o "size=$size,mode=0700" vexo-small-disk "$mountpoint" || exit 77
    VEXO_TEST_SMALL_DISK=$mountpoint exec "$@"' sh "$size" "$mountpoint" "$@" || status=$?
[ "$status" != 77 ] || echo "with_small_disk: no tmpfs can be mounted here" >&2
exit "$status"
