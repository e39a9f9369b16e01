#!/usr/bin/env bash
# The set-up scripts: scripts/run installs nothing that only the tests need; scripts/test runs
# the legs it is asked for, each in a folder of its own that neither scripts/run nor the
# README's benchmark command builds in.
#
#   tests/scripts_test.sh PROJECT_ROOT
set -uo pipefail

root=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

run_set=$("$root/scripts/install-deps" --list)
test_set=$("$root/scripts/install-deps" test --list)
for tool in libgtest-dev libbenchmark-dev clang libclang-rt-14-dev jackd2 liblo-tools xvfb openbox xdotool \
    x11-xserver-utils \
    imagemagick openexr ccache appstream; do
    grep -qx "$tool" <<<"$run_set" && fail "scripts/run would install $tool, which only the tests need"
    grep -qx "$tool" <<<"$test_set" || fail "scripts/test would not install $tool"
done
while read -r package; do
    grep -qx "$package" <<<"$test_set" || fail "the test set leaves out $package"
done <<<"$run_set"

plan() { VANDREL_TEST_PLAN=1 "$root/scripts/test" "$@"; }
[ "$(plan | cut -d' ' -f1 | tr '\n' ' ')" = "release asan tsan fuzz " ] ||
    fail "scripts/test alone does not run every leg: $(plan)"
[ "$(plan asan release | cut -d' ' -f1 | tr '\n' ' ')" = "release asan " ] ||
    fail "scripts/test asan release runs: $(plan asan release)"
plan tsan frobnicate >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown leg is not refused"

# Every GoogleTest program of the tests runs in scripts/test's shuffled orders.
programs=$(grep -oE '^(gtest_discover_tests|vandrel_add_gui_test)\([a-z_]+' "$root/tests/CMakeLists.txt" |
    cut -d'(' -f2 | sort -u)
[ -n "$programs" ] || fail "no test program found in tests/CMakeLists.txt"
for program in $programs; do
    grep -qE "^    \"$program( |\")" "$root/scripts/test" ||
        fail "scripts/test does not run $program in shuffled orders"
done

# No two builds share a folder: the legs', scripts/run's and the benchmarks'.
run_folder=$(grep -o -- '-B [^ ]*' "$root/scripts/run" | cut -d' ' -f2 | sort -u)
bench_folder=$(grep -o -- 'cmake -S \. -B [^ ]*' "$root/README.md" | cut -d' ' -f5 | sort -u)
[ "$(wc -l <<<"$run_folder")" -eq 1 ] && [ "$(wc -l <<<"$bench_folder")" -eq 1 ] ||
    fail "scripts/run or the benchmark command builds in more than one folder"
folders=$( (plan | cut -d' ' -f2; echo "$run_folder"; echo "$bench_folder") | sort)
[ -z "$(uniq -d <<<"$folders")" ] || fail "two builds share a folder: $(uniq -d <<<"$folders")"
echo PASS
