#!/usr/bin/env bash
# Builds the tool, the example generators and the shared library, converts
# the bundled sample log and shows the result.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
ensure_build_tools
ensure_tool_libraries

cmake -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVARNSTEAD_BUILD_TESTS=OFF >/dev/null
cmake --build "$ROOT/build/release" -j "$JOBS" --target varnstead make-sample-log make-recording varnstead_engine >/dev/null

tool="$ROOT/build/release/tools/varnstead"
out="$ROOT/build/sample.full"
# --force: running the sample again replaces the earlier result.
"$tool" convert --force "$ROOT/examples/sample.log" -o "$out"
echo "the first two full records (after the 512-byte header):"
"$tool" inspect "$out" --records 0..1
