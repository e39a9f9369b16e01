# Shared by the end-to-end scripts that need a display: a virtual X server with a window
# manager, a private settings folder, helpers for screenshots and for waiting on windows.
# Source it; it cleans up on exit.
#
# By default the X server has one 1280x1024 screen. With x_monitors set before sourcing, as
# "WxH WxH ...", its screen is those monitors side by side, left to right, each one a RandR
# monitor that programs see as a screen of its own (Xvfb's Xinerama lays its screens over one
# another at the origin, and so cannot give two monitors side by side).

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

fail_logs+=("X server=$work/xvfb.log" "window manager=$work/openbox.log")

# x_answers: whether the X server named in DISPLAY takes a connection.
x_answers() { xprop -root -len 0 _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; }

x_monitors=${x_monitors:-}
x_screen=1280x1024
x_options=()
if [ -n "$x_monitors" ]; then
    x_screen=$(echo "$x_monitors" | tr ' ' '\n' | awk -Fx '{ w += $1; if ($2 > h) h = $2 }
        END { print w "x" h }')
    # The monitors are the server's state, which it resets when its last client leaves: before
    # the window manager connects, only the short-lived xrandr calls do.
    x_options=(-noreset)
fi

# add_monitors: the monitors of x_monitors, named MON-1, MON-2... from the left; the first takes
# the place of the whole screen's own. False when the server does not list them all.
add_monitors() {
    local output x=0 n=0 size width height
    output=$(xrandr | awk '/ connected/ { print $1; exit }')
    [ -n "$output" ] || return 1
    for size in $x_monitors; do
        n=$((n + 1))
        width=${size%x*}
        height=${size#*x}
        xrandr --setmonitor "MON-$n" \
            "$width/$((width * 254 / 960))x$height/$((height * 254 / 960))+$x+0" \
            "$([ "$n" = 1 ] && echo "$output" || echo none)" >>"$work/xvfb.log" 2>&1 || return 1
        x=$((x + width))
    done
    [ "$(xrandr --listmonitors | head -n1)" = "Monitors: $n" ]
}

# start_x: a virtual X server on a free display number, chosen by the server itself, into
# DISPLAY; false when it does not answer. A server of another test that ends at that moment can
# remove the socket of the number it gave up after this one took it: the caller tries again.
start_x() {
    : >"$work/display"
    exec 3<>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${x_screen}x24" ${x_options[@]+"${x_options[@]}"} -nolisten tcp \
        >>"$work/xvfb.log" 2>&1 &
    x_server=$!
    pids+=($x_server)
    exec 3>&-
    # A loaded machine (the sanitizer legs run two tests at once) may take a while.
    for _ in $(seq 200); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || return 1
    export DISPLAY=":$(head -n1 "$work/display")"
    for _ in $(seq 50); do
        x_answers && return 0
        sleep 0.1
    done
    echo "display $DISPLAY does not answer: trying another" >>"$work/xvfb.log"
    kill "$x_server" 2>/dev/null || true
    wait "$x_server" 2>/dev/null || true
    return 1
}

# The window manager is up once it names its own window on the root window. (grep reads all
# of xprop's answer: with pipefail, a grep -q that ends first could fail the pipeline.)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null; }
# start_wm: the window manager; false when it ends before it is up.
start_wm() {
    openbox >>"$work/openbox.log" 2>&1 &
    local wm=$!
    pids+=($wm)
    for _ in $(seq 200); do
        wm_up && return 0
        kill -0 "$wm" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# An X server that answered once can still be gone when the window manager connects (seen on a
# loaded machine, with nothing in its log): then both start again on a new display.
session_up=false
for _ in 1 2 3; do
    start_x || continue
    if [ -n "$x_monitors" ] && ! add_monitors; then
        echo "the monitors $x_monitors could not be made on $DISPLAY" >>"$work/xvfb.log"
        xrandr --listmonitors >>"$work/xvfb.log" 2>&1 || true
        kill "$x_server" 2>/dev/null || true
        wait "$x_server" 2>/dev/null || true
        continue
    fi
    if start_wm || start_wm; then
        session_up=true
        break
    fi
    {
        echo "the window manager could not connect to $DISPLAY: starting a new X server"
        ls -la /tmp/.X11-unix 2>&1
    } >>"$work/xvfb.log"
    kill "$x_server" 2>/dev/null || true
    wait "$x_server" 2>/dev/null || true
done
$session_up || fail "the virtual X server and its window manager did not start"
wm_up || fail "the window manager did not start"

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# start_vandrel [ARGS...]: starts the program; its pid is in $app.
start_vandrel() {
    "$vandrel" "$@" >>"$work/vandrel.log" 2>&1 &
    app=$!
    pids+=($app)
}

# find_window TITLE-REGEX [SECONDS]: prints the id of a visible window with that title, polling;
# a search can fail outright when a window goes while it looks, so it is simply asked again.
find_window() {
    local id
    for _ in $(seq $((${2:-20} * 5))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# wait_window TITLE-REGEX: prints the id of the visible window with that title.
wait_window() {
    find_window "$1" 20
}

# shown TITLE-REGEX [SECONDS]: whether a visible window with that title shows within the time.
shown() {
    find_window "$1" "${2:-5}" >/dev/null
}

# ended: whether the program has ended within 5 seconds.
ended() {
    for _ in $(seq 50); do
        kill -0 "$app" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# menu_until CHECK WINDOW MNEMONIC KEYS...: opens a menu of WINDOW by its mnemonic, types KEYS
# once the menu is shown and runs CHECK (a command line); a mnemonic can be lost while the
# window takes the focus: up to three tries, closing whatever opened in between.
menu_until() {
    local check=$1 window=$2 mnemonic=$3
    shift 3
    for _ in 1 2 3; do
        xdotool key --window "$window" "$mnemonic"
        if until_true popup_open 2; then
            xdotool key "$@"
            if eval "$check"; then
                return 0
            fi
        fi
        xdotool key Escape
        xdotool key Escape
        until_true '! popup_open' 2
    done
    return 1
}

# wait_gone TITLE-REGEX: waits until no visible window has that title.
wait_gone() {
    for _ in $(seq 50); do
        [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] || return 0
        sleep 0.1
    done
    return 1
}

# wait_exit: waits for the program to end and checks its status.
wait_exit() {
    for _ in $(seq 50); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app" 2>/dev/null && fail "the program did not end"
    wait "$app" || fail "the program ended with status $?"
}

# Green (#00FF00) pixels of the screen below the toolbar: "count WxH+X+Y" of their bounding box.
green() {
    import -window root "$work/shot.png"
    convert "$work/shot.png" -crop 1280x900+0+90 +repage -fill black +opaque '#00FF00' \
        -fill white -opaque '#00FF00' -format '%[fx:round(mean*w*h)] %@\n' info:
}

# wait_active WINDOW: waits until WINDOW has the keyboard's focus, for at most 5 seconds.
wait_active() {
    for _ in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# popup_open: whether a menu of the program is shown. Menus are the program's only windows
# that the window manager does not frame: they stay children of the root window.
popup_open() {
    local id
    for id in $(xwininfo -root -children | grep '("vandrel" "vandrel")' | awk '{print $1}'); do
        xwininfo -id "$id" | grep IsViewable >/dev/null && return 0
    done
    return 1
}

# until_true CHECK [SECONDS]: waits until CHECK (a command line) holds; false after SECONDS (5).
until_true() {
    local deadline=$((SECONDS + ${2:-5}))
    until eval "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# green_until CHECK [SECONDS]: takes screenshots, reading their green pixels into $count and
# $box, until CHECK (a command line that may use them) holds; false after SECONDS (5).
green_until() {
    local deadline=$((SECONDS + ${2:-5}))
    until read -r count box < <(green) && eval "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# green_settled [SECONDS]: green_until two screenshots in a row give the same $count and $box.
green_settled() {
    local previous=
    green_until '[ "$count $box" = "$previous" ] || { previous="$count $box"; false; }' "${1:-5}"
}

# settled_shot FILE [SECONDS]: the screen below the toolbar into FILE once the fern is painted
# and two screenshots in a row agree; false after SECONDS (5).
settled_shot() {
    local deadline=$((SECONDS + ${2:-5}))
    import -window root -crop 1280x900+0+90 +repage "$1"
    while :; do
        import -window root -crop 1280x900+0+90 +repage "$work/settling.png"
        if [ "$(compare -metric AE "$1" "$work/settling.png" null: 2>&1)" = 0 ] &&
            [ "$(convert "$1" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
                -format '%[fx:round(mean*w*h)]' info:)" -gt 20000 ]; then
            return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        cp "$work/settling.png" "$1"
        sleep 0.1
    done
}

# quit_without_saving WINDOW: Fichier, Quitter on a changed fern, answered "Non" when the
# program asks whether to save it; fails when it does not ask or does not end.
quit_without_saving() {
    menu_until "shown '^vandrel\$'" "$1" alt+f q || return 1
    xdotool key alt+n
    ended
}
