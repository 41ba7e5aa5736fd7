#!/usr/bin/env bash
# tools/format.sh [--check] [FILE...]: formats the C++ files of the repository with the
# project's .clang-format (clang-format 14), or with --check only says which differ and
# exits with status 1 when any does. Without FILE arguments, every tracked .h and .cpp file.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.h' '*.cpp')
fi
if $check; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
