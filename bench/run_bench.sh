#!/usr/bin/env bash
# The whole run against the floor of its file traffic, on one core, on two
# and on all, with its peak memory.
#
# Usage: bench/run_bench.sh [--1gb] [MEGABYTES ...]   (default: 10 100 1024)
#   --1gb                            adds a table of 1024 MB
#   SPALTIER=<path of the program>   default: build-bench/spaltier, then
#                                    build/release/spaltier, then build/spaltier
#   FLOOR=<path of the floor program> default: build-bench/bench/floor, else
#                                    bench/floor.cc compiled into the scratch
#                                    directory with ${CXX:-c++} -O2
#   RUNS=<n>                         timed rounds per size, the best counts
#                                    (default 5)
#
# For each size a realistic table is generated (bench/make_table.py) in a
# scratch directory under /tmp; the program runs once to warm the page cache
# and leave the outputs a user who converts again finds; then RUNS rounds
# each measure, one after the other in the same session, after a sync each:
#   floor  bench/floor: in one process, the table copied to a new file by
#          copy_file_range, that copy read twice in blocks of 1 MB, and
#          spaltier.out's size written to a new file;
#   1      `spaltier table.txt > /dev/null < /dev/null` bound to one core
#          (taskset -c 0), which works alone;
#   2      the same on two cores (taskset -c 0,1);
#   all    the same on all the cores the script may use;
# each run's peak memory (maximum resident set size) by /usr/bin/time. The
# best of the rounds counts for each time, the largest for the peak. Times
# are shown in seconds and as multiples of the floor; "2/1" is how many times
# faster two cores are than one.
# Targets, at 100 MB and more: one core at most 3x the floor, two cores at
# least 1.4x faster than one, all cores at most 1.5x the floor; peak memory
# under 16 MB at every size. Exit status 1 when a target is missed.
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
[[ ${#sizes[@]} -eq 0 ]] && sizes=(10 100 1024)
runs="${RUNS:-5}"

# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
find_program "$root/build-bench/spaltier" "$root/build/release/spaltier" "$root/build/spaltier"
for tool in taskset python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool is needed (Debian packages util-linux, python3)" >&2
    exit 2
  fi
done

scratch="$(mktemp -d /tmp/spaltier-run-bench-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

floor="${FLOOR:-}"
if [[ -z "$floor" && -x "$root/build-bench/bench/floor" ]]; then floor="$root/build-bench/bench/floor"; fi
if [[ -z "$floor" ]]; then
  floor="$scratch/floor"
  "${CXX:-c++}" -O2 -std=c++20 -o "$floor" "$here/floor.cc"
fi

# The cores: the first, the first two, all that the script may use.
cores_of() { python3 -c "import os; c = sorted(os.sched_getaffinity(0)); print($1)"; }
all_cores=$(cores_of '",".join(map(str, c))')
first_core=$(cores_of 'c[0]')
second_core=$(cores_of 'c[1] if len(c) > 1 else c[0]')
core_count=$(cores_of 'len(c)')


# Runs the program once in the scratch directory on the cores given; sets
# run_ns and peak_kb.
run_once() {
  local start end
  sync -f "$scratch" 2> /dev/null || true
  start=$(now)
  (cd "$scratch" && taskset -c "$1" /usr/bin/time -f '%M' -o "$scratch/time.txt" \
     "$program" table.txt > /dev/null < /dev/null)
  end=$(now)
  peak_kb=$(tail -n 1 "$scratch/time.txt")
  run_ns=$((end - start))
  [[ -n "${BENCH_TRACE:-}" ]] && echo "cores $1: $(seconds "$run_ns") s, $peak_kb KB"
  return 0
}

# The floor once; sets floor_ns.
floor_once() {
  local start end csv_bytes
  csv_bytes=$(stat -c %s "$scratch/spaltier.out")
  rm -f "$scratch/floor.copy" "$scratch/floor.csv"
  sync -f "$scratch" 2> /dev/null || true
  start=$(now)
  "$floor" "$scratch/table.txt" "$csv_bytes" "$scratch" > "$scratch/floor.txt"
  end=$(now)
  floor_ns=$((end - start))
  [[ -n "${BENCH_TRACE:-}" ]] && echo "floor $(seconds "$floor_ns") s: $(cat "$scratch/floor.txt")"
  rm -f "$scratch/floor.copy" "$scratch/floor.csv"
}

echo "program: $program"
echo "machine: $core_count cores ($(nproc --all) in all), $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); rounds per size: $runs (the best counts)"
printf '\n%7s %8s %8s %6s %8s %6s %8s %6s %6s %8s\n' "table" "floor s" \
  "1 core" "x" "2 cores" "x" "$core_count cores" "x" "2/1" "peak MB"
status=0
for size in "${sizes[@]}"; do
  python3 "$here/make_table.py" "$scratch/table.txt" "$size"
  best_floor=0; best_one=0; best_two=0; best_all=0; peak_max=0
  run_once "$all_cores"  # warms the page cache and leaves the outputs
  for ((i = 0; i < runs; i++)); do
    floor_once
    if ((best_floor == 0 || floor_ns < best_floor)); then best_floor=$floor_ns; fi
    run_once "$first_core"
    if ((best_one == 0 || run_ns < best_one)); then best_one=$run_ns; fi
    if ((peak_kb > peak_max)); then peak_max=$peak_kb; fi
    run_once "$first_core,$second_core"
    if ((best_two == 0 || run_ns < best_two)); then best_two=$run_ns; fi
    if ((peak_kb > peak_max)); then peak_max=$peak_kb; fi
    run_once "$all_cores"
    if ((best_all == 0 || run_ns < best_all)); then best_all=$run_ns; fi
    if ((peak_kb > peak_max)); then peak_max=$peak_kb; fi
  done
  one_ratio=$(ratio "$best_one" "$best_floor")
  two_ratio=$(ratio "$best_two" "$best_floor")
  all_ratio=$(ratio "$best_all" "$best_floor")
  speedup=$(ratio "$best_one" "$best_two")
  printf '%6sM %8s %8s %5sx %8s %5sx %8s %5sx %5sx %8s\n' "$size" \
    "$(seconds "$best_floor")" "$(seconds "$best_one")" "$one_ratio" \
    "$(seconds "$best_two")" "$two_ratio" "$(seconds "$best_all")" "$all_ratio" "$speedup" \
    "$(awk -v kb="$peak_max" 'BEGIN { printf "%.1f", kb / 1024 }')"
  out_mb=$(awk -v b="$(stat -c %s "$scratch/spaltier.out")" 'BEGIN { printf "%.1f", b / 1048576 }')
  echo "         table $(awk -v b="$(stat -c %s "$scratch/table.txt")" 'BEGIN { printf "%.1f", b / 1048576 }') MB, spaltier.out $out_mb MB"
  if ((size >= 100)); then
    if awk -v r="$one_ratio" 'BEGIN { exit !(r > 3) }'; then status=1; fi
    if awk -v r="$speedup" 'BEGIN { exit !(r < 1.4) }'; then status=1; fi
    if awk -v r="$all_ratio" 'BEGIN { exit !(r > 1.5) }'; then status=1; fi
  fi
  if ((peak_max >= 16 * 1024)); then status=1; fi
  rm -f "$scratch"/table.txt "$scratch"/spaltier.*
done
echo
echo "targets at 100 MB and more: 1 core <= 3x the floor, 2/1 >= 1.4, all cores <= 1.5x the floor;"
echo "peak under 16 MB at every size"
if ((status == 0)); then echo "result: targets met"; else echo "result: a target missed"; fi
exit $status
