#!/usr/bin/env bash
# Builds the Python package into build/release (installing what a fresh
# machine lacks) and runs Debian's python3 with it importable, passing on
# the arguments: bash scripts/python.sh [SCRIPT [ARGS...]]
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
ensure_build_tools
ensure_python_packages

cmake -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVARNSTEAD_BUILD_TESTS=OFF \
  -DVARNSTEAD_BUILD_PYTHON=ON >/dev/null
cmake --build "$ROOT/build/release" -j "$JOBS" --target varnstead_python make-sample-log >/dev/null
PYTHONPATH="$ROOT/build/release/python${PYTHONPATH:+:$PYTHONPATH}" exec /usr/bin/python3 "$@"
