#!/usr/bin/env bash
# The event-stream parser's speed beside its anchor, the memchr line scanner, for one or more builds of
# vexo_bench taken in turn each round: pinned to one core, five repetitions of each benchmark with the
# parser's and the anchor's interleaved at random, so that both meet the same moments of a shared
# machine; the fastest of each is kept. Prints, per round and build, anchor time / parser time at 1 MB
# and 100 MB (1.0: as fast as the anchor), then "paired": BM_SseParseBesideMemchr, the anchor and the
# parser alternated within each iteration, its per-iteration ratios' median (the median of the five
# repetitions' medians) and the lowest of their first quartiles, with that repetition's median times of
# the anchor and the parser (a build that does not give them shows the ratios alone), and the load.
# usage: scripts/sse-ratio.sh [-r ROUNDS] [-c CORE] BENCH...   (BENCH: a vexo_bench; default build/bin)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=8
core=0
while getopts r:c: option; do
    case $option in
    r) rounds=$OPTARG ;;
    c) core=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ "$#" -gt 0 ] || set -- "$root/build/bin/vexo_bench"

scratch=$(mktemp -d)
mkdir -m 700 "$scratch/runtime"
trap 'rm -rf "$scratch"' EXIT

for round in $(seq "$rounds"); do
    for bench in "$@"; do
        HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen \
            taskset -c "$core" "$bench" --benchmark_filter='BM_Sse(Parse|MemchrLineScanner|ParseBesideMemchr)/' \
            --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
            --benchmark_format=json 2>/dev/null >"$scratch/out.json"
        python3 - "$round" "$bench" "$scratch/out.json" <<'EOF'
import json, sys
round_, bench, path = sys.argv[1:]
report = json.load(open(path))
fastest = {}
paired = {}
for run in report["benchmarks"]:
    if run.get("run_type") == "iteration":
        name = run["run_name"]
        fastest[name] = min(fastest.get(name, float("inf")), run["real_time"])
        if "ratio_median" in run:
            paired.setdefault(name, []).append(
                (run["ratio_median"], run["ratio_q1"], run.get("anchor_ms_median"), run.get("parse_ms_median")))
cells = []
for size, label in (("1048576", "1 MB"), ("104857600", "100 MB")):
    parser = fastest["BM_SseParse/" + size]
    anchor = fastest["BM_SseMemchrLineScanner/" + size]
    cells.append(f"{label} {anchor / parser:.2f} ({parser:.3f} vs {anchor:.3f} ms)")
for size, label in (("1048576", "1 MB"), ("104857600", "100 MB")):
    reps = sorted(paired["BM_SseParseBesideMemchr/" + size + "/manual_time"])
    ratio, _, anchor, parser = reps[len(reps) // 2]
    sides = f", anchor {anchor:.3f} vs parser {parser:.3f} ms" if anchor is not None else ""
    cells.append(f"paired {label} {ratio:.2f} (q1 {min(rep[1] for rep in reps):.2f}{sides})")
load = report["context"].get("load_avg", [0])[0]
print(f"round {round_} {bench}: " + ", ".join(cells) + f", load {load:.1f}")
EOF
    done
done
