#!/usr/bin/env bash
# Installs what is needed, builds the normal and the sanitizer configuration, runs the whole test
# suite in both, then the extra checks in scripts/checks/ (each a script that exits non-zero on
# failure). Safe to run twice.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
# ccache keeps its own default folder, the same one that scripts/build.sh uses by hand.
jobs="${TELVANE_TEST_JOBS:-2}"
status=0
for preset in default asan; do
  echo "== build: $preset"
  bash scripts/build.sh "$preset"
  echo "== test: $preset"
  ctest --preset "$preset" -j "$jobs" || status=1
done
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== check: $check"
  bash "$check" || status=1
done
exit $status
