#!/usr/bin/env bash
# The real program against what users and systems throw at it: a named pipe given as the
# document is refused at once; a file name that is not valid UTF-8 opens and is remembered; a
# SIGTERM ends the program through its normal exit, which keeps the recent files and where
# the window was; un-maximising gives a usable window.
#
#   tests/e2e/session_test.sh path/to/vandrel
set -uo pipefail

vandrel=$(realpath "$1")
source "$(dirname "$0")/xsession.sh"

# wait_status N: waits up to 5 seconds for the program to end with status N.
wait_status() {
    ended || fail "the program did not end"
    wait "$app"
    local status=$?
    [ "$status" -eq "$1" ] || fail "the program ended with status $status, not $1"
}

mkfifo "$work/pipe"
start_vandrel "$work/pipe"
wait_window '^vandrel$' 10 >/dev/null || fail "a named pipe as the document: no message came"
xdotool key Return
wait_status 1

# A loop of links is not a missing file: the system's reason, as --render gives it.
ln -s loop "$work/loop"
start_vandrel "$work/loop"
wait_status 1
grep -q "vandrel : impossible d'ouvrir le document .*loop : les liens symboliques forment une boucle" \
    "$work/vandrel.log" || fail "a loop of links as the document was not told apart"

# A SIGTERM while start-up waits for a JACK server that stopped answering ends the program
# through its normal exit, settings written, once the wait is over.
if command -v jackd >/dev/null; then
    frozen=vandrel-e2e-frozen-start
    JACK_DEFAULT_SERVER=$frozen jackd -n "$frozen" --no-realtime -d dummy >"$work/jack.log" 2>&1 &
    jack=$!
    pids+=($jack)
    until_true "JACK_DEFAULT_SERVER=$frozen jack_lsp >/dev/null 2>&1" 10 ||
        fail "the JACK server did not start: $(cat "$work/jack.log")"
    kill -STOP "$jack"
    XDG_CONFIG_HOME=$work/frozen-config JACK_DEFAULT_SERVER=$frozen start_vandrel
    # The main thread sleeps in short steps only while it waits for the MIDI systems.
    waiting=
    for _ in $(seq 500); do
        if grep -q nanosleep "/proc/$app/wchan" 2>/dev/null; then
            waiting=1
            break
        fi
        sleep 0.02
    done
    [ -n "$waiting" ] || fail "start-up did not wait for the stopped server"
    kill -TERM "$app"
    wait_status 143
    kill -CONT "$jack"
    kill "$jack"
    grep -q '^\[Main%20Window\]' "$work/frozen-config/Local AppWizard-Generated Applications/vandrel.conf" ||
        fail "a SIGTERM during start-up did not write the settings"
fi

odd="$work/caf"$'\xe9'".ifs"
touch "$odd"
start_vandrel "$odd"
window=$(wait_window '^caf.*\.ifs - vandrel$') || fail "a non-UTF-8 file name did not open"
maximised() { xprop -id "$window" _NET_WM_STATE | grep MAXIMIZED_HORZ >/dev/null; }
for _ in $(seq 50); do
    maximised && break
    sleep 0.1
done
maximised || fail "the first run is not maximised"

# A double click on the title bar un-maximises (openbox).
xdotool mousemove 640 8 click --repeat 2 --delay 80 1
for _ in $(seq 25); do
    xprop -id "$window" _NET_WM_STATE | grep MAXIMIZED >/dev/null || break
    sleep 0.2
done
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 800 ] && [ "$HEIGHT" -eq 600 ] || fail "un-maximised to ${WIDTH}x${HEIGHT}, not 800x600"
[ "$X" -ge 200 ] && [ "$X" -le 280 ] && [ "$Y" -ge 180 ] && [ "$Y" -le 260 ] ||
    fail "the un-maximised window is not centred: at $X,$Y"

kill -TERM "$app"
wait_status 143
grep -q 'caf\\xe9\.ifs' "$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/vandrel.conf" ||
    fail "the recent-file list does not hold the file's own name after SIGTERM"

start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not reappear"
# Mapped at its size at once, or maximised by the window manager a moment later: the window is
# read once the manager has placed it (it names the frame's extents then).
for _ in $(seq 50); do
    xprop -id "$window" _NET_FRAME_EXTENTS | grep '=' >/dev/null && break
    sleep 0.1
done
xprop -id "$window" _NET_WM_STATE | grep MAXIMIZED >/dev/null && fail "the window came back maximised"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 800 ] && [ "$HEIGHT" -eq 600 ] || fail "the window came back at ${WIDTH}x${HEIGHT}"
menu_until "shown '^caf.*\.ifs - vandrel\$'" "$window" alt+f 1 ||
    fail "the recent-file entry did not reopen the non-UTF-8 name"

menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"
wait_status 0
echo PASS
