#!/usr/bin/env bash
# Installs what is missing (everything tools/install-deps.sh lists), checks the
# code's form (clang-format), builds, and runs every test: the debug build with the
# standard library's bounds checks, whose suite also checks the form, the faults
# clang-tidy finds and the names, then the whole suite again under AddressSanitizer
# and UBSan, the tests that run threads (sound, window, end to end) under
# ThreadSanitizer, then in the release build (with the benchmarks, built but not
# run, and clang-tidy over them), and last each fuzz target for a minute. A failed
# run ends with a line naming the phase that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
start=$SECONDS
current=""
phase() {
  current=$*
  echo "==== test.sh: $* (at $((SECONDS - start)) s)"
}
# The last line of a failed run says where it failed, below whatever the failing
# step printed.
trap 'echo "==== test.sh: FAILED in phase: $current (at $((SECONDS - start)) s)"' ERR

phase "packages"
tools/install-deps.sh

phase "format"
tools/lint.sh --format
tools/lint.sh --shell

phase "debug build and tests"
cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

phase "asan build and tests"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# ThreadSanitizer: the tests that run the sound, window and game threads together.
phase "tsan build and the sound, window and e2e tests"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

phase "release build with the benchmarks, and tests"
cmake --preset release
tools/lint.sh build/release /bench/
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

phase "fuzzing"
tests/fuzz/run.sh 60

phase "all passed"
