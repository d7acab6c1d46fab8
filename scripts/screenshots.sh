#!/usr/bin/env bash
# Takes the documentation screenshots: runs tavren-screenshots (the client with
# a scripted walk built in) under a virtual display on a fresh demo database,
# walks through its windows with a step file (TAVREN_SCREENSHOT_SCRIPT) and
# saves PNGs into docs/screenshots/.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$TAVREN_ROOT"

if [ "${1:-}" != "--no-build" ]; then
  ensure_packages
  build_project
fi

CLIENT=$BUILD_DIR/app/tavren-screenshots
ADMIN=$BUILD_DIR/app/tavren-admin
OUT=$TAVREN_ROOT/docs/screenshots
WORK=$(mktemp -d /tmp/tavren-shots.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

# A store of our own, so the machine's stored connection is never touched.
export TAVREN_REGISTRY=$WORK/registry.ini
export QT_QPA_PLATFORMTHEME=
CONN="Provider=SQLite;Data Source=$WORK/demo.sqlite"
"$ADMIN" demo --connection "$CONN" >/dev/null

run_client() { # step file
  TAVREN_SCREENSHOT_SCRIPT=$1 xvfb-run -a -s "-screen 0 1024x768x24" "$CLIENT"
}

# 1. No stored connection: the setup dialog with each database chosen, then
#    Cancel (which ends the program).
cat >"$WORK/setup.steps" <<STEPS
wait f_serversetup
type f_serversetup server SQLSERVER01
type f_serversetup database tavren
type f_serversetup user sa
type f_serversetup password secret
shot f_serversetup $OUT/setup.png
choose f_serversetup kind PostgreSQL
type f_serversetup pgHost db.example.com
type f_serversetup pgDatabase tavren
type f_serversetup pgUser tavren
type f_serversetup pgPassword secret
sleep 200
shot f_serversetup $OUT/setup-postgresql.png
choose f_serversetup kind SQLite
type f_serversetup sqliteFile /home/user/tavren/demo.sqlite
sleep 200
shot f_serversetup $OUT/setup-sqlite.png
click f_serversetup BitBtn3
STEPS
say "setup dialog"
run_client "$WORK/setup.steps"

# 2. The demo company: login, the main window with an open menu, the small
#    dialogs, the stock query before and after 查詢, and the error dialog.
"$ADMIN" set-connection "$CONN" >/dev/null
cat >"$WORK/client.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
shot f_login $OUT/login.png
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
sleep 400
menu basic
sleep 300
hover customer
sleep 300
shot f_mainwindow $OUT/mainwindow.png
closemenus
trigger about
wait f_about
sleep 1200
shot f_about $OUT/about.png
click f_about BitBtn1
trigger changepassword
wait f_changepassword
type f_changepassword oldpass admin
type f_changepassword newpass admin2
type f_changepassword rnewpass admin2
shot f_changepassword $OUT/changepassword.png
click f_changepassword BitBtn2
trigger locksystem
wait f_locksystem
type f_locksystem MaskEdit2 admin
shot f_locksystem $OUT/locksystem.png
click f_locksystem BitBtn1
trigger stockquery
wait stockquery
sleep 400
shot f_mainwindow $OUT/query.png
type stockquery Estockqueryox1keyword 筆
click stockquery BitBtn1
sleep 400
shot f_mainwindow $OUT/query-run.png
click stockquery BitBtn4
sleep 200
activate f_mainwindow
fail 示範用的錯誤：資料表 dbo.customer 無法開啟。
wait f_errormes
shot f_errormes $OUT/errormes.png
click f_errormes BitBtn1
sleep 200
quit
STEPS
say "login, main window and dialogs"
run_client "$WORK/client.steps"

say "screenshots in $OUT:"
ls -1 "$OUT"
