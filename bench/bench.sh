#!/usr/bin/env bash
# The whole program measured in one run: every figure taken right after the
# other in the same session, so that they compare with each other, and with
# BASE set the same figures of a second program in the same rounds.
#
# Usage: bench/bench.sh [--quick] [--1gb] [--only PARTS] [MEGABYTES ...]
#   MEGABYTES        sizes of the whole-run tables (default 10 100 1024)
#   --1gb            adds 1024 to the sizes given (alone: the default sizes)
#   --quick          10 and 100 MB, 3 rounds (sizes given or RUNS still count)
#   --only PARTS     some of whole,long,pairs,profile, by commas (default all)
#   SPALTIER=<path>  the program; default build-bench/spaltier, then
#                    build/release/spaltier, then build/spaltier
#   BASE=<path>      a second program (main, say): each of its runs comes
#                    right after the same run of SPALTIER (right before it in
#                    every other round), and every row gets a "base" line
#                    below it with its figures against the same floor
#   FLOOR=<path>     the floor program; default build-bench/bench/floor, else
#                    bench/floor.cc compiled with ${CXX:-c++} -O2
#   RUNS=<n>         timed rounds of every figure, the best counts (default 5)
#   PAIRS=<n>        pairs of the case "never" (default 1000)
#   BENCH_TRACE=1    every single figure as well
#
# Inputs are made by bench/make_table.py and bench/make_subst_case.py in a
# scratch directory under /tmp, which is removed at the end. Every program
# runs once on an input before its rounds (the page cache is warm, and each
# run finds the working copy, spaltier.out and spaltier.log of a run before,
# as a user who converts again does); there is a sync before every timing.
# The parts, in this order:
#   whole    for each size, two tables of the same entries and values: the
#            "random" table (entries of 5 to 20 of 40 labels in random
#            order) and the "one-order" table (make_table.py --one-order:
#            the labels of every entry in one fixed order, as most exports
#            write them). Each round: the floor (bench/floor.cc: the table
#            copied by copy_file_range, the copy read twice in blocks of 1 MB,
#            spaltier.out's size written), then `spaltier table.txt >
#            /dev/null < /dev/null` bound by taskset to the first core, the
#            first two, the first four and all the cores the script may use.
#            Times in seconds and as multiples of the floor; 2/1 is how many
#            times faster two cores are than one. A line below the row says
#            so when the floor took longer than the run on all cores (the
#            disk's write-back, as at 1 GB, then rules both).
#   long     3,400 entries of one value of 30,000 bytes of words (about
#            100 MB): the floor, the run on one core and on all; all/1 is how
#            many times faster all cores are than one.
#   pairs    the run with substitution pairs against the same run with an
#            empty spaltier.snd, on all cores and on one (console to a file):
#              never     the 10 MB random table and PAIRS pairs whose search
#                        texts occur nowhere in it;
#              deleting  200 values of 30,000 bytes, 29,999 dashes and an
#                        "x", and the pair "-" (a line of one word);
#              words     200 values of 30,000 bytes of words, and the pair "e";
#              ten       the 100 MB random table and ten pairs of syllables
#                        and a letter that occur often, each replaced by
#                        digits of another length (make_subst_case.py often;
#                        the replacements, each echoed, counted by
#                        make_subst_case.py count: about 9.75 million).
#            Each shown as a multiple of the run without pairs.
#   profile  the run bound to one core on the 100 MB random table under
#            `perf record -e cpu-clock -F 2000 -g`; of `perf report
#            --no-children --stdio --percent-limit 1` the lines of the top 25
#            symbols of 1 % and more (share and symbol; [k] is the kernel). Skipped, with a
#            line saying so, without perf.
# Peak memory is the maximum resident set size (/usr/bin/time -f %M), the
# largest of a row's runs.
# Targets (of SPALTIER, not of BASE), listed at the end, met or missed: at
# 100 MB and more, one core at most 2.5x the floor, two cores at least 1.6x
# faster than one, all cores at most 1.5x the floor; long values: all cores
# never slower than one; ten pairs, and each other case of pairs, at most 3x
# the run without pairs; peak memory under 16 MB in every run. Exit status 1
# when a target is missed, 2 when the benchmark cannot run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
command_line="bench/bench.sh${*:+ $*}"
sizes=()
add_1gb=0
quick=0
parts="whole,long,pairs,profile"
while (($# > 0)); do
  case "$1" in
    --1gb) add_1gb=1 ;;
    --quick) quick=1 ;;
    --only)
      [[ $# -ge 2 ]] || { echo "--only needs a list of parts" >&2; exit 2; }
      parts="$2"
      shift
      ;;
    --only=*) parts="${1#--only=}" ;;
    -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *[!0-9.]* | "") echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    *) sizes+=("$1") ;;
  esac
  shift
