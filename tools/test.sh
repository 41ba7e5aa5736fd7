#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   tools/test.sh             the normal build, in build/
#   tools/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   tools/test.sh --tsan      ThreadSanitizer, in build-tsan/: the tests that run threads
#                             (the engine and the windows over a real session)
# With CI=true in the environment, warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
# The FTP servers that cannot be installed side by side, unpacked for the real-server tests.
tools/servers.sh
# One written style: a file that differs from the formatter fails the run before anything is built.
tools/format.sh --check
# Layers point one way: an include that runs up the README's table fails the run too.
tools/check_layers.sh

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
if [ "${1:-}" = "--tsan" ]; then
  # Only the tests that start a session's worker thread; the rest of the suite runs on one thread.
  tests=(tests/connection/engine/engine_tests tests/connection/BrowsingEndToEndTest tests/connection/IdleWindowTest
         tests/panes/RemoteListingServerTest tests/transfers/TransferServerTest tests/connection/ModalTransferTest)
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDO_TSAN=ON "${launcher[@]}" >/dev/null
  cmake --build build-tsan -j"$(nproc)" --target "${tests[@]##*/}"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
  export QT_QPA_PLATFORM=offscreen
  for test in "${tests[@]}"; do
    echo "== $test"
    "build-tsan/$test" --gtest_brief=1
  done
  exit
fi
tools/build.sh "$dir" "${options[@]}"
cd "$dir"
ctest --output-on-failure --timeout 900 -j"$(nproc)"
