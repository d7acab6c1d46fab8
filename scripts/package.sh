#!/usr/bin/env bash
# Builds the Debian package (CPack) from the build tree: the client, the admin
# tool, the report templates, the desktop entry with its icon and the man pages.
# Usage: scripts/package.sh [output folder]   (default: the build folder)
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$TAVREN_ROOT"

OUT=${1:-$BUILD_DIR}
if [ "${TAVREN_PACKAGE_NO_BUILD:-}" != 1 ]; then
  ensure_packages
  build_project
fi
mkdir -p "$OUT"
say "packaging into $OUT"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$OUT" >"$OUT/cpack.log" 2>&1 \
  || { cat "$OUT/cpack.log"; exit 1; }
rm -rf "$OUT/_CPack_Packages"
ls "$OUT"/tavren_*.deb
