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
  libbenchmark-dev libgtest-dev
  postgresql
  xvfb xauth
  fonts-arphic-uming fonts-arphic-ukai fonts-noto-cjk
)

say() { printf '==> %s\n' "$*"; }

ensure_packages() {
  local missing=() pkg
  for pkg in "${TAVREN_PACKAGES[@]}"; do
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

build_project() {
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    say "configuring in $BUILD_DIR"
    cmake -S "$TAVREN_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  say "building"
  cmake --build "$BUILD_DIR" -j"$(nproc)"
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
  local port
  for port in $(seq 55432 55532); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  "${PG_USER_RUN[@]}" "$bindir/initdb" -D "$PG_DIR/data" -U tavren -A trust -E UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1 \
    || { cat "$PG_DIR/initdb.log"; return 1; }
  "${PG_USER_RUN[@]}" "$bindir/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $PG_DIR -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start >/dev/null \
    || { cat "$PG_DIR/server.log"; return 1; }
  PG_BINDIR=$bindir
  export TAVREN_TEST_PG="Provider=PostgreSQL;Data Source=127.0.0.1:$port;Initial Catalog=postgres;User ID=tavren;Password="
  say "PostgreSQL for the tests on 127.0.0.1:$port"
}

stop_postgres() {
  [ -n "$PG_DIR" ] || return 0
  "${PG_USER_RUN[@]}" "$PG_BINDIR/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$PG_DIR"
  PG_DIR=""
}
