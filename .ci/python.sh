#!/usr/bin/env bash
# The Python module: build it, install it with the README's commands (cmake --install into the
# interpreter's own directory, staged under DESTDIR; pip into a fresh virtual environment), import
# it from outside the repository, run its tests against the tool, then compare its speed with
# pandas.read_csv of the tool's tables, and time a cohort on Dask.
set -euo pipefail
cd "$(dirname "$0")/.."

python=/usr/bin/python3  # Debian's, which has python3-numpy, python3-pandas and python3-pytest
build=build  # the Release build of .ci/run, which the module is already part of
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

echo "== Python module: build, install into the interpreter's platlib (staged), pytest"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABULON_WERROR=ON \
  -DTABULON_BUILD_PYTHON=ON -DPython3_EXECUTABLE="$python" | tee "$scratch/configure.log"
grep -q "The Python module is built for $python" "$scratch/configure.log" || fail "configure does not name $python"
cmake --build "$build" -j 2 --target tabulon_python Tabulon tabulon_synth
DESTDIR=$scratch/staged cmake --install "$build" --component python
platlib=$("$python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
module_dir=$scratch/staged$platlib
ls "$module_dir"/tabulon/__init__.py "$module_dir"/tabulon/dask.py "$module_dir"/tabulon/_tabulon*.so >/dev/null || fail "the module is not in $platlib: $(cd "$scratch/staged" && find . -type f)"
(cd / && PYTHONPATH=$module_dir "$python" -c 'import tabulon, sys; assert tabulon.__file__.startswith(sys.argv[1]), tabulon.__file__' "$module_dir") ||
  fail "the installed module does not import from /"

export PYTHONPATH=$module_dir TABULON=$PWD/$build/Tabulon TABULON_SYNTH=$PWD/$build/tools/tabulon_synth
"$python" -m pytest -q -p no:cacheprovider tests/python

echo "== Configure names the interpreter it checked and what it lacks"
"$python" -m venv "$scratch/bare"  # without the system's packages: no NumPy, no pandas
cmake -S . -B "$scratch/bare-build" -DTABULON_BUILD_TESTS=OFF -DPython3_EXECUTABLE="$scratch/bare/bin/python" \
  >"$scratch/bare.log"
grep "The Python module is skipped" "$scratch/bare.log" | tee "$scratch/skipped.log"
grep -q "$scratch/bare/bin/python.*lacks.*numpy.*pandas" "$scratch/skipped.log" ||
  fail "the skip message does not name the interpreter and what it lacks"

# shellcheck source=.ci/readme_blocks.sh
source .ci/readme_blocks.sh

echo "== The README's pip lines, as written, where the first python3 on PATH is another Python's"
pip_lines=$(readme_sh_block "pip install --no-build-isolation ./python")
[[ -n $pip_lines ]] || fail "the README gives no pip lines"
mkdir -p "$scratch/pip/other" && ln -s "$PWD/python" "$scratch/pip/python"
# A python3 of another installation (pyenv, conda), which has none of Debian's packages.
printf '#!/bin/sh\necho "python3 of another installation, without the packages" >&2\nexit 1\n' \
  >"$scratch/pip/other/python3"
chmod +x "$scratch/pip/other/python3"
(
  unset PYTHONPATH
  export PATH=$scratch/pip/other:$PATH
  cd "$scratch/pip"
  eval "$pip_lines"
  cd /
  python3 -c 'import sys, tabulon, tabulon.dask; assert tabulon.__file__.startswith(sys.prefix), tabulon.__file__; print(tabulon.__file__)'
) || fail "the README's pip lines do not install the module"

echo "== The README's prefix install, as written: dist-packages under the prefix, found through PYTHONPATH"
prefix_lines=$(readme_sh_block "cmake --install build --component python --prefix")
[[ -n $prefix_lines ]] || fail "the README gives no prefix install of the module"
(
  unset PYTHONPATH
  export HOME=$scratch/home
  eval "$prefix_lines" | tee "$scratch/prefix.log"
) || fail "the README's prefix install does not import"
grep -q "^$scratch/home/tabulon/lib/python3\.[0-9]*/dist-packages/tabulon/__init__.py$" "$scratch/prefix.log" ||
  fail "the prefix install did not import from the prefix's dist-packages"

echo "== The README's Python examples, as written"
bash tests/recipes/run_readme_python.sh "$build"

if "$python" -c "import matplotlib" 2>/dev/null; then
  echo "== The example script"
  "$TABULON_SYNTH" --out "$scratch/demo" --seed 22 >/dev/null
  "$python" docs/python_ecg_example.py "$scratch/demo" "$scratch/example.png"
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
echo "== A cohort on Dask against pandas in a loop"
"$python" bench/cohort.py --check
