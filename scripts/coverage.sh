#!/usr/bin/env bash
# Line coverage of the library by the whole test suite: a map of the paths no
# test takes, not a target. Builds in build/coverage with gcc's --coverage,
# runs every test, and prints per file the lines covered and the numbers of
# those never run; build/coverage/coverage.html has the annotated sources.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
ensure_build_tools
ensure_tool_libraries
ensure_packages libgtest-dev googletest python3 gcovr

build="$ROOT/build/coverage"
cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS="--coverage" -DCMAKE_CXX_FLAGS="--coverage" \
  -DCMAKE_EXE_LINKER_FLAGS="--coverage" -DCMAKE_SHARED_LINKER_FLAGS="--coverage" >/dev/null
cmake --build "$build" -j "$JOBS"
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" -j "$JOBS" >/dev/null || echo "== some tests failed; coverage is of the rest" >&2

library='^(format|conversion|discovery|entry|platform|include)/'
cd "$ROOT"
gcovr --root "$ROOT" --object-directory "$build" --filter "$library" \
  --exclude-directories "$build/CMakeFiles/[0-9.]+" \
  --exclude-unreachable-branches --txt - \
  --html-details "$build/coverage.html"
