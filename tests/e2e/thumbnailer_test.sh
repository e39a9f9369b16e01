#!/usr/bin/env bash
# The desktop's thumbnailer entry, run as a file manager runs it: its Exec line with %i, %o and
# %s filled in, the program found on PATH, no display. A figure gives a square PNG of the
# figure; a faulty file gives no file at all and status 1, at once.
set -uo pipefail

vandrel=$1
source "$(dirname "$0")/common.sh"
entry=$(dirname "$0")/../../share/thumbnailers/vandrel.thumbnailer
examples=$(dirname "$0")/../../examples

# key NAME: the value of NAME in the entry's one group.
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(head -n 1 "$entry")" = "[Thumbnailer Entry]" ] ||
    fail "the entry does not start with its group"
[ "$(key MimeType)" = 'text/x-ifs;' ] || fail "the entry is not for text/x-ifs: $(key MimeType)"
exec_line=$(key Exec)
[ -n "$exec_line" ] || fail "the entry has no Exec line"

# The installed program is found by its name alone, as TryExec and Exec name it.
PATH="$(dirname "$(realpath "$vandrel")"):$PATH"
export PATH
[ "$(basename "$vandrel")" = "$(key TryExec)" ] || fail "TryExec names $(key TryExec)"
command -v "$(key TryExec)" >/dev/null || fail "TryExec $(key TryExec) is not found on PATH"

# thumbnail INPUT OUTPUT SIZE: runs the Exec line for those, with no display, within a few
# seconds; its status is in $status. The names here hold no spaces, so the line splits on them
# as the desktop's own parser would.
thumbnail() {
    local line=$exec_line
    line=${line//%i/$1}
    line=${line//%o/$2}
    line=${line//%s/$3}
    line=${line//%u/file:\/\/$1}
    [[ $line != *%* ]] || fail "the Exec line keeps a field code: $line"
    # shellcheck disable=SC2086 # the line is split into its words on purpose
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 $line >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -ne 124 ] || fail "the thumbnail of $1 hung"
}

mkdir "$work/thumbs"
for figure in fougere dragon; do
    out="$work/thumbs/$figure.png"
    thumbnail "$(realpath "$examples/$figure.ifs")" "$out" 128
    [ "$status" -eq 0 ] ||
        fail "the thumbnail of $figure.ifs ended with status $status: $(cat "$work/err")"
    [ "$(identify -format '%m %wx%h' "$out")" = "PNG 128x128" ] ||
        fail "the thumbnail of $figure.ifs is not a 128x128 PNG: $(identify "$out")"
    drawn=$(convert "$out" -fill black +opaque white -negate \
        -format '%[fx:round(mean*w*h)]' info:)
    [ "$drawn" -gt 200 ] || fail "the thumbnail of $figure.ifs is blank ($drawn pixels drawn)"
    # The whole figure, filling the picture but for a margin: its drawn box spans most of one
    # side and touches no edge.
    read -r w h x y <<<"$(convert "$out" -trim -format '%w %h %X %Y' info:)"
    [ $((w > h ? w : h)) -ge 100 ] && [ "$x" -ge 1 ] && [ "$y" -ge 1 ] &&
        [ $((x + w)) -le 127 ] && [ $((y + h)) -le 127 ] ||
        fail "the thumbnail of $figure.ifs does not hold the figure fitted: ${w}x${h}+$x+$y"
done
# The largest thumbnails file managers ask for, of the fern and of a figure of 32 maps, are
# drawn within the time the harness gives (their points are capped, whatever the size).
awk 'BEGIN { print "anneau {"; pi = atan2(0, -1)
    for (k = 0; k < 32; ++k) { a = 2 * pi * k / 32; c = .3 * cos(3 * a); s = .3 * sin(3 * a)
        printf "  %.4f %.4f %.4f %.4f %.4f %.4f %.6f\n", c, -s, s, c, cos(a), sin(a), 1 / 32 }
    print "}" }' >"$work/anneau.ifs"
for figure in "$(realpath "$examples/fougere.ifs")" "$work/anneau.ifs"; do
    thumbnail "$figure" "$work/large.png" 1024
    [ "$status" -eq 0 ] || fail "the 1024 thumbnail of $figure ended with status $status"
    [ "$(identify -format '%m %wx%h' "$work/large.png")" = "PNG 1024x1024" ] ||
        fail "the 1024 thumbnail of $figure is not a 1024x1024 PNG"
    [ "$(identify -format '%k' "$work/large.png")" -gt 50 ] ||
        fail "the 1024 thumbnail of $figure has few colours"
done
rm -f "$work/large.png"
# Two figures, two pictures.
[ "$(compare -metric AE "$work/thumbs/fougere.png" "$work/thumbs/dragon.png" null: 2>&1)" != 0 ] ||
    fail "the dragon's thumbnail is the fern's"

# Faulty inputs: a figure with a short row, a 3-D entry, a file of another kind (which would
# show a fern that is not its own), a folder, a file that is not there, a named pipe that no one
# writes to.
printf 'broken {\n 0 0 0\n}\n' >"$work/short.ifs"
printf '<?xml version="1.0"?>\n<figures/>\n' >"$work/other.ifs"
printf 'fern3d(3D) {\n 0 0 0 0 .18 0 0 0 0 0 0 0 .01\n}\n' >"$work/space.ifs"
mkdir "$work/folder.ifs"
mkfifo "$work/pipe.ifs"
rm -f "$work/thumbs"/*
for input in short.ifs space.ifs other.ifs folder.ifs missing.ifs pipe.ifs; do
    start=$SECONDS
    thumbnail "$work/$input" "$work/thumbs/$input.png" 128
    [ "$status" -eq 1 ] || fail "the thumbnail of $input ended with status $status, not 1"
    [ $((SECONDS - start)) -le 5 ] || fail "the thumbnail of $input took $((SECONDS - start)) s"
    [ -s "$work/err" ] || fail "the thumbnail of $input failed without a word"
    [ -z "$(ls -A "$work/thumbs")" ] || fail "the thumbnail of $input left $(ls -A "$work/thumbs")"
done
[ -p "$work/pipe.ifs" ] || fail "the named pipe was replaced"
echo PASS
