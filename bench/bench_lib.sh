# shellcheck shell=bash disable=SC2034,SC2154
# What the whole-run benchmark shares; sourced by bench.sh, with root set to
# the source tree.
#
# find_program CANDIDATE...   sets program: $SPALTIER, else the first
#                             candidate that exists, as an absolute path;
#                             exits 2 when there is none or /usr/bin/time
#                             (for the peak memory) is missing
# find_base                   sets base: $BASE as an absolute path, or empty
#                             when BASE is not set; exits 2 when it is set
#                             and is no program
# find_floor SCRATCH          sets floor: $FLOOR, else build-bench/bench/floor,
#                             else bench/floor.cc compiled into SCRATCH
# find_cores                  sets core_count and the core lists for taskset:
#                             cores_1 (the first core the script may use),
#                             cores_2 (the first two), cores_4 (the first
#                             four) and cores_all (all of them)
# timed_run DIR CORES OUT PROGRAM ARGUMENT...
#                             runs PROGRAM ARGUMENT... in DIR bound to CORES,
#                             standard output to OUT, standard input from
#                             /dev/null, after a sync; sets run_ns and
#                             peak_kb (maximum resident set size, written
#                             by /usr/bin/time to DIR.time); exits 2 when
#                             the program fails
# now, seconds NS, ratio A B  the clock in ns, ns as seconds, A / B
# megabytes KB, size_mb FILE  KB and a file's size as MB

absolute_path() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

find_program() {
  program="${SPALTIER:-}"
  if [[ -z "$program" ]]; then
    for candidate in "$@"; do
      if [[ -x "$candidate" ]]; then program="$candidate"; break; fi
    done
  fi
  if [[ -z "$program" || ! -x "$program" ]]; then
    echo "no spaltier program found; build it or set SPALTIER=<path>" >&2
    exit 2
  fi
  program="$(absolute_path "$program")"
  if [[ ! -x /usr/bin/time ]]; then
    echo "/usr/bin/time is needed for the peak memory (Debian package time)" >&2
    exit 2
  fi
}

find_base() {
  base="${BASE:-}"
  [[ -z "$base" ]] && return 0
  if [[ ! -x "$base" || -d "$base" ]]; then
    echo "BASE=$base is no program" >&2
    exit 2
  fi
  base="$(absolute_path "$base")"
}

find_floor() {
  floor="${FLOOR:-}"
  if [[ -z "$floor" && -x "$root/build-bench/bench/floor" ]]; then floor="$root/build-bench/bench/floor"; fi
  if [[ -z "$floor" ]]; then
    floor="$1/floor"
    "${CXX:-c++}" -O2 -std=c++20 -o "$floor" "$root/bench/floor.cc"
  fi
}

find_cores() {
  local lists
  lists=$(python3 -c '
import os
c = sorted(os.sched_getaffinity(0))
print(len(c), c[0], ",".join(map(str, c[:2])), ",".join(map(str, c[:4])), ",".join(map(str, c)))')
  read -r core_count cores_1 cores_2 cores_4 cores_all <<< "$lists"
}

timed_run() {
  local directory="$1" cores="$2" out="$3" start end status=0
  shift 3
  sync -f "$directory" 2> /dev/null || true
  start=$(now)
  (cd "$directory" && taskset -c "$cores" /usr/bin/time -f '%M' -o "$directory.time" \
     "$@" > "$out" < /dev/null) || status=$?
  end=$(now)
  if ((status != 0)); then
    echo "$* ended with status $status (cores $cores, in $directory)" >&2
    exit 2
  fi
  peak_kb=$(tail -n 1 "$directory.time")
  run_ns=$((end - start))
}

now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
megabytes() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }
