#!/usr/bin/env bash
# Builds everything and runs every test three times: in a normal build, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and with ThreadSanitizer.
# Each build then runs the integration tests a second time with every file on
# a private PostgreSQL server (scripts/postgres.sh), started first and
# stopped at the end, also when a step fails; a server that does not start
# fails the command. Then runs the static checks on the normal build
# (scripts/lint.sh) and the fuzz targets for a short time each
# (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

server=$(mktemp -d /tmp/corvane-server-XXXXXX)
stop_server() {
  ./scripts/postgres.sh stop "$server" || true
  rm -rf "$server"
}
trap stop_server EXIT
if ! ./scripts/postgres.sh start "$server"; then
  echo "test.sh: the PostgreSQL server for the tests did not start" >&2
  cat "$server"/*.log >&2 || true
  exit 1
fi
export PGSERVICEFILE="$server/pg_service.conf"
export CORVANE_TEST_SERVER_REQUIRED=1

# Integration tests that look at the data file on the local file system (its
# presence under a name, its bytes): a file on the server has none. The
# reasons are listed in engine/README.md ("Files on a PostgreSQL server").
server_excluded='^(ClientCoverage\.WideNamesInAUtf8Locale|ClientFacts\.CurrentDirectorySetReadBackAndUsedByRelativeNames|OwnersAndLocks\.EncryptedRecordsAreNotReadableInTheFile)$'

run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  echo "-- integration tests with every file on the server --"
  CORVANE_SERVER="service=corvane-test" ctest --test-dir "$dir" --output-on-failure -j "$jobs" \
    -L integration -E "$server_excluded" --no-tests=error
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

echo "== static checks (clang-format, clang-tidy) =="
./scripts/lint.sh build/normal

echo "== fuzz targets (clang, libFuzzer) =="
./scripts/fuzz.sh
