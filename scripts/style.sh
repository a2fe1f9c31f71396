#!/usr/bin/env bash
# The style check: every C++ file of the project as clang-format (.clang-format) keeps it. In a
# git checkout the files are those git tracks; in an unpacked source archive, which has no git,
# every .h and .cpp file of the tree but the build folder, so the check is the same from either.
# Exits non-zero, naming the files and lines, when one differs.
set -euo pipefail
cd "$(dirname "$0")/.."

files=()
if [[ "$(git rev-parse --show-toplevel 2>/dev/null)" == "$PWD" ]]; then
  mapfile -d '' files < <(git ls-files -z -- '*.h' '*.cpp')
else
  mapfile -d '' files < <(find . -path ./build -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) \
    -printf '%P\0' | LC_ALL=C sort -z)
fi
if ((${#files[@]} == 0)); then
  echo "style: no C++ files found in $PWD" >&2
  exit 1
fi
clang-format --dry-run --Werror -- "${files[@]}"
echo "style: ${#files[@]} C++ files as clang-format keeps them"
