#!/usr/bin/env bash
# Builds Tabulon for Windows with MinGW-w64, runs it under Wine on the bundled sample dataset
# with each option, and checks that its console output, exit status and every table equal the
# Linux build's, line ends aside (the Windows build writes CR LF, as text mode does there).
#
#   tools/windows_cross_check.sh
#
# TABULON_MINGW_BUILD and TABULON_LINUX_BUILD name build trees to reuse (default build-mingw, made
# with cmake/mingw-w64-x86_64.cmake, and build-linux-check).
#
# Needs x86_64-w64-mingw32-g++-posix (Debian: g++-mingw-w64-x86-64-posix) and wine; run as root
# on Debian it installs them when they are missing.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

if ! command -v x86_64-w64-mingw32-g++-posix > /dev/null || ! command -v wine > /dev/null; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get > /dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends g++-mingw-w64-x86-64-posix wine wine64
  else
    echo "windows_cross_check.sh: needs x86_64-w64-mingw32-g++-posix and wine" >&2
    exit 2
  fi
fi

# The Windows build: the tree CI's Windows stage made (with its tests) when there is one, else a
# tool-only one; the Linux build likewise.
mingw=${TABULON_MINGW_BUILD:-build-mingw}
linux=${TABULON_LINUX_BUILD:-build-linux-check}
if [[ ! -f $mingw/CMakeCache.txt ]]; then
  cmake -S . -B "$mingw" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DTABULON_BUILD_TESTS=OFF -DTABULON_WERROR=ON > /dev/null
fi
cmake --build "$mingw" --target Tabulon
if [[ ! -f $linux/CMakeCache.txt ]]; then
  cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABULON_BUILD_TESTS=OFF > /dev/null
fi
cmake --build "$linux" --target Tabulon

scratch=$(mktemp -d "$repo/$mingw/check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$repo/$mingw/wineprefix}

failures=0
for options in "" "-epoch" "-addquality" "-group" "-noheader -epoch"; do
  rm -rf "$scratch/linux" "$scratch/windows"
  cp -r samples/demo "$scratch/linux"
  cp -r samples/demo "$scratch/windows"
  # shellcheck disable=SC2086  # the options are words
  linux_status=0; "$linux/Tabulon" "$scratch/linux" $options > "$scratch/linux.out" || linux_status=$?
  # shellcheck disable=SC2086
  windows_status=0; (cd "$scratch" && timeout 120 wine "$repo/$mingw/Tabulon.exe" windows $options) \
    > "$scratch/windows.out" 2> /dev/null || windows_status=$?
  verdict="same"
  [[ $linux_status == "$windows_status" ]] || verdict="exit status $linux_status / $windows_status"
  # The console messages name the dataset directory as it was given.
  if ! diff -q <(sed "s|$scratch/linux|DATASET|" "$scratch/linux.out") \
               <(tr -d '\r' < "$scratch/windows.out" | sed "s|windows|DATASET|") > /dev/null; then
    verdict="console output differs"
  fi
  tables=0
  while IFS= read -r -d '' table; do
    tables=$((tables + 1))
    if ! cmp -s <(tr -d '\r' < "$scratch/windows/$table") "$scratch/linux/$table"; then
      verdict="$table differs"
    fi
  done < <(cd "$scratch/linux" && find . -name '*.csv' -print0)
  printf '%-18s %4d tables: %s\n' "${options:-(no option)}" "$tables" "$verdict"
  [[ $verdict == "same" ]] || failures=$((failures + 1))
done
exit $((failures > 0))
