#!/usr/bin/env bash
# Builds the data-layer benchmark (Release) and runs it; extra arguments go to
# Google Benchmark, e.g. bench/run.sh --benchmark_filter=move
# bench/run.sh --postgres runs it on a private PostgreSQL server started for
# the run (on a free loopback port, in a temporary folder, as ./test.sh does)
# and stopped afterwards; the server's data goes with it, so each such run
# generates its tables.
# bench/run.sh --gui runs the window benchmarks instead (form grid, PDF).
# bench/run.sh --import imports 100,000 CSV rows into a SQLite table against a
# bare insert loop.
# bench/run.sh --latency runs login and the sales order window's reads on a
# private PostgreSQL server through a relay adding 0 and 10 ms round trips.
# bench/run.sh --history reads five years of sales orders on demand there.
# The generated SQLite file is kept in the build folder and reused.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVREN_BUILD_DIR:-$root/build}
target=tavren_bench
postgres=0
args=()
for arg in "$@"; do
  case $arg in
    --gui) target=tavren_bench_gui ;;
    --import) target=tavren_bench_import ;;
    --postgres) postgres=1 ;;
    --latency) target=tavren_bench_latency; postgres=1 ;;
    --history) target=tavren_bench_history; postgres=1 ;;
    *) args+=("$arg") ;;
  esac
done
if [ $postgres -eq 1 ] && [ "$target" = tavren_bench_gui ]; then
  echo "usage: --postgres is for the data-layer benchmark, not --gui" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "$target"
if [ $postgres -eq 0 ]; then
  exec "$build/bench/$target" ${args[@]+"${args[@]}"}
fi

# shellcheck source=../scripts/common.sh
source "$root/scripts/common.sh"
trap stop_postgres EXIT
trap 'exit 130' INT TERM
start_postgres
TAVREN_BENCH_PG=$TAVREN_TEST_PG "$build/bench/$target" ${args[@]+"${args[@]}"}
