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

xdotool key --window "$window" alt+f
sleep 0.5
xdotool key q
wait_exit

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not reappear"
sleep 1
xdotool key --window "$window" alt+f
sleep 0.5
xdotool key 1
wait_window '^fougere-e2e - vandrel$' >/dev/null ||
    fail "the recent-file list did not offer the saved file after a restart"

xdotool key --window "$window" alt+question
sleep 0.5
xdotool key a
wait_window '^A propos de vandrel$' >/dev/null || fail "the About box did not open"
xdotool key Escape
wait_gone '^A propos de vandrel$' || fail "Escape did not close the About box"

xdotool key --window "$window" alt+f
sleep 0.5
xdotool key q
wait_exit
echo PASS
