#!/usr/bin/env bash
# Continuous integration, Windows stage: cross-builds Tabulon and its whole test suite with
# MinGW-w64 (static, warnings as errors, GoogleTest from Debian's googletest source), runs every
# test under Wine, compares the Windows build's tables with the Linux build's on the sample
# dataset (tools/windows_cross_check.sh), and makes the .zip from the same build. Every step is bounded, so that a hung Wine cannot hold
# CI to its limit.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_start=$SECONDS
build=build-mingw
jobs=$(nproc)

echo "== Windows: MinGW-w64 cross build, warnings as errors"
# The preset "mingw" (CMakePresets.json) builds into build-mingw/.
timeout 300 cmake --preset mingw
timeout 1800 cmake --build --preset mingw -j "$jobs"

echo "== Windows: every test under Wine"
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One server for the whole stage, and the prefix made once, before any test starts.
mkdir -p "$WINEPREFIX"  # the server refuses a prefix that is not there yet
timeout 60 wineserver -p < /dev/null > /dev/null 2>&1
stop_wine() { timeout 60 wineserver -k > /dev/null 2>&1 || true; }
trap stop_wine EXIT
timeout 300 wine wineboot -i < /dev/null > /dev/null 2>&1
# Tests discover their cases under Wine when ctest starts (PRE_TEST), each bounded (the test
# preset "mingw": 300 s). Wine now and then fails to start a process at all (no output, in a few
# milliseconds): a test that fails is run again, up to twice; one that fails every time still
# fails the stage.
# A test under Wine waits on the server for every file operation more than it computes: three run
# per processor (at most twelve, the one server's share).
wine_jobs=$((3 * jobs > 12 ? 12 : 3 * jobs))
timeout 1800 ctest --preset mingw -j "$wine_jobs"

echo "== Windows: the sample dataset against the Linux build"
linux_build=build-linux-check
[[ -x build/Tabulon ]] && linux_build=build  # the stage before this one built it
TABULON_MINGW_BUILD="$build" TABULON_LINUX_BUILD="$linux_build" timeout 900 bash tools/windows_cross_check.sh

echo "== Windows .zip, from the build the tests ran on"
(cd "$build" && rm -f ./*.zip && timeout 300 cpack -G ZIP >/dev/null)
zip=$(ls "$build"/tabulon-*-windows-x86_64.zip)
contents=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | LC_ALL=C sort | tr '\n' ' ')
if [[ $contents != "CHANGELOG.md LICENSE README.md Tabulon.exe " ]]; then
  echo "FAILED: unexpected .zip contents: $contents" >&2
  exit 1
fi
ls -l "$zip"

echo "== Windows stage took $((SECONDS - stage_start)) s"
