#!/usr/bin/env bash
# Drives the real program in a virtual X server with a window manager: start-up maximised with
# the fern, a wheel step, a drag, and "Quitter". Screenshots are read for their green pixels.
#
#   tests/e2e/e2e_test.sh path/to/vandrel
set -euo pipefail

vandrel=$(realpath "$1")
source "$(dirname "$0")/xsession.sh"

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"
green_until '[ "$count" -gt 20000 ]' 10 || fail "the fern is not painted at start ($count green pixels)"
echo "start: $count green pixels in $box"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -ge 1200 ] && [ "$HEIGHT" -ge 900 ] || fail "the window is not maximised (${WIDTH}x${HEIGHT})"

# One wheel step up zooms about the fern's origin by 1.1.
h0=$(box_field "$box" 2)
start_box=$box
xdotool mousemove 900 500 click 4
green_until '[ "$box" != "$start_box" ]' || fail "a wheel step changed nothing"
h1=$(box_field "$box" 2)
echo "after wheel: $count green pixels in $box"
awk -v a="$h0" -v b="$h1" 'BEGIN { r = b / a; exit !(r > 1.07 && r < 1.13) }' ||
    fail "a wheel step did not zoom by 1.1 (height $h0 -> $h1)"

# A left-button drag of (60, 40) pans the picture by the same amount.
x0=$(box_field "$box" 3)
y0=$(box_field "$box" 4)
xdotool mousemove 900 500 mousedown 1 mousemove 930 520 mousemove 960 540 mouseup 1
green_until '[ "$(box_field "$box" 3)" -eq $((x0 + 60)) ] && [ "$(box_field "$box" 4)" -eq $((y0 + 40)) ]' ||
    fail "the drag did not pan by (60, 40): $box after +$x0+$y0"
echo "after drag: $count green pixels in $box"

# Moving with no button held does not pan any more: a drag that follows, which does arrive,
# moves the picture by its own amount only.
xdotool mousemove 700 300 mousemove 640 260
x0=$(box_field "$box" 3)
y0=$(box_field "$box" 4)
xdotool mousemove 700 300 mousedown 1 mousemove 710 305 mouseup 1
green_until '[ "$(box_field "$box" 3)" -ne "$x0" ] || [ "$(box_field "$box" 4)" -ne "$y0" ]' ||
    fail "the drag after a move with no button held did not arrive"
[ "$(box_field "$box" 3)" -eq $((x0 + 10)) ] && [ "$(box_field "$box" 4)" -eq $((y0 + 5)) ] ||
    fail "the view panned with no button held: $box after +$x0+$y0 and a drag of (10, 5)"

# Fichier, Quitter closes the main window and ends the program.
menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
wait_exit
echo "PASS"
