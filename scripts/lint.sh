#!/usr/bin/env bash
# The static checks: every C and C++ source laid out as .clang-format says
# (clang-format), and the library, the engine, the tool and the benchmark
# free of what .clang-tidy looks for (clang-tidy, on the compile commands of
# a build). Exits non-zero on the first kind of finding.
#
#   scripts/lint.sh [BUILD_DIR]     BUILD_DIR: a configured build (default build/normal)
#   scripts/lint.sh --fix           rewrites the sources' layout in place
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi

build=${1:-build/normal}
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

if [ ! -f "$build/compile_commands.json" ]; then
  echo "$0: $build/compile_commands.json is missing (configure the build first)" >&2
  exit 1
fi
# Tests and fuzz targets are left out: their fixtures trip checks written for
# production code (bare exceptions from assertions, copies kept on purpose).
mapfile -t checked < <(git ls-files 'src/*.cpp' 'engine/src/*.cpp' 'tools/*.cpp' 'bench/*.cpp')
echo "clang-tidy: ${#checked[@]} files"
jobs=$(nproc 2>/dev/null || echo 2)
# The compile commands are GCC's; clang's -Wconversion would add the sign
# conversions, which the build leaves out for clang as well.
run-clang-tidy -quiet -p "$build" -j "$jobs" -extra-arg=-Wno-sign-conversion "${checked[@]/#/$PWD/}" > "$build/clang-tidy.log" 2>&1 || {
  grep -E "warning:|error:" "$build/clang-tidy.log" | sort -u | head -50
  echo "$0: clang-tidy found the above (all of it in $build/clang-tidy.log)" >&2
  exit 1
}
echo "lint: clean"
