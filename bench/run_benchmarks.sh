#!/usr/bin/env bash
# End-to-end performance measurement of Tabulon on a synthetic dataset, in one run on one machine.
#
#   bench/run_benchmarks.sh [--duration SECONDS] [--recordings N] [--runs K] [--quick] [--keep]
#                           [--only edf|select|python|compress] [--no-day]
#
#   --duration S    recorded time of the whole dataset, split evenly over the recordings
#                   (default 7200: two hours)
#   --recordings N  number of recording directories (default 3; 0: channel files in the dataset
#                   directory itself)
#   --runs K        repetitions of every measurement; medians are reported (default 5)
#   --quick         a small dataset and fewer repetitions, for a smoke run
#   --keep          keep the scratch directory (datasets and last outputs) for inspection
#   --only edf      run only the -edf measurements (section 7) and their summary rows
#   --only select   run only the selection measurements (section 6) and their summary rows
#   --only python   run only the Python module's measurements (section 8b) and their summary rows
#   --only compress run only the -compress and -merged measurements (section 8c) and their rows
#   --only report   run only the -report measurements (section 8d) and their summary rows
#   --no-day        leave out the 24-hour recording of the -edf measurements (it needs about
#                   1.2 GB of disk and some seconds to synthesize)
#
# What it does:
#   1. builds Tabulon (Release), the dataset synthesizer, the plain stdio reference converter and
#      the measuring wrapper in build-release-bench/ of the repository;
#   2. synthesizes a dataset with every sampled channel and event stream, in a scratch directory
#      under that build directory (the file system of the repository);
#   3. runs Tabulon with no option, -epoch, -addquality, -group and -output, each on a fresh copy of the
#      dataset, and, alternating with it, writes the tables it produced again with cat (all of
#      them by one cat into one fresh file, and one cat per table into fresh files): wall time
#      against writing the same bytes;
#   4. runs Tabulon and the stdio reference alternately over the same sampled channels (event
#      streams removed), both writing real files, checks that their tables are identical, and
#      compares their user CPU times;
#   5. runs Tabulon on a dataset of four times the duration, alternating with the first one:
#      peak resident memory and time against duration;
#   6. runs Tabulon -info on the 1x and the 4x datasets: its time against the conversion's, and its
#      estimate of the bytes against the bytes written;
#   7. runs Tabulon -edf on the 1x and 4x datasets and on one synthesized 24-hour recording, each
#      run followed by one cat writing the same EDF bytes: wall time against cat's fastest run (the
#      24-hour recording's is the target; without it, the 4x dataset's), CPU time, and peak
#      resident memory against duration; the 24-hour recording's EDF bytes against its raw bytes,
#      and the time one 10-s window from the middle of its file takes to read through EDFlib
#      (tabulon_edf_window, built where libedf-dev is installed); where MNE-Python is installed,
#      in fresh processes, the time MNE's read_raw_edf(preload=False) takes to open the 24-hour
#      main file against the same recording exported with its sampled channels only (-channels
#      naming each), and the time mne.read_annotations takes to read its beats file;
#   8. converts a 10-minute window (-from/-to) and single channels (-channels heart_rate, and
#      ECG_I, the largest: 17 % of the rows) of the 24-hour recording (the 4x dataset under
#      --no-day), each on a fresh copy, alternating with the whole conversion: wall time against
#      it (for ECG_I against its share of the bytes), and the selected tables byte for byte
#      against the whole run's tables cut by the same rule (awk on the time cells) or its own;
#   8b. where the Python module is built (for $TABULON_BENCH_PYTHON, by default /usr/bin/python3
#      when it is there): bench/python_analyst.py (every table of 2 x 2 h with names="short",
#      time="datetime" against the default; to_mne() of a 24-hour recording's ECG leads against
#      table() of them and against MNE's read_raw_edf of the tool's EDF+ file) and bench/cohort.py
#      on 16 datasets of 2 x 1 h and of 2 x 8 h (Dask with 1 and 2 workers against a pandas loop);
#   8c. converts two recordings of two hours and the 24-hour recording (the 1x dataset alone under
#      --quick) with -compress zst, -compress gz and -merged, and plainly, then with the tables
#      compressed afterwards by zstd -3 -T0 and by pigz -6 (where installed): bytes against the
#      plain tables, time against the plain conversion and its compression afterwards, -merged
#      against the full conversion, and the plain conversion against tabulon_write_only writing
#      the same byte counts into the same files in 128 KiB writes; peak memory of each at 1x and
#      4x the duration;
#   8d. runs Tabulon -report on the 24-hour recording (the 4x dataset under --no-day), alternating
#      with the whole conversion (every table under -output): wall time against it, the page's
#      bytes per day of recording, and its peak resident memory;
#   9. prints a summary of the ratios against their targets; the exit status is 1 when any of them
#      is missed (a FAIL), 0 when all pass.
# Before each timed step the file system is synced, so that no step pays for the write-back of
# an earlier one. Only bash, coreutils, awk, cmake and a C++20 compiler are needed.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$repo/build-release-bench"

duration=""
recordings=""
runs=""
quick=0
keep=0
only=""
day=1

usage() {
  sed -n '2,/^set -e/p' "${BASH_SOURCE[0]}" | sed -e '/^set -e/d' -e 's/^# \{0,1\}//'
}

need_value() {
  if (($# < 2)) || [[ -z $2 ]]; then
    echo "run_benchmarks.sh: $1 needs a value" >&2
    exit 2
  fi
}

while (($#)); do
  case $1 in
    --duration) need_value "$@"; duration=$2; shift 2 ;;
    --recordings) need_value "$@"; recordings=$2; shift 2 ;;
    --runs) need_value "$@"; runs=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    --keep) keep=1; shift ;;
    --only) need_value "$@"; only=$2; shift 2 ;;
    --no-day) day=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "run_benchmarks.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done

if ((quick)); then
  : "${duration:=300}" "${recordings:=2}" "${runs:=2}"
else
  : "${duration:=7200}" "${recordings:=3}" "${runs:=5}"
fi
if ! [[ $duration =~ ^[0-9]+([.][0-9]+)?$ ]] || ! awk -v d="$duration" 'BEGIN { exit !(d > 0) }'; then
  echo "run_benchmarks.sh: --duration must be a positive number of seconds" >&2
  exit 2
fi
if [[ -n $only && $only != edf && $only != select && $only != python && $only != compress && $only != report ]]; then
  echo "run_benchmarks.sh: --only takes edf, select, python, compress or report" >&2
  exit 2
fi
[[ $recordings =~ ^[0-9]+$ ]] || { echo "run_benchmarks.sh: --recordings must be a whole number" >&2; exit 2; }
if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 1)); then
  echo "run_benchmarks.sh: --runs must be at least 1" >&2
  exit 2
fi

# ---------------------------------------------------------------------------------------------
# Helpers

# Arithmetic on decimal numbers: calc FORMAT EXPRESSION
calc() { awk "BEGIN { printf \"$1\", ($2) }"; }

# Quotient A / B with FORMAT, or "-" when B is not positive: ratio FORMAT A B
ratio() { awk -v a="$2" -v b="$3" -v f="$1" 'BEGIN { if (b > 0) printf f, a / b; else printf "-" }'; }

# Median of the arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) printf "%.6f\n", v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# "PASS" or "FAIL" for an awk condition.
verdict() { awk "BEGIN { print (($1) ? \"PASS\" : \"FAIL\") }"; }

# One row of the summary: target_row LABEL MEASURED TARGET CONDITION (an awk condition); a FAIL is
# counted in missed_targets.
missed_targets=0
target_row() {
  local result
  result=$(verdict "$4")
  printf '%-46s %12s %12s  %s\n' "$1" "$2" "$3" "$result"
  if [[ $result == FAIL ]]; then
    missed_targets=$((missed_targets + 1))
  fi
}

human_bytes() {
  awk -v b="$1" 'BEGIN {
    if (b >= 1073741824) printf "%.2f GiB", b / 1073741824
    else if (b >= 1048576) printf "%.1f MiB", b / 1048576
    else if (b >= 1024) printf "%.1f KiB", b / 1024
    else printf "%d B", b }'
}

