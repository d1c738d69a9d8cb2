#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: packages already present are skipped without touching apt.
# It never removes a package: when apt could only install by removing something (a desktop
# metapackage, another sound server), it stops, names what would go and changes nothing.
#
# usage: install-deps.sh [--with-pipewire] [--simulate STATUSFILE]
#   --with-pipewire        also install PipeWire (pipewire, pipewire-pulse, wireplumber) beside the
#                          machine's sound system, so the audio tests can run against a private
#                          PipeWire too (VEXO_WITH_PIPEWIRE=1 does the same). It enables, starts or
#                          masks no service of anyone's desktop session.
#   --simulate STATUSFILE  decide against that dpkg status file instead of this machine's and ask
#                          apt for a simulation only (apt-get -s); needs no root, changes nothing.
set -euo pipefail

usage() {
    echo "usage: $0 [--with-pipewire] [--simulate STATUSFILE]" >&2
    exit 2
}

status_file=""
with_pipewire=0
case "${VEXO_WITH_PIPEWIRE:-0}" in
0 | "") ;;
1) with_pipewire=1 ;;
*) echo "install-deps: VEXO_WITH_PIPEWIRE must be 0 or 1, not $VEXO_WITH_PIPEWIRE" >&2; exit 2 ;;
esac
while [ "$#" -gt 0 ]; do
    case "$1" in
    --with-pipewire) with_pipewire=1; shift ;;
    --simulate)
        [ "$#" -ge 2 ] || usage
        status_file=$2
        [ -r "$status_file" ] || { echo "install-deps: cannot read the status file $status_file" >&2; exit 2; }
        shift 2 ;;
    *) usage ;;
    esac
done

# x11-apps and imagemagick take screenshots of the app under Xvfb while developing; xdotool drives it there;
# xtrace shows the X requests a client sends, for what a screenshot draws differently from the window.
# lld is the faster linker the build uses where it is installed.
# qt6-image-formats-plugins: WebP (and TIFF) pictures picked for a chat are decoded through Qt.
# libheif-dev: HEIC/HEIF pictures picked for a chat are decoded through libheif (with libde265).
# qt6-translations-l10n: Qt's own texts (file dialog, standard buttons, edit menus) in the window's language.
# libxcb1-dev: the host's close test asks a window to close the way a window manager does.
# libssl-dev: the stand-in gateway makes the certificate of its https listener at start-up.
# libcurl4-openssl-dev: the object-store client streams each upload part whole through libcurl.
# libgmime-3.0-dev: the stand-in gateway reads multipart form uploads through GMime.
# espeak-ng: the stand-in gateway's speech synthesis speaks with it where it is installed (a tone
# otherwise); libswresample-dev brings its 22.05 kHz speech to the socket's 24 kHz.
# libavformat-dev: the stand-in gateway reads an imported recording's length from its container.
# python3-lunardate: scripts/gen-lunar-reference.py writes the lunar reference table the tests check against.
# ffmpeg: the playback tests write an m4a indexed at its end, as recorders do, with the ffmpeg program;
# the build makes the stand-in gateway's podcast episodes with it.
# jq: scripts/footprint.sh reads the stand-in's sign-in answer to save a session for the signed-in start.
# valgrind: scripts/startup-order.sh counts the functions a window's start runs with callgrind.
PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git lld
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
    qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev qt6-webengine-dev qt6-image-formats-plugins libheif-dev
    qt6-httpserver-dev qt6-declarative-dev qt6-positioning-dev libqt6positioning6-plugins
    qt6-tools-dev qt6-l10n-tools qt6-qpa-plugins qt6-translations-l10n
    qcoro-qt6-dev qtkeychain-qt6-dev libquazip1-qt6-dev zlib1g-dev
    libicu-dev libcmark-gfm-dev libcmark-gfm-extensions-dev nlohmann-json3-dev libsimdjson-dev
    libpulse-dev pulseaudio-utils
    libgtest-dev libgmock-dev libbenchmark-dev curl libssl-dev libcurl4-openssl-dev libgmime-3.0-dev libavformat-dev
    espeak-ng libswresample-dev libavutil-dev
    xvfb xauth x11-utils dbus dbus-x11
    x11-apps imagemagick xdotool xtrace libxcb1-dev python3-lunardate jq ffmpeg valgrind
    fonts-inter fonts-jetbrains-mono fonts-lobster fonts-roboto fonts-noto-cjk fonts-noto-core fonts-dejavu-core
)

admin_args=()
apt_args=()
if [ -n "$status_file" ]; then
    admin_dir=$(mktemp -d)
    trap 'rm -rf "$admin_dir"' EXIT
    mkdir -p "$admin_dir/updates" "$admin_dir/info"
    ln -s "$(realpath "$status_file")" "$admin_dir/status"
    admin_args=(--admindir="$admin_dir")
    apt_args=(-o "Dir::State::status=$(realpath "$status_file")" -o Debug::NoLocking=1)
fi

