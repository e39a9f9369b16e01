#!/usr/bin/env bash
# vandrel --render: a PNG of the requested size with the fern, and clear failures that leave
# an existing picture as it was.
set -euo pipefail

vandrel=$1
source "$(dirname "$0")/common.sh"

"$vandrel" --render "$work/fern.png" --size 800x750 || fail "render failed"
[ "$(identify -format '%wx%h' "$work/fern.png")" = "800x750" ] || fail "wrong size"
green=$(convert "$work/fern.png" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
    -format '%[fx:round(mean*w*h)]' info:)
[ "$green" -gt 20000 ] || fail "no fern in the picture ($green green pixels)"

for size in abc 0x10 10x 99999x10; do
    if "$vandrel" --render "$work/bad.png" --size "$size" 2>"$work/err"; then
        fail "size '$size' was accepted"
    fi
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "size '$size': expected one line on stderr"
done
if "$vandrel" --render "$work/missing/folder/fern.png" 2>"$work/err"; then
    fail "an unwritable path was accepted"
fi
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "unwritable path: expected one line on stderr"
# A write that fails half-way (a file-size limit standing in for a full disk) leaves the old
# picture whole, and nothing beside it.
cp "$work/fern.png" "$work/old.png"
before=$(md5sum <"$work/old.png")
if (ulimit -f 8 && "$vandrel" --render "$work/old.png") 2>"$work/err"; then
    fail "a render past the file-size limit was reported as written"
fi
[ "$(md5sum <"$work/old.png")" = "$before" ] || fail "a failed render damaged the old picture"
grep -q "impossible d'écrire .*old.png : le fichier dépasse la taille permise" "$work/err" ||
    fail "the failed render does not say why in French: $(cat "$work/err")"
[ -z "$(find "$work" -name '.old.png*')" ] || fail "a failed render left a file behind"

# Not a regular file, or a path through a file: refused at once with the reason in French.
mkfifo "$work/pipe"
touch "$work/plain"
for target in "$work/pipe" "$work/plain/fern.png"; do
    status=0
    timeout 10 "$vandrel" --render "$target" 2>"$work/err" || status=$?
    [ "$status" -ne 124 ] || fail "rendering to $target hung"
    [ "$status" -eq 1 ] || fail "rendering to $target ended with status $status, not 1"
    grep -qE "c'est un tube nommé|un élément du chemin n'est pas un dossier" "$work/err" ||
        fail "rendering to $target: no French reason: $(cat "$work/err")"
done
[ -p "$work/pipe" ] || fail "the named pipe was replaced"

# A name that is not valid UTF-8 is written under that very name.
odd="$work/caf"$'\xe9'".png"
"$vandrel" --render "$odd" --size 16x16 || fail "render to a non-UTF-8 name failed"
[ "$(identify -format '%wx%h' "$odd")" = "16x16" ] || fail "the non-UTF-8 name was not used"
# The same version line as the About box.
[ "$("$vandrel" --version)" = "vandrel version 1, 0, 0, 1" ] || fail "--version: $("$vandrel" --version)"
# With a fern file: the fern written by other programs, rows in their own order, with the start
# view draws the start picture pixel for pixel; without a view it is framed in the picture with a
# margin of 5% on each side of the limiting dimension, centred; another figure draws something
# else; a faulty file is refused.
examples=$(dirname "$0")/../../examples
"$vandrel" --render "$work/start.png" --size 640x480 || fail "render failed"
sed '/^}/i ; vandrel-view 50 0 0' "$examples/fougere.ifs" >"$work/start-view.ifs"
"$vandrel" --render "$work/file.png" --size 640x480 "$work/start-view.ifs" ||
    fail "render of the fern with the start view failed"
[ "$(compare -metric AE "$work/start.png" "$work/file.png" null: 2>&1)" = 0 ] ||
    fail "the fern with the start view does not draw the start picture"
# A view with the window it was set in shows that region in a picture of another size: at
# scale 100 in 1000x1400 the fern's origin is the centre, so in 500x700 it is the view
# scale 50, pan -250 -350.
sed '/^}/i ; vandrel-view 100 0 0\n; vandrel-window 1000 1400' "$examples/fougere.ifs" \
    >"$work/windowed.ifs"
