#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each for a while
# on its seed corpus.
#
#   scripts/fuzz.sh [seconds] [target...]    default: 60 seconds for every target
#   scripts/fuzz.sh 600 filter               ten minutes on the filter language
#
# Targets: connectionstring connectionstore filter formula sqlscan coerce reportxml layoutrow clipboardtext
# csvreader xlsxreader. The build goes
# to build-fuzz/ (TAVREN_FUZZ_BUILD_DIR), the inputs found to build-fuzz/corpus/<target>,
# and an input that crashes a target to build-fuzz/crashes/<target>-crash-...; rerun
# it alone with build-fuzz/fuzz_<target> <file>. Fails when any target crashed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(connectionstring connectionstore filter formula sqlscan coerce reportxml layoutrow clipboardtext csvreader xlsxreader)
dir=${TAVREN_FUZZ_BUILD_DIR:-$TAVREN_ROOT/build-fuzz}

if ! have_fuzzer; then
  say "clang with libFuzzer is not installed (Debian: ${TAVREN_FUZZ_PACKAGES[*]})"
  exit 1
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  say "configuring the fuzz targets in $dir"
  cmake -S "$TAVREN_ROOT/tests/fuzz" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ $(ccache_option) >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" >/dev/null

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
mkdir -p "$dir/crashes"
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t"
  log="$dir/fuzz_$t.log"
  if "$dir/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -artifact_prefix="$dir/crashes/$t-" "$dir/corpus/$t" "$TAVREN_ROOT/tests/fuzz/corpus/$t" >"$log" 2>&1; then
    say "fuzz_$t: $(grep -o 'Done [0-9]* runs' "$log" | tail -n 1 || true) in ${seconds}s, nothing found"
  else
    say "fuzz_$t FAILED: see $log"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 20 || true
    failed+=("$t")
  fi
done
[ ${#failed[@]} -eq 0 ] || { say "fuzzing found faults in: ${failed[*]}"; exit 1; }
