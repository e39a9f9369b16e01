#!/usr/bin/env bash
# The document in the real program: Ctrl+S on the untitled document saves the fern through the
# file dialog, the title shows the name, the program started with the file shows the same
# picture, the recent-file list offers it after a restart; the About box opens from the "?"
# menu and closes with Escape.
#
#   tests/e2e/document_test.sh path/to/vandrel
set -euo pipefail

vandrel=$(realpath "$1")
source "$(dirname "$0")/xsession.sh"

saved=$work/fougere-e2e
start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"
settled_shot "$work/before.png" 10 || fail "the fern did not settle at start"

xdotool key --window "$window" ctrl+s
dialog=$(wait_window '^Enregistrer sous$') || fail "Ctrl+S did not open the save dialog"
wait_active "$dialog" || fail "the save dialog did not take the keyboard"
xdotool type --delay 20 "$saved"
xdotool key Return
# The IFS filter, chosen first, adds the extension.
wait_window '^fougere-e2e.ifs - vandrel$' >/dev/null || fail "the title does not show the saved file"
head -n1 "$saved.ifs" | grep '^fougere-e2e {$' >/dev/null || fail "the saved file does not hold the fern"

menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
wait_exit

# Started with the file: the same picture, pixel for pixel.
start_vandrel "$saved.ifs"
window=$(wait_window '^fougere-e2e.ifs - vandrel$') || fail "the program did not open the file"
settled_shot "$work/after.png" 10 || fail "the fern did not settle after opening the file"
differing=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1) || true
[ "$differing" = 0 ] || fail "the saved fern opens as another picture ($differing pixels differ)"
menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
wait_exit

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not reappear"
menu_until "shown '^fougere-e2e.ifs - vandrel\$'" "$window" alt+f 1 ||
    fail "the recent-file list did not offer the saved file after a restart"

menu_until "shown '^A propos de vandrel\$'" "$window" alt+question a ||
    fail "the About box did not open"
xdotool key Escape
wait_gone '^A propos de vandrel$' || fail "Escape did not close the About box"

menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
wait_exit
echo PASS
