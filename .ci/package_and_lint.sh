#!/usr/bin/env bash
# Continuous integration, second half: formatting and static checks, the manual page, a configure
# without GoogleTest, the install rules, the packages (the tool's and the Python module's .deb are
# installed, run and removed), and the README's pandas and R recipes. Run as root from .ci/run, which installs the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

echo "== clang-format"
bash tools/format.sh --check

echo "== No std::barrier, std::latch or std::counting_semaphore (their wait loses wake-ups on MinGW-w64)"
! grep -rnE '^#include <(barrier|latch|semaphore)>' src tests tools bench fuzz python ||
  fail "threads wait with a mutex and a condition variable (HACKING.md)"

echo "== clang-tidy on the core"
cmake -S . -B build-tidy -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DTABULON_BUILD_TESTS=OFF >/dev/null
run-clang-tidy -quiet -j "$jobs" -p build-tidy "$PWD/src/" >"$scratch/tidy.log" 2>&1 || {
  cat "$scratch/tidy.log"
  fail "clang-tidy findings"
}

echo "== Without GoogleTest: the tool configures, the tests are skipped with a note"
cmake -S . -B "$scratch/no-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/no-gtest.log"
grep -q "tests are skipped (to build them, install the package libgtest-dev)" "$scratch/no-gtest.log" ||
  fail "no note about the skipped tests"
if cmake -S . -B "$scratch/no-gtest-on" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DTABULON_BUILD_TESTS=ON \
  >"$scratch/no-gtest-on.log" 2>&1; then
  fail "-DTABULON_BUILD_TESTS=ON without GoogleTest configured"
fi
grep -q "libgtest-dev" "$scratch/no-gtest-on.log" || fail "the refusal does not name libgtest-dev"

