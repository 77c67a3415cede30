#!/usr/bin/env bash
# The whole run against the limit of its file traffic, and its peak memory.
#
# Usage: bench/run_bench.sh [MEGABYTES ...]     (default: 100)
#   SPALTIER=<path of the program>   default: build-bench/spaltier, then build/spaltier
#   RUNS=<n>                         timed runs per figure, the best counts (default 3)
#
# For each size: a realistic table is generated (bench/make_table.py) in a
# scratch directory under /tmp, then
#   run    `spaltier table.txt > /dev/null` (standard input not a terminal),
#   limit  reading the input twice and writing the output:
#          cat table.txt > /dev/null twice, cat spaltier.out > a new file,
#   peak   the run's maximum resident set size.
# Targets: run within 3x of the limit; peak under 16 MB whatever the size.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(100)
runs="${RUNS:-3}"

program="${SPALTIER:-}"
if [[ -z "$program" ]]; then
  for candidate in "$root/build-bench/spaltier" "$root/build/spaltier"; do
    if [[ -x "$candidate" ]]; then program="$candidate"; break; fi
  done
fi
if [[ -z "$program" || ! -x "$program" ]]; then
  echo "no spaltier program found; build it or set SPALTIER=<path>" >&2
  exit 2
fi
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"

scratch="$(mktemp -d /tmp/spaltier-run-bench-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# Runs the program once in the scratch directory; sets run_ns and peak_kb.
run_once() {
  local start end
  rm -f "$scratch/spaltier.out" "$scratch/spaltier.log" "$scratch/spaltier.inp"
  start=$(now)
  if [[ -x /usr/bin/time ]]; then
    (cd "$scratch" && /usr/bin/time -f '%M' -o "$scratch/time.txt" \
       "$program" table.txt > /dev/null < /dev/null)
    end=$(now)
    peak_kb=$(tail -n 1 "$scratch/time.txt")
  else
    peak_kb=$(cd "$scratch" && python3 - "$program" <<'EOF'
import resource, subprocess, sys
subprocess.run([sys.argv[1], "table.txt"], stdin=subprocess.DEVNULL,
               stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
EOF
)
    end=$(now)
  fi
  run_ns=$((end - start))
}

# The limit once; sets limit_ns (and full_ns: the limit plus the copy to the
# working copy, which the run also makes).
limit_once() {
  local start end
  rm -f "$scratch/out.copy" "$scratch/inp.copy"
  start=$(now)
  cat "$scratch/table.txt" > /dev/null
  cat "$scratch/table.txt" > /dev/null
  cat "$scratch/spaltier.out" > "$scratch/out.copy"
  end=$(now)
  limit_ns=$((end - start))
  start=$(now)
  cat "$scratch/table.txt" > "$scratch/inp.copy"
  end=$(now)
  full_ns=$((limit_ns + end - start))
  rm -f "$scratch/out.copy" "$scratch/inp.copy"
}

echo "program: $program"
echo "machine: $(nproc) cores, $(uname -m), runs per figure: $runs (best counts)"
printf '\n%8s %10s %10s %10s %8s %10s %9s %10s\n' \
  "table" "input MB" "run s" "limit s" "ratio" "+copy s" "ratio" "peak MB"
status=0
for size in "${sizes[@]}"; do
  python3 "$here/make_table.py" "$scratch/table.txt" "$size"
  input_bytes=$(stat -c %s "$scratch/table.txt")
  best_run=0; best_limit=0; best_full=0; peak_max=0
  run_once  # warms the page cache and leaves spaltier.out for the limit
  for ((i = 0; i < runs; i++)); do
    run_once
    if ((best_run == 0 || run_ns < best_run)); then best_run=$run_ns; fi
    if ((peak_kb > peak_max)); then peak_max=$peak_kb; fi
    limit_once
    if ((best_limit == 0 || limit_ns < best_limit)); then best_limit=$limit_ns; fi
    if ((best_full == 0 || full_ns < best_full)); then best_full=$full_ns; fi
  done
  ratio=$(awk -v a="$best_run" -v b="$best_limit" 'BEGIN { printf "%.2f", a / b }')
  full_ratio=$(awk -v a="$best_run" -v b="$best_full" 'BEGIN { printf "%.2f", a / b }')
  peak_mb=$(awk -v kb="$peak_max" 'BEGIN { printf "%.1f", kb / 1024 }')
  printf '%8s %10.1f %10s %10s %7sx %10s %8sx %10s\n' "${size}MB" \
    "$(awk -v b="$input_bytes" 'BEGIN { print b / 1048576 }')" \
    "$(seconds "$best_run")" "$(seconds "$best_limit")" "$ratio" \
    "$(seconds "$best_full")" "$full_ratio" "$peak_mb"
  out_mb=$(awk -v b="$(stat -c %s "$scratch/spaltier.out")" 'BEGIN { printf "%.1f", b / 1048576 }')
  echo "         spaltier.out: $out_mb MB, $(($(wc -l < "$scratch/spaltier.out") - 1)) data rows"
  if awk -v r="$ratio" 'BEGIN { exit !(r > 3) }'; then status=1; fi
  if ((peak_max >= 16 * 1024)); then status=1; fi
  rm -f "$scratch"/table.txt "$scratch"/spaltier.*
done
echo
echo "targets: run within 3x of the limit; peak under 16 MB at every size"
echo "(+copy: the limit plus one copy of the input, which staging also makes)"
if ((status == 0)); then echo "result: targets met"; else echo "result: a target missed"; fi
exit $status
