#!/usr/bin/env bash
# A build folder of another name gets the compiler cache's hits: one library with its unity
# sources and its precompiled header (the compiles whose command lines name the build folder) is
# built in one new folder, filling an empty cache, then in a second folder of another name; every
# compile of the second must be a hit, but one that compiles a path of its build folder in (the
# codec helper's, given as a definition): its object differs. Counted from the cache's statistics
# and its log, not timed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v ccache >/dev/null || { echo "ccache is not installed: nothing to test"; exit 0; }
work=$(mktemp -d)
# The folders stand where a user's would, inside the source folder, under names of their own.
first="$root/build-cache-test-$$-first"
second="$root/build-cache-test-$$-other"
trap 'rm -rf "$work" "$first" "$second"' EXIT
export CCACHE_DIR="$work/cache"
unset CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_DISABLE
counted() { ccache --print-stats | awk -v key="$1" '$1 == key { print $2 }'; }
build() {
  MERGEON_BUILD_DIR="$1" MERGEON_BUILD_TARGETS=vcl_runtime MERGEON_BUILD_JOBS=2 "$root/tools/build" >"$work/log" 2>&1 ||
    { echo "FAIL: the build in $1 failed:"; tail -20 "$work/log"; exit 1; }
}
build "$first"
filled=$(counted cache_miss)
ccache --zero-stats >/dev/null
export CCACHE_LOGFILE="$work/second.log"
build "$second"
unset CCACHE_LOGFILE
# The command lines of the second build's misses, each compile's lines told apart by its process.
missed=$(awk '/ Command line: / { line[$2] = $0 } / Result: cache_miss$/ { print line[$2] }' "$work/second.log")
unexpected=$(grep -v -- "-D[A-Za-z_]*=\"$second/" <<<"$missed" | grep .)
hits=$(($(counted direct_cache_hit) + $(counted preprocessed_cache_hit)))
misses=$(counted cache_miss)
echo "first folder: $filled compiles cached; second folder: $hits hits, $misses misses"
fail=0
[ "$filled" -ge 2 ] || { echo "FAIL: the first build cached $filled compiles (the header and a unit at least)"; fail=1; }
[ -z "$unexpected" ] || { echo "FAIL: compiles of the second folder missed the cache:"; echo "$unexpected"; fail=1; }
[ $((hits + misses)) -eq "$filled" ] || { echo "FAIL: $hits hits and $misses misses for $filled compiles"; fail=1; }
[ "$hits" -ge 2 ] || { echo "FAIL: $hits hits (the header and a unit at least)"; fail=1; }
[ $fail -eq 0 ] && echo "a build folder of another name hits the compiler cache: passed"
exit $fail
