#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) into
# build/fuzz, apart from the g++ builds, and runs each for a bounded time from its
# seed corpus. New inputs go to a scratch folder; a crash, leak or timeout leaves
# its input in build/fuzz/findings and fails the run.
# Usage: tests/fuzz/run.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=build/fuzz
mkdir -p build
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DNELUP_FUZZ=ON -DNELUP_BUILD_TOOLS=ON -DNELUP_BUILD_TESTS=ON >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }

mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in this tree yet"
  exit 0
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# FluidSynth's OpenMP threads would otherwise spin between renders and starve the fuzzer.
export OMP_WAIT_POLICY=PASSIVE
mkdir -p "$build/findings"
status=0
for name in "${targets[@]}"; do
  scratch=$build/corpus/$name
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "fuzz: $name for ${seconds}s"
  log=$build/$name.log
  if "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
       "$scratch" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 || true)
    echo "fuzz: $name ok: $runs executions, $cov, $(find "$scratch" -type f | wc -l) new inputs"
  else
    tail -60 "$log"
    echo "fuzz: $name FAILED (input in $build/findings)"
    status=1
  fi
done
exit $status
