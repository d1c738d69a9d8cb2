#!/usr/bin/env bash
# Idle memory of the signed-in app as if it ran alone on the machine, measured rather than computed:
# the app is started once to learn every file it maps, each of those files is copied into a private
# folder (a new inode shares no page with any other process), and the app is started again from the
# copies, signed in and left idle. Every mapping of the second run that another process still maps
# (the X server's shared memory, say) is listed with its PSS, and a PSS counting those whole is
# printed beside RSS, PSS and USS.
# usage: scripts/footprint-alone.sh [IDLE_SECONDS] [ROUNDS]   (builds first)
# VEXO_FOOTPRINT_BIN=DIR measures the programs in DIR (a copy of an older build/bin, say) unbuilt.
# VEXO_FOOTPRINT_KEEP=1 keeps the scratch folder and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
idle=${1:-12}
rounds=${2:-1}

bin=${VEXO_FOOTPRINT_BIN:-}
if [[ -z $bin ]]; then
    scripts/build.sh vexo-cn vexo-gateway >/dev/null
    bin=$root/build/bin
fi
bin=$(cd "$bin" && pwd)
source scripts/lib/app_session.sh
scratch=$(mktemp -d)
[[ ${VEXO_FOOTPRINT_KEEP:-} == 1 ]] && echo "scratch: $scratch"
copies=$scratch/copies
# The loader's copy needs a path no longer than the one the host names (/lib64/ld-linux-x86-64.so.2).
loader_dir=$(mktemp -d /tmp/vxXXXX)
trap 'rm -rf "$loader_dir"' EXIT
[[ ${VEXO_FOOTPRINT_KEEP:-} == 1 ]] || trap 'rm -rf "$scratch" "$loader_dir"' EXIT

# mapped_files PID: the files PID maps, one a line.
mapped_files() {
    awk '$6 ~ /^\// && $6 !~ /^\/(dev|proc|sys|memfd:)/ && $7 != "(deleted)" {print $6}' "/proc/$1/maps" | sort -u
}

