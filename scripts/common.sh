# Shared by run.sh and test.sh: Debian packages, the build, the private test server.
# shellcheck shell=bash

TAVREN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${TAVREN_BUILD_DIR:-$TAVREN_ROOT/build}

# Everything the client, the admin tool, the tests, the screenshots and the
# Debian package need: real package names (a virtual name such as
# libqt6svg6-dev is never "installed", and would send every run to apt-get).
TAVREN_PACKAGES=(
  build-essential cmake pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  libsqlite3-dev libpq-dev unixodbc tdsodbc
  libxlsxwriter-dev libzip-dev unzip
  libbenchmark-dev libgtest-dev
  postgresql
  xvfb xauth
  fonts-arphic-uming fonts-arphic-ukai fonts-noto-cjk
  poppler-utils
  lintian
)

# What the fuzz targets need (clang with libFuzzer); test.sh installs these too.
TAVREN_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

say() { printf '==> %s\n' "$*"; }

# ensure_packages [package...]: installs what is missing of the given packages
# (TAVREN_PACKAGES when none are given).
ensure_packages() {
  local missing=() pkg wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${TAVREN_PACKAGES[@]}")
  for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build_project [cmake option...]: configures $BUILD_DIR on first use (Release
# unless the options say otherwise), then builds it: the whole tree, or only
# the targets named in BUILD_TARGETS (run.sh builds just what the client needs).
BUILD_TARGETS=()
build_project() {
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    say "configuring in $BUILD_DIR"
    cmake -S "$TAVREN_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  fi
  say "building${BUILD_TARGETS[*]:+ ${BUILD_TARGETS[*]}}"
  local targets=()
  [ ${#BUILD_TARGETS[@]} -gt 0 ] && targets=(--target "${BUILD_TARGETS[@]}")
  cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
}

# A private PostgreSQL server on loopback, in a temporary folder, run by a
# non-root user. Exports TAVREN_TEST_PG (a connection string for the tests).
PG_DIR=""
PG_USER_RUN=()
start_postgres() {
  local bindir
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$bindir" ]; then
    say "PostgreSQL server not found"; return 1
  fi
  PG_DIR=$(mktemp -d /tmp/tavren-pg.XXXXXX)
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$PG_DIR"
    PG_USER_RUN=(runuser -u postgres --)
  fi
  PG_BINDIR=$bindir
  "${PG_USER_RUN[@]}" "$bindir/initdb" -D "$PG_DIR/data" -U tavren -A trust -E UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1 \
    || { cat "$PG_DIR/initdb.log"; return 1; }
  # Several runs on one machine probe the same ports at the same moment: start
  # from a port of this run's own and take the next free one when another run
  # got there first.
  local port=$((55432 + $$ % 100)) attempt started=0
  for attempt in 1 2 3 4 5; do
    while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    if "${PG_USER_RUN[@]}" "$bindir/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $PG_DIR -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start >/dev/null; then
      started=1
      break
    fi
    port=$((port + 1))
  done
  [ $started -eq 1 ] || { cat "$PG_DIR/server.log"; return 1; }
  export TAVREN_TEST_PG="Provider=PostgreSQL;Data Source=127.0.0.1:$port;Initial Catalog=postgres;User ID=tavren;Password="
  say "PostgreSQL for the tests on 127.0.0.1:$port"
}

stop_postgres() {
  [ -n "$PG_DIR" ] || return 0
  "${PG_USER_RUN[@]}" "$PG_BINDIR/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$PG_DIR"
  PG_DIR=""
}

# Compiler flags of the sanitizer build: every finding stops the program, so
# the test that ran into it fails.
TAVREN_SANITIZE_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# -DCMAKE_CXX_COMPILER_LAUNCHER=ccache when ccache is installed (the sanitizer
# and fuzz builds are rebuilt from scratch otherwise).
ccache_option() {
  command -v ccache >/dev/null && echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  return 0
}

# True when clang can build libFuzzer targets.
have_fuzzer() {
  command -v clang++ >/dev/null || return 1
  compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null \
    || compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" >/dev/null
}