sed '/^}/i ; vandrel-view 50 -250 -350' "$examples/fougere.ifs" >"$work/placed.ifs"
"$vandrel" --render "$work/windowed.png" --size 500x700 "$work/windowed.ifs" ||
    fail "render of a view with its window failed"
"$vandrel" --render "$work/placed.png" --size 500x700 "$work/placed.ifs" ||
    fail "render of the placed view failed"
[ "$(compare -metric AE "$work/windowed.png" "$work/placed.png" null: 2>&1)" = 0 ] ||
    fail "a view with its window does not show the same region in another size"
"$vandrel" --render "$work/framed.png" --size 640x480 "$examples/fougere.ifs" ||
    fail "render of fougere.ifs failed"
# The box of what is not white: WIDTHxHEIGHT+LEFT+TOP.
IFS='x+' read -r w h x y <<<"$(convert "$work/framed.png" -format '%@' info:)"
left=$x right=$((640 - x - w)) top=$y bottom=$((480 - y - h))
[ "$left" -ge 30 ] && [ "$right" -ge 30 ] && [ "$top" -ge 22 ] && [ "$bottom" -ge 22 ] ||
    fail "fougere.ifs is not inside the margins: $w x $h at $x,$y"
[ $((left - right)) -le 2 ] && [ $((right - left)) -le 2 ] &&
    [ $((top - bottom)) -le 2 ] && [ $((bottom - top)) -le 2 ] ||
    fail "fougere.ifs is not centred: $w x $h at $x,$y"
[ "$left" -le 35 ] || [ "$top" -le 27 ] || fail "fougere.ifs does not fill the picture: $w x $h at $x,$y"
"$vandrel" --render "$work/triangle.png" --size 640x480 "$examples/sierpinski.ifs" ||
    fail "render of sierpinski.ifs failed"
[ "$(compare -metric AE "$work/start.png" "$work/triangle.png" null: 2>&1)" != 0 ] ||
    fail "sierpinski.ifs draws the start picture"
printf 'fern3d(3D) {\n 0 0 0 0 .18 0 0 0 0 0 0 0 .01\n}\n' >"$work/space.ifs"
if "$vandrel" --render "$work/space.png" "$work/space.ifs" 2>"$work/err"; then
    fail "a 3-D entry was accepted"
fi
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'ligne 1 : ' "$work/err" ||
    fail "3-D entry: expected one line naming line 1 on stderr, got: $(cat "$work/err")"
[ ! -e "$work/space.png" ] || fail "a picture was written for a faulty file"
# A file that holds no figure at all (a letter, the XML of another program) is not drawn as the
# start fern: it is refused with what to do, and nothing is written. An empty file is a document
# saved with nothing in it: the start picture.
printf 'Chère Madame,\nveuillez trouver ci-joint\n' >"$work/lettre.txt"
printf '<?xml version="1.0"?>\n<figures><figure name="x"/></figures>\n' >"$work/autre.xml"
for other in lettre.txt autre.xml; do
    status=0
    "$vandrel" --render "$work/other.png" "$work/$other" 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] || fail "$other ended with status $status, not 1"
    [ "$(wc -l <"$work/err")" -eq 1 ] &&
        grep -q "^vandrel : impossible d'ouvrir le document .*$other : le fichier ne contient aucune figure .* Choisissez un fichier .ifs" \
            "$work/err" || fail "$other said: $(cat "$work/err")"
    [ ! -e "$work/other.png" ] || fail "a picture was written for $other"
done
: >"$work/vide.ifs"
"$vandrel" --render "$work/empty.png" --size 640x480 "$work/vide.ifs" ||
    fail "render of an empty file failed"
[ "$(compare -metric AE "$work/start.png" "$work/empty.png" null: 2>&1)" = 0 ] ||
    fail "an empty file does not draw the start picture"

# --density: the figure's density picture, framed as the points picture is, in colours other
# than the points' green, the same bytes whatever the threads; nothing said on a standard error
# that is not a terminal, the progress on one that is; a faulty file writes nothing.
for threads in 1 3; do
    VANDREL_THREADS=$threads "$vandrel" --render "$work/dense$threads.png" --size 320x240 \
        --density --quality 20 "$examples/fougere.ifs" 2>"$work/err" ||
        fail "density render on $threads threads failed: $(cat "$work/err")"
    [ ! -s "$work/err" ] || fail "density render wrote to a standard error that is a file"
