#!/usr/bin/env bash
# The document in the real program: Ctrl+S on the untitled document saves through the file
# dialog, the title shows the name, the recent-file list offers it after a restart; the About
# box opens from the "?" menu and closes with Escape.
#
#   tests/e2e/document_test.sh path/to/vandrel
set -euo pipefail

vandrel=$(realpath "$1")
source "$(dirname "$0")/xsession.sh"

saved=$work/fougere-e2e
start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"
sleep 1

xdotool key --window "$window" ctrl+s
dialog=$(wait_window '^Enregistrer sous$') || fail "Ctrl+S did not open the save dialog"
sleep 0.5
xdotool type --delay 20 "$saved"
xdotool key Return
wait_window '^fougere-e2e - vandrel$' >/dev/null || fail "the title does not show the saved file"
[ -f "$saved" ] && [ ! -s "$saved" ] || fail "the saved file is missing or not empty"

menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
wait_exit

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not reappear"
sleep 1
menu_until "shown '^fougere-e2e - vandrel\$'" "$window" alt+f 1 ||
    fail "the recent-file list did not offer the saved file after a restart"

menu_until "shown '^A propos de vandrel\$'" "$window" alt+question a ||
    fail "the About box did not open"
xdotool key Escape
wait_gone '^A propos de vandrel$' || fail "Escape did not close the About box"

menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
wait_exit
echo PASS
