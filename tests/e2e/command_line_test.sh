#!/usr/bin/env bash
# The command line without a window: the usage on request, and every unknown option, surplus
# argument or option out of place refused with its reason and the usage, status 2; a named
# pipe or a faulty fern file given to print refused at once; a printer that does not exist
# named with what to do.
set -uo pipefail

vandrel=$1
source "$(dirname "$0")/common.sh"
# run ARGS...: runs vandrel with no display; its status is in $status.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$vandrel" "$@" >"$work/out" 2>"$work/err"
    status=$?
}

for help in --help -h; do
    run "$help"
    [ "$status" -eq 0 ] || fail "$help ended with status $status"
    grep -q '^usage : vandrel \[FICHIER\]$' "$work/out" || fail "$help did not print the usage"
    grep -q -- '--render SORTIE.png \[--size LxH\]' "$work/out" || fail "$help leaves out --render"
    [ ! -s "$work/err" ] || fail "$help wrote to stderr: $(cat "$work/err")"
done

run --version
[ "$status" -eq 0 ] && grep -q '^vandrel ' "$work/out" || fail "--version did not answer"

# Standard output that cannot be written (a full disk) is an error, said on standard error.
for asked in --help --version; do
    env -u DISPLAY "$vandrel" "$asked" >/dev/full 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$asked >/dev/full ended with status $status, not 1"
    grep -q "^vandrel : impossible d'écrire sur la sortie standard : le disque est plein" \
        "$work/err" || fail "$asked >/dev/full said: $(cat "$work/err")"
done

# Names the system refuses are not missing files: the reason is the system's.
ln -s loop "$work/loop"
long="$work/$(printf 'n%.0s' $(seq 300)).ifs"
while IFS='|' read -r name reason; do
    run --render "$work/out.png" "$name"
    [ "$status" -eq 1 ] || fail "--render of $name ended with status $status"
    grep -q "^vandrel : impossible d'ouvrir le document .* : $reason" "$work/err" ||
        fail "--render of $name said: $(cat "$work/err")"
done <<CASES
$work/loop|les liens symboliques forment une boucle
$long|le nom est trop long
CASES

# A picture that does not fit in memory says so, with what to do; not under a sanitizer,
# which needs more address space than the limit leaves. (grep reads ldd's whole list: with
# pipefail, a grep -q that ends first would fail the pipeline.)
if ! ldd "$vandrel" | grep 'lib[at]san' >/dev/null; then
    (ulimit -v 400000 && run --render "$work/big.png" --size 16384x16384 && exit "$status")
    status=$?
    [ "$status" -eq 1 ] || fail "--render too large for memory ended with status $status"
    grep -q "^vandrel : l'image de 16384 × 16384 pixels ne tient pas en mémoire ; choisissez une taille plus petite" \
        "$work/err" || fail "--render too large for memory said: $(cat "$work/err")"
    (ulimit -v 400000 && run --render "$work/big.png" --size 8000x8000 --density --quality 1 &&
        exit "$status")
    status=$?
    [ "$status" -eq 1 ] || fail "--density too large for memory ended with status $status"
    grep -q "^vandrel : l'image de 8000 × 8000 pixels ne tient pas en mémoire ; choisissez une taille plus petite" \
        "$work/err" || fail "--density too large for memory said: $(cat "$work/err")"
fi
# Past the density picture's most cells: refused, with what to do.
run --render "$work/big.png" --size 16384x16384 --density
[ "$status" -eq 1 ] || fail "--density past its most cells ended with status $status"
grep -q "^vandrel : l'image de 16384 × 16384 pixels est trop grande pour le rendu en densité .* ; choisissez une taille plus petite" \
    "$work/err" || fail "--density past its most cells said: $(cat "$work/err")"
[ ! -e "$work/big.png" ] || fail "a picture too large was written"

while IFS='|' read -r arguments reason; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    run $arguments
    [ "$status" -eq 2 ] || fail "'$arguments' ended with status $status, not 2"
    [ "$(head -n1 "$work/err")" = "vandrel : $reason" ] ||
        fail "'$arguments' said: $(head -n1 "$work/err")"
    grep -q '^usage : vandrel' "$work/err" || fail "'$arguments' did not give the usage"
    [ ! -s "$work/out" ] || fail "'$arguments' wrote to stdout"
