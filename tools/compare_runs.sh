#!/usr/bin/env bash
# Runs two Tabulon binaries with every combination of the options below, each on a fresh copy of
# one dataset, and compares what each run leaves: standard output, standard error, the exit status
# and the bytes of every file in the dataset and the output directory (the free space -info
# reports is masked). A refactoring that must not change a byte is checked with it.
#
#   tools/compare_runs.sh OLD_BINARY NEW_BINARY [DATASET] [JOBS]
#
# The combinations: every subset of -addquality -epoch -noheader (8), times none, -group or
# -merged (3), times in place, -output DIR or -info (3), times no compression, -compress gz or
# -compress zst:3 (3), times eleven selections and outputs (none, two -channels lists, -from, -to,
# both, a UTC window, -info -json, -edf, -edf with a window, -report): 2,376 runs of each binary.
# Prints one line per difference and the count; exits 1 when any.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
dataset=$(realpath "${3:-$(dirname "$0")/../samples/demo}")
jobs=${4:-$(nproc)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

flags=("" "-addquality" "-epoch" "-noheader" "-addquality -epoch" "-addquality -noheader" "-epoch -noheader"
  "-addquality -epoch -noheader")
modes=("" "-group" "-merged")
outputs=("" "-output tables" "-info")
compressions=("" "-compress gz" "-compress zst:3")
extras=("" "-channels ECG_I,QRS" "-channels heart_rate,acceleration_X" "-from 30" "-to 90.5" "-from 30 -to 90.5"
  "-from 2020-01-01T00:00:00Z" "-info -json" "-edf" "-edf -from 10 -to 200" "-report")

list=$scratch/combinations
: >"$list"
for f in "${flags[@]}"; do
  for m in "${modes[@]}"; do
    for o in "${outputs[@]}"; do
      for c in "${compressions[@]}"; do
        for e in "${extras[@]}"; do
          echo "$f $m $o $c $e" | tr -s ' ' | sed 's/^ //; s/ $//' >>"$list"
        done
      done
    done
  done
done

run_one() {  # INDEX ARGUMENTS: both binaries on copies of the dataset, then the comparison
  local index=$1 arguments=$2 side binary
  for side in old new; do
    binary=$old
    [[ $side == new ]] && binary=$new
    local place=$scratch/$side/$index
    mkdir -p "$place"
    cp -R "$dataset" "$place/ds"
    # shellcheck disable=SC2086 # the arguments are words
    (cd "$place" && "$binary" ds $arguments >stdout 2>stderr; echo $? >status) || true
    sed -i -E 's/^(Free space in .*: )[0-9]+ bytes$/\1N bytes/; s/("free_bytes": )[0-9]+/\1N/' "$place/stdout"
  done
  if ! diff -r "$scratch/old/$index" "$scratch/new/$index" >"$scratch/diff.$index" 2>&1; then
    echo "DIFFERS: $arguments"
    head -5 "$scratch/diff.$index"
  fi
  rm -rf "$scratch/old/$index" "$scratch/new/$index" "$scratch/diff.$index"
}
export -f run_one
export old new dataset scratch

count=$(wc -l <"$list")
differences=$(nl -ba -w1 -s$'\t' "$list" | xargs -P "$jobs" -d '\n' -I{} bash -c 'line="{}"; run_one "${line%%	*}" "${line#*	}"' |
  tee /dev/stderr | grep -c '^DIFFERS' || true)
echo "$count combinations, $differences differ"
((differences == 0))
