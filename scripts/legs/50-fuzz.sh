#!/usr/bin/env bash
# A bounded fuzzing run of every harness in fuzz/, from its committed seeds,
# after replaying every input once kept as a regression. Any crash, sanitizer
# report, failed check, leak or input that runs longer than the timeout
# fails the leg; the input is then in build/fuzz/findings/<harness>/.
# FUZZ_SECONDS sets the time per harness.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
ensure_build_tools
ensure_packages clang-14 libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-45}
build="$ROOT/build/fuzz"
cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVARNSTEAD_BUILD_FUZZ=ON -DVARNSTEAD_BUILD_TESTS=OFF -DVARNSTEAD_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target varnstead_fuzzers -j "$JOBS"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for source in "$ROOT"/fuzz/*_fuzzer.cpp; do
  harness=$(basename "$source" .cpp)
  work="$build/work/$harness"
  findings="$build/findings/$harness"
  mkdir -p "$work" "$findings"
  regressions="$ROOT/fuzz/regressions/$harness"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $harness: replaying $(ls "$regressions" | wc -l) kept inputs"
    "$build/fuzz/$harness" "$regressions"/*
  fi
  echo "== $harness: fuzzing for ${seconds}s"
  status=0
  "$build/fuzz/$harness" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$ROOT/fuzz/corpus/$harness" >"$build/$harness.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/$harness.log"
    exit "$status"
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$harness.log"
done
