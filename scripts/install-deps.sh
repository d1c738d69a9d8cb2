#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: packages already present are skipped without touching apt.
set -euo pipefail

# x11-apps and imagemagick take screenshots of the app under Xvfb while developing; xdotool drives it there.
PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
    qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev qt6-webengine-dev
    qt6-httpserver-dev qt6-declarative-dev qt6-positioning-dev libqt6positioning6-plugins
    qt6-tools-dev qt6-l10n-tools qt6-qpa-plugins
    qcoro-qt6-dev qtkeychain-qt6-dev libquazip1-qt6-dev zlib1g-dev
    libicu-dev libcmark-gfm-dev libcmark-gfm-extensions-dev nlohmann-json3-dev
    libpulse-dev pulseaudio pulseaudio-utils
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils dbus dbus-x11
    x11-apps imagemagick xdotool
    fonts-inter fonts-jetbrains-mono fonts-lobster fonts-roboto fonts-noto-cjk fonts-noto-core fonts-dejavu-core
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
echo "install-deps: done"
