#!/usr/bin/env bash
# spaltvor on a large package list (bench/make_packages.py, UTF-8, LF line
# ends, continuation lines, a few lines over 32766 bytes, so --kuerzen),
# bound to one core, against spaltier on one core on the table that
# spaltvor wrote: seconds, MB/s of the file each reads, and the peak memory
# of each (/usr/bin/time). The best of RUNS rounds (default 5) counts, the
# largest peak. Sizes in MB (default 50 and 500); "apt" in their place is
# the package list of this machine's apt lists (apt-cache dumpavail).
#
#   bench/prep_bench.sh            # 50 and 500 MB
#   RUNS=7 bench/prep_bench.sh 50
#   SPALTVOR=<path> SPALTIER=<path> bench/prep_bench.sh
#
# Targets: spaltvor at least as fast per byte as spaltier on one core; the
# peak of spaltvor under 16 MB at every size. Exits 1 when one is missed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/bench_lib.sh"
find_program "$root/build/release/spaltier" "$root/build-bench/spaltier"
spaltier="$program"
spaltvor="${SPALTVOR:-$(dirname "$spaltier")/spaltvor}"
[[ -x "$spaltvor" ]] || { echo "no spaltvor beside $spaltier; set SPALTVOR=<path>" >&2; exit 2; }
spaltvor="$(absolute_path "$spaltvor")"
runs="${RUNS:-5}"
sizes=("$@")
((${#sizes[@]})) || sizes=(50 500)
find_cores
scratch="$(mktemp -d /tmp/spaltvor-bench.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
work="$scratch/run"
mkdir "$work"

missed=0
echo "| list | spaltvor 1 core | MB/s | peak | spaltier 1 core on its table | MB/s | peak | per byte |"
echo "|---|---|---|---|---|---|---|---|"
for size in "${sizes[@]}"; do
  if [[ $size == apt ]]; then
    apt-cache dumpavail > "$work/packages.txt"
  else
    python3 "$root/bench/make_packages.py" "$size" "$work/packages.txt"
  fi
  in_bytes=$(stat -c %s "$work/packages.txt")
  (cd "$work" && "$spaltvor" --kuerzen packages.txt liste.txt 2> "$scratch/prep.txt")
  table_bytes=$(stat -c %s "$work/liste.txt")
  timed_run "$work" "$cores_1" /dev/null "$spaltier" liste.txt  # warms the cache
  best_v=0 best_s=0 peak_v=0 peak_s=0
  for ((r = 0; r < runs; r++)); do
    # Its report goes to standard error, here to nothing; exec keeps the
    # measured process the program itself.
    timed_run "$work" "$cores_1" /dev/null sh -c 'exec "$0" "$@" 2> /dev/null' \
      "$spaltvor" --kuerzen packages.txt liste.txt
    ((best_v == 0 || run_ns < best_v)) && best_v=$run_ns
    ((peak_kb > peak_v)) && peak_v=$peak_kb
    timed_run "$work" "$cores_1" /dev/null "$spaltier" liste.txt
    ((best_s == 0 || run_ns < best_s)) && best_s=$run_ns
    ((peak_kb > peak_s)) && peak_s=$peak_kb
  done
  rate_v=$(awk -v b="$in_bytes" -v t="$best_v" 'BEGIN { printf "%.0f", b / (t / 1e9) / 1e6 }')
  rate_s=$(awk -v b="$table_bytes" -v t="$best_s" 'BEGIN { printf "%.0f", b / (t / 1e9) / 1e6 }')
  records=$(grep -a -o 'ge: [0-9]*' "$scratch/prep.txt" | head -1 | cut -d' ' -f2)
  shown_size=$size
  [[ $size == apt ]] && shown_size="apt $((in_bytes / 1000000))"
  printf "| %s MB (%s records) | %s s | %s | %s MB | %s s | %s | %s MB | %sx |\n" \
    "$shown_size" "$records" "$(seconds "$best_v")" "$rate_v" "$(megabytes "$peak_v")" \
    "$(seconds "$best_s")" "$rate_s" "$(megabytes "$peak_s")" "$(ratio "$rate_v" "$rate_s")"
  ((rate_v >= rate_s)) || { echo "  missed: spaltvor slower per byte than spaltier on one core"; missed=1; }
  ((peak_v < 16384)) || { echo "  missed: spaltvor's peak over 16 MB"; missed=1; }
done
exit $missed
