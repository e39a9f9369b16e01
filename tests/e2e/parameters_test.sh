#!/usr/bin/env bash
# The Parameters dialog in the real program: "Paramètres" opens it from the Affichage menu with
# the keyboard; while it runs the main window ignores the wheel and drags; the first slider of
# row A4, moved to its end with the keyboard, reshapes the fern, drawn over the old picture;
# Escape closes it and the main window takes input again.
#
#   tests/e2e/parameters_test.sh path/to/vandrel
set -euo pipefail

vandrel=$(realpath "$1")
source "$(dirname "$0")/xsession.sh"


start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"
green_until '[ "$count" -gt 20000 ]' 10 ||
    fail "the fern is not painted at start ($count green pixels)"
start_count=$count
start_box=$box
echo "start: $start_count green pixels in $start_box"

# Affichage is the third menu; its items are the two bar toggles, then "Paramètres".
menu_until "shown '^Dialog\$'" "$window" alt+a Down Down Down Return ||
    fail "Affichage, Paramètres did not open the dialog"
dialog=$(wait_window '^Dialog$') || fail "the dialog went away"
wait_active "$dialog" || fail "the dialog did not take the keyboard"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
echo "dialog: ${WIDTH}x${HEIGHT}+${X}+${Y}"
first_place="${WIDTH}x${HEIGHT}+${X}+${Y}"
green_settled || fail "the picture did not settle with the dialog open"
open_count=$count
open_box=$box

# A wheel step and a drag over the view, away from the dialog, change nothing. The slider
# moved next, with the keyboard, is the sign that they have been dealt with.
px=100
py=200
[ "$px" -lt "$X" ] || [ "$py" -lt "$Y" ] || fail "the dialog covers the test point"
xdotool mousemove "$px" "$py" click 4
xdotool mousemove "$px" "$py" mousedown 1 mousemove $((px + 20)) $((py + 15)) \
    mousemove $((px + 40)) $((py + 30)) mouseup 1

# The dialog opens on OK; Cancel, then slider 1002, follow in tab order. End puts it at 100,
# which raises A4[0][0] by 0.1 and widens the fern.
xdotool key Tab Tab End
green_until '[ "$(box_field "$box" 1)" -gt $(($(box_field "$open_box" 1) * 13 / 10)) ]' ||
    fail "moving the slider did not reshape the fern (width $open_box -> $box)"
moved_box=$box
echo "slider at 100: $count green pixels in $moved_box"
# Neither panned (the fern's foot stays where it was) nor zoomed (its height stays).
foot() { echo $(($(box_field "$1" 4) + $(box_field "$1" 2))); }
[ "$(foot "$moved_box")" -eq "$(foot "$open_box")" ] ||
    fail "the main window took a drag while the dialog ran: $open_box -> $moved_box"
awk -v a="$(box_field "$open_box" 2)" -v b="$(box_field "$moved_box" 2)" \
    'BEGIN { r = b / a; exit !(r > 0.97 && r < 1.03) }' ||
    fail "the main window took the wheel while the dialog ran: $open_box -> $moved_box"

xdotool key Escape
wait_gone '^Dialog$' || fail "Escape did not close the dialog"
green_settled || fail "the picture did not settle once the dialog closed"
closed_count=$count
closed_box=$box
echo "closed: $closed_count green pixels in $closed_box"
# Outside where the dialog stood nothing erased the start figure: the new one lies over it.
# Where the dialog stood, the uncovering left the new figure alone.
[ "$closed_count" -gt "$start_count" ] ||
    fail "the old figure was erased ($start_count green pixels at start, $closed_count now)"

# The main window takes the wheel again; a step out shrinks the fern and its repaint erases,
# leaving the smaller new figure alone.
xdotool mousemove "$px" "$py" click 5
green_until '[ "$count" -lt "$closed_count" ] && [ "$box" != "$closed_box" ]' ||
    fail "the main window did not take the wheel after the dialog closed"
echo "after wheel: $count green pixels in $box"

# Opened again, the dialog stands where it stood the first time: in the middle of the main
# window.
menu_until "shown '^Dialog\$'" "$window" alt+a Down Down Down Return ||
    fail "Affichage, Paramètres did not open the dialog again"
dialog=$(wait_window '^Dialog$') || fail "the dialog went away"
for _ in $(seq 20); do
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    [ "${WIDTH}x${HEIGHT}+${X}+${Y}" = "$first_place" ] && break
    sleep 0.1
done
[ "${WIDTH}x${HEIGHT}+${X}+${Y}" = "$first_place" ] ||
    fail "the dialog opened at ${WIDTH}x${HEIGHT}+${X}+${Y} the second time, $first_place the first"
dialog_centre=$((Y + HEIGHT / 2))
eval "$(xdotool getwindowgeometry --shell "$window")"
main_centre=$((Y + HEIGHT / 2))
[ "$dialog_centre" -ge $((main_centre - 3)) ] && [ "$dialog_centre" -le $((main_centre + 3)) ] ||
    fail "the dialog is not centred on the main window (middle at $dialog_centre, not $main_centre)"
xdotool key Escape
wait_gone '^Dialog$' || fail "Escape did not close the dialog"

# The fern was changed: quitting asks whether to save it first.
quit_without_saving "$window" || fail "Fichier, Quitter did not ask to save the changed fern and end the program"
wait_exit
echo PASS
