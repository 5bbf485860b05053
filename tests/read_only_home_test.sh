#!/usr/bin/env bash
# The build with a home that cannot be written (where the compiler cache keeps its folder unless
# CCACHE_DIR says otherwise): it goes on without the cache, says so, and names CCACHE_DIR; its
# compiles succeed. The home is read-only by its mode for an ordinary user, and by a read-only
# mount in a private namespace for root. A small library stands for the build: every compile
# takes the same launcher.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/build"
command -v ccache >/dev/null || { echo "ccache is not installed: nothing to test"; exit 0; }
# The build itself, with HOME the given folder and the cache's own settings cleared.
build_with_home='env -u CCACHE_DIR -u XDG_CACHE_HOME -u CCACHE_TEMPDIR HOME="$1" MERGEON_BUILD_DIR="$2" \
    MERGEON_BUILD_TARGETS=clib MERGEON_BUILD_JOBS=2 "$3/tools/build"'
if [ "$(id -u)" -ne 0 ]; then
  # An ordinary user's own folder of mode 0555 is read-only to that user: no namespace needed
  # (and none could be made without root).
  chmod 0555 "$work/home"
  trap 'chmod 0755 "$work/home"; rm -rf "$work"' EXIT
  if touch "$work/home/written" 2>/dev/null; then
    echo "FAIL: the home is still writable after chmod 0555"
    exit 1
  fi
  output=$(bash -c "$build_with_home" _ "$work/home" "$work/build" "$root" 2>&1)
else
  # Root writes through any mode: the home is read-only inside a private mount namespace only;
  # the build folder is writable.
  output=$(unshare --mount --propagation private bash -c '
    { mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"; } || exit 90
    touch "$1/written" 2>/dev/null && exit 91
    '"$build_with_home" _ "$work/home" "$work/build" "$root" 2>&1)
fi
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
