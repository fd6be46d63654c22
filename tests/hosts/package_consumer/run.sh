#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then configures, builds and
# runs a consumer project that finds it with find_package and pkg-config.
set -euo pipefail
build_dir=$1 source_dir=$2 sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib:${LD_LIBRARY_PATH:-}" "$work/consumer/consumer" "$sample"
pc_dir=$(dirname "$(find "$work/prefix" -name varnstead.engine.pc)")
PKG_CONFIG_PATH="$pc_dir" pkg-config --libs varnstead.engine | grep -q -- "-L$work/prefix/"
