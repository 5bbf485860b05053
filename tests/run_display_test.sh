#!/usr/bin/env bash
# ./run given a display it cannot use must say why, naming the display, and stop before it builds
# anything: where no X server answers it names the display and the headless way; where a server
# answers but refuses the connection (it wants a cookie that is not given) it says so and points
# at XAUTHORITY and xauth, not at another display.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
server=""
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
failed() { echo "FAIL [$row]: $*"; fail=1; }

# A display number nothing uses here, from $1 on.
free_display() {
  local n=$1
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}

# row: the output and exit status of ./run on DISPLAY=$1, with the environment given after it.
run_on() {
  local display=$1
  shift
  rm -rf "$work/build"
  output=$(env DISPLAY="$display" MERGEON_BUILD_DIR="$work/build" "$@" timeout 120 "$root/run" 2>&1)
  status=$?
  [ $status -ne 0 ] || failed "./run exited 0"
  [ ! -e "$work/build" ] || failed "./run started a build"
}

row="silent display"
display=":$(free_display 4711)"
run_on "$display"
grep -q "cannot open display $display" <<<"$output" || failed "no message naming $display; got: $output"

row="refusing display"
number=$(free_display 4811)
xauth -q -f "$work/server-cookie" add ":$number" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" 2>/dev/null
Xvfb ":$number" -auth "$work/server-cookie" -nolisten tcp >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$number" ] && DISPLAY=":$number" XAUTHORITY="$work/server-cookie" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
: >"$work/no-cookies"
run_on ":$number" XAUTHORITY="$work/no-cookies"
grep -q "refuses the connection" <<<"$output" || failed "the refusal is not named; got: $output"
grep -q "XAUTHORITY" <<<"$output" && grep -q "xauth" <<<"$output" || failed "XAUTHORITY and xauth are not named; got: $output"
grep -q "xvfb-run" <<<"$output" && failed "a refusing server was taken for a silent one: $output"

[ $fail -eq 0 ] && echo "run names a silent and a refusing display: passed"
exit $fail
