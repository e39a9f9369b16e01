#!/usr/bin/env bash
# A performer's set-up in the real program: the input is chosen from the MIDI menu, a knob is
# bound to slider 1002 from the slider's context menu in the Parameters dialog, and turning
# the knob to the top widens the fern as the slider at 100 does. The choice and the binding
# are kept in the settings. Exit status 77: no JACK server named in JACK_DEFAULT_SERVER.
#
#   tests/e2e/midi_learn_e2e_test.sh path/to/vandrel path/to/midi_jack_sender
set -euo pipefail

source "$(dirname "$0")/midi_session.sh"

connected() { # whether vandrel's input is connected to the knob's port
    jack_lsp -c 2>/dev/null | grep -A3 '^vandrel-test-sender:E2E Knob$' | grep '^ *vandrel' >/dev/null
}

# Controller 20 on channel 1: the first turn is learned (at 64, the slider's middle), the
# second puts the slider at the top.
start_controller --port "E2E Knob" --bytes b0.14.40 b0.14.7f --timeout 120

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"
green_until '[ "$count" -gt 20000 ]' 10 || fail "the fern is not painted at start"

# MIDI is the fourth menu; "Entrée" lists the ports first, and the knob's is the only one.
menu_until connected "$window" alt+m e Return ||
    fail "MIDI, Entrée did not open the knob's port"

menu_until "shown '^Dialog\$'" "$window" alt+a Down Down Down Return ||
    fail "Affichage, Paramètres did not open the dialog"
dialog=$(wait_window '^Dialog$') || fail "the dialog went away"
wait_active "$dialog" || fail "the dialog did not take the keyboard"
green_settled || fail "the picture did not settle with the dialog open"
[ "$count" -gt 1000 ] || fail "the fern is not shown beside the dialog ($count green pixels)"
open_box=$box
echo "dialog open: $count green pixels in $open_box"

# Slider 1002 follows OK and Cancel in tab order; its context menu comes with the Menu key.
# The menu closes as "Associer" takes effect: from then on the knob is awaited.
xdotool key --window "$dialog" Tab Tab Menu
until_true popup_open || fail "the slider's context menu did not open"
xdotool key a
until_true '! popup_open' || fail "the slider's context menu did not close"
touch "$work/send"
wait_for_line "$work/sender.log" "sent 2" 20 || fail "the knob's turns did not go out"
green_until '[ "$(box_field "$box" 1)" -gt $(($(box_field "$open_box" 1) * 13 / 10)) ]' 10 ||
    fail "the bound knob did not widen the fern ($open_box -> $box)"
echo "knob at the top: $count green pixels in $box"
touch "$work/confirmed"
wait "$controller" || fail "the test controller ended with status $?"

xdotool key Escape
wait_gone '^Dialog$' || fail "Escape did not close the dialog"
quit_without_saving "$window" || fail "Fichier, Quitter did not ask to save the changed fern and end the program"
wait_exit

settings="$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/vandrel.conf"
grep -qx 'Input=E2E Knob' "$settings" || fail "the chosen input is not kept: $(cat "$settings")"
grep -qx 'Controls\\1002=1:20' "$settings" || fail "the binding is not kept: $(cat "$settings")"
echo "PASS"
