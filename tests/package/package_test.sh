#!/usr/bin/env bash
# The Debian package, installed root-owned, used by a user other than root:
# the layout, the per-user connection store over the system one, the demo
# company, and a login offscreen that keeps info.ini in ~/.config/tavren.
# Usage: package_test.sh <source folder> <build folder>. Needs root (exit 77: skipped).
set -euo pipefail
SRC=$1
BUILD=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: root is needed to install root-owned files and to switch to another user"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

WORK=$(mktemp -d /tmp/tavren-package.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
chmod 755 "$WORK"

cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 \
  || { cat "$WORK/cpack.log"; fail "cpack"; }
DEB=$(ls "$WORK"/out/tavren_*.deb)
dpkg-deb -I "$DEB" control | grep -q '^Depends:.*libqt6sql6-sqlite' || fail "the SQL driver plugins are not dependencies"
dpkg-deb -I "$DEB" control | grep -q '^Depends:.*adduser' || fail "adduser (postinst's addgroup) is not a dependency"
# What SQL Server needs comes with a plain "apt install" (recommended), each package named.
recommends=",$(dpkg-deb -f "$DEB" Recommends | tr -d ' '),"
for pkg in libqt6sql6-odbc unixodbc tdsodbc; do
  [[ $recommends == *",$pkg,"* ]] || fail "$pkg (SQL Server) is not recommended: '$recommends'"
done
# postinst makes the group tavren once (stand-ins for getent and addgroup record what it runs).
mkdir -p "$WORK/ctl" "$WORK/fakebin"
dpkg-deb -e "$DEB" "$WORK/ctl"
printf '#!/bin/sh\n[ -e "%s/group-made" ]\n' "$WORK" >"$WORK/fakebin/getent"
printf '#!/bin/sh\necho "$*" >>"%s/addgroup.log"; touch "%s/group-made"\n' "$WORK" "$WORK" >"$WORK/fakebin/addgroup"
chmod 755 "$WORK/fakebin/getent" "$WORK/fakebin/addgroup"
PATH="$WORK/fakebin:$PATH" "$WORK/ctl/postinst" configure
PATH="$WORK/fakebin:$PATH" "$WORK/ctl/postinst" configure
[ "$(cat "$WORK/addgroup.log")" = "--quiet --system tavren" ] || fail "postinst did not create the group tavren exactly once"

# Debian's own checks of the package (run as a user, as lintian prefers): no
# errors and no warnings; the overrides the package carries give their reasons.
# Informational tags are listed in the test's output.
chmod 755 "$WORK/out"
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$WORK" \
  lintian -I --fail-on error,warning --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1 \
  || { cat "$WORK/lintian.log"; fail "lintian found errors or warnings"; }
if [ -s "$WORK/lintian.log" ]; then echo "lintian:"; cat "$WORK/lintian.log"; fi

# Installed as dpkg would: every file root's, nothing writable by the user.
ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
chown -R root:root "$ROOT"
chmod 755 "$ROOT"
for f in usr/bin/tavren usr/bin/tavren-admin usr/share/applications/tavren.desktop \
         usr/share/icons/hicolor/scalable/apps/tavren.svg \
         usr/share/man/man1/tavren.1.gz usr/share/man/man1/tavren-admin.1.gz \
         usr/share/doc/tavren/copyright usr/share/doc/tavren/changelog.Debian.gz; do
  [ -e "$ROOT/$f" ] || fail "$f is not in the package"
done
for f in usr/bin/tavren usr/bin/tavren-admin; do
  ! readelf -S "$ROOT/$f" | grep -q '\.symtab' || fail "$f is not stripped"
done
zcat "$ROOT/usr/share/man/man1/tavren-admin.1.gz" | grep -q 'TAVREN_PASSWORD' || fail "the admin man page does not name TAVREN_PASSWORD"
if [ -d "$SRC/report" ] && [ ! -d "$ROOT/usr/share/tavren/report" ]; then
  fail "the report templates are not in the package"
fi
zcat "$ROOT/usr/share/man/man1/tavren.1.gz" | grep -qF -- '\-\-setup' || fail "the man page does not name --setup"
grep -q '^Exec=tavren$' "$ROOT/usr/share/applications/tavren.desktop" || fail "desktop entry"

# The client with its scripted walk (built, not shipped), beside the installed one.
install -m 755 "$BUILD/app/tavren-screenshots" "$ROOT/usr/bin/"

# A user other than root, with a home of his own, and a system-wide string
# written by hand without quotes.
HOME_DIR=$WORK/home
mkdir -p "$HOME_DIR" "$WORK/etc"
chown 65534:65534 "$HOME_DIR"
printf '[default]\ndatastring=Provider=SQLite;Data Source=/srv/tavren/shared.sqlite\n' >"$WORK/etc/registry.ini"
chmod 644 "$WORK/etc/registry.ini"
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i HOME="$HOME_DIR" PATH="$ROOT/usr/bin:/usr/bin:/bin" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    TAVREN_SYSTEM_REGISTRY="$WORK/etc/registry.ini" ${TAVREN_SCREENSHOT_SCRIPT:+TAVREN_SCREENSHOT_SCRIPT=$TAVREN_SCREENSHOT_SCRIPT} "$@"
}

shown=$(as_user tavren-admin show-connection)
[ "$shown" = "Provider=SQLite;Data Source=/srv/tavren/shared.sqlite" ] || fail "system string read as '$shown'"

CONN="Provider=SQLite;Data Source=$HOME_DIR/demo.sqlite"
as_user tavren-admin demo --connection "$CONN" >/dev/null
if as_user tavren-admin set-connection --system "$CONN" 2>/dev/null; then
  fail "a user wrote the system store"
fi
# The password from standard input, never on the command line; the user's
# own file is his alone even under a lax umask.
echo "secret" | as_user sh -c 'umask 002; exec tavren-admin set-connection "$1" --password -' sh "$CONN" 2>/dev/null
[ -f "$HOME_DIR/.config/tavren/registry.ini" ] || fail "no registry.ini in the user's ~/.config/tavren"
[ "$(stat -c %a "$HOME_DIR/.config/tavren/registry.ini")" = 600 ] || fail "the user's registry.ini is not 0600"
shown=$(as_user tavren-admin show-connection)
[ "$shown" = "$CONN;Password=secret" ] || fail "the user's own string does not come first: '$shown'"
as_user tavren-admin set-connection "$CONN" 2>/dev/null

# Log in offscreen; the program's folder is root's, so info.ini goes to the user's folder.
cat >"$WORK/login.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
sleep 300
quit
STEPS
chmod 644 "$WORK/login.steps"
TAVREN_SCREENSHOT_SCRIPT=$WORK/login.steps as_user timeout 120 tavren-screenshots >"$WORK/client.log" 2>&1 \
  || { cat "$WORK/client.log"; fail "the installed client did not log in"; }
grep -q '^login=admin' "$HOME_DIR/.config/tavren/info.ini" || fail "info.ini not in ~/.config/tavren"
[ ! -e "$ROOT/usr/bin/info.ini" ] || fail "info.ini written beside the program"

# Saving a report template waits for the reports library; LocalSettings::reportSaveFolder()
# already points an installed program at ~/.config/tavren/report.
echo "PASS (template saving not tested: no report designer yet)"
