#!/usr/bin/env bash
# Closing the window ends the process within a second, the settings written first, whatever
# the MIDI input is doing: after its controller went and came back (vandrel reconnected), and
# with its JACK server stopped so that closing the input cannot finish. Runs on a JACK server of
# its own. Exit status 77: no JACK server named in JACK_DEFAULT_SERVER (none can be started).
#
#   tests/e2e/midi_exit_test.sh path/to/vandrel path/to/midi_jack_sender
set -euo pipefail

source "$(dirname "$0")/midi_session.sh"

# Its own server, under the same name from run to run (JACK gives a slot left by a server that
# did not end cleanly back only to one of the same name).
export JACK_DEFAULT_SERVER=vandrel-e2e-exit
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy >"$work/jack.log" 2>&1 &
jack=$!
pids+=($jack)
fail_logs+=("JACK server=$work/jack.log")
until_true "jack_lsp >/dev/null 2>&1" 10 || fail "the JACK server did not start"

# A sanitizer's own work at exit is not the program's.
limit=1.0
if ldd "$vandrel" | grep 'lib[at]san' >/dev/null; then
    limit=5.0
fi

settings="$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/vandrel.conf"
mkdir -p "$(dirname "$settings")"
connected() {
    jack_lsp -c 2>/dev/null | grep -A3 '^vandrel-test-sender:Exit Knob$' | grep '^ *vandrel' >/dev/null
}
# knob: a controller whose port stays until the test ends; its pid is in $knob.
knob() {
    "$sender" --port "Exit Knob" --cc 10 --after "$work/never" --until "$work/never" \
        --timeout 120 >"$work/sender.log" 2>&1 &
    knob=$!
    pids+=($knob)
    wait_for_line "$work/sender.log" ready 20 || fail "the test controller did not start"
}
# close_within LIMIT: Fichier, Quitter; the process must end within LIMIT seconds of its window
# going, and the settings must be written.
close_within() {
    rm -f "$settings"
    xdotool key --window "$window" alt+f
    until_true popup_open 2 || fail "the Fichier menu did not open"
    xdotool key q
    until_true "[ -z \"\$(xdotool search --onlyvisible --name '^Sans titre - vandrel\$' 2>/dev/null)\" ]" 10 ||
        fail "the window did not close"
    local start end
    start=$(date +%s.%N)
    until_true "! kill -0 $app 2>/dev/null" 20 || fail "the program did not end"
    end=$(date +%s.%N)
    local took
    took=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
    echo "ended $took s after its window"
    awk -v t="$took" -v l="$1" 'BEGIN { exit !(t <= l) }' ||
        fail "the program ended $took s after its window, not within $1 s"
    grep -q '^\[Main%20Window\]' "$settings" || fail "the settings were not written at exit"
}

printf '[MIDI]\nInput=Exit Knob\n' >"$settings"
knob
start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not appear"
until_true connected 10 || fail "the kept input did not open"

# The controller goes and comes back; vandrel reconnects, then the window is closed.
kill "$knob"
wait "$knob" 2>/dev/null || true
until_true '! connected' 10 || fail "the controller did not go"
knob
until_true connected 10 || fail "vandrel did not reconnect to the controller"
close_within "$limit"

# The server stops answering while the input is open.
printf '[MIDI]\nInput=Exit Knob\n' >"$settings"
start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not reappear"
until_true connected 10 || fail "the kept input did not open again"
kill -STOP "$jack"
close_within "$limit"
kill -CONT "$jack"
echo PASS
