#!/usr/bin/env bash
# Set-up, build and the whole test suite. Pass --sanitize for the
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/setup.sh"
build=build
flags=()
# Seconds a test may take. Under the sanitizers (an unoptimised build that
# checks every access) the tests that drive the preferences through many
# cvx runs take ten to thirty times as long: the slowest, two minutes in the
# plain build on a busy machine, took twenty there.
timeout=300
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags+=(-DCVX_SANITIZE=ON -DCVX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  timeout=2400
fi
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout "$timeout"
