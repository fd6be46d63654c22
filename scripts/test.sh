#!/usr/bin/env bash
# Builds and runs every test: each leg in scripts/legs/, in name order. A leg
# that fails does not stop the others; the last line says which legs passed
# and which failed, and the exit status is 1 when any failed. Each leg
# installs what a fresh machine lacks for it.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
passed=() failed=()
for leg in "$ROOT"/scripts/legs/*.sh; do
  name=$(basename "$leg" .sh)
  echo "== $name"
  if bash "$leg"; then passed+=("$name"); else failed+=("$name"); fi
done
echo "== legs passed: ${passed[*]:-none}; failed: ${failed[*]:-none}"
[ ${#failed[@]} -eq 0 ]
