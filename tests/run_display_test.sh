#!/usr/bin/env bash
# ./run given a display where no X server answers must say so, naming the display, and stop
# before it builds anything.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
display=":4711"
[ ! -e /tmp/.X11-unix/X4711 ] || { echo "display $display exists here; cannot test"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
output=$(DISPLAY=$display MERGEON_BUILD_DIR="$work/build" timeout 120 "$root/run" 2>&1)
status=$?
fail=0
[ $status -ne 0 ] || { echo "FAIL: ./run exited 0"; fail=1; }
grep -q "cannot open display $display" <<<"$output" || { echo "FAIL: no message naming $display; got:"; echo "$output"; fail=1; }
[ ! -e "$work/build" ] || { echo "FAIL: ./run started a build"; fail=1; }
[ $fail -eq 0 ] && echo "run names a silent display: passed"
exit $fail
