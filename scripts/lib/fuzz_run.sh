# Sourced by the fuzz checks. run_fuzzer NAME TARGET CORPUS SEEDS [libFuzzer options...] runs a
# libFuzzer target for FUZZ_SECONDS (default 60) with new inputs going to CORPUS (the committed
# SEEDS are only read) and its output to TARGET.log, then prints one summary line. On a crash,
# a sanitizer report or a leak it prints the log's last lines and exits 1.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_fuzzer() {
  local name=$1 target=$2 corpus=$3 seeds=$4
  shift 4
  local log="$target.log" status=0
  mkdir -p "$corpus"
  "$target" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 "$@" "$corpus" "$seeds" \
    >"$log" 2>&1 || status=$?
  local runs cov inputs
  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  inputs=$(find "$corpus" -type f | wc -l)
  if [ "$status" -ne 0 ] ||
    grep -q 'ERROR: \(AddressSanitizer\|LeakSanitizer\|libFuzzer\)\|runtime error:' "$log"; then
    echo "$name: FAILED (exit $status); last lines of $log:"
    tail -n 60 "$log"
    exit 1
  fi
  echo "$name: ok (${runs:-no run count}, ${cov:-cov: ?} edges, $inputs inputs in the corpus)"
}
