#!/usr/bin/env bash
# The Python module: build it, install it into a scratch prefix with cmake --install, run its
# tests against the tool, then compare its speed with pandas.read_csv of the tool's tables.
set -euo pipefail
cd "$(dirname "$0")/.."

python=/usr/bin/python3  # Debian's, which has python3-numpy, python3-pandas and python3-pytest
build=build  # the Release build of .ci/run, which the module is already part of
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

echo "== Python module: build, install into a scratch prefix, pytest"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABULON_WERROR=ON -DTABULON_BUILD_PYTHON=ON \
  -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$build" -j 2 --target tabulon_python Tabulon tabulon_synth
cmake --install "$build" --prefix "$prefix" --component python
module_dir=$prefix/$(sed -n 's/^TABULON_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")

export PYTHONPATH=$module_dir TABULON=$PWD/$build/Tabulon TABULON_SYNTH=$PWD/$build/tools/tabulon_synth
"$python" -m pytest -q -p no:cacheprovider tests/python
if "$python" -c "import matplotlib" 2>/dev/null; then
  echo "== The example script"
  "$TABULON_SYNTH" --out "$prefix/demo" --seed 22 >/dev/null
  "$python" docs/python_ecg_example.py "$prefix/demo" "$prefix/example.png"
fi
echo "== Python module against pandas.read_csv"
# A busy machine slows one way more than the other: a missed target is measured again, twice at most.
for attempt in 1 2 3; do
  if "$python" bench/python_vs_read_csv.py --check; then break; fi
  if [[ $attempt == 3 ]]; then
    echo "FAILED: the Python module missed its speed or memory target three times" >&2
    exit 1
  fi
done
