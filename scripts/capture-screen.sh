#!/usr/bin/env bash
# Saves the whole screen of $DISPLAY as it is shown.
# usage: scripts/capture-screen.sh OUT.png
# Not xwd -root: Qt gives each top-level window a colormap of its own, and xwd's root capture draws
# a window that lies wholly inside another such window as a black rectangle (a dialog over the
# main window, the recording window), although the screen itself holds it. import reads the
# screen as it is.
set -euo pipefail
out=$(realpath -m "$1")
/usr/bin/import -window root "$out"
