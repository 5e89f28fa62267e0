#!/usr/bin/env bash
# The main job: builds the library, the embedded engine and the demonstration
# program, then runs the program in a fresh directory and prints what it read.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/demo --target corvane_demo -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

directory=$(mktemp -d "${TMPDIR:-/tmp}/corvane-demo.XXXXXX")
trap 'rm -rf "$directory"' EXIT
./build/demo/examples/corvane_demo "$directory"
