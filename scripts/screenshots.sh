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
#    dialogs, the stock query before and after 查詢, a sales order with its
#    lines and payments and its approval, the error dialog and the record
#    picker.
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
trigger salesorder
sleep 800
page f_mainwindow PageControl1 1
sleep 300
shot f_mainwindow $OUT/masterdetail-lines.png
page f_mainwindow PageControl2 1
sleep 300
shot f_mainwindow $OUT/masterdetail-payments.png
page f_mainwindow PageControl2 0
dblclick f_mainwindow salesordertab0grid
wait f_addform
sleep 400
shot f_mainwindow $OUT/picker.png
click f_addform BitBtn2
sleep 200
click f_mainwindow auditingb
sleep 600
screen $OUT/masterdetail-approved.png
closemodal
sleep 200
click f_mainwindow exit
sleep 300
fail 示範用的錯誤：資料表 dbo.customer 無法開啟。
wait f_errormes
shot f_errormes $OUT/errormes.png
click f_errormes BitBtn1
sleep 200
quit
STEPS
say "login, main window and dialogs"
run_client "$WORK/client.steps"

# 3. The single-table form on the demo's customers: the browse page, the
#    detail page while a record is edited, then the layout designer with a
#    control picked up mid-drag and an edit box floating in its own window.
cat >"$WORK/single.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
trigger customer
focus f_mainwindow DBGrid1
sleep 800
shot f_mainwindow $OUT/single-browse.png
type f_mainwindow quickSearchText 台北
sleep 400
shot f_mainwindow $OUT/grid-search.png
contextmenu f_mainwindow DBGrid1
sleep 400
shot f_mainwindow $OUT/grid-menu.png
closemenus
type f_mainwindow quickSearchText
page f_mainwindow PageControl1 1
click f_mainwindow modify
sleep 400
shot f_mainwindow $OUT/single-detail.png
click f_mainwindow ToolButton5
action f_mainwindow customer/N1
press f_mainwindow Ecustomercontact
drag f_mainwindow Ecustomercontact -60 40
drag f_mainwindow Ecustomercontact -330 170
sleep 300
shot f_mainwindow $OUT/single-design-drag.png
release f_mainwindow Ecustomercontact -330 170
activate f_mainwindow
focus f_mainwindow Ecustomerphone
action f_mainwindow customer/N2
wait floating_Ecustomerphone
geometry floating_Ecustomerphone 560 430 260 60
sleep 400
shot f_mainwindow $OUT/single-floating.png
quit
STEPS
say "single-table form and the layout designer"
run_client "$WORK/single.steps"

# 4. Printing: the print dialog, the preview's first page of the customer
#    list, and the report designer on the sales order's template.
cat >"$WORK/print.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
trigger customer
focus f_mainwindow DBGrid1
click f_mainwindow Tool_print
wait f_print
sleep 300
shot f_print $OUT/print-dialog.png
click f_print ToolButton1
wait f_reportpreview
geometry f_reportpreview 0 0 1024 744
sleep 800
shot f_reportpreview $OUT/print-preview.png
close f_reportpreview
sleep 300
close f_print
sleep 300
activate f_mainwindow
trigger salesorder
focus f_mainwindow wwDBGrid1
sleep 500
click f_mainwindow salesorder/Tool_print
wait f_print
sleep 300
click f_print ToolButton3
wait ppDesigner1
geometry ppDesigner1 0 0 1024 744
sleep 800
shot ppDesigner1 $OUT/report-designer.png
close ppDesigner1
sleep 300
close f_print
quit
STEPS
say "print dialog, preview and designer"
run_client "$WORK/print.steps"

# 5. 使用者與權限: the users, the groups and the clerk group's rights.
cat >"$WORK/users.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
trigger users
wait f_users
select f_users groups clerk
select f_users users clerk
sleep 600
shot f_mainwindow $OUT/users.png
quit
STEPS
say "users and rights"
run_client "$WORK/users.steps"

