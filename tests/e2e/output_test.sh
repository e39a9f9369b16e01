#!/usr/bin/env bash
# The output window in the real program, on an X server with two monitors side by side: the
# screen chosen in Affichage › Écran de sortie is where Affichage › Fenêtre de sortie goes full
# screen, while the main window stays on the first; Échap closes it; the choice is kept in the
# settings and applied when the program next opens the output; the output follows screens that
# go and come.
#
#   tests/e2e/output_test.sh path/to/vandrel
set -euo pipefail

vandrel=$(realpath "$1")
x_monitors="1024x768 1024x768"
source "$(dirname "$0")/xsession.sh"

conf="$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/vandrel.conf"
output_title='^Sortie - vandrel$'
left=1024x768+0+0
right=1024x768+1024+0

# geometry WINDOW: "WxH+X+Y" of the window on the screen, frame left out.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }'
}

# on_left WINDOW: whether the window lies wholly on the first monitor.
on_left() {
    local g
    g=$(geometry "$1")
    [ "$(box_field "$g" 3)" -ge 0 ] && [ $(($(box_field "$g" 3) + $(box_field "$g" 1))) -le 1024 ]
}

# choose_screen WINDOW N: Affichage › Écran de sortie, item N, until the settings keep MON-N.
choose_screen() {
    menu_until "until_true \"grep -qx 'Screen=MON-$2' '$conf'\" 2" "$1" alt+a c "$2" ||
        fail "choosing screen $2 in Affichage › Écran de sortie did not keep it in the settings" \
            "(does the program see both monitors?)"
}

# open_output WINDOW EXPECTED: Affichage › Fenêtre de sortie; the output must cover EXPECTED.
# Prints its id.
open_output() {
    local output
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    menu_until "shown '$output_title' 3" "$1" alt+a s >&2 ||
        fail "Affichage › Fenêtre de sortie did not open the output window"
    output=$(wait_window "$output_title") || fail "the output window went away"
    until_true "[ \"\$(geometry $output)\" = $2 ]" ||
        fail "the output window is at $(geometry "$output"), not full screen at $2"
    echo "$output"
}

# close_output OUTPUT: Échap in the output window closes it.
close_output() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    wait_active "$1" || fail "the output window did not take the keyboard when clicked"
    xdotool key Escape
    wait_gone "$output_title" || fail "Échap did not close the output window"
}

[ "$(xrandr --listmonitors | head -n1)" = "Monitors: 2" ] || fail "the X server has not two monitors"

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"
on_left "$window" || fail "the main window starts at $(geometry "$window"), off the first monitor"

choose_screen "$window" 2
output=$(open_output "$window" "$right")
echo "output on the second monitor: $(geometry "$output")"
on_left "$window" || fail "the main window moved to $(geometry "$window") with the output open"
# On a screen of its own, the output leaves the keyboard to the controls.
[ "$(xdotool getactivewindow)" = "$window" ] ||
    fail "the output window took the keyboard from the main window"
# The output shows the picture: some of the fern's green is on the second monitor.
import -window root -crop "$right" +repage "$work/output.png"
lit=$(convert "$work/output.png" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
    -format '%[fx:round(mean*w*h)]' info:)
[ "$lit" -gt 1000 ] || fail "the output window does not show the fern ($lit green pixels)"
close_output "$output"

# The main window's own monitor, chosen on purpose, takes the output too.
choose_screen "$window" 1
output=$(open_output "$window" "$left")
# Over the controls, it takes the keyboard at once, so that Échap reaches it.
wait_active "$output" || fail "the output window over the main window did not take the keyboard"
close_output "$output"
menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"

# Started again, the program opens the output on the kept screen, although the other monitor is
# where it would go without a choice.
start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear again"
output=$(open_output "$window" "$left")
close_output "$output"

# Screens that go and come while the output is open: unplugging its screen closes it when only
# the main window's is left; plugging the chosen one back in moves the open output to it.
choose_screen "$window" 2
output=$(open_output "$window" "$right")
xrandr --delmonitor MON-2
wait_gone "$output_title" || fail "the output window stayed open when its screen went"
kill -0 "$app" 2>/dev/null || fail "the program ended when a screen went"
output=$(open_output "$window" "$left")
xrandr --setmonitor MON-2 1024/271x768/203+1024+0 none
until_true "[ \"\$(geometry \$(find_window '$output_title' 1))\" = $right ]" ||
    fail "the output window did not move to the chosen screen when it came back"
on_left "$window" || fail "the main window moved to $(geometry "$window") when a screen came"
menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
echo "PASS"
