#!/usr/bin/env bash
# The compressed tables read back by the readers users have: gzip -t and zstd -t pass on every
# one, and decompressed, the tree of every option set equals the plain run's, byte for byte, on
# the sample dataset and on synthesized ones (with recordings, with event tables as inputs,
# without recordings): in place and under -output, first runs and reruns (which continue the
# tables under -noheader). Then pandas (.gz, and .zst with the zstandard module) and R's
# data.table::fread (.gz, with R.utils) load what they load from the plain tables.
#   bash tests/recipes/check_compressed.sh path/to/Tabulon path/to/tabulon_synth [pandas] [r]
# Needs gzip and zstd; python3 with pandas and zstandard, Rscript with data.table and R.utils for
# the readers named (Debian: gzip zstd python3-pandas python3-zstandard r-cran-data.table
# r-cran-r.utils).
set -euo pipefail
binary=$(realpath "$1")
synth=$(realpath "$2")
shift 2
readers=("$@")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir datasets
cp -r "$root/samples/demo" datasets/demo
"$synth" --out datasets/synth --duration 300 --recordings 2 --seed 3 --event-tables >/dev/null
"$synth" --out datasets/flat --duration 120 --recordings 0 --seed 4 >/dev/null

option_sets=("" "-epoch" "-addquality" "-group" "-noheader" "-epoch -noheader" "-merged" "-merged -noheader -group"
  "-channels ECG_I,heart_rate,QRS,device_position -from 100 -to 250")

# The tables under DIR (relative paths, sorted) whose names end with SUFFIX.
tables_of() { (cd "$1" && find . -type f -name "*.csv$2" ! -name '.tabulon-*' | sort); }

# Compares the compressed tables under $1 (suffix $2, decompressed with $3) with the plain ones
# under $4: the same tables, the same bytes, and every stream whole.
same_tree() {
  local compressed=$1 suffix=$2 plain=$4 what=$5 name tool
  read -r -a tool <<<"$3"
  diff <(tables_of "$compressed" "$suffix" | sed "s/$suffix\$//") <(tables_of "$plain" "") >/dev/null ||
    fail "$what: other tables than the plain run's: $(diff <(tables_of "$compressed" "$suffix" | sed "s/$suffix\$//") <(tables_of "$plain" "") | head -5)"
  (cd "$compressed" && tables_of . "$suffix" | xargs -r "${tool[@]}" -t 2>/dev/null) || fail "$what: a stream is not valid"
  while read -r name; do
    cmp -s <("${tool[@]}" -dc "$compressed/$name") "$plain/${name%"$suffix"}" ||
      fail "$what: $name differs from the plain table"
  done < <(tables_of "$compressed" "$suffix")
}

checked=0
for dataset in demo synth flat; do
  for options in "${option_sets[@]}"; do
    [[ $dataset == flat && $options == *device_position* ]] && continue
    reruns=1
    [[ $options == *-noheader* ]] && reruns=2
    # The plain runs into a directory of their own, after each run.
    rm -rf plain && mkdir plain
    for ((run = 1; run <= reruns; run++)); do
      # shellcheck disable=SC2086
      "$binary" "datasets/$dataset" $options -output plain/out >plain/stdout_$run || true
      cp -r plain/out "plain/after_$run"
    done
    for format in gz zst:7; do
      suffix=.${format%%:*}
      decompress=gzip
      [[ $suffix == .zst ]] && decompress="zstd -q"
      for where in in_place output; do
        rm -rf copy out && cp -r "datasets/$dataset" copy
        for ((run = 1; run <= reruns; run++)); do
          what="$dataset [$options] -compress $format $where run $run"
          if [[ $where == in_place ]]; then
            # shellcheck disable=SC2086
            "$binary" copy $options -compress "$format" >stdout || true
            tree=copy
          else
            # shellcheck disable=SC2086
            "$binary" "datasets/$dataset" $options -compress "$format" -output out >stdout || true
            tree=out
            diff <(sed "s/\.csv$suffix/.csv/g; s|/out|/plain/out|g" stdout) "plain/stdout_$run" >/dev/null ||
              fail "$what: other messages than the plain run's"
          fi
          same_tree "$tree" "$suffix" "$decompress" "plain/after_$run" "$what"
          checked=$((checked + 1))
        done
        # In place the raw inputs stay as they came.
        [[ $where == in_place ]] && { diff -r -x '*.csv.gz' -x '*.csv.zst' "datasets/$dataset" copy >/dev/null ||
          fail "$dataset [$options] -compress $format: an input changed in place"; }
      done
    done
  done
done
echo "$checked compressed trees equal the plain ones"

# The readers, on the sample dataset converted three times.
cp -r "$root/samples/demo" demo_plain && "$binary" demo_plain >/dev/null
cp -r "$root/samples/demo" demo_gz && "$binary" demo_gz -compress gz >/dev/null
cp -r "$root/samples/demo" demo_zst && "$binary" demo_zst -compress zst >/dev/null
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3
for reader in "${readers[@]}"; do
  case $reader in
    pandas)
      "$python" - <<'PY'
import glob
import os
import sys

import pandas as pd

# The tables the runs wrote (raw event tables aside, which stay as they came in place).
tables = sorted(os.path.relpath(path, "demo_gz")[:-3] for path in glob.glob("demo_gz/**/*.csv.gz", recursive=True))
for table in tables:
    plain = pd.read_csv(f"demo_plain/{table}")
    for suffix in (".gz", ".zst"):
        compressed = pd.read_csv(f"demo_{suffix[1:]}/{table}{suffix}")
        if not compressed.equals(plain):
            sys.exit(f"pandas: {table}{suffix} differs from {table}")
# The header row's trailing comma: an empty last column, dropped with .iloc[:, :-1].
ecg = pd.read_csv("demo_zst/ECG_I.csv.zst").iloc[:, :-1]
if list(ecg.columns) != ["time [s]", "ECG_I [mV] (/api/datatype/4113/)"] or len(ecg) == 0:
    sys.exit(f"pandas: ECG_I.csv.zst columns {list(ecg.columns)}")
print(f"pandas: {len(tables)} tables, .gz and .zst, equal to the plain ones")
PY
      ;;
    r)
      Rscript - <<'R'
library(data.table)
tables <- sub("\\.gz$", "", list.files("demo_gz", pattern = "\\.csv\\.gz$", recursive = TRUE))
for (table in tables) {
  plain <- fread(file.path("demo_plain", table), sep = ",", fill = TRUE)
  compressed <- fread(file.path("demo_gz", paste0(table, ".gz")), sep = ",", fill = TRUE)
  if (!isTRUE(all.equal(plain, compressed))) stop(paste("fread:", table, ".gz differs"))
}
heart_rate <- fread("demo_gz/heart_rate.csv.gz", sep = ",", fill = TRUE)
heart_rate <- heart_rate[, -ncol(heart_rate), with = FALSE]
if (ncol(heart_rate) != 2 || nrow(heart_rate) == 0) stop("fread: heart_rate.csv.gz")
cat("fread:", length(tables), "tables, .gz, equal to the plain ones\n")
R
      ;;
    *) fail "unknown reader $reader" ;;
  esac
done
