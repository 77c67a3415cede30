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
runs="${RUNS:-5}"
sizes=("$@")
((${#sizes[@]})) || sizes=(50 500)
scratch="$(mktemp -d /tmp/spaltvor-bench.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

timed() {  # timed OUTFILE COMMAND...: the wall time in ns; the peak (KB) into OUTFILE.peak
  local out=$1; shift
  local start end
  sync
  start=$(now)
  /usr/bin/time -f "%M" -o "$out.peak" "$@" > /dev/null 2>&1 < /dev/null || true
  end=$(now)
  echo $((end - start))
}

missed=0
echo "| list | spaltvor 1 core | MB/s | peak | spaltier 1 core on its table | MB/s | peak | per byte |"
echo "|---|---|---|---|---|---|---|---|"
for size in "${sizes[@]}"; do
  if [[ $size == apt ]]; then
    apt-cache dumpavail > packages.txt
  else
    python3 "$root/bench/make_packages.py" "$size" packages.txt
  fi
  in_bytes=$(stat -c %s packages.txt)
  "$spaltvor" --kuerzen packages.txt liste.txt 2> prep.txt
  table_bytes=$(stat -c %s liste.txt)
  "${one_core[@]}" "$spaltier" liste.txt > /dev/null < /dev/null  # warms the cache
  best_v=0 best_s=0 peak_v=0 peak_s=0
  for ((r = 0; r < runs; r++)); do
    t=$(timed v "${one_core[@]}" "$spaltvor" --kuerzen packages.txt liste.txt)
    ((best_v == 0 || t < best_v)) && best_v=$t
    p=$(cat v.peak); ((p > peak_v)) && peak_v=$p
    t=$(timed s "${one_core[@]}" "$spaltier" liste.txt)
    ((best_s == 0 || t < best_s)) && best_s=$t
    p=$(cat s.peak); ((p > peak_s)) && peak_s=$p
  done
  rate_v=$(awk -v b="$in_bytes" -v t="$best_v" 'BEGIN { printf "%.0f", b / (t / 1e9) / 1e6 }')
  rate_s=$(awk -v b="$table_bytes" -v t="$best_s" 'BEGIN { printf "%.0f", b / (t / 1e9) / 1e6 }')
  per_byte=$(awk -v v="$rate_v" -v s="$rate_s" 'BEGIN { printf "%.2fx", v / s }')
  printf "| %s MB (%d records) | %s s | %s | %.1f MB | %s s | %s | %.1f MB | %s |\n" \
    "$([[ $size == apt ]] && echo "apt $((in_bytes / 1000000))" || echo "$size")" "$(grep -a -o 'ge: [0-9]*' prep.txt | head -1 | cut -d' ' -f2)" "$(seconds "$best_v")" \
    "$rate_v" "$(awk -v k="$peak_v" 'BEGIN { print k / 1024 }')" "$(seconds "$best_s")" "$rate_s" \
    "$(awk -v k="$peak_s" 'BEGIN { print k / 1024 }')" "$per_byte"
  ((rate_v >= rate_s)) || { echo "  missed: spaltvor slower per byte than spaltier on one core"; missed=1; }
  ((peak_v < 16384)) || { echo "  missed: spaltvor's peak over 16 MB"; missed=1; }
done
exit $missed
