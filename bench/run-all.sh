#!/usr/bin/env bash
# Runs every benchmark that the build made; each prints its BENCH lines.
set -euo pipefail
build=${1:-build}
status=0
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
