#!/usr/bin/env bash
# Builds and runs every test: installs what a fresh machine lacks, then runs
# each leg in turn and stops at the first that fails.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
ensure_build_tools
ensure_packages libgtest-dev googletest python3

echo "== linux: build and test"
cmake -S "$ROOT" -B "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build/test" -j "$JOBS"
ctest --test-dir "$ROOT/build/test" --output-on-failure -j "$JOBS"
