#!/usr/bin/env bash
# The whole run against the floor of its file traffic, on one core, two,
# four and all, with its peak memory: the part "whole" of bench/bench.sh
# (see there), on the random-order and the one-order table of each size.
#
# Usage: bench/run_bench.sh [--1gb] [MEGABYTES ...]   (default: 10 100 1024)
#   SPALTIER, BASE, FLOOR, RUNS, BENCH_TRACE as for bench/bench.sh
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/bench.sh" --only whole "$@"
