#!/usr/bin/env bash
# Installs what is missing, builds, starts the private PostgreSQL server and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
cd "$TAVREN_ROOT"

ensure_packages
build_project

trap stop_postgres EXIT
start_postgres

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 900