# Runs a command under the measuring wrapper, its output going to LOG, and stops the script if it
# fails: measure WHAT LOG COMMAND [ARGUMENT...]. Sets m_wall, m_user, m_sys (seconds) and m_rss_kib.
measure() {
  local what=$1 log=$2
  shift 2
  local report="$scratch/measure.report" m_status
  : >"$report"
  set +e
  "$measure_bin" "$report" "$@" >"$log" 2>&1
  set -e
  read -r m_wall m_user m_sys m_rss_kib m_status <"$report" || true
  if [[ $m_status != 0 ]]; then
    echo "run_benchmarks.sh: $what exited with status ${m_status:-unknown}:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

# Runs Tabulon on a fresh copy of DATASET (in $work), with any further tool options, after a sync:
# measure_tabulon DATASET [OPTION...]. Sets the m_ variables as measure does.
measure_tabulon() {
  local dataset=$1
  shift
  fresh_copy "$dataset"
  sync
  measure "Tabulon${*:+ $*}" "$scratch/tabulon.log" "$tabulon_bin" "$work" "$@"
}

# Writes the tables listed in TABLE_LIST (paths relative to $work) again with one cat into one
# fresh file, $copies/all.csv, after a sync: measure_cat_once TABLE_LIST. Sets the m_ variables.
measure_cat_once() {
  rm -rf "$copies"
  mkdir -p "$copies"
  sync
  # shellcheck disable=SC2016
  measure "the cat copy" "$scratch/cat.log" \
    bash -c 'cd "$1" && mapfile -t tables <"$3" && exec cat "${tables[@]}" >"$2/all.csv"' \
    _ "${tables_dir:-$work}" "$copies" "$1"
}

# Tables that a run produced: the ".csv" files in the run directory that its input did not hold
# (every ".csv" file when the directory is the -output directory, whose input list is /dev/null).
list_tables() {
  local dir=$1 input_list=$2 out=$3
  (cd "$dir" && find . -type f -name '*.csv' | LC_ALL=C sort) | LC_ALL=C comm -13 "$input_list" - >"$out"
}

# "rows bytes" of the tables listed in $2 (paths relative to $1): lines and bytes, header rows included.
count_tables() {
  local dir=$1 list=$2
  if [[ ! -s $list ]]; then
    echo "0 0"
    return
  fi
  (cd "$dir" && tr '\n' '\0' <"$list" | xargs -0 wc -lc) |
    awk '$NF != "total" { rows += $1; bytes += $2 } END { printf "%.0f %.0f\n", rows, bytes }'
}

fresh_copy() {
  rm -rf "$work" "$output_tables"
  cp -R "$1" "$work"
}

# ---------------------------------------------------------------------------------------------
# Build

jobs=$(nproc 2>/dev/null || echo 2)
bench_python=${TABULON_BENCH_PYTHON:-$(command -v /usr/bin/python3 || command -v python3 || true)}
configure=(cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTABULON_BUILD_TESTS=OFF
  -DTABULON_BUILD_BENCHMARKS=ON ${bench_python:+-DPython3_EXECUTABLE="$bench_python"})
if [[ ! -f $build_dir/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
  configure+=(-G Ninja)
fi
echo "== Building (Release) in build-release-bench/"
mkdir -p "$build_dir"
build_log="$build_dir/run_benchmarks.build.log"
"${configure[@]}" >"$build_log" 2>&1 || { cat "$build_log"; exit 1; }
cmake --build "$build_dir" -j "$jobs" --target Tabulon tabulon_synth tabulon_stdio_reference tabulon_measure tabulon_write_only \
  >>"$build_log" 2>&1 || { tail -n 60 "$build_log"; exit 1; }

find_binary() {
  local found
  found=$(find "$build_dir" -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' -print -quit)
  [[ -n $found ]] || { echo "run_benchmarks.sh: $1 was not built" >&2; exit 1; }
  echo "$found"
}
tabulon_bin=$(find_binary Tabulon)
synth_bin=$(find_binary tabulon_synth)
reference_bin=$(find_binary tabulon_stdio_reference)
measure_bin=$(find_binary tabulon_measure)
# The EDFlib window reader, where EDFlib (libedf-dev) was found.
window_bin=""
if cmake --build "$build_dir" -j "$jobs" --target tabulon_edf_window >>"$build_log" 2>&1; then
  window_bin=$(find_binary tabulon_edf_window)
fi

# MNE-Python, where installed (Debian's python3-mne), for the time a reader takes to open the
# 24-hour recording's EDF+ files; and the names -channels takes for every sampled channel (the
# output names of the sampled catalog's rows).
mne_python=""
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c "import mne" >/dev/null 2>&1; then
    mne_python=$candidate
    break
  fi
done
sampled_names=$(awk '/sampled_channels = std::to_array/ { inside = 1; next }
  inside && /^}\);/ { inside = 0 }
  inside && /^ *\{"/ { split($0, q, "\""); if (!seen[q[4]]++) names = names (names ? "," : "") q[4] }
  END { print names }' "$repo/src/catalog/sampled_catalog.h")

# ---------------------------------------------------------------------------------------------
# Scratch space on the repository's file system

if ((recordings > 0)); then
  per_recording=$(calc "%.6g" "$duration / $recordings")
else
  per_recording=$duration
fi
per_recording_4x=$(calc "%.6g" "$per_recording * 4")

# About 2 x 1,500 rows of 24 bytes per recorded second (merged and own tables), for the 4x
# dataset, plus its copy and the reference's output of the 1x dataset, with a margin.
needed_kib=$(calc "%d" "$duration * 4 * 2 * 1500 * 24 * 1.4 / 1024 + 200 * 1024")
free_kib=$(df -Pk "$build_dir" | awk 'NR == 2 { print $4 }')
if ((free_kib < needed_kib)); then
  echo "run_benchmarks.sh: about $(human_bytes $((needed_kib * 1024))) of free disk space is needed," \
    "$(human_bytes $((free_kib * 1024))) is free: choose a smaller --duration" >&2
  exit 1
fi

# The 24-hour recording of the -edf measurements: about 3 KiB of raw files per recorded second,
# held twice (the dataset and its fresh copy), and 3.4 KiB of EDF per second, held twice too
# (written by Tabulon and by cat); about 1.1 GB in all, with a margin.
day_seconds=86400
day_kib=$(calc "%d" "$day_seconds * (3 * 2 + 3.4 * 2) * 1.15 + 100 * 1024")
day_note=""
if ((day)) && ((free_kib < needed_kib + day_kib)); then
  day=0
  day_note="the 24-hour recording was left out: it needs about $(human_bytes $((day_kib * 1024))) more of free disk space"
  echo "run_benchmarks.sh: $day_note" >&2
elif ((!day)); then
  day_note="the 24-hour recording was left out (--no-day)"
fi

scratch=$(mktemp -d "$build_dir/bench-scratch.XXXXXX")
cleanup() {
  if ((keep)); then
    echo "(scratch directory kept: ${scratch#"$repo"/})"
  else
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT
work="$scratch/run"
copies="$scratch/copies"
# Where the -output mode writes its tables, outside the dataset copy.
output_tables="$scratch/output"
reference_out="$scratch/reference"

# ---------------------------------------------------------------------------------------------
# Datasets

echo "== Synthesizing datasets"
data_1x="$scratch/data-1x"
data_4x="$scratch/data-4x"
data_sampled="$scratch/data-sampled"
"$synth_bin" --out "$data_1x" --duration "$per_recording" --recordings "$recordings" --seed 1 |
  sed "s|$scratch/||"
"$synth_bin" --out "$data_4x" --duration "$per_recording_4x" --recordings "$recordings" --seed 1 |
  sed "s|$scratch/||"
if [[ -z $only ]]; then
  # The same recordings without event channels: what the stdio reference converts too.
  cp -R "$data_1x" "$data_sampled"
  find "$data_sampled" -type f \( -name '*.hxd' -o -name '*.csv' \) -delete
  for d in "$data_1x" "$data_4x" "$data_sampled"; do
    (cd "$d" && find . -type f -name '*.csv' | LC_ALL=C sort) >"$d.inputs"
  done
fi
# One 24-hour recording for the -edf measurements; empty when left out.
data_day=""
if ((day)); then
  data_day="$scratch/data-day"
  "$synth_bin" --out "$data_day" --duration "$day_seconds" --recordings 1 --seed 1 | sed "s|$scratch/||"
fi

echo
echo "Machine:     $(uname -sr), $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || echo unknown CPU)"
echo "Load:        $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown) (1, 5, 15 min) at start"
echo "File system: $(stat -f -c %T "$scratch") ($(human_bytes $((free_kib * 1024))) free)"
echo "Compiler:    $("$(awk -F= '/^CMAKE_CXX_COMPILER:/ { print $2 }' "$build_dir/CMakeCache.txt")" --version | head -n 1)"
echo "Dataset:     $recordings recording(s) x $per_recording s = $duration s" \
  "($(human_bytes $(($(du -sk "$data_1x" | cut -f1) * 1024))) of raw files)"
echo "             4x: $recordings recording(s) x $per_recording_4x s"
if [[ -n $data_day ]]; then
  echo "             -edf also: 1 recording x $day_seconds s" \
    "($(human_bytes $(($(du -sk "$data_day" | cut -f1) * 1024))) of raw files)"
fi
echo "Runs:        $runs per measurement, medians reported"

# Sections 1 to 4 measure the tables; --only leaves them out.
if [[ -z $only ]]; then
  # ---------------------------------------------------------------------------------------------
  # 1. The five modes against writing the same bytes with cat

  # The options of each mode, separated by spaces.
  mode_labels=("no option" "-epoch" "-addquality" "-group" "-output")
  mode_options=("" "-epoch" "-addquality" "-group" "-output $output_tables")
  declare -a mode_rows mode_bytes mode_files mode_wall mode_user mode_sys mode_rss mode_cat mode_cat_each mode_dd

  echo
  echo "== Tabulon against cat copying the tables it wrote (same bytes, same file system)"
  for m in "${!mode_labels[@]}"; do
    walls=() users=() syss=() rsss=() cats=() cats_each=() dds=()
    read -r -a options <<<"${mode_options[m]}"
    # With -output the tables are in the output directory, not in the dataset copy.
    tables_dir=$work
    inputs_list=$data_1x.inputs
    if [[ ${mode_options[m]} == -output* ]]; then
      tables_dir=$output_tables
      inputs_list=/dev/null
    fi
    for ((k = 1; k <= runs; k++)); do
      measure_tabulon "$data_1x" "${options[@]}"
      walls+=("$m_wall") users+=("$m_user") syss+=("$m_sys") rsss+=("$m_rss_kib")

      list_tables "$tables_dir" "$inputs_list" "$scratch/tables"
      if ((k == 1)); then
        read -r rows bytes < <(count_tables "$tables_dir" "$scratch/tables")
        mode_rows[m]=$rows
        mode_bytes[m]=$bytes
        mode_files[m]=$(wc -l <"$scratch/tables")
      fi

      # The same bytes written by one cat into one fresh file.
      measure_cat_once "$scratch/tables"
      cats+=("$m_wall")

      # The same bytes read and written through a user-space buffer (cat copies in the kernel
      # where it can): dd of the concatenated tables into a fresh file.
      sync
      measure "the dd copy" "$scratch/dd.log" dd if="$copies/all.csv" of="$copies/dd.csv" bs=1M
      dds+=("$m_wall")

      # The same tables copied one cat per table into fresh files.
      rm -rf "$copies"
      mkdir -p "$copies"
      sync
      # shellcheck disable=SC2016
      measure "the cat copy per table" "$scratch/cat.log" bash -c 'cd "$1" && i=0 && while IFS= read -r f; do
          i=$((i + 1)); cat "$f" >"$2/$i.csv"; done <"$3"' _ "$tables_dir" "$copies" "$scratch/tables"
      cats_each+=("$m_wall")
      rm -rf "$copies"
    done
    tables_dir=$work
    mode_wall[m]=$(median "${walls[@]}")
    mode_user[m]=$(median "${users[@]}")
    mode_sys[m]=$(median "${syss[@]}")
    mode_rss[m]=$(median "${rsss[@]}")
    mode_cat[m]=$(median "${cats[@]}")
    mode_cat_each[m]=$(median "${cats_each[@]}")
    mode_dd[m]=$(median "${dds[@]}")
    printf '  %-12s Tabulon %s s; cat %s s; dd %s s; cat per table %s s\n' "${mode_labels[m]}:" \
      "$(printf '%.3f ' "${walls[@]}")" "$(printf '%.3f ' "${cats[@]}")" "$(printf '%.3f ' "${dds[@]}")" \
      "$(printf '%.3f ' "${cats_each[@]}")"
  done

  echo
  printf '%-12s %6s %10s %10s %8s %8s %8s %7s %8s | %7s %7s %9s | %8s %7s %9s\n' \
    mode tables rows bytes "wall [s]" "user [s]" "sys [s]" "Mrows/s" "peak RSS" "cat [s]" "dd [s]" \
    "per table" "wall/cat" "wall/dd" "/per tab."
  for m in "${!mode_labels[@]}"; do
    printf '%-12s %6d %10d %10s %8.3f %8.3f %8.3f %7.1f %5.1fMiB | %7.3f %7.3f %9.3f | %8.2f %7.2f %9.2f\n' \
      "${mode_labels[m]}" "${mode_files[m]}" "${mode_rows[m]}" "$(human_bytes "${mode_bytes[m]}")" \
      "${mode_wall[m]}" "${mode_user[m]}" "${mode_sys[m]}" "$(calc "%.1f" "${mode_rows[m]} / ${mode_wall[m]} / 1e6")" \
      "$(calc "%.1f" "${mode_rss[m]} / 1024")" "${mode_cat[m]}" "${mode_dd[m]}" "${mode_cat_each[m]}" \
      "$(calc "%.2f" "${mode_wall[m]} / ${mode_cat[m]}")" "$(calc "%.2f" "${mode_wall[m]} / ${mode_dd[m]}")" \
      "$(calc "%.2f" "${mode_wall[m]} / ${mode_cat_each[m]}")"
  done
  echo "cat: all the tables of the run written again by one cat into one fresh file (the baseline of"
  echo "the target: the same bytes, one process start; cat copies file to file inside the kernel where"
  echo "it can); dd: the same bytes read and written through a 1 MiB user-space buffer; per table: one"
  echo "cat per table into fresh files, which adds a process start per table."

  # ---------------------------------------------------------------------------------------------
  # 2. User CPU against the stdio reference over the same sampled channels

  echo
  echo "== Tabulon against the stdio reference (sampled channels only, both writing real files)"
  t_users=() t_walls=() r_users=() r_walls=() r_syss=() t_syss=()
  identical="not checked"
  for ((k = 1; k <= runs; k++)); do
    measure_tabulon "$data_sampled"
    t_users+=("$m_user") t_walls+=("$m_wall") t_syss+=("$m_sys")

    rm -rf "$reference_out"
    sync
    measure "the stdio reference" "$scratch/reference.log" "$reference_bin" "$data_sampled" "$reference_out"
    r_users+=("$m_user") r_walls+=("$m_wall") r_syss+=("$m_sys")

    if ((k == 1)); then
      list_tables "$work" "$data_sampled.inputs" "$scratch/tables"
      (cd "$reference_out" && find . -type f -name '*.csv' | LC_ALL=C sort) >"$scratch/reference.tables"
      if ! cmp -s "$scratch/tables" "$scratch/reference.tables"; then
        identical="NO: the two produced different sets of tables"
      else
        differing=0
        while IFS= read -r f; do
          cmp -s "$work/$f" "$reference_out/$f" || { differing=$((differing + 1)); echo "  differs: $f"; }
        done <"$scratch/tables"
        if ((differing == 0)); then
          identical="yes, all $(wc -l <"$scratch/tables") tables byte for byte"
        else
          identical="NO: $differing tables differ"
        fi
      fi
      read -r sampled_rows sampled_bytes < <(count_tables "$work" "$scratch/tables")
    fi
  done
  t_user=$(median "${t_users[@]}") t_wall=$(median "${t_walls[@]}") t_sys=$(median "${t_syss[@]}")
  r_user=$(median "${r_users[@]}") r_wall=$(median "${r_walls[@]}") r_sys=$(median "${r_syss[@]}")
  cpu_ratio=$(calc "%.1f" "$r_user / ($t_user > 0.001 ? $t_user : 0.001)")
  printf '%-16s %9s %9s %9s\n' "" "user [s]" "sys [s]" "wall [s]"
  printf '%-16s %9.3f %9.3f %9.3f\n' "Tabulon" "$t_user" "$t_sys" "$t_wall"
  printf '%-16s %9.3f %9.3f %9.3f\n' "stdio reference" "$r_user" "$r_sys" "$r_wall"
  echo "Tables: $sampled_rows rows, $(human_bytes "$sampled_bytes"); identical output: $identical"
  echo "User CPU: the reference needs $cpu_ratio x Tabulon's;" \
    "Tabulon $(ratio "%.1f" "$(calc "%.3f" "$t_user * 1e9")" "$sampled_rows") ns/row," \
    "reference $(ratio "%.1f" "$(calc "%.3f" "$r_user * 1e9")" "$sampled_rows") ns/row"

  # ---------------------------------------------------------------------------------------------
  # 3. Memory and time against duration

  # Runs Tabulon (no option) on a fresh copy of DATASET and then writes its tables again with one
  # cat: tabulon_then_cat DATASET. Sets tc_wall, tc_user, tc_sys, tc_rss (Tabulon) and tc_cat.
  tabulon_then_cat() {
    local dataset=$1
    measure_tabulon "$dataset"
    tc_wall=$m_wall tc_user=$m_user tc_sys=$m_sys tc_rss=$m_rss_kib
    list_tables "$work" "$dataset.inputs" "$scratch/tables"
    measure_cat_once "$scratch/tables"
    tc_cat=$m_wall
    rm -rf "$copies"
  }

  echo
  echo "== Four times the duration (no option), alternating with the 1x dataset; each run followed by"
  echo "   one cat writing the same bytes, as a control of how the machine itself scales"
  one_wall=() one_user=() one_sys=() one_rss=() one_cat=()
  four_wall=() four_user=() four_sys=() four_rss=() four_cat=()
  for ((k = 1; k <= runs; k++)); do
    tabulon_then_cat "$data_1x"
    one_wall+=("$tc_wall") one_user+=("$tc_user") one_sys+=("$tc_sys") one_rss+=("$tc_rss") one_cat+=("$tc_cat")
    tabulon_then_cat "$data_4x"
    four_wall+=("$tc_wall") four_user+=("$tc_user") four_sys+=("$tc_sys") four_rss+=("$tc_rss") four_cat+=("$tc_cat")
    if ((k == 1)); then
      read -r rows_4x bytes_4x < <(count_tables "$work" "$scratch/tables")
    fi
  done
  rm -rf "$work"
  printf '  1x: Tabulon %s s; cat %s s\n' "$(printf '%.3f ' "${one_wall[@]}")" "$(printf '%.3f ' "${one_cat[@]}")"
  printf '  4x: Tabulon %s s; cat %s s\n' "$(printf '%.3f ' "${four_wall[@]}")" "$(printf '%.3f ' "${four_cat[@]}")"
  wall_1x=$(median "${one_wall[@]}") wall_4x=$(median "${four_wall[@]}")
  user_1x=$(median "${one_user[@]}") user_4x=$(median "${four_user[@]}")
  sys_1x=$(median "${one_sys[@]}") sys_4x=$(median "${four_sys[@]}")
  rss_1x=$(median "${one_rss[@]}") rss_4x=$(median "${four_rss[@]}")
  cat_1x=$(median "${one_cat[@]}") cat_4x=$(median "${four_cat[@]}")
  time_ratio=$(calc "%.2f" "$wall_4x / $wall_1x")
  echo
  printf '%-4s %10s %10s %9s %9s %8s %9s | %8s %9s\n' "" rows bytes "wall [s]" "user [s]" "sys [s]" "peak RSS" \
    "cat [s]" "wall/cat"
  printf '%-4s %10d %10s %9.3f %9.3f %8.3f %6.2fMiB | %8.3f %9.2f\n' 1x "${mode_rows[0]}" \
    "$(human_bytes "${mode_bytes[0]}")" "$wall_1x" "$user_1x" "$sys_1x" "$(calc "%.2f" "$rss_1x / 1024")" \
    "$cat_1x" "$(calc "%.2f" "$wall_1x / $cat_1x")"
  printf '%-4s %10d %10s %9.3f %9.3f %8.3f %6.2fMiB | %8.3f %9.2f\n' 4x "$rows_4x" "$(human_bytes "$bytes_4x")" \
    "$wall_4x" "$user_4x" "$sys_4x" "$(calc "%.2f" "$rss_4x / 1024")" "$cat_4x" "$(calc "%.2f" "$wall_4x / $cat_4x")"
  echo "4x / 1x: rows $(calc "%.2f" "$rows_4x / ${mode_rows[0]}"), Tabulon wall $time_ratio," \
    "user $(ratio "%.2f" "$user_4x" "$user_1x"), sys $(ratio "%.2f" "$sys_4x" "$sys_1x");" \
    "cat wall $(calc "%.2f" "$cat_4x / $cat_1x")"

  # ---------------------------------------------------------------------------------------------
  # 4. -info against a conversion of the same dataset

  echo
  echo "== -info (nothing written) on the 1x and 4x datasets, against the conversion (no option)"
  info_walls=() info_walls_4x=()
  for ((k = 1; k <= runs; k++)); do
    measure "Tabulon -info" "$scratch/info.log" "$tabulon_bin" "$data_1x" -info
    info_walls+=("$m_wall")
    measure "Tabulon -info (4x)" "$scratch/info.log" "$tabulon_bin" "$data_4x" -info
    info_walls_4x+=("$m_wall")
  done
  info_wall=$(median "${info_walls[@]}") info_wall_4x=$(median "${info_walls_4x[@]}")
  # The estimate of the option set "none", against the bytes of that run in section 1.
  "$tabulon_bin" "$data_1x" -info >"$scratch/info.log"
  info_bytes=$(awk '$1 == "none" && $5 == "bytes" { print $4 }' "$scratch/info.log")
  info_error=$(calc "%.4f" "(${info_bytes:-0} - ${mode_bytes[0]}) * 100 / ${mode_bytes[0]}")
  info_error_abs=$(calc "%.4f" "($info_error) < 0 ? -($info_error) : ($info_error)")
  printf '  1x: -info %s s\n' "$(printf '%.3f ' "${info_walls[@]}")"
  printf '  4x: -info %s s\n' "$(printf '%.3f ' "${info_walls_4x[@]}")"
  echo "-info: 1x $(calc "%.1f" "$info_wall * 1000") ms, 4x $(calc "%.1f" "$info_wall_4x * 1000") ms;" \
    "conversion 1x $(calc "%.3f" "${mode_wall[0]}") s: -info takes $(ratio "%.4f" "$info_wall" "${mode_wall[0]}") of it"
  echo "estimated bytes (no option) ${info_bytes:-?}, written ${mode_bytes[0]}: error $info_error %"
fi

# ---------------------------------------------------------------------------------------------
# 6. A selection against the whole conversion: a 10-minute window and one channel

# The tables under the -output directory DIR, relative to it, sorted: selection_tables DIR
selection_tables() { (cd "$1" && find . -type f -name '*.csv' | LC_ALL=C sort); }

# The whole run's table WHOLE cut to the rows whose time since the dataset start lies in
# [FROM, TO): the time cell plus SHIFT (the recording's offset for its own tables): header rows,
# whose first cell is no number, are kept. awk reads the cells as strtod does.
# cut_table WHOLE SHIFT FROM TO
cut_table() {
  awk -F, -v shift="$2" -v from="$3" -v to="$4" '
    $1 !~ /^-?[0-9]/ { print; next }
    { key = $1 + shift; if (key >= from && key < to) print }' "$1"
}

# "ticks" of the "start" line of an info.json.
info_start() { awk -F: '/"start"/ { gsub(/[ ,]/, "", $2); print $2; exit }' "$1"; }

# Every table of the selected run SELECTED against the whole run's WHOLE: for a window, cut by it
# (compare_selection SELECTED WHOLE DATASET window FROM TO); for channels, the whole run's tables
# of those names (compare_selection SELECTED WHOLE DATASET channels NAME...). Prints "yes, ..." or
# "NO: ...".
compare_selection() {
  local selected=$1 whole=$2 dataset=$3 kind=$4
  shift 4
  local differing=0 count=0 f shift_s dataset_start
  dataset_start=$(info_start "$dataset/info.json")
  if [[ $kind == window ]]; then
    selection_tables "$whole" >"$scratch/select.expected"
  else
    selection_tables "$whole" | while IFS= read -r f; do
      for name in "$@"; do [[ $(basename "$f" .csv) == "$name" ]] && echo "$f"; done
    done >"$scratch/select.expected"
  fi
  selection_tables "$selected" >"$scratch/select.tables"
  if ! cmp -s "$scratch/select.expected" "$scratch/select.tables"; then
    echo "NO: different sets of tables"
    return
  fi
  while IFS= read -r f; do
    count=$((count + 1))
    if [[ $kind == window ]]; then
      shift_s=0
      if [[ $f == */*/* ]]; then  # a recording's own table: its offset from the dataset start
        shift_s=$(calc "%.8f" "($(info_start "$dataset/$(dirname "${f#./}")/info.json") - $dataset_start) / 256")
      fi
      cut_table "$whole/$f" "$shift_s" "$1" "$2" >"$scratch/select.cut"
      cmp -s "$scratch/select.cut" "$selected/$f" || differing=$((differing + 1))
    else
      cmp -s "$whole/$f" "$selected/$f" || differing=$((differing + 1))
    fi
  done <"$scratch/select.tables"
  if ((differing == 0)); then echo "yes, all $count tables byte for byte"; else echo "NO: $differing of $count differ"; fi
}

if [[ -z $only || $only == select ]]; then
  select_data=${data_day:-$data_4x}
  select_seconds=$day_seconds
  [[ -n $data_day ]] || select_seconds=$(calc "%d" "$per_recording_4x * ($recordings > 0 ? $recordings : 1)")
  # Ten minutes from the middle of the dataset.
  window_from=$(calc "%d" "$select_seconds / 2")
  window_to=$((window_from + 600))
  select_whole="$scratch/select_whole"
  select_out="$scratch/select_out"
  echo
  select_label="24-hour recording"
  [[ -n $data_day ]] || select_label="4x dataset"
  echo "== A selection of the $select_label, each run on a fresh copy, alternating with the whole"
  echo "   conversion (every table under -output)"
  sel_whole=() sel_window=() sel_channel=() sel_largest=()
  window_identical="not checked" channel_identical="not checked" largest_identical="not checked"
  select_runs=$((runs < 3 ? runs : 3))  # the whole conversion of a day is long
  for ((k = 1; k <= select_runs; k++)); do
    rm -rf "$select_whole"
    measure_tabulon "$select_data" -output "$select_whole"
    sel_whole+=("$m_wall")
    rm -rf "$select_out"
    measure_tabulon "$select_data" -from "$window_from" -to "$window_to" -output "$select_out"
    sel_window+=("$m_wall")
    if ((k == 1)); then
      window_identical=$(compare_selection "$select_out" "$select_whole" "$select_data" window "$window_from" "$window_to")
    fi
    rm -rf "$select_out"
    measure_tabulon "$select_data" -channels heart_rate -output "$select_out"
    sel_channel+=("$m_wall")
    if ((k == 1)); then
      channel_identical=$(compare_selection "$select_out" "$select_whole" "$select_data" channels heart_rate)
    fi
    rm -rf "$select_out"
    measure_tabulon "$select_data" -channels ECG_I -output "$select_out"
    sel_largest+=("$m_wall")
    if ((k == 1)); then
      largest_identical=$(compare_selection "$select_out" "$select_whole" "$select_data" channels ECG_I)
      selection_tables "$select_out" >"$scratch/select.largest"
      read -r _ largest_bytes < <(count_tables "$select_out" "$scratch/select.largest")
    fi
  done
  selection_tables "$select_whole" >"$scratch/select.whole"
  read -r whole_rows whole_bytes < <(count_tables "$select_whole" "$scratch/select.whole")
  rm -rf "$select_whole" "$select_out" "$work"
  sel_whole_wall=$(median "${sel_whole[@]}")
  sel_window_ratio=$(calc "%.4f" "$(median "${sel_window[@]}") / $sel_whole_wall")
  sel_channel_ratio=$(calc "%.4f" "$(median "${sel_channel[@]}") / $sel_whole_wall")
  sel_largest_ratio=$(calc "%.4f" "$(median "${sel_largest[@]}") / $sel_whole_wall")
  largest_share=$(calc "%.4f" "$largest_bytes / $whole_bytes")
  largest_cost=$(calc "%.2f" "$sel_largest_ratio / $largest_share")
  printf '  whole:                 %s s (%s rows, %s)\n' "$(printf '%.3f ' "${sel_whole[@]}")" "$whole_rows" \
    "$(human_bytes "$whole_bytes")"
  printf '  -from %s -to %s: %s s\n' "$window_from" "$window_to" "$(printf '%.3f ' "${sel_window[@]}")"
  printf '  -channels heart_rate:  %s s\n' "$(printf '%.3f ' "${sel_channel[@]}")"
  printf '  -channels ECG_I:       %s s\n' "$(printf '%.3f ' "${sel_largest[@]}")"
  echo "10-minute window / whole: $sel_window_ratio; tables identical to the whole run's cut: $window_identical"
  echo "heart_rate / all: $sel_channel_ratio; tables identical to the whole run's: $channel_identical"
  echo "ECG_I / all: $sel_largest_ratio for $largest_share of the bytes ($largest_cost x its share);" \
    "tables identical to the whole run's: $largest_identical"
fi

# ---------------------------------------------------------------------------------------------
# 8d. -report against the whole conversion of the same dataset

if [[ -z $only || $only == report ]]; then
  report_data=${data_day:-$data_4x}
  report_days=1
  [[ -n $data_day ]] ||
    report_days=$(calc "%.6f" "$per_recording_4x * ($recordings > 0 ? $recordings : 1) / 86400")
  report_whole="$scratch/report_whole"
  report_out="$scratch/report_out"
  echo
  report_label="24-hour recording"
  [[ -n $data_day ]] || report_label="4x dataset"
  echo "== -report on the $report_label, each run on a fresh copy," \
    "alternating with the whole conversion (every table under -output)"
  rep_whole=() rep_wall=() rep_rss=()
  report_runs=$((runs < 3 ? runs : 3))  # the whole conversion of a day is long
  for ((k = 1; k <= report_runs; k++)); do
    rm -rf "$report_whole"
    measure_tabulon "$report_data" -output "$report_whole"
    rep_whole+=("$m_wall")
    rm -rf "$report_whole" "$report_out"
    measure_tabulon "$report_data" -report -output "$report_out"
    rep_wall+=("$m_wall") rep_rss+=("$m_rss_kib")
    report_bytes=$(wc -c <"$report_out/report.html")
  done
  rm -rf "$report_whole" "$report_out" "$work"
  report_ratio=$(calc "%.4f" "$(median "${rep_wall[@]}") / $(median "${rep_whole[@]}")")
  report_bytes_per_day=$(calc "%d" "$report_bytes / ($report_days > 1 ? $report_days : 1)")
  report_rss=$(median "${rep_rss[@]}")
  printf '  whole:   %s s\n' "$(printf '%.3f ' "${rep_whole[@]}")"
  printf '  -report: %s s; report.html %s bytes; peak RSS %.2f MiB\n' "$(printf '%.3f ' "${rep_wall[@]}")" \
    "$report_bytes" "$(calc "%.2f" "$report_rss / 1024")"
  echo "-report / whole conversion: $report_ratio; $report_bytes_per_day bytes per day of recording"
fi

# Summary rows of -report: report_rows
report_rows() {
  target_row "-report wall / whole conversion" "$report_ratio" "<= 0.05" "$report_ratio <= 0.05"
  target_row "-report page bytes per day" "$report_bytes_per_day" "<= 2000000" "$report_bytes_per_day <= 2000000"
  target_row "-report peak RSS [MiB]" "$(calc "%.2f" "$report_rss / 1024")" "<= 16" "$report_rss <= 16384"
}

if [[ $only == report ]]; then
  echo
  echo "== Summary (-report only, $report_runs run(s) each, medians)"
  printf '%-46s %12s %12s  %s\n' measure measured target result
  report_rows
  if ((missed_targets > 0)); then
    echo "run_benchmarks.sh: $missed_targets target(s) missed" >&2
    exit 1
  fi
  exit 0
fi

# Summary rows of the selection: selection_rows
selection_rows() {
  target_row "10-minute window wall / whole" "$sel_window_ratio" "< 0.05" "$sel_window_ratio < 0.05"
  target_row "window tables identical to the whole cut" "${window_identical%%,*}" "yes" \
    "\"${window_identical%%,*}\" == \"yes\""
  target_row "one channel (heart_rate) wall / all channels" "$sel_channel_ratio" "< 0.10" \
    "$sel_channel_ratio < 0.10"
  printf '%-46s %12s %12s  %s\n' "largest channel (ECG_I) wall / all channels" "$sel_largest_ratio" "" "(reported)"
  target_row "ECG_I wall share / its byte share" "$largest_cost" "<= 1.25" "$largest_cost <= 1.25"
  target_row "channel tables identical to the whole run's" "${channel_identical%%,*}" "yes" \
    "\"${channel_identical%%,*}\" == \"yes\" && \"${largest_identical%%,*}\" == \"yes\""
}

if [[ $only == select ]]; then
  echo
  echo "== Summary (selection only, $select_runs run(s) each, medians)"
  printf '%-46s %12s %12s  %s\n' measure measured target result
  selection_rows
  if ((missed_targets > 0)); then
    echo "run_benchmarks.sh: $missed_targets target(s) missed" >&2
    exit 1
  fi
  exit 0
fi

# ---------------------------------------------------------------------------------------------
# 8c. -compress and -merged: bytes and time against the plain conversion followed by zstd or
# pigz, -merged against the whole conversion, the plain conversion against a program that only
# writes the same byte counts into the same files, and peak memory against duration

# Tabulon DATASET OPTION... -output OUT into a fresh OUT, after a sync: compress_run DATASET OUT
# [OPTION...]. Sets the m_ variables as measure does.
compress_run() {
  local dataset=$1 out=$2
  shift 2
  rm -rf "$out"
  sync
  measure "Tabulon${*:+ $*} -output" "$scratch/compress.log" "$tabulon_bin" "$dataset" "$@" -output "$out"
}
# (awk's %d stops at 2^31 - 1 in mawk: sums of bytes are printed with %.0f.)
tree_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# The measurements of one dataset, its results in c_<name>[label]: compress_measure LABEL DATASET.
declare -A c_plain c_zst c_gz c_plain_zstd c_plain_pigz c_merged c_write c_bytes_plain c_bytes_zst c_bytes_gz \
  c_bytes_merged
compress_measure() {
  local label=$1 dataset=$2 out="$scratch/compress_out" k
  local plains=() zsts=() gzs=() plain_zstds=() plain_pigzs=() mergeds=() writes=()
  for ((k = 1; k <= compress_runs; k++)); do
    compress_run "$dataset" "$out"
    plains+=("$m_wall")
    if ((k == 1)); then
      c_bytes_plain[$label]=$(tree_bytes "$out")
      (cd "$out" && find . -type f -printf '%s %P\n') >"$scratch/compress.sizes"
    fi
    rm -rf "$out"
    sync
    measure "the write-only program" "$scratch/compress.log" "$write_only_bin" "$scratch/compress.sizes" "$out"
    writes+=("$m_wall")
    compress_run "$dataset" "$out" -compress zst
    zsts+=("$m_wall")
    ((k == 1)) && c_bytes_zst[$label]=$(tree_bytes "$out")
    compress_run "$dataset" "$out" -compress gz
    gzs+=("$m_wall")
    ((k == 1)) && c_bytes_gz[$label]=$(tree_bytes "$out")
    compress_run "$dataset" "$out" -merged
    mergeds+=("$m_wall")
    ((k == 1)) && c_bytes_merged[$label]=$(tree_bytes "$out")
    # The plain conversion, then the tables compressed by the tool users have, on every processor.
    if [[ -n $zstd_tool ]]; then
      rm -rf "$out"
      sync
      # shellcheck disable=SC2016
      measure "the plain conversion and zstd" "$scratch/compress.log" bash -c '"$1" "$2" -output "$3" >/dev/null &&
        find "$3" -type f -name "*.csv" -print0 | xargs -0 -r "$4" -3 -T0 -q --rm' _ \
        "$tabulon_bin" "$dataset" "$out" "$zstd_tool"
      plain_zstds+=("$m_wall")
    fi
    if [[ -n $pigz_tool ]]; then
      rm -rf "$out"
      sync
      # shellcheck disable=SC2016
      measure "the plain conversion and pigz" "$scratch/compress.log" bash -c '"$1" "$2" -output "$3" >/dev/null &&
        find "$3" -type f -name "*.csv" -print0 | xargs -0 -r "$4" -6' _ "$tabulon_bin" "$dataset" "$out" "$pigz_tool"
      plain_pigzs+=("$m_wall")
    fi
  done
  rm -rf "$out"
  c_plain[$label]=$(median "${plains[@]}")
  c_write[$label]=$(median "${writes[@]}")
  c_zst[$label]=$(median "${zsts[@]}")
  c_gz[$label]=$(median "${gzs[@]}")
  c_merged[$label]=$(median "${mergeds[@]}")
  c_plain_zstd[$label]=$( ((${#plain_zstds[@]})) && median "${plain_zstds[@]}" || echo 0)
  c_plain_pigz[$label]=$( ((${#plain_pigzs[@]})) && median "${plain_pigzs[@]}" || echo 0)
  printf '  %s: plain %s s (%s); write-only %s s; -compress zst %s s (%s); -compress gz %s s (%s)\n' "$label" \
    "$(printf '%.3f ' "${plains[@]}")" "$(human_bytes "${c_bytes_plain[$label]}")" "$(printf '%.3f ' "${writes[@]}")" \
    "$(printf '%.3f ' "${zsts[@]}")" "$(human_bytes "${c_bytes_zst[$label]}")" "$(printf '%.3f ' "${gzs[@]}")" \
    "$(human_bytes "${c_bytes_gz[$label]}")"
  printf '  %s: -merged %s s (%s); plain + zstd -3 -T0 %s s; plain + pigz -6 %s s\n' "$label" \
    "$(printf '%.3f ' "${mergeds[@]}")" "$(human_bytes "${c_bytes_merged[$label]}")" \
    "$( ((${#plain_zstds[@]})) && printf '%.3f ' "${plain_zstds[@]}" || echo "(no zstd)")" \
    "$( ((${#plain_pigzs[@]})) && printf '%.3f ' "${plain_pigzs[@]}" || echo "(no pigz)")"
}

compress_labels=()
if [[ -z $only || $only == compress ]]; then
  write_only_bin=$(find_binary tabulon_write_only)
  zstd_tool=$(command -v zstd || true)
  pigz_tool=$(command -v pigz || true)
  compress_runs=$((runs < 3 ? runs : 3))  # a day's conversion is long
  if ! "$tabulon_bin" --help | grep -q "(not in this build"; then
    echo
    echo "== -compress and -merged (every table under -output), the plain conversion followed by zstd and pigz,"
    echo "   and a program that only writes the plain conversion's byte counts into the same files"
    # Two recordings of two hours (the 1x dataset under --quick), and the 24-hour recording.
    data_2x2h=$data_1x
    compress_two_label="1x dataset"
    if ((!quick)); then
      data_2x2h="$scratch/data-2x2h"
      "$synth_bin" --out "$data_2x2h" --duration 7200 --recordings 2 --seed 1 | sed "s|$scratch/||"
      compress_two_label="2 x 2 h"
    fi
    compress_labels+=("$compress_two_label")
    compress_measure "$compress_two_label" "$data_2x2h"
    if [[ -n $data_day ]]; then
      compress_labels+=("24 h")
      compress_measure "24 h" "$data_day"
    fi
    [[ $data_2x2h == "$data_1x" ]] || rm -rf "$data_2x2h"
    # Peak memory at 1x and 4x the duration, for each way of writing.
    compress_memory_labels=("plain" "-compress zst" "-compress gz" "-merged")
    declare -a c_rss_1x c_rss_4x
    for i in "${!compress_memory_labels[@]}"; do
      read -r -a options <<<"${compress_memory_labels[i]}"
      [[ ${options[0]} == plain ]] && options=()
      compress_run "$data_1x" "$scratch/compress_out" "${options[@]}"
      c_rss_1x[i]=$m_rss_kib
      compress_run "$data_4x" "$scratch/compress_out" "${options[@]}"
      c_rss_4x[i]=$m_rss_kib
      printf '  peak RSS %-14s 1x %s MiB, 4x %s MiB\n' "${compress_memory_labels[i]}:" \
        "$(calc "%.2f" "${c_rss_1x[i]} / 1024")" "$(calc "%.2f" "${c_rss_4x[i]} / 1024")"
    done
    rm -rf "$scratch/compress_out"
  else
    echo
    echo "== -compress: not measured, this build has no compression"
  fi
fi

# Summary rows of -compress and -merged: compress_rows
compress_rows() {
  local label r
  if ((${#compress_labels[@]} == 0)); then
    printf '%-46s %12s %12s  %s\n' "-compress, -merged" "-" "" "skipped: no compression in this build"
    return
  fi
  for label in "${compress_labels[@]}"; do
    r=$(calc "%.3f" "${c_bytes_zst[$label]} / ${c_bytes_plain[$label]}")
    target_row "-compress zst bytes / plain ($label)" "$r" "<= 0.167" "$r <= 1 / 6"
    r=$(calc "%.3f" "${c_bytes_gz[$label]} / ${c_bytes_plain[$label]}")
    target_row "-compress gz bytes / plain ($label)" "$r" "<= 0.25" "$r <= 0.25"
    if [[ -n $zstd_tool ]]; then
      r=$(calc "%.2f" "${c_zst[$label]} / ${c_plain_zstd[$label]}")
      target_row "-compress zst / plain + zstd -3 -T0 ($label)" "$r" "<= 0.6" "$r <= 0.6"
    else
      printf '%-46s %12s %12s  %s\n' "-compress zst / plain + zstd ($label)" "-" "" "skipped: no zstd"
    fi
    if [[ -n $pigz_tool ]]; then
      r=$(calc "%.2f" "${c_gz[$label]} / ${c_plain_pigz[$label]}")
      target_row "-compress gz / plain + pigz -6 ($label)" "$r" "<= 0.6" "$r <= 0.6"
    else
      printf '%-46s %12s %12s  %s\n' "-compress gz / plain + pigz ($label)" "-" "" "skipped: no pigz"
    fi
    printf '%-46s %12s %12s  %s\n' "-compress zst wall / plain ($label)" \
      "$(calc "%.2f" "${c_zst[$label]} / ${c_plain[$label]}")" "" "(reported)"
    printf '%-46s %12s %12s  %s\n' "-compress gz wall / plain ($label)" \
      "$(calc "%.2f" "${c_gz[$label]} / ${c_plain[$label]}")" "" "(reported)"
    r=$(calc "%.2f" "${c_merged[$label]} / ${c_plain[$label]}")
    target_row "-merged wall / full ($label)" "$r" "<= 0.55" "$r <= 0.55"
    r=$(calc "%.3f" "${c_bytes_merged[$label]} / ${c_bytes_plain[$label]}")
    target_row "-merged bytes / full ($label)" "$r" "<= 0.55" "$r <= 0.55"
    r=$(calc "%.2f" "${c_plain[$label]} / ${c_write[$label]}")
    target_row "plain wall / write-only program ($label)" "$r" "<= 1.1" "$r <= 1.1"
  done
  local i delta
  for i in "${!compress_memory_labels[@]}"; do
    delta=$(calc "%.2f" "(${c_rss_4x[i]} - ${c_rss_1x[i]}) / 1024")
    target_row "peak RSS 4x - 1x, ${compress_memory_labels[i]} [MiB]" "$delta" "within 1" \
      "$delta <= 1 && $delta >= -1"
  done
}

if [[ $only == compress ]]; then
  echo
  echo "== Summary (-compress and -merged only, $compress_runs run(s) each, medians)"
  printf '%-46s %12s %12s  %s\n' measure measured target result
  compress_rows
  if ((missed_targets > 0)); then
    echo "run_benchmarks.sh: $missed_targets target(s) missed" >&2
    exit 1
  fi
  exit 0
fi

# 8b. The Python module: the analyst's forms, to_mne(), a cohort on Dask

python_note=""
python_rows() {
  if [[ -n $python_note ]]; then
    printf '%-46s %12s %12s  %s\n' "Python module" "-" "" "skipped: $python_note"
    return
  fi
  target_row "Python names=short,time=datetime / default" "$py_short_datetime" "<= 1.1" "$py_short_datetime <= 1.1"
  target_row "Python to_mne / table(), 3 ECG leads, 24 h" "$py_to_mne" "<= 1.5" "$py_to_mne <= 1.5"
  printf '%-46s %12s %12s  %s\n' "Python to_mne / read_raw_edf of the EDF+ file" "$py_to_mne_edf" "" "(reported)"
  local hours
  for hours in 1 8; do
    target_row "Dask 1 worker / pandas loop, 2 x ${py_cohort[${hours}_s]} s" "${py_cohort[${hours}_1]}" ">= 0.9" \
      "${py_cohort[${hours}_1]} >= 0.9"
    target_row "Dask 2 workers / pandas loop, 2 x ${py_cohort[${hours}_s]} s" "${py_cohort[${hours}_2]}" ">= 1.7" \
      "${py_cohort[${hours}_2]} >= 1.7"
  done
}

declare -A py_cohort
if [[ -z $only || $only == python ]]; then
  echo
  echo "== The Python module (bench/python_analyst.py, bench/cohort.py)"
  if [[ -z $bench_python ]] || ! cmake --build "$build_dir" -j "$jobs" --target tabulon_python >>"$build_log" 2>&1; then
    python_note="the module was not built (see the configure output in ${build_log#"$repo"/})"
  elif ! "$bench_python" -c "import mne, dask, distributed" 2>/dev/null; then
    python_note="$bench_python lacks MNE or Dask (Debian: python3-mne python3-dask python3-distributed)"
  fi
  if [[ -z $python_note ]]; then
    py_env=(env PYTHONPATH="$build_dir/python" TABULON="$tabulon_bin" TABULON_SYNTH="$synth_bin")
    py_analyst_args=(--summary "$scratch/python.summary")
    ((quick)) && py_analyst_args+=(--duration 600 --day 3600 --runs 2)
    "${py_env[@]}" "$bench_python" "$repo/bench/python_analyst.py" "${py_analyst_args[@]}"
    py_short_datetime=$(awk '$1 == "short_datetime_ratio" { print $2 }' "$scratch/python.summary")
    py_to_mne=$(awk '$1 == "to_mne_ratio" { print $2 }' "$scratch/python.summary")
    py_to_mne_edf=$(awk '$1 == "to_mne_edf_ratio" { print $2 }' "$scratch/python.summary")
    for hours in 1 8; do
      seconds=$((hours * 3600))
      ((quick)) && seconds=$((hours * 300))
      py_cohort[${hours}_s]=$seconds
      "${py_env[@]}" "$bench_python" "$repo/bench/cohort.py" --duration "$seconds" | tee "$scratch/cohort.log"
      py_cohort[${hours}_1]=$(awk '/^Dask, 1 worker/ { for (i = 1; i <= NF; i++) if ($i == "x") print $(i - 1) }' "$scratch/cohort.log")
      py_cohort[${hours}_2]=$(awk '/^Dask, 2 worker/ { for (i = 1; i <= NF; i++) if ($i == "x") print $(i - 1) }' "$scratch/cohort.log")
    done
  fi
fi

if [[ $only == python ]]; then
  echo
  echo "== Summary (Python module only)"
  printf '%-46s %12s %12s  %s\n' measure measured target result
  python_rows
  if ((missed_targets > 0)); then
    echo "run_benchmarks.sh: $missed_targets target(s) missed" >&2
    exit 1
  fi
  exit 0
fi

# ---------------------------------------------------------------------------------------------
# 7. -edf: against cat of the EDF bytes, and memory against duration

# Runs Tabulon -edf on a fresh copy of DATASET, then writes its EDF files again with one cat:
# edf_then_cat DATASET. Sets ec_wall, ec_rss, ec_cat and ec_bytes; for the 24-hour recording
# also ec_window_ms, the median time of reading one 10-s window of every signal from the middle
# of its main file through EDFlib (the file open, as a viewer holds it).
edf_out=$scratch/edf_out
edf_sampled_out=$scratch/edf_sampled_out
# Seconds that MNE takes, in a fresh process, to open an EDF+ file as a recording
# (read_raw_edf, preload=False) or to read its annotations: mne_seconds raw|annotations FILE.
mne_seconds() {
  "$mne_python" - "$@" <<'PY'
import sys, time
import mne
begin = time.perf_counter()
if sys.argv[1] == "raw":
    mne.io.read_raw_edf(sys.argv[2], preload=False, verbose="error")
else:
    mne.read_annotations(sys.argv[2])
print("%.6f" % (time.perf_counter() - begin))
PY
}
edf_then_cat() {
  rm -rf "$edf_out"
  measure_tabulon "$1" -edf -output "$edf_out"
  ec_wall=$m_wall ec_rss=$m_rss_kib ec_cpu=$(calc "%.6f" "$m_user + $m_sys")
  if [[ $1 == "$data_day" && -n $window_bin ]]; then
    ec_window_ms=$("$window_bin" "$edf_out/record_1.edf")
  fi
  if [[ $1 == "$data_day" && -n $mne_python ]]; then
    # The main file against the same recording's signals alone, and the beats file.
    ec_mne_main=$(mne_seconds raw "$edf_out/record_1.edf")
    ec_mne_beats=$(mne_seconds annotations "$edf_out/record_1_beats.edf")
    rm -rf "$edf_sampled_out"
    "$tabulon_bin" "$work" -edf -output "$edf_sampled_out" -channels "$sampled_names" >/dev/null
    ec_mne_sampled=$(mne_seconds raw "$edf_sampled_out/record_1.edf")
    rm -rf "$edf_sampled_out"
  fi
  (cd "$edf_out" && find . -type f -name '*.edf' | LC_ALL=C sort) >"$scratch/edf_files"
  ec_bytes=$(cd "$edf_out" && tr '\n' '\0' <"$scratch/edf_files" | xargs -0 cat | wc -c)
  tables_dir=$edf_out measure_cat_once "$scratch/edf_files"
  ec_cat=$m_wall
  rm -rf "$copies" "$edf_out"
}

echo
echo "== -edf on the 1x and 4x datasets${data_day:+ and the 24-hour recording}, each run followed by one"
echo "   cat writing the same bytes"
edf1_wall=() edf1_rss=() edf1_cat=() edf4_wall=() edf4_rss=() edf4_cat=() edfd_wall=() edfd_rss=() edfd_cat=()
edf1_cpu=() edf4_cpu=() edfd_cpu=() edfd_window=() edfd_mne_main=() edfd_mne_sampled=() edfd_mne_beats=()
start_walls=() cat_start_walls=()
for ((k = 1; k <= runs; k++)); do
  edf_then_cat "$data_1x"
  edf1_wall+=("$ec_wall") edf1_rss+=("$ec_rss") edf1_cat+=("$ec_cat") edf1_cpu+=("$ec_cpu")
  edf1_bytes=$ec_bytes
  edf_then_cat "$data_4x"
  edf4_wall+=("$ec_wall") edf4_rss+=("$ec_rss") edf4_cat+=("$ec_cat") edf4_cpu+=("$ec_cpu")
  edf4_bytes=$ec_bytes
  if [[ -n $data_day ]]; then
    edf_then_cat "$data_day"
    edfd_wall+=("$ec_wall") edfd_rss+=("$ec_rss") edfd_cat+=("$ec_cat") edfd_cpu+=("$ec_cpu")
    edfd_bytes=$ec_bytes
    [[ -z $window_bin ]] || edfd_window+=("$ec_window_ms")
    if [[ -n $mne_python ]]; then
      edfd_mne_main+=("$ec_mne_main") edfd_mne_sampled+=("$ec_mne_sampled") edfd_mne_beats+=("$ec_mne_beats")
    fi
  fi
  # What starting a process costs, part of every wall time against cat's.
  measure "Tabulon --version" "$scratch/version.log" "$tabulon_bin" --version
  start_walls+=("$m_wall")
  measure "cat /dev/null" "$scratch/version.log" cat /dev/null
  cat_start_walls+=("$m_wall")
done
rm -rf "$work"
# cat's yardstick is its fastest run: its in-kernel copy (copy_file_range) now and then takes a
# slow path on this kind of machine, up to ten times its usual time for the same bytes, and a
# median of such runs would flatter Tabulon. Tabulon's median is held to it.
fastest() { printf '%s\n' "$@" | sort -g | head -n 1; }
# edf_ratio "CATS..." WALL...: the median wall time over cat's fastest.
edf_ratio() {
  local c
  read -r -a c <<<"$1"
  shift
  calc "%.2f" "$(median "$@") / $(fastest "${c[@]}")"
}
edf_ratio_1x=$(edf_ratio "${edf1_cat[*]}" "${edf1_wall[@]}")
edf_ratio_4x=$(edf_ratio "${edf4_cat[*]}" "${edf4_wall[@]}")
edf_rss_1x=$(median "${edf1_rss[@]}") edf_rss_4x=$(median "${edf4_rss[@]}")
edf_rss_delta=$(calc "%d" "$edf_rss_4x - $edf_rss_1x")
edf_rss_delta_abs=$(calc "%d" "($edf_rss_delta) < 0 ? -($edf_rss_delta) : ($edf_rss_delta)")
start_wall=$(median "${start_walls[@]}")
printf '  1x:   %s, Tabulon %s s; cat %s s; peak RSS %.2f MiB\n' "$(human_bytes "$edf1_bytes")" \
  "$(printf '%.3f ' "${edf1_wall[@]}")" "$(printf '%.3f ' "${edf1_cat[@]}")" "$(calc "%.2f" "$edf_rss_1x / 1024")"
printf '  4x:   %s, Tabulon %s s; cat %s s; peak RSS %.2f MiB\n' "$(human_bytes "$edf4_bytes")" \
  "$(printf '%.3f ' "${edf4_wall[@]}")" "$(printf '%.3f ' "${edf4_cat[@]}")" "$(calc "%.2f" "$edf_rss_4x / 1024")"
if [[ -n $data_day ]]; then
  edf_ratio_day=$(edf_ratio "${edfd_cat[*]}" "${edfd_wall[@]}")
  edf_rss_day=$(median "${edfd_rss[@]}")
  edf_rss_day_delta=$(calc "%d" "$edf_rss_day - $edf_rss_1x")
  edf_rss_day_delta_abs=$(calc "%d" "($edf_rss_day_delta) < 0 ? -($edf_rss_day_delta) : ($edf_rss_day_delta)")
  printf '  24 h: %s, Tabulon %s s; cat %s s; peak RSS %.2f MiB\n' "$(human_bytes "$edfd_bytes")" \
    "$(printf '%.3f ' "${edfd_wall[@]}")" "$(printf '%.3f ' "${edfd_cat[@]}")" "$(calc "%.2f" "$edf_rss_day / 1024")"
  # The raw bytes of the recording: every file the export reads.
  day_raw_bytes=$(find "$data_day" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d", s }')
  edf_size_ratio=$(calc "%.3f" "$edfd_bytes / $day_raw_bytes")
  echo "  24 h: EDF $edfd_bytes bytes against $day_raw_bytes raw bytes: $edf_size_ratio"
  if ((${#edfd_window[@]})); then
    edf_window_ms=$(calc "%.3f" "$(median "${edfd_window[@]}")")
    echo "  24 h: one 10-s window of every signal from the middle, through EDFlib:" \
      "$(printf '%s ' "${edfd_window[@]}")ms"
  fi
  if ((${#edfd_mne_main[@]})); then
    edf_mne_ratio=$(calc "%.2f" "$(median "${edfd_mne_main[@]}") / $(median "${edfd_mne_sampled[@]}")")
    edf_mne_beats=$(calc "%.3f" "$(median "${edfd_mne_beats[@]}")")
    echo "  24 h: MNE read_raw_edf(preload=False) of the main file $(printf '%s ' "${edfd_mne_main[@]}")s," \
      "of the signals alone $(printf '%s ' "${edfd_mne_sampled[@]}")s;" \
      "mne.read_annotations of the beats file $(printf '%s ' "${edfd_mne_beats[@]}")s"
  fi
else
  echo "  24 h: $day_note"
fi
# edf_row LABEL "WALLS..." "CATS..." "CPUS...": one row of the table below.
edf_row() {
  local label=$1 w c u
  read -r -a w <<<"$2"
  read -r -a c <<<"$3"
  read -r -a u <<<"$4"
  printf '%-6s %9.3f %9.3f %9.3f %9.2f | %9.3f %9.2f\n' "$label" "$(median "${w[@]}")" "$(fastest "${c[@]}")" \
    "$(median "${c[@]}")" "$(calc "%.4f" "$(median "${w[@]}") / $(fastest "${c[@]}")")" "$(median "${u[@]}")" \
    "$(calc "%.4f" "$(median "${u[@]}") / $(median "${w[@]}")")"
}
printf '%-6s %9s %9s %9s %9s | %9s %9s\n' "" "wall [s]" "cat best" "cat med." "wall/best" "CPU [s]" "CPU/wall"
edf_row 1x "${edf1_wall[*]}" "${edf1_cat[*]}" "${edf1_cpu[*]}"
edf_row 4x "${edf4_wall[*]}" "${edf4_cat[*]}" "${edf4_cpu[*]}"
if [[ -n $data_day ]]; then
  edf_row "24 h" "${edfd_wall[*]}" "${edfd_cat[*]}" "${edfd_cpu[*]}"
fi
echo "Starting a process: Tabulon --version $(calc "%.1f" "$start_wall * 1000") ms" \
  "($(ratio "%.0f%%" "$(calc "%.4f" "$start_wall * 100")" "$(median "${edf1_wall[@]}")") of the 1x run's wall time)," \
  "cat /dev/null $(calc "%.1f" "$(median "${cat_start_walls[@]}") * 1000") ms: both sides pay it once."
echo "cat copies file to file inside the kernel where it can. Tabulon reads every sample into a block"
echo "and writes the block out, moving each sample byte twice, on two threads: CPU (user + system)"
echo "beside wall time. Each recording also costs it opening some 60 inputs, the event files twice."

# ---------------------------------------------------------------------------------------------
# Summary

echo
echo "== Summary ($duration s in $recordings recording(s), $runs run(s) each, medians;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown) at the end)"
printf '%-46s %12s %12s  %s\n' measure measured target result
if [[ $only != edf ]]; then
  max_rss=$rss_4x
  for m in "${!mode_labels[@]}"; do
    max_rss=$(calc "%d" "${mode_rss[m]} > $max_rss ? ${mode_rss[m]} : $max_rss")
  done
  rss_delta=$(calc "%d" "$rss_4x - $rss_1x")
  rss_delta_abs=$(calc "%d" "($rss_delta) < 0 ? -($rss_delta) : ($rss_delta)")
  for m in "${!mode_labels[@]}"; do
    ratio=$(calc "%.2f" "${mode_wall[m]} / ${mode_cat[m]}")
    target_row "wall / cat of same bytes (${mode_labels[m]})" "$ratio" "<= 1.25" "$ratio <= 1.25"
  done
  target_row "stdio reference user CPU / Tabulon user CPU" "$cpu_ratio" ">= 15" "$cpu_ratio >= 15"
  target_row "peak RSS, any mode, 1x and 4x [MiB]" "$(calc "%.2f" "$max_rss / 1024")" "<= 16" "$max_rss <= 16384"
  target_row "peak RSS 4x - 1x [MiB]" "$(calc "%.2f" "$rss_delta / 1024")" "within 1" "$rss_delta_abs <= 1024"
  target_row "wall 4x duration / wall 1x" "$time_ratio" "<= 4.2" "$time_ratio <= 4.2"
  printf '%-46s %12s %12s  %s\n' "  (control: cat of the same bytes, 4x / 1x)" "$(calc "%.2f" "$cat_4x / $cat_1x")" "" ""
  printf '%-46s %12s %12s  %s\n' "  (Tabulon user CPU 4x / 1x)" "$(ratio "%.2f" "$user_4x" "$user_1x")" "" ""
  target_row "-info wall, 1x dataset [ms]" "$(calc "%.1f" "$info_wall * 1000")" "<= 50" "$info_wall <= 0.05"
  target_row "-info estimate error, no option [%]" "$info_error" "within 1" "$info_error_abs <= 1"
  target_row "tables identical to the stdio reference" "${identical%%,*}" "yes" "\"${identical%%,*}\" == \"yes\""
  selection_rows
  python_rows
  compress_rows
  report_rows
fi

# The target is the 24-hour recording's (the 4x dataset's when it is left out); the shorter
# files show how fixed costs per recording weigh.
printf '%-46s %12s %12s  %s\n' "-edf wall / cat's best, same bytes (1x)" "$edf_ratio_1x" "" "(reported)"
if [[ -n $data_day ]]; then
  printf '%-46s %12s %12s  %s\n' "-edf wall / cat's best, same bytes (4x)" "$edf_ratio_4x" "" "(reported)"
else
  target_row "-edf wall / cat's best, same bytes (4x)" "$edf_ratio_4x" "<= 1.5" "$edf_ratio_4x <= 1.5"
fi
target_row "-edf peak RSS 4x - 1x [MiB]" "$(calc "%.2f" "$edf_rss_delta / 1024")" "within 1" \
  "$edf_rss_delta_abs <= 1024"
if [[ -n $data_day ]]; then
  target_row "-edf wall / cat's best, same bytes (24 h)" "$edf_ratio_day" "<= 1.5" "$edf_ratio_day <= 1.5"
  target_row "-edf bytes / raw bytes (24 h)" "$edf_size_ratio" "<= 1.15" "$edf_size_ratio <= 1.15"
  if [[ -n ${edf_window_ms:-} ]]; then
    target_row "-edf 10-s window through EDFlib (24 h) [ms]" "$edf_window_ms" "<= 10" "$edf_window_ms <= 10"
  else
    printf '%-46s %12s %12s  %s\n' "-edf 10-s window through EDFlib (24 h)" "-" "" "skipped: EDFlib not found"
  fi
  if [[ -n ${edf_mne_ratio:-} ]]; then
    target_row "MNE open of -edf main / signals alone (24 h)" "$edf_mne_ratio" "<= 3.5" "$edf_mne_ratio <= 3.5"
    printf '%-46s %12s %12s  %s\n' "mne.read_annotations of _beats.edf (24 h) [s]" "$edf_mne_beats" "" "(reported)"
  else
    printf '%-46s %12s %12s  %s\n' "MNE open of -edf main / signals alone (24 h)" "-" "" "skipped: MNE not found"
  fi
  target_row "-edf peak RSS 24 h [MiB]" "$(calc "%.2f" "$edf_rss_day / 1024")" "<= 16" "$edf_rss_day <= 16384"
  target_row "-edf peak RSS 24 h - 1x [MiB]" "$(calc "%.2f" "$edf_rss_day_delta / 1024")" "within 1" \
    "$edf_rss_day_delta_abs <= 1024"
else
  printf '%-46s %12s %12s  %s\n' "-edf, 24 h" "-" "" "skipped: ${day_note#the 24-hour recording was }"
fi

if ((missed_targets > 0)); then
  echo "run_benchmarks.sh: $missed_targets target(s) missed" >&2
  exit 1
fi