done
for part in ${parts//,/ }; do
  case "$part" in
    whole | long | pairs | profile) ;;
    *) echo "unknown part: $part (whole, long, pairs, profile)" >&2; exit 2 ;;
  esac
done
wants() { [[ ",$parts," == *",$1,"* ]]; }
if [[ ${#sizes[@]} -eq 0 ]]; then
  if ((quick)); then sizes=(10 100); else sizes=(10 100 1024); fi
fi
if ((add_1gb)) && [[ " ${sizes[*]} " != *" 1024 "* ]]; then sizes+=(1024); fi
if ((quick)); then runs="${RUNS:-3}"; else runs="${RUNS:-5}"; fi
pairs="${PAIRS:-1000}"
started=$(date +%s)

# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
find_program "$root/build-bench/spaltier" "$root/build/release/spaltier" "$root/build/spaltier"
find_base
for tool in taskset python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool is needed (Debian packages util-linux, python3)" >&2
    exit 2
  fi
done

scratch="$(mktemp -d /tmp/spaltier-bench-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
run="$scratch/run"        # where the programs run: table.txt and their files
tables="$scratch/tables"  # the generated inputs
mkdir -p "$tables"
find_floor "$scratch"
find_cores
whos=(p)
[[ -n "$base" ]] && whos+=(b)

# The programs of round I in the order they run: with BASE the base goes
# first in every other round, so that neither always follows the other.
order_of_round() {
  if ((${#whos[@]} == 2 && $1 % 2 == 1)); then echo "b p"; else echo "${whos[*]}"; fi
}

# The inputs. table_of SIZE KIND sets table to the table of make_table.py
# (KIND random or one-order), made when it is missing; the 100 MB random
# table stays for the pairs and the profile, the others are removed by
# drop_table. use_table FILE gives the run directory that table alone.
table_of() {
  local order=()
  [[ "$2" == one-order ]] && order=(--one-order)
  table="$tables/$2-$1.txt"
  [[ -f "$table" ]] || python3 "$here/make_table.py" "${order[@]}" "$table" "$1"
}
drop_table() { [[ "$table" == "$tables/random-100.txt" ]] || rm -f "$table"; }
use_table() {
  rm -rf "$run"
  mkdir "$run"
  ln "$1" "$run/table.txt"
}

# The figures of one row: best[KEY] the best time of KEY's runs, peak[KEY]
# the largest peak. keep TIME_KEY PEAK_KEY takes run_ns and peak_kb.
declare -A best peak
keep() {
  if [[ -z "${best[$1]:-}" ]] || ((run_ns < ${best[$1]})); then best[$1]=$run_ns; fi
  if [[ -z "${peak[$2]:-}" ]] || ((peak_kb > ${peak[$2]})); then peak[$2]=$peak_kb; fi
  return 0
}
cores_of() { local list="cores_$1"; echo "${!list}"; }
exe_of() { if [[ "$1" == b ]]; then echo "$base"; else echo "$program"; fi; }

# measure WHO CORES OUT TIME_KEY PEAK_KEY: one run of the program (WHO p) or
# of the base (b) on the run directory's table.
measure() {
  timed_run "$run" "$2" "$3" "$(exe_of "$1")" table.txt
  keep "$4" "$5"
  if [[ -n "${BENCH_TRACE:-}" ]]; then
    echo "  $4, cores $2: $(seconds "$run_ns") s, $peak_kb KB"
  fi
  return 0
}

# The floor once on the run directory's table; keeps it as best[floor].
measure_floor() {
  local start end csv_bytes
  csv_bytes=$(stat -c %s "$run/spaltier.out")
  rm -f "$scratch/floor.copy" "$scratch/floor.csv"
  sync -f "$scratch" 2> /dev/null || true
  start=$(now)
  "$floor" "$run/table.txt" "$csv_bytes" "$scratch" > "$scratch/floor.txt"
  end=$(now)
  run_ns=$((end - start))
  peak_kb=0
  keep floor floor
  if [[ -n "${BENCH_TRACE:-}" ]]; then
    echo "  floor $(seconds "$run_ns") s: $(cat "$scratch/floor.txt")"
  fi
  rm -f "$scratch/floor.copy" "$scratch/floor.csv"
}

# The targets: worst[KEY] the worst figure seen.
declare -A worst
note_max() {
  if [[ -z "${worst[$1]:-}" ]] || awk -v a="$2" -v b="${worst[$1]}" 'BEGIN { exit !(a > b) }'; then
    worst[$1]=$2
  fi
}
note_min() {
  if [[ -z "${worst[$1]:-}" ]] || awk -v a="$2" -v b="${worst[$1]}" 'BEGIN { exit !(a < b) }'; then
    worst[$1]=$2
  fi
}

settings=""
for name in SPALTIER BASE FLOOR RUNS PAIRS; do
  [[ -n "${!name:-}" ]] && settings+="$name=${!name} "
done
echo "command: $settings$command_line"
echo "program: $program"
[[ -n "$base" ]] && echo "base:    $base (each run beside the same run of the program, first in every other round)"
echo "floor:   $floor"
echo "machine: $core_count cores ($(nproc --all) in all), $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC'); rounds: $runs (the best counts); parts: $parts"

# --- whole: the floor, 1, 2, 4 and all cores --------------------------------
print_whole() {
  local who="$1" size="$2" kind="$3" floor_text="$4" f="${best[floor]}"
  printf '%6s %-9s %7s' "$size" "$kind" "$floor_text"
  for n in 1 2 4 all; do
    printf ' %8s %5sx' "$(seconds "${best[$who:$n]}")" "$(ratio "${best[$who:$n]}" "$f")"
  done
  printf ' %5sx %7s\n' "$(ratio "${best[$who:1]}" "${best[$who:2]}")" "$(megabytes "${peak[$who]}")"
}

if wants whole; then
  echo
  echo "Whole run: spaltier table.txt > /dev/null, bound to 1, 2, 4 and $core_count cores (x: times the floor)"
  printf '%6s %-9s %7s %8s %6s %8s %6s %8s %6s %8s %6s %6s %7s\n' "table" "kind" "floor s" \
    "1 core" "x" "2 cores" "x" "4 cores" "x" "$core_count cores" "x" "2/1" "peak MB"
  for size in "${sizes[@]}"; do
    for kind in random one-order; do
      table_of "$size" "$kind"
      use_table "$table"
      best=()
      peak=()
      for who in "${whos[@]}"; do
        timed_run "$run" "$cores_all" /dev/null "$(exe_of "$who")" table.txt
      done
      for ((i = 0; i < runs; i++)); do
        measure_floor
        for n in 1 2 4 all; do
          for who in $(order_of_round "$i"); do
            measure "$who" "$(cores_of "$n")" /dev/null "$who:$n" "$who"
          done
        done
      done
      print_whole p "${size}M" "$kind" "$(seconds "${best[floor]}")"
      [[ -n "$base" ]] && print_whole b "" "base" ""
      if [[ ${best[floor]} -gt ${best[p:all]} ]]; then
        echo "       (the floor took longer than the run: the disk's write-back ruled this table, so its multiples say little)"
      fi
      if awk -v s="$size" 'BEGIN { exit !(s >= 100) }'; then
        note_max one "$(ratio "${best[p:1]}" "${best[floor]}")"
        note_min two "$(ratio "${best[p:1]}" "${best[p:2]}")"
        note_max all "$(ratio "${best[p:all]}" "${best[floor]}")"
      fi
      note_max peak "${peak[p]}"
      drop_table
    done
  done
fi

# --- long: values of 30 KB ----------------------------------------------------
print_long() {
  local who="$1" label="$2" floor_text="$3" f="${best[floor]}"
  printf '%-16s %7s %8s %5sx %8s %5sx %6sx %7s\n' "$label" "$floor_text" \
    "$(seconds "${best[$who:1]}")" "$(ratio "${best[$who:1]}" "$f")" \
    "$(seconds "${best[$who:all]}")" "$(ratio "${best[$who:all]}" "$f")" \
    "$(ratio "${best[$who:1]}" "${best[$who:all]}")" "$(megabytes "${peak[$who]}")"
}

if wants long; then
  echo
  echo "Long values: 3,400 entries of one value of 30,000 bytes of words, on 1 and $core_count cores"
  printf '%-16s %7s %8s %6s %8s %6s %7s %7s\n' "case" "floor s" "1 core" "x" "$core_count cores" "x" \
    "all/1" "peak MB"
  table="$tables/long.txt"
  python3 "$here/make_subst_case.py" long "$table" 3400 30000 words
  use_table "$table"
  best=()
  peak=()
  for who in "${whos[@]}"; do
    timed_run "$run" "$cores_all" /dev/null "$(exe_of "$who")" table.txt
  done
  for ((i = 0; i < runs; i++)); do
    measure_floor
    for n in 1 all; do
      for who in $(order_of_round "$i"); do
        measure "$who" "$(cores_of "$n")" /dev/null "$who:$n" "$who"
      done
    done
  done
  print_long p "$(size_mb "$table") MB" "$(seconds "${best[floor]}")"
  [[ -n "$base" ]] && print_long b "base" ""
  note_min long "$(ratio "${best[p:1]}" "${best[p:all]}")"
  note_max peak "${peak[p]}"
  rm -f "$table"
fi

# --- pairs: with substitution pairs against without ---------------------------
print_pairs() {
  local who="$1" case_name="$2" cores="$3"
  printf '%-9s %-5s %9s %9s %6sx %8s %8s\n' "$case_name" "$cores" \
    "$(seconds "${best[$who:none]}")" "$(seconds "${best[$who:pairs]}")" \
    "$(ratio "${best[$who:pairs]}" "${best[$who:none]}")" \
    "$(megabytes "${peak[$who:none]}")" "$(megabytes "${peak[$who:pairs]}")"
}

if wants pairs; then
  echo
  echo "Pairs: the run with spaltier.snd against the run with it empty (console to a file)"
  : > "$scratch/none.snd"
  lines=()
  printf '%-9s %-5s %9s %9s %7s %8s %8s\n' "case" "cores" "none s" "pairs s" "ratio" "none MB" "pairs MB"
  for case_name in never deleting words ten; do
    case "$case_name" in
      never)
        table_of 10 random
        python3 "$here/make_subst_case.py" pairs "$table" "$scratch/pairs.snd" "$pairs"
        ;;
      deleting)
        table="$tables/deleting.txt"
        python3 "$here/make_subst_case.py" long "$table" 200 30000 dashes
        printf -- '-\r\n' > "$scratch/pairs.snd"
        ;;
      words)
        table="$tables/words.txt"
        python3 "$here/make_subst_case.py" long "$table" 200 30000 words
        printf 'e\r\n' > "$scratch/pairs.snd"
        ;;
      ten)
        table_of 100 random
        python3 "$here/make_subst_case.py" often "$scratch/pairs.snd"
        lines+=("ten: the pairs $(tr -d '\r' < "$scratch/pairs.snd" | paste -sd, - | sed 's/,/, /g');"
          "     replacements: $(python3 "$here/make_subst_case.py" count "$table" "$scratch/pairs.snd")")
        ;;
    esac
    use_table "$table"
    for cores in all one; do
      list="$cores_all"
      [[ "$cores" == one ]] && list="$cores_1"
      best=()
      peak=()
      cp "$scratch/pairs.snd" "$run/spaltier.snd"
      for who in "${whos[@]}"; do
        timed_run "$run" "$list" "$scratch/console.txt" "$(exe_of "$who")" table.txt
      done
      for ((i = 0; i < runs; i++)); do
        for who in $(order_of_round "$i"); do
          cp "$scratch/none.snd" "$run/spaltier.snd"
          measure "$who" "$list" "$scratch/console.txt" "$who:none" "$who:none"
          cp "$scratch/pairs.snd" "$run/spaltier.snd"
          measure "$who" "$list" "$scratch/console.txt" "$who:pairs" "$who:pairs"
        done
      done
      print_pairs p "$case_name" "$cores"
      [[ -n "$base" ]] && print_pairs b "" "base"
      if [[ "$case_name" == ten ]]; then
        note_max ten "$(ratio "${best[p:pairs]}" "${best[p:none]}")"
      else
        note_max pairs "$(ratio "${best[p:pairs]}" "${best[p:none]}")"
      fi
      note_max peak "${peak[p:none]}"
      note_max peak "${peak[p:pairs]}"
    done
    drop_table
  done
  printf '%s\n' "${lines[@]}"
fi

# --- profile: one core on the 100 MB random table -----------------------------
if wants profile; then
  echo
  if ! command -v perf > /dev/null; then
    echo "Profile: skipped, perf not found (Debian package linux-perf)"
  else
    table_of 100 random
    use_table "$table"
    timed_run "$run" "$cores_all" /dev/null "$program" table.txt
    if (cd "$run" && taskset -c "$cores_1" perf record -q -e cpu-clock -F 2000 -g \
          -o "$scratch/perf.data" -- "$program" table.txt > /dev/null < /dev/null 2> "$scratch/perf.err"); then
      perf report -i "$scratch/perf.data" --no-children --stdio --percent-limit 1 \
        > "$scratch/perf.txt" 2> /dev/null || true
      echo "Profile: one core, 100 MB random table, perf record -e cpu-clock -F 2000 -g:" \
        "$(awk '/^# Event count/ { printf "%.3f", $NF / 1e9; exit }' "$scratch/perf.txt") s of" \
        "cpu-clock, $(awk '/^# Samples:/ { print $3; exit }' "$scratch/perf.txt") samples; the symbols of 1 % and more (at most 25):"
      awk 'shown < 25 && $1 ~ /^[0-9.]+%$/ && match($0, /\[[.k]\] /) {
             printf "%8s  %s\n", $1, substr($0, RSTART); shown++ }' "$scratch/perf.txt"
    else
      echo "Profile: skipped, perf record failed: $(head -n 1 "$scratch/perf.err")"
    fi
  fi
  drop_table
fi

# --- targets ------------------------------------------------------------------
status=0
target() {  # target KEY max|min LIMIT UNIT TEXT
  local value="${worst[$1]:-}" shown verdict
  if [[ -z "$value" ]]; then
    printf '  %-62s %10s  %s\n' "$5" "-" "not measured"
    return 0
  fi
  if [[ "$4" == MB ]]; then shown="$(megabytes "$value") MB"; else shown="${value}x"; fi
  if awk -v v="$value" -v l="$3" -v d="$2" 'BEGIN { exit !(d == "max" ? v <= l : v >= l) }'; then
    verdict=met
  else
    verdict=missed
    status=1
  fi
  printf '  %-62s %10s  %s\n' "$5" "$shown" "$verdict"
}
echo
echo "Targets (the worst figure of each):"
target one max 2.5 x "1 core at most 2.5x the floor (100 MB and more)"
target two min 1.6 x "2 cores at least 1.6x faster than 1 (2/1, 100 MB and more)"
target all max 1.5 x "all cores at most 1.5x the floor (100 MB and more)"
target long min 1 x "long values: all cores never slower than 1 (all/1 at least 1)"
target ten max 3 x "ten pairs: at most 3x the run without pairs"
target pairs max 3 x "never, deleting, words: at most 3x the run without pairs"
peak_limit=$((16 * 1024 - 1))
target peak max "$peak_limit" MB "peak memory under 16 MB in every run"
if ((status == 0)); then echo "result: targets met"; else echo "result: a target missed"; fi
elapsed=$(($(date +%s) - started))
echo "took $((elapsed / 60)) min $((elapsed % 60)) s"
exit $status
