#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   tools/test.sh             the normal build, in build/
#   tools/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
# With CI=true in the environment, warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh

dir=build
# CI builds fail on any compiler warning; set either way, since the build directory remembers it.
werror=OFF
if [ "${CI:-}" = "true" ]; then
  werror=ON
fi
options=(-DQUINDO_WERROR=$werror)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  options+=(-DQUINDO_SANITIZE=ON)
  supp=$PWD/tests/lsan.supp
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
  export LSAN_OPTIONS=suppressions=$supp:print_suppressions=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fi
tools/build.sh "$dir" "${options[@]}"
cd "$dir"
ctest --output-on-failure --timeout 900 -j"$(nproc)"
