#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS]: builds the libFuzzer targets of tests/fuzz with
# clang (ASan and UBSan) in build-fuzz/ and runs each one for SECONDS
# (default 60) from its seed corpus. Fails on the first finding; the input
# that caused it is left in build-fuzz/findings/. Prints each target's run
# time and executions per second.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

missing=()
for package in clang libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
    { "${as_root[@]}" apt-get update && "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

dir=build-fuzz
cmake -S tests/fuzz -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$dir/findings"
for seeds in tests/fuzz/seeds/*/; do
  target=$(basename "$seeds")
  # The corpus grows in the build directory; the committed seeds stay as they are.
  corpus=$dir/corpus/$target
  mkdir -p "$corpus"
  log=$dir/$target.log
  if ! "$dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" "$corpus" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: $target found a fault; the input is in $dir/findings/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  echo "fuzz: $target ${time:-$seconds} s, $runs runs, $(( runs / (${time:-$seconds} > 0 ? ${time:-$seconds} : 1) )) per second, nothing found"
done
