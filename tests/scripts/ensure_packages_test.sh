#!/usr/bin/env bash
# ./run.sh and ./test.sh check their Debian packages every time: once they are
# installed, a second run must not call apt-get (no network, no sudo needed).
# Every package name must therefore be one dpkg reports installed.
set -euo pipefail
ROOT=$1
FAKE=$(mktemp -d /tmp/tavren-apt.XXXXXX)
trap 'rm -rf "$FAKE"' EXIT
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 0\n' "$tool" "$FAKE" >"$FAKE/$tool"
  chmod +x "$FAKE/$tool"
done
export PATH="$FAKE:$PATH"
# shellcheck source=/dev/null
source "$ROOT/scripts/common.sh"

ensure_packages >/dev/null
if [ -s "$FAKE/calls" ]; then
  echo "FAIL: with everything installed, apt-get was called:" >&2
  cat "$FAKE/calls" >&2
  exit 1
fi

# The check does notice a package that is not installed.
TAVREN_PACKAGES+=(tavren-no-such-package)
ensure_packages >/dev/null
grep -q 'install .*tavren-no-such-package' "$FAKE/calls" || { echo "FAIL: a missing package went unnoticed" >&2; exit 1; }
echo PASS
