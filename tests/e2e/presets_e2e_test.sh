#!/usr/bin/env bash
# The real program recalls a preset from a real MIDI controller: a Program Change from a test
# controller on the JACK server named in JACK_DEFAULT_SERVER (scripts/test starts one) loads
# the slot file put in the data folder by hand, and the picture on the screen of a virtual X
# server becomes that figure's. A clock tick sent before it changes nothing. Exit status 77: no
# JACK server named.
#
#   tests/e2e/presets_e2e_test.sh path/to/vandrel path/to/midi_jack_sender
set -euo pipefail

source "$(dirname "$0")/midi_session.sh"

# Slot 3: a small triangle, with its own view, that lights far fewer pixels than the fern.
export XDG_DATA_HOME=$work/data
mkdir -p "$XDG_DATA_HOME/vandrel/presets"
cat >"$XDG_DATA_HOME/vandrel/presets/003.ifs" <<'IFS'
petit {
0.5 0 0 0.5 0 0 0.33
0.5 0 0 0.5 0.5 0 0.33
0.5 0 0 0.5 0.25 0.5 0.34
; vandrel-view 60 100 -300
}
IFS

start_controller --bytes f8 c0.03 --timeout 90

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"

green_until '[ "$count" -gt 20000 ]' 10 || fail "the fern is not painted at start ($count green pixels)"
count0=$count
echo "start: $count0 green pixels in $box"

touch "$work/send"
wait_for_line "$work/sender.log" "sent 2" 20 || fail "the program did not connect to the controller"
green_until '[ "$count" -lt $((count0 / 4)) ] && [ "$count" -gt 100 ]' 10
count1=$count
echo "after Program Change 3: $count1 green pixels in $box"
touch "$work/confirmed"
wait "$controller" || fail "the test controller ended with status $?"

[ "$count1" -gt 100 ] || fail "nothing drawn after the Program Change ($count1 green pixels)"
[ "$count1" -lt $((count0 / 4)) ] ||
    fail "the Program Change did not load the preset ($count0 -> $count1 green pixels)"

quit_without_saving "$window" || fail "Fichier, Quitter did not ask to save the changed fern and close the program"
wait_exit
echo "PASS"
