#!/usr/bin/env bash
# The suite under ThreadSanitizer: conversions, scans and the parameter store
# used from many threads at once (the many-thread host, the conversion of one
# log in ranges on several threads, the tool's side-by-side conversions) must
# show no data race. Tests labelled needs-unsanitized-host run a program the
# build does not make, which the sanitizer runtime cannot join late.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
ensure_build_tools
ensure_packages libgtest-dev googletest python3

sanitizers="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$ROOT" -B "$ROOT/build/thread-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$ROOT/build/thread-sanitize" -j "$JOBS"

export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1
ctest --test-dir "$ROOT/build/thread-sanitize" --output-on-failure -j "$JOBS" -LE needs-unsanitized-host
