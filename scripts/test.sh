#!/usr/bin/env bash
# Builds and runs every test: each leg in scripts/legs/, in name order,
# stopping at the first that fails. Each leg installs what a fresh machine
# lacks for it.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
for leg in "$ROOT"/scripts/legs/*.sh; do
  echo "== $(basename "$leg" .sh)"
  bash "$leg"
done
