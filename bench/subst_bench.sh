#!/usr/bin/env bash
# What substitution pairs cost: the whole run with pairs against the same run
# with an empty spaltier.snd (the built-in pairs only), on all cores and on
# one, and the peak memory of each.
#
# Usage: bench/subst_bench.sh
#   SPALTIER=<path of the program>   default: build-bench/spaltier, then build/release/spaltier
#   RUNS=<n>                         timed runs per figure, the best counts (default 5)
#   PAIRS=<n>                        pairs of the first case (default 1000)
#
# Two cases, their inputs made by bench/make_table.py and
# bench/make_subst_case.py in a scratch directory under /tmp:
#   never     a 10 MB table of bench/make_table.py and PAIRS pairs whose
#             search texts occur nowhere in it;
#   deleting  200 entries of one value of 30,000 bytes, 29,999 dashes and an
#             "x", and the one pair "-" (a line of one word: every dash
#             deleted, each time from the value's front);
#   words     200 entries of one value of 30,000 bytes of German words, and
#             the one pair "e" (3,110 deletions in each value).
# Each runs once to warm the page cache, then RUNS rounds measure, one after
# the other: the run without pairs, the run with them, both bound to one core
# (taskset -c 0), each with its peak memory (/usr/bin/time).
# Targets: with pairs at most 3x the run without them; peak under 16 MB.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
runs="${RUNS:-5}"
pairs="${PAIRS:-1000}"

# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
find_program "$root/build-bench/spaltier" "$root/build/release/spaltier"

scratch="$(mktemp -d /tmp/spaltier-subst-bench-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

megabytes() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

# Runs the program once with the given spaltier.snd; sets run_ns and peak_kb.
run_once() {
  local snd="$1" start end
  shift
  cp "$snd" "$scratch/spaltier.snd"
  sync -f "$scratch" 2> /dev/null || true
  start=$(now)
  (cd "$scratch" && "${@}" /usr/bin/time -f '%M' -o "$scratch/time.txt" \
     "$program" table.txt > "$scratch/console.txt" < /dev/null)
  end=$(now)
  peak_kb=$(tail -n 1 "$scratch/time.txt")
  run_ns=$((end - start))
}

echo "program: $program"
echo "machine: $(nproc) cores, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "rounds per figure: $runs (the best counts)"
printf '\n%-9s %-6s %9s %9s %7s %8s %8s\n' \
  "case" "cores" "none s" "pairs s" "ratio" "none MB" "pairs MB"
status=0
for case in never deleting words; do
  : > "$scratch/none.snd"
  if [[ "$case" == never ]]; then
    python3 "$here/make_table.py" "$scratch/table.txt" 10
    python3 "$here/make_subst_case.py" pairs "$scratch/table.txt" "$scratch/pairs.snd" "$pairs"
  elif [[ "$case" == deleting ]]; then
    python3 "$here/make_subst_case.py" long "$scratch/table.txt" 200 30000 dashes
    printf -- '-\r\n' > "$scratch/pairs.snd"
  else
    python3 "$here/make_subst_case.py" long "$scratch/table.txt" 200 30000 words
    printf 'e\r\n' > "$scratch/pairs.snd"
  fi
  for cores in all one; do
    prefix=()
    [[ "$cores" == one ]] && prefix=("${one_core[@]}")
    best_none=0; best_pairs=0; peak_none=0; peak_pairs=0
    run_once "$scratch/pairs.snd" "${prefix[@]}"  # warms the page cache
    for ((i = 0; i < runs; i++)); do
      run_once "$scratch/none.snd" "${prefix[@]}"
      if ((best_none == 0 || run_ns < best_none)); then best_none=$run_ns; fi
      if ((peak_kb > peak_none)); then peak_none=$peak_kb; fi
      run_once "$scratch/pairs.snd" "${prefix[@]}"
      if ((best_pairs == 0 || run_ns < best_pairs)); then best_pairs=$run_ns; fi
      if ((peak_kb > peak_pairs)); then peak_pairs=$peak_kb; fi
    done
    case_ratio=$(ratio "$best_pairs" "$best_none")
    printf '%-9s %-6s %9s %9s %6sx %8s %8s\n' "$case" "$cores" \
      "$(seconds "$best_none")" "$(seconds "$best_pairs")" "$case_ratio" \
      "$(megabytes "$peak_none")" "$(megabytes "$peak_pairs")"
    if awk -v r="$case_ratio" 'BEGIN { exit !(r > 3) }'; then status=1; fi
    if ((peak_pairs >= 16 * 1024 || peak_none >= 16 * 1024)); then status=1; fi
  done
  rm -f "$scratch"/table.txt "$scratch"/spaltier.* "$scratch"/*.snd
done
echo
echo "targets: with pairs at most 3x the run without them; peak under 16 MB"
if ((status == 0)); then echo "result: targets met"; else echo "result: a target missed"; fi
exit $status
