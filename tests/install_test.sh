#!/usr/bin/env bash
# The installed program carries no path of the machine that built it (neither the source nor
# the build tree), its examples are installed where it looks for them, and the desktop finds
# its thumbnailer and its AppStream metadata, which name the installed program and desktop
# entry.
#
#   tests/install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

build=$(realpath "$1")
source_dir=$(realpath "$2")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Stripped, as a package ships it: a build with debug information (the sanitizer legs) keeps
# its folders there for the debugger, which is not what is installed.
cmake --install "$build" --prefix "$prefix" --strip >"$prefix/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$prefix/install.log")"
program="$prefix/bin/vandrel"
[ -x "$program" ] || fail "no program installed in bin/"
# Texts in 8-bit characters and in Qt's 16-bit ones.
texts() { strings -a "$program" && strings -a -e l "$program"; }
for path in "$source_dir" "$build"; do
    if texts | grep -F "$path" >/dev/null; then
        fail "the installed program holds the path $path: $(texts | grep -F "$path" | head -n 3)"
    fi
done
[ -f "$prefix/share/vandrel/examples/fougere.ifs" ] ||
    fail "the examples are not in share/vandrel/examples beside bin/"

thumbnailer="$prefix/share/thumbnailers/vandrel.thumbnailer"
[ -f "$thumbnailer" ] || fail "no thumbnailer in share/thumbnailers"
for key in TryExec Exec; do
    named=$(sed -n "s/^$key=\([^ ]*\).*/\1/p" "$thumbnailer")
    [ -n "$named" ] && [ -f "$prefix/bin/$named" ] && [ -x "$prefix/bin/$named" ] ||
        fail "the thumbnailer's $key runs '$named', not installed in bin/"
done
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
[ "$(wc -l <<<"$metainfo")" -eq 1 ] && [ -f "$metainfo" ] ||
    fail "not one AppStream file in share/metainfo: $metainfo"
id=$(sed -n 's/.*<id>\(.*\)<\/id>.*/\1/p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] ||
    fail "$(basename "$metainfo") holds the id '$id'"
launchable=$(sed -n 's/.*<launchable type="desktop-id">\(.*\)<\/launchable>.*/\1/p' "$metainfo")
[ "$launchable" = "$id.desktop" ] && [ -f "$prefix/share/applications/$launchable" ] ||
    fail "the metadata launches '$launchable', which is not the installed desktop entry $id.desktop"
echo PASS
