#!/usr/bin/env bash
# The whole run against the floor of its file traffic, on all cores and on
# one, and its peak memory.
#
# Usage: bench/run_bench.sh [--1gb] [MEGABYTES ...]   (default: 10 100)
#   --1gb                            adds a table of 1024 MB (takes minutes)
#   SPALTIER=<path of the program>   default: build-bench/spaltier, build/release/spaltier,
#                                    then build/spaltier
#   RUNS=<n>                         timed runs per figure, the best counts (default 5)
#
# For each size a realistic table is generated (bench/make_table.py) in a
# scratch directory under /tmp; the program runs once to warm the page cache,
# then RUNS rounds each measure, in this order and in the same session:
#   floor  the file traffic a run cannot avoid: the table copied to a new file
#          (cp, which lets the system copy as staging does), that copy read
#          twice (cat > /dev/null) and spaltier.out written to a new file (cat),
#   run    `spaltier table.txt > /dev/null` (standard input not a terminal),
#   one    the same run bound to one core (taskset -c 0), so one thread,
#   peak   the run's maximum resident set size (/usr/bin/time).
# The runs find the working copy and the outputs of the run before, as a user
# who converts again does. The best of the rounds counts for each figure;
# the machine is shared, so single runs vary.
# Targets: run within 2x of the floor; peak under 16 MB whatever the size.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
sizes=()
for argument in "$@"; do
  case "$argument" in
    --1gb) sizes+=(1024) ;;
    *) sizes+=("$argument") ;;
  esac
done
[[ ${#sizes[@]} -eq 0 ]] && sizes=(10 100)
runs="${RUNS:-5}"

# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
find_program "$root/build-bench/spaltier" "$root/build/release/spaltier" "$root/build/spaltier"

scratch="$(mktemp -d /tmp/spaltier-run-bench-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

# Runs the program once in the scratch directory; sets run_ns and peak_kb.
run_once() {
  local start end
  sync -f "$scratch" 2> /dev/null || true
  start=$(now)
  (cd "$scratch" && "${@}" /usr/bin/time -f '%M' -o "$scratch/time.txt" \
     "$program" table.txt > /dev/null < /dev/null)
  end=$(now)
  peak_kb=$(tail -n 1 "$scratch/time.txt")
  run_ns=$((end - start))
}

# The floor once; sets floor_ns.
floor_once() {
  local start end
  rm -f "$scratch/inp.copy" "$scratch/out.copy"
  sync -f "$scratch" 2> /dev/null || true
  start=$(now)
  cp "$scratch/table.txt" "$scratch/inp.copy"
  cat "$scratch/inp.copy" > /dev/null
  cat "$scratch/inp.copy" > /dev/null
  cat "$scratch/spaltier.out" > "$scratch/out.copy"
  end=$(now)
  floor_ns=$((end - start))
  rm -f "$scratch/inp.copy" "$scratch/out.copy"
}

echo "program: $program"
echo "machine: $(nproc) cores, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "rounds per figure: $runs (the best counts)"
printf '\n%8s %9s %9s %9s %7s %9s %7s %9s\n' \
  "table" "input MB" "floor s" "run s" "ratio" "1 thr s" "ratio" "peak MB"
status=0
for size in "${sizes[@]}"; do
  python3 "$here/make_table.py" "$scratch/table.txt" "$size"
  input_bytes=$(stat -c %s "$scratch/table.txt")
  best_run=0; best_one=0; best_floor=0; peak_max=0
  run_once  # warms the page cache and leaves the outputs for the floor
  for ((i = 0; i < runs; i++)); do
    floor_once
    if ((best_floor == 0 || floor_ns < best_floor)); then best_floor=$floor_ns; fi
    run_once
    if ((best_run == 0 || run_ns < best_run)); then best_run=$run_ns; fi
    if ((peak_kb > peak_max)); then peak_max=$peak_kb; fi
    run_once "${one_core[@]}"
    if ((best_one == 0 || run_ns < best_one)); then best_one=$run_ns; fi
    if ((peak_kb > peak_max)); then peak_max=$peak_kb; fi
  done
  run_ratio=$(ratio "$best_run" "$best_floor")
  one_ratio=$(ratio "$best_one" "$best_floor")
  printf '%8s %9.1f %9s %9s %6sx %9s %6sx %9s\n' "${size}MB" \
    "$(awk -v b="$input_bytes" 'BEGIN { print b / 1048576 }')" \
    "$(seconds "$best_floor")" "$(seconds "$best_run")" "$run_ratio" \
    "$(seconds "$best_one")" "$one_ratio" "$(awk -v kb="$peak_max" 'BEGIN { printf "%.1f", kb / 1024 }')"
  out_mb=$(awk -v b="$(stat -c %s "$scratch/spaltier.out")" 'BEGIN { printf "%.1f", b / 1048576 }')
  echo "         spaltier.out: $out_mb MB, $(($(wc -l < "$scratch/spaltier.out") - 1)) data rows"
  if awk -v r="$run_ratio" 'BEGIN { exit !(r > 2) }'; then status=1; fi
  if ((peak_max >= 16 * 1024)); then status=1; fi
  rm -f "$scratch"/table.txt "$scratch"/spaltier.*
done
echo
echo "targets: run within 2x of the floor; peak under 16 MB at every size"
if ((status == 0)); then echo "result: targets met"; else echo "result: a target missed"; fi
exit $status
