#!/usr/bin/env bash
# Applies .clang-format to every C++ source of the project (in place).
#   bash tools/format.sh            format everything
#   bash tools/format.sh --check    change nothing; list the files that need formatting, fail if any
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(find src tests tools bench fuzz python -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)

if [[ ${1:-} == --check ]]; then
  "$clang_format" --dry-run -Werror "${files[@]}"
else
  "$clang_format" -i "${files[@]}"
fi