done <<'CASES'
--size 5x5|--size ne s'emploie qu'avec --render
--density|--density ne s'emploie qu'avec --render
--render o.png --quality 300|--quality ne s'emploie qu'avec --density
--render o.png --max-points 1000|--max-points ne s'emploie qu'avec --density
--render o.png --density --quality|l'option --quality demande N
a b c|argument en trop : b
--version x y|argument en trop : x
--frobnicate|option inconnue : --frobnicate
/p|l'option /p demande FICHIER
CASES
# A quality that is not a whole number of points per pixel from 1 to 100000: status 2, one line.
for quality in 0 -5 abc 2.5 1e3 100001 99999999; do
    run --render "$work/q.png" --density --quality "$quality"
    [ "$status" -eq 2 ] || fail "--quality $quality ended with status $status, not 2"
    [ "$(cat "$work/err")" = "vandrel : qualité '$quality' invalide (attendu un nombre de points par pixel, de 1 à 100000)" ] ||
        fail "--quality $quality said: $(cat "$work/err")"
    [ ! -e "$work/q.png" ] || fail "--quality $quality wrote a picture"
done
# A cap on the points that is not a whole number from 1 to 10^12: status 2, one line.
for points in 0 -5 abc 2.5 1e3 1000000000001 99999999999999; do
    run --render "$work/q.png" --density --max-points "$points"
    [ "$status" -eq 2 ] || fail "--max-points $points ended with status $status, not 2"
    [ "$(cat "$work/err")" = "vandrel : nombre de points '$points' invalide (attendu un nombre entier, de 1 à 1000000000000)" ] ||
        fail "--max-points $points said: $(cat "$work/err")"
    [ ! -e "$work/q.png" ] || fail "--max-points $points wrote a picture"
done
# A depth that is not 8, 16 or 32 bits a channel, or not one the output's format takes: status 2,
# one line, no picture.
depth_error="profondeur '%s' invalide (attendu 8 ou 16 bits par canal en PNG, 16 ou 32 en OpenEXR)"
while IFS='|' read -r output depth said; do
    [ -n "$said" ] || said=$(printf "$depth_error" "$depth")
    run --render "$work/$output" --density --depth "$depth"
    [ "$status" -eq 2 ] || fail "--depth $depth for $output ended with status $status, not 2"
    [ "$(cat "$work/err")" = "vandrel : $said" ] || fail "--depth $depth for $output said: $(cat "$work/err")"
    [ ! -e "$work/$output" ] || fail "--depth $depth wrote $output"
done <<'CASES'
d.png|0|
d.png|12|
d.exr|24|
d.exr|-16|
d.png|16bits|
d.png|32|--depth 32 ne s'écrit qu'en OpenEXR ; nommez la sortie .exr, ou choisissez --depth 8 ou 16 pour un PNG
d.exr|8|une image OpenEXR (.exr) s'écrit en 16 ou 32 bits par canal ; choisissez --depth 16 ou 32, ou nommez la sortie .png
CASES
run --render "$work/points.exr"
[ "$status" -eq 2 ] && grep -q "ne se dessine qu'en densité ; ajoutez --density" "$work/err" ||
    fail "a points picture in OpenEXR: status $status, said $(cat "$work/err")"
[ ! -e "$work/points.exr" ] || fail "a points picture was written in OpenEXR"
# Printing a named pipe would wait for a writer: refused at once, with the reason.
mkfifo "$work/pipe"
run /p "$work/pipe"
[ "$status" -eq 1 ] || fail "/p on a named pipe ended with status $status"
grep -q "impossible d'imprimer .*pipe : c'est un tube nommé" "$work/err" ||
    fail "/p on a named pipe said: $(cat "$work/err")"
# A faulty fern file is refused before any printer is looked for, as --render refuses it.
printf 'fern3d(3D) {\n  0 0 0 0 .18 0 0 0 0 0 0 0 .01\n}\n' >"$work/faux.ifs"
run /p "$work/faux.ifs"
[ "$status" -eq 1 ] || fail "/p of a faulty file ended with status $status"
grep -q "^vandrel : impossible d'ouvrir le document .*faux.ifs : .*3-D" "$work/err" ||
    fail "/p of a faulty file said: $(cat "$work/err")"
: >"$work/fern.vdr"
run /pt "$work/fern.vdr" vandrel-aucune-imprimante
[ "$status" -eq 1 ] || fail "/pt to a missing printer ended with status $status"
grep -q "^vandrel : l'imprimante vandrel-aucune-imprimante est introuvable ; .*lpstat" "$work/err" ||
    fail "/pt to a missing printer said: $(cat "$work/err")"
echo PASS