# 6. A new sales order: its number waits for the save ("（自動）") and its
#    date and its first line's quantity come from the catalog's defaults.
cat >"$WORK/neworder.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
trigger salesorder
sleep 800
click f_mainwindow salesorder/newadd
sleep 400
page f_mainwindow PageControl1 1
sleep 400
shot f_mainwindow $OUT/masterdetail-new.png
click f_mainwindow salesorder/ToolButton5
sleep 300
quit
STEPS
say "a new sales order"
run_client "$WORK/neworder.steps"

# 7. A refused save in the user's words: a new customer given a number that
#    is already taken, the error dialog over the form, then its details.
cat >"$WORK/refused.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
trigger customer
sleep 800
click f_mainwindow newadd
sleep 300
page f_mainwindow PageControl1 1
edit f_mainwindow Ecustomercust_no C0001
edit f_mainwindow Ecustomercust_name 重複編號的客戶
click f_mainwindow save
wait f_errormes
sleep 300
screen $OUT/refused-duplicate.png
click f_errormes DetailsButton
sleep 300
shot f_errormes $OUT/refused-duplicate-details.png
click f_errormes BitBtn1
sleep 200
quit
STEPS
say "a refused save"
run_client "$WORK/refused.steps"

# 8. 已審核銷售訂單: the approved sales orders, a page of them over the
#    current order's lines, read-only, with the search row above.
cat >"$WORK/approved.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
trigger approvedsales
focus f_mainwindow wwDBGrid1
sleep 800
shot f_mainwindow $OUT/approved.png
quit
STEPS
say "approved sales orders"
run_client "$WORK/approved.steps"

# 9. A new sales order's lines: a product code typed fills the name, unit
#    and price, each amount is quantity × price, and the order's total
#    follows its lines.
cat >"$WORK/formulas.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
trigger salesorder
sleep 800
click f_mainwindow salesorder/newadd
sleep 400
page f_mainwindow PageControl1 1
sleep 300
cell f_mainwindow salesordertab0grid new prod_no P00001
cell f_mainwindow salesordertab0grid current qty 3
cell f_mainwindow salesordertab0grid new prod_no P00002
cell f_mainwindow salesordertab0grid current qty 2
cell f_mainwindow salesordertab0grid new prod_no P00003
cell f_mainwindow salesordertab0grid current qty 4
sleep 500
shot f_mainwindow $OUT/masterdetail-formulas.png
quit
STEPS
say "a new sales order looking up its products and computing its amounts and total"
run_client "$WORK/formulas.steps"

# 10. 匯入 on the customers: a file whose columns are named by the captions,
#    with three rows the table refuses, listed by line and column.
printf '\xef\xbb\xbf客戶編號,客戶名稱,縣市,信用額度,重要客戶\r\nN001,新竹電子有限公司,新竹市,50000,是\r\nN002-TOOLONG,台南五金行,台南市,12000.5,否\r\nN003,,高雄市,8000,否\r\nN004,花蓮農產,花蓮縣,3000.125,\r\nN005,宜蘭文具,宜蘭縣,1500,否\r\n' >"$WORK/新客戶.csv"
cat >"$WORK/import.steps" <<STEPS
wait f_login
type f_login Edit2 admin
type f_login Edit3 admin
click f_login BitBtn1
wait f_mainwindow
geometry f_mainwindow 0 0 1024 744
activate f_mainwindow
trigger customer
focus f_mainwindow DBGrid1
importfile $WORK/新客戶.csv
contextmenu f_mainwindow DBGrid1
sleep 300
action f_mainwindow gridImport
wait importDialog
geometry importDialog 90 40 840 660
click importDialog importRun
sleep 800
shot importDialog $OUT/import-problems.png
quit
STEPS
say "import with its problems"
run_client "$WORK/import.steps"

say "screenshots in $OUT:"
ls -1 "$OUT"
