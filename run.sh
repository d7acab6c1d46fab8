#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo database on first use and starts the client.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
cd "$TAVREN_ROOT"

ensure_packages
# Only what the client needs to start (the templates are linked beside it);
# ./test.sh builds the tests and benchmarks.
BUILD_TARGETS=(tavren tavren-admin)
build_project

DEMO_DIR=${TAVREN_DATA_DIR:-$TAVREN_ROOT/var}
DEMO_DB=$DEMO_DIR/demo.sqlite
ADMIN=$BUILD_DIR/app/tavren-admin
CONN="Provider=SQLite;Data Source=$DEMO_DB"

# Without a registry store of its own, a user of the checkout gets one beside the demo data.
if [ -z "${TAVREN_REGISTRY:-}" ] && [ "$(id -u)" -ne 0 ]; then
  export TAVREN_REGISTRY=$DEMO_DIR/registry.ini
fi

mkdir -p "$DEMO_DIR"
if [ ! -f "$DEMO_DB" ]; then
  say "creating the demo company in $DEMO_DB"
  "$ADMIN" demo --connection "$CONN"
fi
if [ -z "$("$ADMIN" show-connection 2>/dev/null || true)" ]; then
  "$ADMIN" set-connection "$CONN"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "There is no display to show the client on." >&2
  echo "Run it under a virtual display instead:  xvfb-run -a ./run.sh" >&2
  exit 1
fi
exec "$BUILD_DIR/app/tavren" "$@"
