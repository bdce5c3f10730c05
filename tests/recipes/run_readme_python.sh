#!/usr/bin/env bash
# Runs the README's Python examples as a user pastes them into a script: every python block of
# the sections "Python", "EDF+ export" and "Report page", each as a script of its own, in a
# directory that holds what they name (path/to/dataset, study/p01 to p03, record_1.edf,
# record_1_5min.edf, record_1_beats.edf and look/report.html). A block that fails, or runs longer
# than five minutes (a cluster that starts itself again), fails it.
#   bash tests/recipes/run_readme_python.sh BUILD_DIR
# Needs the module of BUILD_DIR (PYTHONPATH as given, else BUILD_DIR/python), Dask's distributed
# and MNE-Python (Debian: python3-distributed python3-mne).
set -euo pipefail
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Debian's interpreter, which has the packages, comes before any other python3 on the path.
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3
export PYTHONPATH=${PYTHONPATH:-$build/python}
tool=$build/Tabulon
synth=$build/tools/tabulon_synth

# The python blocks of the README's "## Python", "## EDF+ export" and "## Report page" sections,
# into block_N.py.
awk -v dir="$work" '
  /^## / { inside = ($0 == "## Python" || $0 == "## EDF+ export" || $0 == "## Report page (`-report`)") }
  inside && /^```/ {
    if (in_block) { in_block = 0; close(file); next }
    if ($0 == "```python") { in_block = 1; file = sprintf("%s/block_%d.py", dir, ++count); next }
  }
  inside && in_block { print > file }
  END { if (count == 0) exit 1 }' "$root/README.md" || fail "no python block in the README's Python sections"

# What the blocks name: a dataset with record_1, a cohort, one recording's EDF+ files.
"$synth" --out "$work/path/to/dataset" --duration 600 --recordings 2 --gap 30 --seed 3 >/dev/null
for n in 1 2 3; do "$synth" --out "$work/study/p0$n" --duration 120 --recordings 2 --seed "$n" >/dev/null; done
"$synth" --out "$work/edf" --duration 900 --recordings 1 --seed 4 >/dev/null
"$tool" "$work/edf" -edf >/dev/null
cp "$work/edf/record_1.edf" "$work/edf/record_1_5min.edf" "$work/edf/record_1_beats.edf" "$work/"
"$tool" "$work/path/to/dataset" -report -output "$work/look" >/dev/null

for block in "$work"/block_*.py; do
  name=$(basename "$block")
  # Beyond running: what an example must give. The MNE one reads no signal as EEG.
  if grep -q "mne.io.read_raw_edf" "$block"; then
    printf '\nfor _raw in (raw, hrv):\n    assert "eeg" not in _raw.get_channel_types(), _raw.get_channel_types()\n' >>"$block"
  fi
  # The report's JSON holds the recordings of the dataset it was made of.
  if grep -q "tabulon-report" "$block"; then
    printf '\nassert [r["name"] for r in report["dataset"]["recordings"]] == ["record_1", "record_2"]\n' >>"$block"
  fi
  echo "== README example $name: $(grep -m1 -E '^(import|from) ' "$block")"
  if ! (cd "$work" && timeout 300 "$python" "$block") >"$work/$name.log" 2>&1; then
    cat "$block" "$work/$name.log"
    fail "the README example $name does not run as written"
  fi
done
echo "== The README's Python examples ran"
