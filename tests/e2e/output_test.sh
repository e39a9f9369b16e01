#!/usr/bin/env bash
# The output window in the real program, on an X server with two monitors side by side: the
# screen chosen in Affichage › Écran de sortie is where Affichage › Fenêtre de sortie goes full
# screen, while the main window stays on the first; Échap closes it; the choice is kept in the
# settings and applied when the program next opens the output; the output follows screens that
# go and come. On its 1920x1080 monitor the output draws the figure at that size, in points and
# in density (no column or row of its picture repeats the one before, as in an enlarged one), and
# keeps drawing frames while a morph runs.
#
#   tests/e2e/output_test.sh path/to/vandrel
set -euo pipefail

vandrel=$(realpath "$1")
x_monitors="1024x768 1920x1080"
source "$(dirname "$0")/xsession.sh"

conf="$XDG_CONFIG_HOME/Local AppWizard-Generated Applications/vandrel.conf"
output_title='^Sortie - vandrel$'
left=1024x768+0+0
right=1920x1080+1024+0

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

# repeated_lines FILE: "SHARE LINES": of the picture's columns and rows that are not of one
# colour, the larger share (in thousandths) of those that repeat the one before them, and how
# many there are. A picture enlarged k times by repeating pixels gives about 1000 (1 - 1/k).
repeated_lines() {
    local columns rows
    columns=$(repeated_columns "$1")
    rows=$(repeated_columns "$1" -rotate 90)
    echo "$columns $rows" | awk '{ print ($1 > $3 ? $1 : $3), $2 + $4 }'
}

# repeated_columns FILE [OPTIONS...]: "SHARE COLUMNS" for the columns of FILE after OPTIONS.
repeated_columns() {
    local file=$1
    shift
    # Per column: whether any pixel differs from the one on its left, and from the one above.
    paste -d' ' \
        <(convert "$file" "$@" \( +clone -roll +1+0 \) -compose difference -composite \
            -colorspace gray -threshold 0 -scale 'x1!' -depth 16 txt:- | sed 1d) \
        <(convert "$file" "$@" \( +clone -roll +0+1 \) -compose difference -composite \
            -colorspace gray -threshold 0 -scale 'x1!' -depth 16 txt:- | sed 1d) |
        awk '{ x = $1 + 0; split($0, f, "[()]"); left = f[2] + 0; above = f[6] + 0
               if (x == 0 || above == 0) next
               lines++; if (left == 0) repeated++ }
             END { print (lines ? int(1000 * repeated / lines) : 0), lines + 0 }'
}

# drawn_at_size NAME: a screenshot of the second monitor into $work/NAME.png whose picture is
# drawn at the monitor's size: many lines with detail, few of them repeated (the figure's stem
# and solid runs repeat some). Its figures are in $share and $lines.
drawn_at_size() {
    import -window root -crop "$right" +repage "$work/$1.png"
    read -r share lines < <(repeated_lines "$work/$1.png")
    [ "$lines" -gt 600 ] && [ "$share" -lt 100 ]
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
until_true "drawn_at_size points" 10 ||
    fail "the output's points are not drawn at 1920x1080: $share/1000 of $lines lines repeat"
echo "points at 1920x1080: $share/1000 of $lines lines repeat"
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
xrandr --setmonitor MON-2 1920/508x1080/286+1024+0 none
until_true "[ \"\$(geometry \$(find_window '$output_title' 1))\" = $right ]" ||
    fail "the output window did not move to the chosen screen when it came back"
on_left "$window" || fail "the main window moved to $(geometry "$window") when a screen came"
menu_until ended "$window" alt+f q || fail "Fichier, Quitter did not end the program"

# Density on the 1920x1080 monitor, the output's frame rate in the log, OSC to start a morph to
# preset slot 3.
osc_port=$((20000 + $$ % 20000))
cat >"$conf" <<CONF
[OSC]
Enabled=true
Port=$osc_port

[Output]
Screen=MON-2

[View]
Rendering=density
CONF
export XDG_DATA_HOME=$work/data
mkdir -p "$XDG_DATA_HOME/vandrel/presets"
cat >"$XDG_DATA_HOME/vandrel/presets/003.ifs" <<'IFS'
penchée {
0 0 0 0.16 0 0 0.01
0.8 0.1 -0.04 0.85 0 1.6 0.85
0.2 -0.26 0.23 0.22 0 1.6 0.07
-0.15 0.28 0.26 0.24 0 0.44 0.07
}
IFS
export QT_LOGGING_RULES="vandrel.output.info=true"
start_vandrel
window=$(wait_window '^Sans titre - vandrel$') || fail "the main window did not start again"
output=$(open_output "$window" "$right")
until_true "drawn_at_size density" 60 ||
    fail "the output's density picture is not drawn at 1920x1080: $share/1000 of $lines lines repeat"
echo "density at 1920x1080: $share/1000 of $lines lines repeat"

# osc ADDRESS NUMBER: one OSC message to the program, with a whole number (i), sent as one
# datagram.
osc() {
    local address=$1 value
    value=$(printf '%08x' "$2")
    {
        printf '%s' "$address"
        # The address ends with a zero byte and is padded to a multiple of four bytes.
        head -c $((4 - ${#address} % 4)) /dev/zero
        printf ',i\0\0'
        printf "\\x${value:0:2}\\x${value:2:2}\\x${value:4:2}\\x${value:6:2}"
    } >"$work/osc"
    cat "$work/osc" >"/dev/udp/127.0.0.1/$osc_port"
}

# rates_since LINE: the frame rates the output logged at 1920x1080 after that line of the log.
rates_since() {
    tail -n +$(($1 + 1)) "$work/vandrel.log" | awk '/^vandrel.output: .* at 1920x1080$/ { print $2 }'
}

# A 3-second morph to slot 3: the output keeps showing new pictures, a picture of each moment
# of the morph, until it ends and the picture refines in longer passes. How many a second is
# the benchmarks' measure: here the rate only has to rise with the morph and fall back after it,
# as it does on a slow build too (under the sanitizers a frame takes far longer).
before=$(wc -l <"$work/vandrel.log")
osc /vandrel/morph 3
osc /vandrel/preset 3
until_true "rates_since $before | awk '\$1 >= 2 { found = 1 } END { exit !found }'" 10 ||
    fail "the output showed no new pictures during the morph: $(rates_since "$before" | tr '\n' ' ')"
until_true "rates_since $before | awk '\$1 >= 2 { seen = 1 } seen && \$1 < 2 { done = 1 } END { exit !done }'" 15 ||
    fail "the output's frame rate did not fall back after the morph: $(rates_since "$before" | tr '\n' ' ')"
echo "frames a second during the morph: $(rates_since "$before" | tr '\n' ' ')"
# The morph changed the figure: Quitter asks whether to save it, and is told not to.
menu_until "ended || { shown '^vandrel\$' 2 && xdotool key alt+n && ended; }" "$window" alt+f q ||
    fail "Fichier, Quitter did not end the program"
echo "PASS"
