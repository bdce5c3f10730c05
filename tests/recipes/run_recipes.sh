#!/usr/bin/env bash
# Runs the README's "Loading the tables" recipes on the sample dataset, converted by the given
# binary, and checks what they load: pandas and R, or the recipes named.
#   bash tests/recipes/run_recipes.sh path/to/Tabulon [pandas] [r] [octave]
# Needs python3 with pandas, Rscript and octave for them (Debian: python3-pandas r-base-core octave).
set -euo pipefail
binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README's code blocks of one language, from the "Loading the tables" section.
readme_blocks() {
  awk -v language="$1" '
    /^## / { inside = ($0 == "## Loading the tables") }
    inside && /^```/ { if (in_block) { in_block = 0; next } if ($0 == "```" language) { in_block = 1; next } }
    inside && in_block { print }' "$root/README.md"
}

# Debian's interpreter, which has python3-pandas, comes before any other python3 on the path.
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3

cd "$work"
ln -s "$root/samples" samples
tabulon() { "$binary" "$@" >/dev/null; }
eval "$(readme_blocks sh)"

shift
recipes=("$@")
((${#recipes[@]})) || recipes=(pandas r)
for recipe in "${recipes[@]}"; do
  case $recipe in
    pandas)
      echo "== pandas recipe"
      readme_blocks python >recipe.py
      "$python" "$here/check_pandas.py" recipe.py
      ;;
    r)
      echo "== R recipe"
      readme_blocks r >recipe.R
      Rscript "$here/check_r.R" recipe.R
      ;;
    octave)
      echo "== MATLAB recipe, with GNU Octave"
      readme_blocks matlab >recipe.m
      octave --no-gui --no-window-system --quiet "$here/check_octave.m" recipe.m
      ;;
    *)
      echo "unknown recipe: $recipe" >&2
      exit 2
      ;;
  esac
done