done
cmp -s "$work/dense1.png" "$work/dense3.png" || fail "one thread and three draw other bytes"
[ "$(identify -format '%wx%h' "$work/dense1.png")" = "320x240" ] || fail "wrong density size"
[ "$(identify -format '%k' "$work/dense1.png")" -gt 50 ] ||
    fail "the density picture has few colours: $(identify -format '%k' "$work/dense1.png")"
IFS='x+' read -r w h x y <<<"$(convert "$work/dense1.png" -format '%@' info:)"
[ "$x" -ge 10 ] && [ "$y" -ge 8 ] && [ $((x + w)) -le 310 ] && [ $((y + h)) -le 232 ] &&
    [ "$h" -ge 180 ] || fail "the density picture is not framed: $w x $h at $x,$y"
"$vandrel" --render "$work/dense-more.png" --size 320x240 --density --quality 60 \
    "$examples/fougere.ifs" || fail "density render at quality 60 failed"
[ "$(compare -metric AE "$work/dense1.png" "$work/dense-more.png" null: 2>&1)" != 0 ] ||
    fail "quality 60 draws the picture of quality 20"
script -qec "'$vandrel' --render '$work/dense-tty.png' --size 64x48 --density --quality 20" \
    /dev/null >"$work/tty" || fail "density render on a terminal failed: $(cat "$work/tty")"
grep -q "vandrel : densité 100 %" "$work/tty" || fail "no progress on a terminal: $(cat "$work/tty")"
if "$vandrel" --render "$work/space.png" --density "$work/space.ifs" 2>"$work/err"; then
    fail "a 3-D entry was accepted for a density picture"
fi
[ ! -e "$work/space.png" ] || fail "a density picture was written for a faulty file"
# Thin pictures within the limits (16384 a side, 67 million pixels) are drawn, with fewer cells
# a pixel where two would pass the side limit. Their size is read from the PNG's header, as
# ImageMagick's policy refuses sides past 16000.
png_size() { od -An -tu4 --endian=big -j16 -N8 "$1" | awk '{print $1 "x" $2}'; }
for size in 1x8193 256x9000 511x8193 16384x256; do
    "$vandrel" --render "$work/thin.png" --size "$size" --density --quality 1 \
        "$examples/fougere.ifs" 2>"$work/err" || fail "density render at $size failed: $(cat "$work/err")"
    [ "$(png_size "$work/thin.png")" = "$size" ] || fail "wrong size for $size: $(png_size "$work/thin.png")"
done
# --max-points caps the points of a large picture: fewer points per pixel, another picture,
# the same bytes on every run.
"$vandrel" --render "$work/capped.png" --size 320x240 --density --quality 20 --max-points 20000 \
    "$examples/fougere.ifs" || fail "density render with --max-points failed"
[ "$(compare -metric AE "$work/dense1.png" "$work/capped.png" null: 2>&1)" != 0 ] ||
    fail "--max-points 20000 draws the picture of 320x240 at quality 20"
"$vandrel" --render "$work/capped-again.png" --size 320x240 --density --quality 20 \
    --max-points 20000 "$examples/fougere.ifs" || fail "density render with --max-points failed"
cmp -s "$work/capped.png" "$work/capped-again.png" || fail "--max-points draws other bytes each run"
"$vandrel" --render "$work/uncapped.png" --size 320x240 --density --quality 20 \
    --max-points 10000000 "$examples/fougere.ifs" || fail "density render with --max-points failed"
cmp -s "$work/dense1.png" "$work/uncapped.png" || fail "a cap above the quality's points changes the picture"

# Deeper pictures of the same figure: a 16-bit PNG and OpenEXR in half floats and in floats, each
# channel rounding (floor(v * 255 + 0.5)) to the 8-bit picture's byte; the 16-bit values carry
# more than 8 bits (not multiples of 257). The PNGs are read by ImageMagick, the OpenEXR files'
# headers by exrheader (the unit tests read their values through the library).
"$vandrel" --render "$work/deep8.png" --size 48x36 --density --quality 50 "$examples/fougere.ifs" ||
    fail "8-bit density render failed"
"$vandrel" --render "$work/deep16.png" --size 48x36 --density --quality 50 --depth 16 \
    "$examples/fougere.ifs" || fail "16-bit density render failed"
