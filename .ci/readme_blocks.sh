# shellcheck shell=bash
# Sourced by the CI scripts that run the README's commands as written.
# readme_sh_block PATTERN: the first sh block of README.md (in the current directory) that holds
# PATTERN, as written.
readme_sh_block() {
  awk -v pattern="$1" '/^```sh$/ { inside = 1; block = ""; next }
    inside && /^```$/ { inside = 0; if (index(block, pattern)) { printf "%s", block; exit } next }
    inside { block = block $0 "\n" }' README.md
}
