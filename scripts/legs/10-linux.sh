#!/usr/bin/env bash
# The whole test suite on the native Linux build, the Python package's tests
# included (on Debian's python3). The benchmarks are built so that they keep
# compiling, never run.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
ensure_build_tools
ensure_tool_libraries
ensure_packages libgtest-dev googletest python3 valgrind libbenchmark-dev
ensure_python_packages

cmake -S "$ROOT" -B "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNSTEAD_BUILD_BENCH=ON -DVARNSTEAD_BUILD_PYTHON=ON >/dev/null
cmake --build "$ROOT/build/test" -j "$JOBS"
ctest --test-dir "$ROOT/build/test" --output-on-failure -j "$JOBS"
