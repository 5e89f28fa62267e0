#!/usr/bin/env bash
# Builds everything and runs every test three times: in a normal build, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and with ThreadSanitizer.
# Then runs the fuzz targets for a short time each (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== normal build =="
run_build build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== sanitizer build (address, undefined) =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCHMARKS=OFF
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== sanitizer build (thread) =="
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
run_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE_THREADS=ON -DCORVANE_BUILD_BENCHMARKS=OFF

echo "== fuzz targets (clang, libFuzzer) =="
./scripts/fuzz.sh
