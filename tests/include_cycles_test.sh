#!/usr/bin/env bash
# No two of the project's files include each other through any chain of #include "..." lines.
# A source and its header count as one file (app/Foo.cpp and app/Foo.h are app/Foo), so a
# header that needs its neighbour's source is a loop too. Each loop found is printed.
#
#   tests/include_cycles_test.sh PROJECT_ROOT
set -uo pipefail

root=$1
cd "$root" || exit 1
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
        sed 's|^\./||')
fi

# Includes name a file without its folder; every name is the project's only file of that name.
declare -A node_of
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    name=${file##*/}
    if [ -n "${node_of[$name]:-}" ]; then
        echo "FAIL: two files are named $name: ${node_of[$name]} and ${file%.*}" >&2
        exit 1
    fi
    node_of[$name]=${file%.*}
done

edges=$(for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    from=${file%.*}
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
        while read -r included; do
            to=${node_of[${included##*/}]:-}
            # A name outside the project, or a file that includes its own header.
            [ -z "$to" ] || [ "$to" = "$from" ] && continue
            echo "$from $to"
        done
done)

if ! report=$(tsort <<<"$edges" 2>&1 >/dev/null); then
    echo "FAIL: files include each other through a chain of includes:" >&2
    sed -n 's/^tsort: //p' <<<"$report" | grep -v 'input contains a loop' | sed 's/^/  /' >&2
    exit 1
fi
echo "PASS: $(wc -l <<<"$edges") includes between ${#node_of[@]} files, no loop"
