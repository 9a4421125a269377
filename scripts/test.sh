#!/usr/bin/env bash
# Installs what is needed, builds the normal and the sanitizer configuration, runs the whole test
# suite in both, then the extra checks in scripts/checks/ (each a script that exits non-zero on
# failure). Safe to run twice.
#
# A failing phase does not stop the run: every later phase still runs (the tests of a
# configuration that did not build are reported as not run), the exit status is non-zero, and a
# table of the phases with their wall and CPU times is printed at the end, also when the run is
# interrupted.
#
# TELVANE_TEST_JOBS: parallel tests (default 2). FUZZ_BUDGET: seconds of fuzzing in the whole run,
# shared equally by the fuzz targets of scripts/checks/ (default 120).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
export QT_QPA_PLATFORM=offscreen
# Lets ccache share results between checkouts in different folders (as scripts/build.sh does).
CCACHE_BASEDIR="$(pwd)"
export CCACHE_BASEDIR CCACHE_NOHASHDIR=true
jobs="${TELVANE_TEST_JOBS:-2}"
status=0
tick=$(getconf CLK_TCK)
names=()
results=()
walls=()
cpus=()
notes=()
run_start=$(date +%s.%N)

# CPU time (user + system, seconds) of the children this shell has waited for.
children_cpu() { awk -v t="$tick" '{ printf "%.1f", ($16 + $17) / t }' "/proc/$$/stat"; }
# ccache's hits and misses so far, as "hits misses" (empty without ccache).
ccache_counts() {
  command -v ccache >/dev/null || return 0
  ccache --print-stats 2>/dev/null | awk '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { h += $2 }
    $1 == "cache_miss" { m += $2 }
    END { print h + 0, m + 0 }'
}

# phase NAME COMMAND...: runs COMMAND, records its result and times; never stops the run.
phase() {
  local name=$1
  shift
  echo "== $name"
  local start cpu0 rc=0
  start=$(date +%s.%N)
  cpu0=$(children_cpu)
  "$@" || rc=$?
  names+=("$name")
  walls+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')")
  cpus+=("$(awk -v a="$cpu0" -v b="$(children_cpu)" 'BEGIN { printf "%.1f", b - a }')")
  if [ $rc -eq 0 ]; then results+=(ok); else results+=("FAILED ($rc)"); status=1; fi
  notes+=("${note:-}")
  note=""
  return $rc
}
skipped() {  # skipped NAME REASON
  names+=("$1"); walls+=(0.0); cpus+=(0.0); results+=("NOT RUN"); notes+=("$2"); status=1
}

build() {  # build PRESET: configure and build, noting ccache's hits of this build
  local before after
  before=$(ccache_counts)
  bash scripts/build.sh "$1"
  local rc=$?
  after=$(ccache_counts)
  if [ -n "$before" ] && [ -n "$after" ]; then
    read -r h0 m0 <<<"$before"
    read -r h1 m1 <<<"$after"
    note="ccache $((h1 - h0)) hits, $((m1 - m0)) misses"
  fi
  return $rc
}

table() {
  local total
  total=$(awk -v a="$run_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  echo
  echo "== phases (wall and CPU seconds; CPU is user + system of everything the phase ran)"
  printf '%-36s %-12s %9s %9s  %s\n' phase result wall cpu note
  local i
  for i in "${!names[@]}"; do
    printf '%-36s %-12s %9s %9s  %s\n' "${names[$i]}" "${results[$i]}" "${walls[$i]}" \
      "${cpus[$i]}" "${notes[$i]}"
  done
  printf '%-36s %-12s %9s %9s\n' total "$([ $status -eq 0 ] && echo ok || echo FAILED)" "$total" \
    "$(children_cpu)"
}
trap 'table' EXIT
trap 'status=130; exit 130' INT TERM

phase install bash scripts/install-deps.sh

for preset in default asan; do
  if phase "build: $preset" build "$preset"; then
    phase "test: $preset" ctest --preset "$preset" -j "$jobs"
  else
    skipped "test: $preset" "its build failed"
  fi
done

# The fuzz targets share one budget of wall time.
fuzz_targets=$(cat scripts/checks/*.sh 2>/dev/null | grep -c '^run_fuzzer ' || true)
if [ "${fuzz_targets:-0}" -gt 0 ]; then
  budget="${FUZZ_BUDGET:-120}"
  export FUZZ_SECONDS=$((budget / fuzz_targets))
  echo "== fuzzing budget: $budget s over $fuzz_targets targets, $FUZZ_SECONDS s each"
fi
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  phase "check: $(basename "$check" .sh)" bash "$check"
done
exit $status