echo "== Packages, from the Release build that the tests ran on"
# .ci/run built build/ (g++, Release, warnings as errors) with the Python module for Debian's
# Python (python3-numpy, python3-pandas), which the python3-tabulon package needs.
release=build
python=/usr/bin/python3
[[ -x $release/Tabulon ]] || fail "$release/Tabulon is not built: run .ci/run"
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$release/CMakeCache.txt" || fail "$release is not a Release build"
(cd "$release" && rm -f ./*.deb ./*.tar.gz && cpack -G "DEB;TGZ" >/dev/null)
deb=$(ls $release/tabulon_*_amd64.deb)
pydeb=$(ls $release/python3-tabulon_*_amd64.deb)
tgz=$(ls $release/tabulon-*-Linux-x86_64.tar.gz)
version=$(sed -n 's/^#define TABULON_VERSION "\(.*\)"$/\1/p' $release/generated/tabulon_version.h)
[[ $deb == "$release/tabulon_${version}_amd64.deb" ]] || fail "package $deb is not version $version"
[[ $pydeb == "$release/python3-tabulon_${version}_amd64.deb" ]] || fail "package $pydeb is not version $version"
ls -l "$deb" "$pydeb" "$tgz"

echo "== Manual page"
man_page=$release/generated/tabulon.1
groff -t -man -ww -z "$man_page" 2>&1 | tee "$scratch/groff.log"
[[ ! -s "$scratch/groff.log" ]] || fail "groff warnings in the manual page"
mandoc -Tlint -W warning "$man_page" || fail "mandoc warnings in the manual page"
grep -q "\"Tabulon $version\"" "$man_page" || fail "the manual page does not carry version $version"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS OUTPUT "EXIT STATUS" FILES "KNOWN QUIRKS" EXAMPLES "SEE ALSO"; do
  grep -q "^\.SH \"*$section\"*$" "$man_page" || fail "manual page section $section missing"
done

echo "== Install rules install exactly the tool, its link, the manual page and the documents"
cmake --install $release --prefix "$scratch/prefix" >/dev/null
(cd "$scratch/prefix" && find . \( -type f -o -type l \) | LC_ALL=C sort) >"$scratch/installed.txt"
cat >"$scratch/expected.txt" <<'LIST'
./bin/Tabulon
./bin/tabulon
./share/doc/tabulon/CHANGELOG.md
./share/doc/tabulon/LICENSE
./share/doc/tabulon/README.md
./share/man/man1/tabulon.1
LIST
diff -u "$scratch/expected.txt" "$scratch/installed.txt" || fail "installed files differ"
[[ $(readlink "$scratch/prefix/bin/tabulon") == Tabulon ]] || fail "bin/tabulon is no link to Tabulon"
tar -tzf "$tgz" >"$scratch/tgz-files.txt"
grep -q '/bin/tabulon$' "$scratch/tgz-files.txt" || fail "the .tar.gz lacks bin/tabulon"
! grep '\.so$' "$scratch/tgz-files.txt" || fail "the .tar.gz holds the Python module"

echo "== The README's install commands, as written (sudo left out; the CMake install staged under DESTDIR)"
# shellcheck source=.ci/readme_blocks.sh
source .ci/readme_blocks.sh
install_lines=$(readme_sh_block "sudo cmake --install build")
[[ -n $install_lines ]] || fail "the README does not say how to install the tool"
(
  # shellcheck disable=SC2317  # called by the README's lines
  sudo() { "$@"; }
  export DESTDIR=$scratch/readme-root
  export PATH=$DESTDIR/usr/local/bin:$PATH
  eval "$install_lines"
) >"$scratch/readme-install.log" 2>&1 || { cat "$scratch/readme-install.log"; fail "the README's install commands fail"; }
grep -qx "Tabulon $version" "$scratch/readme-install.log" || fail "the README's install gives no tabulon command"
[[ -f $scratch/readme-root/usr/local/share/man/man1/tabulon.1 ]] || fail "the README's install has no manual page"
deb_lines=$(readme_sh_block "sudo apt install ./build/tabulon_")
[[ -n $deb_lines ]] || fail "the README does not say how to install the .deb"
grep -q "tabulon_${version}_amd64.deb" <<<"$deb_lines" || fail "the README's .deb is not version $version"
(
  # shellcheck disable=SC2317  # called by the README's lines
  sudo() { "$@"; }
  eval "$deb_lines"
) >"$scratch/readme-deb.log" 2>&1 || { cat "$scratch/readme-deb.log"; fail "the README's .deb commands fail"; }
[[ $(command -v tabulon) == /usr/bin/tabulon && $(tabulon --version) == "Tabulon $version" ]] ||
  fail "the README's .deb gives no tabulon command"
dpkg -r tabulon >/dev/null

echo "== The .debs: the tool's depends on the C library (and the compression libraries), the module's on its Python; both install, convert the sample, remove"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# With -compress built in, the libraries it was built with as well (in the order dpkg-shlibdeps gives).
if "$scratch/prefix/bin/Tabulon" --help | grep -q "(not in this build"; then
  [[ $depends =~ ^libc6( \(>= [0-9.]+\))?$ ]] || fail "unexpected dependencies: $depends"
else
  version_bound=' \(>= [^)]+\)'
  for library in libc6 libzstd1 'libdeflate0|zlib1g'; do
    pattern="(^|, )($library)($version_bound)?(,|\$)"
    [[ $depends =~ $pattern ]] || fail "no dependency on $library: $depends"
  done
  [[ $(tr ',' '\n' <<<"$depends" | wc -l) -eq 3 ]] || fail "unexpected dependencies: $depends"
fi
py_version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
py_next=$("$python" -c 'import sys; print("%d.%d" % (sys.version_info[0], sys.version_info[1] + 1))')
py_depends=$(dpkg-deb -f "$pydeb" Depends)
echo "python3-tabulon Depends: $py_depends"
[[ $py_depends == "python3 (>= $py_version), python3 (<< $py_next), python3-numpy, python3-pandas, "* ]] ||
  fail "unexpected dependencies of python3-tabulon: $py_depends"
[[ $py_depends =~ libstdc\+\+6 ]] || fail "python3-tabulon does not depend on the C++ runtime: $py_depends"
module_file=_tabulon$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
dpkg-deb -c "$pydeb" | awk '$1 !~ /^d/ {print $6}' >"$scratch/pydeb-files.txt"
expected_pydeb_files=$(printf './usr/lib/python3/dist-packages/tabulon/%s\n' __init__.py "$module_file" dask.py _mne.py __init__.pyi dask.pyi py.typed | sort)
[[ $(sort "$scratch/pydeb-files.txt") == "$expected_pydeb_files" ]] ||
  fail "unexpected files in python3-tabulon: $(cat "$scratch/pydeb-files.txt")"
py_suggests=$(dpkg-deb -f "$pydeb" Suggests)
[[ $py_suggests == "python3-dask, python3-distributed, python3-mne" ]] || fail "python3-tabulon suggests $py_suggests"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' >"$scratch/deb-files.txt"
dpkg -i "$deb" "$pydeb" >/dev/null
cp -r samples/demo "$scratch/demo-installed"
cp -r samples/demo "$scratch/demo-built"
[[ $(command -v tabulon) == /usr/bin/tabulon ]] || fail "tabulon is not on the path"
tabulon "$scratch/demo-installed" -epoch | tee "$scratch/installed-run.txt"
$release/Tabulon "$scratch/demo-built" -epoch >"$scratch/built-run.txt"
cmp "$scratch/installed-run.txt" "$scratch/built-run.txt" || fail "installed and built tool print differently"
diff -r "$scratch/demo-installed" "$scratch/demo-built" || fail "installed and built tool write different tables"
man -w tabulon >/dev/null 2>&1 || [[ -f /usr/share/man/man1/tabulon.1 ]] || fail "manual page not installed"
# The installed module, imported outside the source tree, gives the table the installed tool wrote.
cp -r samples/demo "$scratch/demo-module"
(cd "$scratch" && env -u PYTHONPATH "$python" - demo-module demo-installed/heart_rate.csv) <<'PY' ||
import math, sys, tabulon
print(tabulon.__file__)
assert tabulon.__file__.startswith("/usr/lib/python3/dist-packages/"), "not the installed module"
ds = tabulon.Dataset(sys.argv[1])
print(ds.channels)
frame = ds.table("heart_rate", epoch=True)
def cell(fmt, value):
    if isinstance(value, float) and math.isnan(value):
        return ("-" if math.copysign(1.0, value) < 0 else "") + "nan"
    return fmt % value
lines = [",".join(frame.columns) + ",\n"] if frame.attrs["header_row"] else []
columns = [[cell(f, v) for v in frame[c].tolist()] for c, f in zip(frame.columns, frame.attrs["formats"])]
lines.extend(",".join(row) + "\n" for row in zip(*columns))
with open(sys.argv[2]) as csv:
    assert "".join(lines) == csv.read(), "heart_rate differs from the tool's heart_rate.csv"
PY
  fail "the installed Python module does not give the installed tool's heart_rate table"
dpkg -r python3-tabulon tabulon >/dev/null
left=$(cat "$scratch/deb-files.txt" "$scratch/pydeb-files.txt" | sed 's|^\.||' | while read -r file; do
  [[ ! -e $file && ! -L $file ]] || echo "$file"
done)
[[ -z $left ]] || fail "dpkg -r left files behind: $left"

echo "== README recipes: pandas and R"
bash tests/recipes/run_recipes.sh $release/Tabulon

echo "== Packaging and lint checks passed"
