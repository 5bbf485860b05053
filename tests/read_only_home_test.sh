#!/usr/bin/env bash
# The build with a home that cannot be written (where the compiler cache keeps its folder unless
# CCACHE_DIR says otherwise): it goes on without the cache, says so, and names CCACHE_DIR; its
# compiles succeed. Run in a private mount namespace in which the home is mounted read-only. A
# small library stands for the build: every compile takes the same launcher.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/build"
command -v ccache >/dev/null || { echo "ccache is not installed: nothing to test"; exit 0; }
# The home is read-only inside the namespace only; the build folder is writable.
output=$(unshare --mount --propagation private bash -c '
  { mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"; } || exit 90
  touch "$1/written" 2>/dev/null && exit 91
  env -u CCACHE_DIR -u XDG_CACHE_HOME -u CCACHE_TEMPDIR HOME="$1" MERGEON_BUILD_DIR="$2" \
    MERGEON_BUILD_TARGETS=clib MERGEON_BUILD_JOBS=2 "$3/tools/build"' _ "$work/home" "$work/build" "$root" 2>&1)
status=$?
fail=0
failed() { echo "FAIL: $*"; fail=1; }
case $status in
  90) echo "FAIL: the home could not be mounted read-only here"; exit 1 ;;
  91) echo "FAIL: the home is still writable inside the namespace"; exit 1 ;;
esac
[ $status -eq 0 ] || failed "the build failed (exit $status): $(tail -20 <<<"$output")"
grep -q "building without it" <<<"$output" || failed "the build does not say it goes on without the cache: $(tail -20 <<<"$output")"
grep -q "CCACHE_DIR" <<<"$output" || failed "CCACHE_DIR is not named"
grep -qi "ccache: error" <<<"$output" && failed "a compile still went through the cache: $(grep -i 'ccache: error' <<<"$output" | head -3)"
[ $fail -eq 0 ] && echo "a read-only home builds without the compiler cache and names CCACHE_DIR: passed"
exit $fail