# soname FILE: the name a library is asked for by (its DT_SONAME), else its own name.
soname() {
    local name
    name=$(readelf -d "$1" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    echo "${name:-$(basename "$1")}"
}

# make_copies LIST: copies each file of LIST where the second run finds it; prints what it could not.
make_copies() {
    local list=$1 f interp padded
    mkdir -p "$copies"/{lib,plugins,locale,share,fontcache}
    cp -a "$bin/." "$copies/bin/"
    # The whole font folder, so that matching sees the same fonts as before.
    cp -a /usr/share/fonts "$copies/fonts"
    cat >"$copies/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$copies/fonts</dir>
  <cachedir>$copies/fontcache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
    FONTCONFIG_FILE=$copies/fonts.conf fc-cache -f >/dev/null 2>&1 || true
    while read -r f; do
        case $f in
            "$bin"/*|/usr/share/fonts/*|/var/cache/fontconfig/*) ;;
            */qt6/plugins/*)
                local sub=${f#*/qt6/plugins/}
                mkdir -p "$copies/plugins/$(dirname "$sub")"
                cp "$f" "$copies/plugins/$sub" ;;
            # With GCONV_PATH set the C library reads the module lists and maps no cache.
            */gconv/gconv-modules.cache) cp -a "$(dirname "$f")" "$copies/gconv" ;;
            */ld-linux-x86-64.so.2) cp "$f" "$loader_dir/ld.so" ;;
            */qt6/translations/*)
                mkdir -p "$copies/translations" && cp "$f" "$copies/translations/" ;;
            /usr/lib/locale/*)
                local sub=${f#/usr/lib/locale/}
                mkdir -p "$copies/locale/$(dirname "$sub")"
                cp "$f" "$copies/locale/$sub" ;;
            /usr/share/*)
                local sub=${f#/usr/share/}
                mkdir -p "$copies/share/$(dirname "$sub")"
                cp "$f" "$copies/share/$sub" ;;
            *.so|*.so.*) cp "$f" "$copies/lib/$(soname "$f")" ;;
            *) echo "not copied: $f" ;;
        esac
    done <"$list"
    # The copied host asks for the copied loader: its interpreter path is rewritten in place, padded
    # with slashes to the length of the one it replaces.
    interp=$(readelf -l "$copies/bin/vexo-cn" | sed -n 's/.*Requesting program interpreter: \(.*\)\]/\1/p')
    padded=$loader_dir/ld.so
    while (( ${#padded} < ${#interp} )); do padded=/$padded; done
    if (( ${#padded} > ${#interp} )) || [[ ! -f $loader_dir/ld.so ]]; then
        echo "loader left shared (scratch path too long)"
    else
        python3 - "$copies/bin/vexo-cn" "$interp" "$padded" <<'EOF'
import sys
path, old, new = sys.argv[1], sys.argv[2].encode() + b"\0", sys.argv[3].encode() + b"\0"
data = open(path, "rb").read()
assert data.count(old) == 1
open(path, "wb").write(data.replace(old, new))
EOF
    fi
    printf '[Paths]\nPlugins = %s\nTranslations = %s\n' "$copies/plugins" "$copies/translations" >"$copies/bin/qt.conf"
}

# other_inodes PID: device:inode of every file any other process maps.
other_inodes() {
    local p
    for p in /proc/[0-9]*; do
        [[ ${p#/proc/} == "$1" ]] && continue
        awk '$5 != 0 {print $4 ":" $5}' "$p/maps" 2>/dev/null || true
    done | sort -u
}

# report PID: RSS, PSS, USS, the mappings another process shares, and PSS counting those whole.
report() {
    local pid=$1 others
    others=$(mktemp)
    other_inodes "$pid" >"$others"
    awk -v others="$others" '
        BEGIN { while ((getline k < others) > 0) shared[k] = 1 }
        /^[0-9a-f]+-[0-9a-f]+ / { key = $4 ":" $5; path = $6; file = ($5 != 0) }
        /^Rss:/ { rss += $2; maprss = $2 }
        /^Pss:/ {
            pss += $2
            if (file && (key in shared)) { whole += maprss; left[path] += maprss; leftpss[path] += $2 } else whole += $2
        }
        /^Private_(Clean|Dirty):/ { uss += $2 }
        END {
            for (p in left) printf "  shared: %-60s rss %6d KiB  pss %6d KiB\n", p, left[p], leftpss[p]
            printf "alone      rss %6.1f MiB  pss %6.1f MiB  pss counting shared whole %6.1f MiB  uss %6.1f MiB\n", rss / 1024, pss / 1024, whole / 1024, uss / 1024
        }' "/proc/$pid/smaps"
    rm -f "$others"
    # The copies must be what ran: any file still mapped from elsewhere is named.
    mapped_files "$pid" | grep -v -e "^$copies/" -e "^$loader_dir/" | sed 's/^/  not a copy: /' || true
}

private_app_environment "$scratch"
export idle rounds root scratch bin copies loader_dir
export -f mapped_files soname make_copies other_inodes report signed_in_session start_gateway
tests/support/with_xvfb.sh bash -c '
    set -euo pipefail
    start_gateway "$bin" "$scratch/gateway.log"
    signed_in_session "$VEXO_GATEWAY_URL"
    "$bin"/vexo-cn >"$scratch/first.log" 2>&1 &
    app=$!
    sleep "$idle"
    mapped_files $app >"$scratch/mapped"
    kill $app
    wait $app 2>/dev/null || true
    make_copies "$scratch/mapped"
    for round in $(seq "$rounds"); do
        LD_LIBRARY_PATH=$copies/lib QT_PLUGIN_PATH=$copies/plugins FONTCONFIG_FILE=$copies/fonts.conf \
            LOCPATH=$copies/locale GCONV_PATH=$copies/gconv XDG_DATA_DIRS=$copies/share \
            "$copies"/bin/vexo-cn >"$scratch/alone.log" 2>&1 &
        app=$!
        sleep "$idle"
        if ! grep -q "\[Shell\] module " "$scratch/alone.log"; then echo "round $round: no signed-in shell" >&2; fi
        report $app
        kill $app
        wait $app 2>/dev/null || true
    done
    kill $gateway_pid
    wait 2>/dev/null || true
'
