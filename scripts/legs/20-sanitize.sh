#!/usr/bin/env bash
# The whole test suite under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer: the first fault of any kind stops the test that
# made it. Tests labelled needs-unsanitized-host run a program the build does
# not make (such as Python loading the shared library), which the sanitizer
# runtime cannot join late; they run in the plain leg instead. The compact
# records are built here in their plain forms (those of processors without
# SSE2), which the other legs never compile, so both are held to the same
# bytes.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
ensure_build_tools
ensure_tool_libraries
ensure_packages libgtest-dev googletest python3

sanitizers="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$ROOT" -B "$ROOT/build/sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DVARNSTEAD_BUILD_PYTHON=OFF -DVARNSTEAD_PLAIN_COMPACT=ON \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$ROOT/build/sanitize" -j "$JOBS"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The suppressions used are not listed on standard error, where a command's
# own report is compared with what the manual shows.
export LSAN_OPTIONS=suppressions=$ROOT/scripts/lib/leak-suppressions.txt:print_suppressions=0
ctest --test-dir "$ROOT/build/sanitize" --output-on-failure -j "$JOBS" -LE needs-unsanitized-host
