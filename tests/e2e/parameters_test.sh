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
sleep 1.5
read -r start_count start_box < <(green)
echo "start: $start_count green pixels in $start_box"
[ "$start_count" -gt 20000 ] || fail "the fern is not painted at start ($start_count green pixels)"

# Affichage is the third menu; its items are the two bar toggles, then "Paramètres".
menu_until "shown '^Dialog\$'" "$window" alt+a Down Down Return ||
    fail "Affichage, Paramètres did not open the dialog"
dialog=$(wait_window '^Dialog$') || fail "the dialog went away"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dialog")"
echo "dialog: ${WIDTH}x${HEIGHT}+${X}+${Y}"
first_place="${WIDTH}x${HEIGHT}+${X}+${Y}"
read -r open_count open_box < <(green)

# A wheel step and a drag over the view, away from the dialog, change nothing.
px=100
py=200
[ "$px" -lt "$X" ] || [ "$py" -lt "$Y" ] || fail "the dialog covers the test point"
xdotool mousemove "$px" "$py" click 4
sleep 0.3
xdotool mousemove "$px" "$py" mousedown 1
sleep 0.2
xdotool mousemove $((px + 40)) $((py + 30))
sleep 0.2
xdotool mouseup 1
sleep 1
read -r count box < <(green)
[ "$count $box" = "$open_count $open_box" ] ||
    fail "the main window took input while the dialog ran: $open_count $open_box -> $count $box"

# The dialog opens on OK; Cancel, then slider 1002, follow in tab order. End puts it at 100,
# which raises A4[0][0] by 0.1 and widens the fern.
xdotool key Tab Tab End
sleep 1
read -r moved_count moved_box < <(green)
echo "slider at 100: $moved_count green pixels in $moved_box"
awk -v a="$(box_field "$open_box" 1)" -v b="$(box_field "$moved_box" 1)" \
    'BEGIN { exit !(b > 1.3 * a) }' ||
    fail "moving the slider did not reshape the fern (width $open_box -> $moved_box)"

xdotool key Escape
wait_gone '^Dialog$' || fail "Escape did not close the dialog"
sleep 1
read -r closed_count closed_box < <(green)
echo "closed: $closed_count green pixels in $closed_box"
# Outside where the dialog stood nothing erased the start figure: the new one lies over it.
# Where the dialog stood, the uncovering left the new figure alone.
[ "$closed_count" -gt "$start_count" ] ||
    fail "the old figure was erased ($start_count green pixels at start, $closed_count now)"

# The main window takes the wheel again; a step out shrinks the fern and its repaint erases,
# leaving the smaller new figure alone.
xdotool mousemove "$px" "$py" click 5
sleep 1
read -r count box < <(green)
echo "after wheel: $count green pixels in $box"
[ "$count" -lt "$closed_count" ] && [ "$box" != "$closed_box" ] ||
    fail "the main window did not take the wheel after the dialog closed"

# Opened again, the dialog stands where it stood the first time: in the middle of the main
# window.
menu_until "shown '^Dialog\$'" "$window" alt+a Down Down Return ||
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
