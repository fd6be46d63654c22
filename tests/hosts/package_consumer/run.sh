#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then builds and runs hosts
# the way docs/conversion.md tells users to: a consumer project that finds it with
# find_package, and the C example built with the pkg-config flags. Neither
# is given LD_LIBRARY_PATH: each finds the library through its rpath.
set -euo pipefail
build_dir=$1 source_dir=$2 sample=$3
examples=$(dirname "$sample")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
env -u LD_LIBRARY_PATH "$work/consumer/consumer" "$sample"
pc_dir=$(dirname "$(find "$work/prefix" -name varnstead.engine.pc)")
export PKG_CONFIG_PATH="$pc_dir"
pkg-config --libs varnstead.engine | grep -q -- "-L$work/prefix/"
# shellcheck disable=SC2046  # the flags are words
cc "$examples/plain_host.c" $(pkg-config --cflags --libs varnstead.engine) -o "$work/plain_host"
env -u LD_LIBRARY_PATH "$work/plain_host" "$sample"
