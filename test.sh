#!/usr/bin/env bash
# Installs what is missing, builds, starts the private PostgreSQL server and runs every test.
#
#   ./test.sh              Release build in build/: the whole suite, then every fuzz
#                          target for a few seconds on its seed corpus (when clang is there)
#   ./test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in
#                          build-sanitize/: the whole suite, any finding fails its test
set -euo pipefail
sanitize=0
for arg in "$@"; do
  case $arg in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done
if [ $sanitize -eq 1 ]; then
  TAVREN_BUILD_DIR=${TAVREN_SANITIZE_BUILD_DIR:-$(cd "$(dirname "$0")" && pwd)/build-sanitize}
  export TAVREN_BUILD_DIR
fi
source "$(dirname "$0")/scripts/common.sh"
cd "$TAVREN_ROOT"

ensure_packages
ensure_packages "${TAVREN_FUZZ_PACKAGES[@]}" || say "clang could not be installed: no fuzzing"
if [ $sanitize -eq 1 ]; then
  build_project -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREN_BUILD_BENCH=OFF $(ccache_option) \
    "-DCMAKE_CXX_FLAGS=$TAVREN_SANITIZE_FLAGS"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  build_project
fi

trap stop_postgres EXIT
start_postgres

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 900

if [ $sanitize -eq 0 ] && have_fuzzer; then
  say "fuzzing each target briefly"
  "$TAVREN_ROOT/scripts/fuzz.sh" 4
fi
