#!/usr/bin/env bash
# What substitution pairs cost: the whole run with pairs against the same run
# with an empty spaltier.snd, on all cores and on one, with the peak memory
# of each: the part "pairs" of bench/bench.sh (see there; the cases never,
# deleting, words and ten).
#
# Usage: bench/subst_bench.sh
#   SPALTIER, BASE, RUNS, PAIRS, BENCH_TRACE as for bench/bench.sh
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/bench.sh" --only pairs "$@"
