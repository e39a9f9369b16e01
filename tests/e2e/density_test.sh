#!/usr/bin/env bash
# The density picture in the real program: Affichage › Rendu › Densité replaces the green points
# with a picture in the maps' colours, which refines while nothing changes and then comes to
# rest: the screen stays the same and the program's processor time stops growing. The choice is
# kept in the settings.
#
#   tests/e2e/density_test.sh path/to/vandrel
set -euo pipefail

vandrel=$(realpath "$1")
source "$(dirname "$0")/xsession.sh"

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"
green_until '[ "$count" -gt 20000 ]' 10 || fail "the fern is not painted at start ($count green pixels)"

# shot FILE: the view's part of the screen into FILE.
shot() { import -window root -crop 1280x900+0+90 +repage "$1"; }
# differ A B: the number of pixels that differ between two shots.
differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# coloured FILE: its pixels that are neither white nor the points' green.
coloured() {
    convert "$1" -fill black -opaque white -opaque '#00FF00' -fill white +opaque black \
        -format '%[fx:round(mean*w*h)]' info:
}
# cpu_ticks: the program's processor time so far, user and system, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$app/stat"; }

# Rendu is the submenu of mnemonic N in Affichage, Densité its item of mnemonic D.
density_shown() {
    green_until '[ "$count" -lt 1000 ]' 5 && shot "$work/first.png" &&
        [ "$(coloured "$work/first.png")" -gt 20000 ]
}
menu_until density_shown "$window" alt+a n d ||
    fail "Affichage › Rendu › Densité did not show a density picture ($count green pixels)"
echo "density: $(coloured "$work/first.png") coloured pixels"
grep -qx 'Rendering=density' "$XDG_CONFIG_HOME"/*/vandrel.conf ||
    fail "the density rendering was not kept in the settings"

# The picture refines: a later screen differs from the first one shown.
refined() {
    shot "$work/now.png"
    [ "$(differ "$work/now.png" "$work/first.png")" != 0 ]
}
until_true refined 30 || fail "the density picture did not refine"
echo "refined: $(differ "$work/now.png" "$work/first.png") pixels changed"

# At rest: two shots a second apart agree, and the processor time grew by at most 5 ticks
# (50 ms at the usual 100 a second) over that second. The second is the span the rate is
# measured over, not a wait for the program.
at_rest() {
    local before after
    before=$(cpu_ticks)
    shot "$work/rest-a.png"
    sleep 1
    shot "$work/rest-b.png"
    after=$(cpu_ticks)
    echo "processor time $before -> $after ticks" >>"$work/rest.log"
    [ "$(differ "$work/rest-a.png" "$work/rest-b.png")" = 0 ] && [ $((after - before)) -le 5 ]
}
fail_logs+=("rest=$work/rest.log")
until_true at_rest 150 || fail "the density picture did not come to rest"
tail -n 1 "$work/rest.log"
[ "$(coloured "$work/rest-b.png")" -gt 20000 ] || fail "the picture at rest is not the figure"

menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
wait_exit
echo "PASS"
