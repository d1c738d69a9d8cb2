#!/usr/bin/env bash
# Runs scripts/install-deps.sh --simulate against made-up dpkg status files:
#  - a GNOME desktop on PipeWire (gnome-core, pipewire-audio) that lacks some of our packages:
#    the plan installs them and removes nothing, and keeps pulseaudio out;
#  - a machine on pulseaudio without PipeWire: the PipeWire opt-in plans pipewire, pipewire-pulse
#    and wireplumber beside pulseaudio, removing nothing; without the opt-in it plans none of them;
#  - a machine where one of our packages conflicts with an installed one: the script refuses,
#    names the package that would go, and exits non-zero.
# Exits 77 (skipped) when apt has no package lists to plan with.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
script="$root/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
apt_sim=(apt-get -s -o Debug::NoLocking=1)

fail() { echo "FAIL: $*" >&2; exit 1; }

if ! grep -q 'Candidate: [0-9]' <<<"$(apt-cache policy gnome-core 2>/dev/null)"; then
    echo "SKIP: apt knows no gnome-core candidate (no package lists; run apt-get update)"
    exit 77
fi

# drop_stanzas STATUS NAME... : the status file without the named packages' stanzas.
drop_stanzas() {
    local status=$1; shift
    awk -v names=" $* " '
        BEGIN { RS = ""; ORS = "\n\n" }
        { name = $0; sub(/^Package: /, "", name); sub(/\n.*/, "", name)
          if (index(names, " " name " ") == 0) print }' "$status"
}

# installed_stanzas NAME=VERSION... : apt-cache stanzas of those versions, marked installed.
installed_stanzas() {
    apt-cache show "$@" | awk '
        BEGIN { RS = ""; ORS = "\n\n" }
        { out = ""; n = split($0, lines, "\n")
          for (i = 1; i <= n; i++) {
              if (lines[i] !~ /^[ \t]/) skip = lines[i] ~ /^(Filename|Size|MD5sum|SHA1|SHA256|SHA512|Description-md5|Tag):/
              if (skip) continue
              out = out lines[i] "\n"
              if (i == 1) out = out "Status: install ok installed\n"
          }
          sub(/\n$/, "", out); print out }'
}

# A desktop: this machine's packages plus what gnome-core and pipewire-audio bring, minus what
# apt would remove for them, minus a few of our packages so the script has something to plan.
desktop_plan=$("${apt_sim[@]}" install --no-install-recommends gnome-core pipewire-audio)
inst=$(sed -n 's/^Inst \([^ ]*\)\( \[[^]]*\]\)\? (\([^ ]*\) .*/\1=\3/p' <<<"$desktop_plan" | sed 's/:[a-z0-9]*=/=/' | sort -u)
remv=$(sed -n 's/^Remv \([^ ]*\).*/\1/p' <<<"$desktop_plan" | sed 's/:.*//')
names=$(sed 's/=.*//' <<<"$inst")
dropped=(ninja-build xdotool pulseaudio-utils)
# shellcheck disable=SC2086
drop_stanzas /var/lib/dpkg/status $remv $names "${dropped[@]}" > "$work/base.status"
# shellcheck disable=SC2086
{ cat "$work/base.status"; installed_stanzas $inst; } > "$work/desktop.status"
mkdir -p "$work/adm/updates"
ln -s "$work/desktop.status" "$work/adm/status"
for p in gnome-core pipewire-audio pipewire-pulse; do
    [ "$(dpkg-query --admindir="$work/adm" -W -f='${Status}' "$p")" = "install ok installed" ] ||
        fail "the desktop status lacks $p"
done
"${apt_sim[@]}" -o "Dir::State::status=$work/desktop.status" check >/dev/null ||
    fail "the desktop status is not consistent"
# The hazard is real on this status: installing pulseaudio takes the desktop away.
grep -Eq '^Remv (gnome-core|pipewire-audio) ' <<<"$("${apt_sim[@]}" -o "Dir::State::status=$work/desktop.status" \
    install --no-install-recommends pulseaudio)" || fail "pulseaudio would not remove the desktop here"

out=$("$script" --simulate "$work/desktop.status" 2>&1) || fail "install-deps failed on the desktop: $out"
grep -q '^Remv ' <<<"$out" && fail "install-deps would remove packages on the desktop: $out"
grep -q '^Inst pulseaudio ' <<<"$out" && fail "install-deps would install pulseaudio beside PipeWire"
for p in "${dropped[@]}"; do
    grep -q "^Inst $p " <<<"$out" || fail "install-deps does not plan the missing $p: $out"
done
grep -q 'none removed' <<<"$out" || fail "no summary line: $out"
echo "desktop on PipeWire: plans ${dropped[*]}, removes nothing"

# The desktop with the opt-in: its PipeWire is already there, pulseaudio still stays out.
out=$(VEXO_WITH_PIPEWIRE=1 "$script" --simulate "$work/desktop.status" 2>&1) || fail "the opt-in failed on the desktop: $out"
grep -Eq '^(Remv |Inst pulseaudio )' <<<"$out" && fail "the opt-in would remove packages or add pulseaudio: $out"

# A machine on pulseaudio without PipeWire.
pipewire_parts=(pipewire pipewire-pulse wireplumber)
drop_stanzas /var/lib/dpkg/status pulseaudio "${pipewire_parts[@]}" > "$work/pulse.status"
{ cat "$work/pulse.status"; installed_stanzas "pulseaudio=$(apt-cache policy pulseaudio | sed -n 's/^ *Candidate: //p')"; } > "$work/pulse-only.status"
out=$("$script" --simulate "$work/pulse-only.status" 2>&1) || fail "install-deps failed on a pulseaudio machine: $out"
for p in "${pipewire_parts[@]}"; do
    grep -q "^Inst $p " <<<"$out" && fail "install-deps plans $p without the opt-in: $out"
done
for opt_in in "VEXO_WITH_PIPEWIRE=1" "--with-pipewire"; do
    if [ "$opt_in" = --with-pipewire ]; then
        out=$("$script" --with-pipewire --simulate "$work/pulse-only.status" 2>&1) || fail "$opt_in failed: $out"
    else
        out=$(env "$opt_in" "$script" --simulate "$work/pulse-only.status" 2>&1) || fail "$opt_in failed: $out"
    fi
    grep -q '^Remv ' <<<"$out" && fail "$opt_in would remove packages: $out"
    for p in "${pipewire_parts[@]}"; do
        grep -q "^Inst $p " <<<"$out" || fail "$opt_in does not plan $p: $out"
    done
done
echo "pulseaudio machine: PipeWire only with the opt-in, beside pulseaudio, removing nothing"

# A machine whose installed package conflicts with one we need: refuse and change nothing.
{
    drop_stanzas /var/lib/dpkg/status ninja-build
    printf '%s\n' "Package: vexo-conflicting-tool" "Status: install ok installed" "Priority: optional" \
        "Maintainer: nobody <nobody@example.invalid>" "Architecture: all" "Version: 1.0" \
        "Conflicts: ninja-build" "Description: stands in for a package that excludes ninja-build" ""
} > "$work/conflict.status"
if out=$("$script" --simulate "$work/conflict.status" 2>&1); then
    fail "install-deps accepted a plan that removes a package: $out"
fi
grep -q '^Remv ' <<<"$out" && fail "install-deps printed a removal plan as its own: $out"
grep -q 'would remove vexo-conflicting-tool' <<<"$out" || fail "the refusal does not name what would go: $out"
echo "conflicting machine: refused, naming vexo-conflicting-tool"
echo "1 passed, 0 failed"
