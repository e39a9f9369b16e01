#!/usr/bin/env bash
# The real program with a real MIDI controller: a test controller on the JACK server named in
# JACK_DEFAULT_SERVER (scripts/test starts one) is found at start-up, and its control change 64
# reshapes the fern on the screen of a virtual X server. Exit status 77: no JACK server named.
#
#   tests/e2e/midi_e2e_test.sh path/to/vandrel path/to/midi_jack_sender
set -euo pipefail

source "$(dirname "$0")/midi_session.sh"

# The controller's port must exist when the program looks for it at start-up.
start_controller --cc 64 --timeout 90

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"

green_until '[ "$count" -gt 20000 ]' 10 || fail "the fern is not painted at start ($count green pixels)"
count0=$count
echo "start: $count0 green pixels in $box"

touch "$work/send"
wait_for_line "$work/sender.log" "sent 1" 20 || fail "the program did not connect to the controller"
# The message crosses the JACK server and the event loop: look again for a while.
green_until '[ "$count" -lt $((count0 * 3 / 4)) ]' 10
count1=$count
echo "after CC 64: $count1 green pixels in $box"
touch "$work/confirmed"
wait "$controller" || fail "the test controller ended with status $?"

# A4[0][0] goes from 0.85 to 0.544: the main map contracts the fern's fronds, so far fewer
# pixels are lit; the erasing repaint leaves none of the old picture.
[ "$count1" -gt 1000 ] || fail "no fern after the control change ($count1 green pixels)"
[ "$count1" -lt $((count0 * 3 / 4)) ] ||
    fail "the control change did not reshape the fern ($count0 -> $count1 green pixels)"
if grep -q "There was an error opening the default MIDI In device!" "$work/vandrel.log"; then
    fail "the program did not open the controller"
fi

# The fern was changed: quitting asks whether to save it first.
quit_without_saving "$window" || fail "Fichier, Quitter did not ask to save the changed fern and close the program"
wait_exit
echo "PASS"
