#!/usr/bin/env bash
# The maps' outlines in the real program: the carpet of eight maps opened from the command
# line, Affichage › Transformations (the last item of the menu) shows the outlines over it; a
# drag inside the bottom left map's outline moves that map and the picture changes; Ctrl+Z
# brings the picture back pixel for pixel. Skipped (77) when the program has no such item.
#
#   tests/e2e/handles_test.sh path/to/vandrel
set -euo pipefail

vandrel=$(realpath "$1")
carpet=$(realpath "$(dirname "$0")/../../examples/tapis-de-sierpinski.ifs")

# The item's text is in the program's resources when it has the item.
if ! grep -a -q 'ransformations' "$vandrel"; then
    echo "SKIP: no Affichage › Transformations item in this program"
    exit 77
fi

source "$(dirname "$0")/xsession.sh"

start_vandrel "$carpet"
window=$(wait_window '^tapis-de-sierpinski.ifs - vandrel$') ||
    fail "the main window did not appear with the carpet"
green_settled || fail "the carpet did not settle"
echo "carpet: $count green pixels in $box"

# The pixels of the part of the screen `region` (WxH+X+Y, screen coordinates) that are neither
# white nor the fern's green: the outlines'.
others() {
    convert "$1" -fill black -opaque white -opaque '#00FF00' -fill white +opaque black \
        -format '%[fx:round(mean*w*h)]' info:
}
# shot REGION FILE: that part of the screen into FILE.
shot() { import -window root -crop "$1" +repage "$2"; }
# differ A B: the number of pixels that differ between two shots.
differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Transformations is the third item.
menu_until "until_true '! popup_open' 2" "$window" alt+a Down Down Return ||
    fail "Affichage › Transformations could not be chosen"
# The dock may take room from the view: the carpet is found again once it has settled.
green_settled || fail "the picture did not settle with the transformations shown"
w=$(box_field "$box" 1)
h=$(box_field "$box" 2)
x=$(box_field "$box" 3)
y=$(($(box_field "$box" 4) + 90))
view_region="$((w + 40))x$((h + 40))+$((x - 20))+$((y - 20))"
shot "$view_region" "$work/handles.png"
[ "$(others "$work/handles.png")" -gt 0 ] ||
    fail "Affichage › Transformations did not show the outlines over the carpet"

# The middle of the bottom left map, a third of the carpet's side from its corner.
ax=$((x + w / 6))
ay=$((y + h * 5 / 6))
# A click selects the map without changing it: the reference shows it selected, as it stays.
xdotool mousemove "$ax" "$ay" click 1
stable() {
    shot "$view_region" "$work/now.png"
    [ "$(differ "$work/now.png" "$work/reference.png")" = 0 ] ||
        { cp "$work/now.png" "$work/reference.png"; false; }
}
shot "$view_region" "$work/reference.png"
until_true stable || fail "the picture did not settle once the map was selected"

xdotool mousemove "$ax" "$ay" mousedown 1 mousemove $((ax + 15)) $((ay + 10)) \
    mousemove $((ax + 30)) $((ay + 20)) mouseup 1
changed() {
    shot "$view_region" "$work/now.png"
    [ "$(differ "$work/now.png" "$work/reference.png")" != 0 ]
}
until_true changed || fail "dragging the map's outline did not change the picture"
echo "dragged: $(differ "$work/now.png" "$work/reference.png") pixels changed"

xdotool key --window "$window" ctrl+z
back() {
    shot "$view_region" "$work/now.png"
    [ "$(differ "$work/now.png" "$work/reference.png")" = 0 ]
}
until_true back 10 ||
    fail "Ctrl+Z did not bring the picture back ($(differ "$work/now.png" "$work/reference.png") pixels differ)"

# Back as it was opened, the carpet may or may not count as changed: Quitter ends the program,
# answered "Non" if it asks whether to save.
menu_until "ended || { shown '^vandrel\$' 2 && xdotool key alt+n && ended; }" "$window" alt+f q ||
    fail "Fichier, Quitter did not end the program"
wait_exit
echo PASS
