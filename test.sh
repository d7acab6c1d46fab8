#!/usr/bin/env bash
# Installs what is missing, builds, starts the private PostgreSQL server and runs every test.
#
#   ./test.sh              the whole suite on a Release build in build/, every fuzz
#                          target for a few seconds on its seed corpus (when clang is
#                          there), then the whole suite again on an AddressSanitizer +
#                          UndefinedBehaviorSanitizer build in build-sanitize/, where
#                          any finding, a leak included, fails its test
#   ./test.sh --quick      the Release pass and the fuzzing only (while working)
#   ./test.sh --sanitize   the sanitizer pass only
set -euo pipefail
release=1
sanitize=1
for arg in "$@"; do
  case $arg in
    --quick) sanitize=0 ;;
    --sanitize) release=0 ;;
    *) echo "usage: $0 [--quick | --sanitize]" >&2; exit 2 ;;
  esac
done
source "$(dirname "$0")/scripts/common.sh"
cd "$TAVREN_ROOT"
SANITIZE_BUILD_DIR=${TAVREN_SANITIZE_BUILD_DIR:-$TAVREN_ROOT/build-sanitize}

ensure_packages
ensure_packages "${TAVREN_FUZZ_PACKAGES[@]}" || say "clang could not be installed: no fuzzing"

# run_suite: every test of $BUILD_DIR, side by side, on SQLite and on the server.
run_suite() {
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 900
}

trap stop_postgres EXIT
export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME

if [ $release -eq 1 ]; then
  build_project
  start_postgres
  say "the suite on the Release build"
  run_suite
  if have_fuzzer; then
    say "fuzzing each target briefly"
    "$TAVREN_ROOT/scripts/fuzz.sh" 4
  fi
fi

if [ $sanitize -eq 1 ]; then
  BUILD_DIR=$SANITIZE_BUILD_DIR
  # -O1 with line tables only: the usual choice for sanitizer runs, reports
  # still name file and line, and the build costs far less than -O2 -g.
  build_project -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DTAVREN_BUILD_BENCH=OFF $(ccache_option) "-DCMAKE_CXX_FLAGS=$TAVREN_SANITIZE_FLAGS"
  [ -n "$PG_DIR" ] || start_postgres
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  say "the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  run_suite
fi
