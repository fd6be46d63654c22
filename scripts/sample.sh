#!/usr/bin/env bash
# Builds the tool and converts the bundled sample log, then shows the result.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
ensure_build_tools

cmake -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVARNSTEAD_BUILD_TESTS=OFF >/dev/null
cmake --build "$ROOT/build/release" -j "$JOBS" --target varnstead >/dev/null

tool="$ROOT/build/release/tools/varnstead"
out="$ROOT/build/sample.full"
"$tool" convert "$ROOT/examples/sample.log" -o "$out"
echo "first full record (after the 512-byte header):"
od -A d -t x1 -j 512 -N 94 "$out"
