#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in build/fuzz, and runs each on its corpus
# for a bounded time: CORVANE_FUZZ_SECONDS (15 by default) each, several at
# once; an input that runs for a minute counts as a hang. The corpus in the
# repository is only read: the inputs a run finds go to
# build/fuzz/found/<target>, and a crash to build/fuzz/crashes/. Where clang
# or its libFuzzer runtime is missing the step is skipped, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${CORVANE_FUZZ_SECONDS:-15}
jobs=$(nproc 2>/dev/null || echo 2)

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz targets skipped: clang is not installed"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "fuzz targets skipped: clang has no libFuzzer runtime (Debian's libclang-rt-14-dev)"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON
cmake --build build/fuzz -j "$jobs"

rm -rf build/fuzz/found build/fuzz/crashes build/fuzz/logs
mkdir -p build/fuzz/found build/fuzz/crashes build/fuzz/logs
targets=()
for source in tests/fuzz/targets/*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

run_target() {
  local target=$1 seconds=$2
  mkdir -p "build/fuzz/found/$target"
  if "build/fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/crashes/$target-" \
      "build/fuzz/found/$target" "tests/fuzz/corpus/$target" >"build/fuzz/logs/$target.log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/logs/$target.log")
    echo "$target: ${runs:-?} inputs in ${seconds} s, $(ls "build/fuzz/found/$target" | wc -l) new"
  else
    echo "$target: FAILED (build/fuzz/logs/$target.log)"
    touch "build/fuzz/logs/$target.failed"
    return 1
  fi
}
export -f run_target

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c "run_target {} $seconds" || status=1
if [ "$status" -ne 0 ]; then
  for failed in build/fuzz/logs/*.failed; do
    log=${failed%.failed}.log
    echo "== $log =="
    tail -n 60 "$log"
  done
  echo "fuzz targets: a crash, a timeout or a failed check (inputs in build/fuzz/crashes)"
  exit 1
fi
echo "fuzz targets: ${#targets[@]} run, no failure"
