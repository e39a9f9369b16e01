# Shared by the end-to-end scripts that drive the program with a test controller: skips with
# status 77 when no JACK server is named in JACK_DEFAULT_SERVER, then sets up the virtual X
# session. Source it with the program and the controller (midi_jack_sender) as $1 and $2; they
# are in $vandrel and $sender, and the controller's log in $work/sender.log is shown on failure.

if [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
    echo "SKIP: no JACK server named in JACK_DEFAULT_SERVER (scripts/test starts one)"
    exit 77
fi

vandrel=$(realpath "$1")
sender=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

fail_logs+=("controller output=$work/sender.log")

# start_controller ARGS...: starts the test controller with ARGS; it sends once $work/send
# exists and ends once $work/confirmed does. Its pid is in $controller.
start_controller() {
    "$sender" "$@" --after "$work/send" --until "$work/confirmed" >"$work/sender.log" 2>&1 &
    controller=$!
    pids+=($controller)
    wait_for_line "$work/sender.log" ready 20 || fail "the test controller did not start"
}
