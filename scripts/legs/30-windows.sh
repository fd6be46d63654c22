#!/usr/bin/env bash
# The 32-bit Windows DLL: cross-built with mingw-w64 into build/windows and
# tested there under wine, headless, in a wine prefix of its own.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
ensure_build_tools
ensure_windows_tools
ensure_packages googletest  # the sources the cross build compiles

export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/varnstead-wine.XXXXXX")
export WINEPREFIX
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
wineboot --init >/dev/null 2>&1
wineserver -w

BUILD="$ROOT/build/windows"
cmake -S "$ROOT" -B "$BUILD" --toolchain "$ROOT/cmake/toolchain-i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
