#!/usr/bin/env bash
# Instructions of a signed-out start beside its anchor (a Qt Widgets hello window), counted by
# callgrind, so that a change to the start can be judged by figures that do not move with the load:
# each program runs under callgrind in a private Xvfb with private folders for SECONDS (the sign-in
# page is drawn within them) and is then ended. Prints per program the instructions in all, those
# of setting up font engines (one fontconfig match each, and how many engines), of fontconfig's
# matches and sorts, of FreeType's glyph loads and face openings, and of the dynamic linker's
# relocations; then the app's figures over the anchor's.
# usage: scripts/startup-instructions.sh [SECONDS]   (builds first; default 40)
# VEXO_FOOTPRINT_BIN=DIR counts the programs in DIR (a copy of an older build/bin, say) unbuilt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-40}
for tool in valgrind callgrind_annotate; do
    command -v "$tool" >/dev/null || { echo "startup-instructions: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

source scripts/lib/app_session.sh
bin=$(measured_programs "$root")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
private_app_environment "$scratch"
export bin scratch seconds
export -f start_gateway

tests/support/with_xvfb.sh bash -c '
    count() {
        valgrind --tool=callgrind --callgrind-out-file="$scratch/$1.out" "$2" >"$scratch/$1.log" 2>&1 &
        local pid=$!
        sleep "$seconds"
        kill -TERM $pid # callgrind writes its counts as the process ends
        wait $pid 2>/dev/null || true
    }
    count anchor "$bin"/vexo_anchor_hello_window
    start_gateway "$bin" "$scratch/gateway.log"
    count app "$bin"/vexo-cn
    kill $gateway_pid
    wait 2>/dev/null || true
'

# figures NAME: the counts of one run, as "total engines setup match sort glyphs faces relocation".
figures() {
    local out=$scratch/$1.out inclusive engines
    inclusive=$(callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null)
    # Calls into a function, summed over its callers: callgrind names a function once with an id
    # ("cfn=(12) name") and later by the id alone.
    engines=$(awk '
        /^c?fn=\([0-9]+\)/ {
            id = $0; sub(/^c?fn=/, "", id); sub(/\).*/, ")", id)
            name = $0; sub(/^c?fn=\([0-9]+\) ?/, "", name)
            if (name != "") names[id] = name
            callee = ($0 ~ /^cfn=/) ? names[id] : ""
            next
        }
        /^calls=/ && callee ~ /^QFontconfigDatabase::setupFontEngine\(/ { split($0, c, /[= ]/); n += c[2] }
        END { print n + 0 }' "$out")
    awk -v engines="$engines" '
        function ir(line) { v = line; sub(/^ */, "", v); sub(/ .*/, "", v); gsub(",", "", v); return v + 0 }
        /PROGRAM TOTALS/ { total = ir($0) }
        /:QFontconfigDatabase::setupFontEngine\(/ && !setup { setup = ir($0) }
        /:FcFontMatch \[/ && !match_ { match_ = ir($0) }
        /:FcFontSort \[/ && !sort_ { sort_ = ir($0) }
        /:FT_Load_Glyph \[/ && !glyphs { glyphs = ir($0) }
        /:FT_New_Face \[/ && !faces { faces = ir($0) }
        /:_dl_relocate_object \[/ && !reloc { reloc = ir($0) }
        END { print total, engines, setup, match_, sort_, glyphs, faces, reloc }' <<<"$inclusive"
}

read -r -a anchor <<<"$(figures anchor)"
read -r -a app <<<"$(figures app)"
labels=("instructions" "font engines set up" "  their set-up" "fontconfig matches" "fontconfig sorts"
        "FreeType glyph loads" "FreeType face openings" "relocations")
printf '%-24s %14s %14s %8s\n' "" anchor app ratio
for i in "${!labels[@]}"; do
    if (( i == 1 )); then
        printf '%-24s %14d %14d\n' "${labels[$i]}" "${anchor[$i]}" "${app[$i]}"
    else
        printf '%-24s %12.1f M %12.1f M %7.2fx\n' "${labels[$i]}" "$(echo "${anchor[$i]} / 1000000" | bc -l)" \
            "$(echo "${app[$i]} / 1000000" | bc -l)" "$(echo "${app[$i]} / (${anchor[$i]} + 1)" | bc -l)"
    fi
done
