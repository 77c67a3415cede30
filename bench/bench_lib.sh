# What the whole-run benchmarks share; sourced by run_bench.sh and
# subst_bench.sh, with root set to the source tree.
#
# find_program CANDIDATE...   sets program: $SPALTIER, else the first
#                             candidate that exists, as an absolute path;
#                             exits 2 when there is none or /usr/bin/time
#                             (for the peak memory) is missing
# one_core                    the prefix that binds a command to one core
#                             (taskset -c 0; empty, with a line saying so,
#                             without taskset)
# now, seconds NS, ratio A B  the clock in ns, ns as seconds, A / B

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
  program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
  if [[ ! -x /usr/bin/time ]]; then
    echo "/usr/bin/time is needed for the peak memory (Debian package time)" >&2
    exit 2
  fi
}

one_core=(taskset -c 0)
if ! command -v taskset > /dev/null; then
  echo "taskset not found: the one-core figures run on all cores" >&2
  one_core=()
fi

now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
