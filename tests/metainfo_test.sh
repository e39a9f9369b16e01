#!/usr/bin/env bash
# The AppStream metadata as software centres read it: valid without the network, released at
# the project's version, and showing screenshots that the project holds. Skipped (77) without
# appstreamcli.
#
#   tests/metainfo_test.sh PROJECT_ROOT
set -uo pipefail

root=$1
metainfo=$root/share/metainfo/vandrel.metainfo.xml
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v appstreamcli >/dev/null || {
    echo "SKIP: appstreamcli is not installed"
    exit 77
}

# The id is the desktop entry's name, vandrel, which has no domain to reverse: that one hint
# is kept a hint, and any other warning or error fails.
report=$(appstreamcli validate --no-net --pedantic --override=cid-desktopapp-is-not-rdns=info \
    "$metainfo" 2>&1) || fail "appstreamcli refuses the metadata:"$'\n'"$report"

version=$(sed -n 's/^project(vandrel VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
released=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[ -n "$version" ] && [ "$released" = "$version" ] ||
    fail "the latest release is '$released', the project's version '$version'"

shots=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo" | sed 's/.*>\([^<]*\)<.*/\1/')
[ -n "$shots" ] || fail "no screenshot"
while read -r url; do
    [ -f "$root/share/screenshots/${url##*/}" ] ||
        fail "the screenshot $url is not in share/screenshots"
done <<<"$shots"
echo PASS
