#!/usr/bin/env bash
# Builds the data-layer benchmark (Release) and runs it; extra arguments go to
# Google Benchmark, e.g. bench/run.sh --benchmark_filter=move
# bench/run.sh --gui runs the window benchmarks instead (form grid, PDF).
# The generated SQLite file is kept in the build folder and reused.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVREN_BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
target=tavren_bench
if [ "${1:-}" = "--gui" ]; then
  target=tavren_bench_gui
  shift
fi
cmake --build "$build" -j"$(nproc)" --target "$target"
exec "$build/bench/$target" "$@"