[ "$(identify -format '%z %[channels]' "$work/deep16.png")" = "16 srgb" ] ||
    fail "the 16-bit picture is $(identify -format '%z %[channels]' "$work/deep16.png")"
# One channel value a line, as ImageMagick reads it at 16 bits.
channels16() { convert "$1" -depth 16 -endian MSB rgb:- | od -An -v -tu2 --endian=big -w2 | tr -d ' '; }
channels8() { convert "$1" -depth 8 rgb:- | od -An -v -tu1 -w1 | tr -d ' '; }
channels8 "$work/deep8.png" >"$work/bytes8"
[ "$(wc -l <"$work/bytes8")" -eq $((48 * 36 * 3)) ] || fail "the 8-bit picture has $(wc -l <"$work/bytes8") values"
channels16 "$work/deep16.png" >"$work/values16"
paste "$work/bytes8" "$work/values16" | awk '
    { if (int($2 * 255 / 65535 + 0.5) != $1) bad++; if ($2 > 0 && $2 < 65535) between++
      if ($2 % 257 != 0) finer++ }
    END { if (bad > 0 || between < 200 || finer < between * 0.9) { print bad + 0, between + 0, finer + 0; exit 1 } }' \
    >"$work/awk" ||
    fail "the 16-bit picture does not round to the 8-bit one (wrong, inside 0 .. 1, finer): $(cat "$work/awk")"
for depth in 16 32; do
    "$vandrel" --render "$work/deep$depth.exr" --size 48x36 --density --quality 50 \
        --depth "$depth" "$examples/fougere.ifs" || fail "OpenEXR render at $depth bits failed"
    exrheader "$work/deep$depth.exr" >"$work/header" || fail "exrheader cannot read deep$depth.exr"
    # R, G and B in half floats (16 bits) or floats (32), and no alpha.
    [ "$(grep -cE "^ +[RGB], $depth-bit floating-point" "$work/header")" -eq 3 ] &&
        ! grep -qE '^ +A,' "$work/header" || fail "deep$depth.exr is not RGB at $depth bits: $(cat "$work/header")"
    grep -q "dataWindow.*(0 0) - (47 35)" "$work/header" || fail "deep$depth.exr is not 48x36"
done
"$vandrel" --render "$work/deep16.EXR" --size 48x36 --density --quality 50 "$examples/fougere.ifs" ||
    fail "OpenEXR render with no --depth failed"
exrheader "$work/deep16.EXR" | grep -q "16-bit floating-point" || fail "OpenEXR is not half floats by default"

# A termination signal while the picture is written (its flush held for seconds by strace) or
# drawn ends the program as the signal ends it, with no temporary file and no picture left.
for signal in TERM HUP; do
    for moment in writing drawing; do
        rm -f "$work/sig.png" "$work"/.sig.png.*
        if [ "$moment" = writing ]; then
            strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=3000000 \
                "$vandrel" --render "$work/sig.png" --size 64x64 &
            tracer=$!
            for _ in $(seq 100); do
                compgen -G "$work/.sig.png.*" >/dev/null && break
                sleep 0.1
            done
            compgen -G "$work/.sig.png.*" >/dev/null || fail "no temporary file appeared"
            target=$(pgrep -P "$tracer")
        else
            "$vandrel" --render "$work/sig.png" --size 2000x2000 --density --quality 100000 &
            tracer=$!
            target=$tracer
            # Drawing once its threads run.
            for _ in $(seq 100); do
                [ "$(ls /proc/"$target"/task 2>/dev/null | wc -l)" -ge 2 ] && break
                sleep 0.1
            done
        fi
        start=$SECONDS
        kill -"$signal" "$target"
        status=0
        wait "$tracer" || status=$?
        [ "$status" -eq $((128 + $(kill -l "$signal"))) ] ||
            fail "SIG$signal while $moment: status $status"
        [ $((SECONDS - start)) -le 10 ] || fail "SIG$signal while $moment took $((SECONDS - start)) s"
        [ -z "$(find "$work" -name '.sig.png*')" ] || fail "SIG$signal while $moment left $(ls -A "$work")"
        [ ! -e "$work/sig.png" ] || fail "SIG$signal while $moment wrote the picture"
    done
done
echo PASS