# One dpkg-query for every name we may ask about; packages dpkg never heard of are simply absent.
present=" $({ dpkg-query "${admin_args[@]}" -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" pulseaudio pipewire pipewire-pulse \
    pipewire-media-session wireplumber nodejs 2>/dev/null || true; } | sed -n 's/^\([^ ]*\) install ok installed$/\1/p' | tr '\n' ' ')"
installed() {
    [[ "$present" == *" $1 "* ]]
}

# The tests start a private sound server of the kind the machine has. Where PipeWire's PulseAudio
# server is installed without pulseaudio (a stock GNOME desktop), pulseaudio would conflict with
# the desktop's pipewire-audio and take the desktop metapackage with it, so the PipeWire pieces
# the private server needs are kept instead.
if installed pipewire-pulse && ! installed pulseaudio; then
    echo "install-deps: PipeWire's PulseAudio server is installed; keeping it instead of pulseaudio"
    installed pipewire-media-session || PACKAGES+=(wireplumber)
    [ "$with_pipewire" -eq 0 ] || PACKAGES+=(pipewire)
else
    PACKAGES+=(pulseaudio)
    # Beside pulseaudio, PipeWire is only a second server the tests start privately; the packages
    # turn nothing on in a running session (their per-user units are the user's own business).
    if [ "$with_pipewire" -eq 1 ]; then
        PACKAGES+=(pipewire pipewire-pulse)
        installed pipewire-media-session || PACKAGES+=(wireplumber)
    fi
fi

# The npm packages of third_party/js, exactly as its package-lock.json pins them. Run as the
# calling user (never through sudo), without the packages' install scripts; skipped while the
# installed tree still matches the lock file.
install_js_packages() {
    local dir lock stamp
    dir="$(cd "$(dirname "$0")/.." && pwd)/third_party/js"
    lock=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
    stamp="$dir/node_modules/.vexo-lock-sha256"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$lock" ]; then
        echo "install-deps: npm packages of third_party/js match the lock file"
        return 0
    fi
    echo "install-deps: npm ci in third_party/js"
    # Without the registry the app still builds and runs, drawing formulas and diagrams as their
    # source text, and their tests report themselves skipped; so this warns rather than stops.
    if ! (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund); then
        echo "install-deps: warning: npm ci failed in $dir; chat formulas and diagrams stay off until it" \
            "succeeds (run this script again)" >&2
        return 0
    fi
    echo "$lock" >"$stamp"
}

# node and npm build the JavaScript renderers of chat replies (third_party/js, installed below with
# `npm ci` from its lock file). A nodejs package that carries npm itself (NodeSource's) is kept as it
# is: Debian's npm conflicts with it. A node and npm outside dpkg (nvm and the like) serve as well.
if installed nodejs; then
    provides=$(dpkg-query "${admin_args[@]}" -W -f='${Provides}' nodejs 2>/dev/null || true)
    grep -Eq '(^|,) *npm( |,|$)' <<<"$provides" || PACKAGES+=(npm)
elif [ -n "$status_file" ] || ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    installed "$p" || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    [ -n "$status_file" ] || install_js_packages
    exit 0
fi
echo "install-deps: ${#missing[@]} packages missing: ${missing[*]}"

# apt's environment has to survive sudo, which resets it.
run=()
if [ -z "$status_file" ] && [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps: installing needs root, and sudo is not available; run this script as root" >&2
        exit 1
    fi
    run=(sudo)
fi
run+=(env DEBIAN_FRONTEND=noninteractive)

if [ -z "$status_file" ]; then
    "${run[@]}" apt-get update
fi

# Ask apt first what it would do; --no-remove makes it refuse any plan that removes a package.
plan=$("${run[@]}" apt-get -s "${apt_args[@]}" install --no-remove --no-install-recommends "${missing[@]}" 2>&1) || {
    removed=$("${run[@]}" apt-get -s "${apt_args[@]}" install --no-install-recommends "${missing[@]}" 2>/dev/null |
        sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ' || true)
    echo "$plan" >&2
    if [ -n "$removed" ]; then
        echo "install-deps: installing ${missing[*]} would remove ${removed% }; this script never removes a" \
            "package, so nothing was changed" >&2
    else
        echo "install-deps: apt cannot install ${missing[*]} (see above); nothing was changed" >&2
    fi
    exit 1
}

if [ -n "$status_file" ]; then
    echo "$plan"
    echo "install-deps: simulation against $status_file: $(grep -c '^Inst ' <<<"$plan" || true) to install, none removed"
    exit 0
fi

"${run[@]}" apt-get install -y --no-remove --no-install-recommends "${missing[@]}"
if [ "$with_pipewire" -eq 1 ] && [[ " ${missing[*]} " == *" pipewire-pulse "* ]] && installed pulseaudio; then
    # Debian's packages enable PipeWire's per-user units for every user; this script leaves them be.
    echo "install-deps: note: from the next login, PipeWire's pipewire-pulse may replace pulseaudio in" \
        "desktop sessions; to keep PulseAudio run 'systemctl --user mask pipewire-pulse.socket" \
        "pipewire-pulse.service' yourself (see README)"
fi
install_js_packages
echo "install-deps: done"
