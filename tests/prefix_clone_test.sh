#!/usr/bin/env bash
# A clone of the build's prefix switched to another driver, as the X11 tests' prefix is while
# the other test programs run, writes nothing into the files it shares by hard links with the
# build's prefix and so with every other clone: a program in another clone may be reading them.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${MERGEON_WINEPREFIX_BASE:?the build\'s prefix}
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" timeout 20 wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
unset DISPLAY
"$root/tools/clone-wineprefix" "$base" "$work/prefix" || { echo "FAIL: no clone"; exit 1; }
# Each shared file by its identity, size and the time its contents were last written.
shared() { find "$base" -type f -printf '%i %s %T@ %P\n' | sort; }
before=$(shared)
timeout 300 "$root/tools/make-wineprefix" "$work/prefix" x11 >/dev/null 2>&1 || { echo "FAIL: the switch failed"; exit 1; }
changed=$(diff <(echo "$before") <(shared) | grep '^>' | cut -d' ' -f5-)
if [ -n "$changed" ]; then
  echo "FAIL: the switch wrote into the build's prefix:"
  echo "$changed"
  exit 1
fi
echo "prefix clone writes nothing shared: passed"
