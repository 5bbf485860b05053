#!/usr/bin/env bash
# The slowed desktop (MERGEON_X11_SLOW_SEED) is what it says: on it, a maximise or restore that a
# case awaits with a fixed wait is missed within forty requests (some twenty seconds, several of its
# stops), while each one awaited as the window manager's own state comes. Run on the display
# tools/x11-test gives it, under openbox.
set -uo pipefail
[ -n "${DISPLAY:-}" ] || { echo "slowed_desktop_test: no display" >&2; exit 1; }
xlogo -name mergeon-slowed-check -geometry 200x150+100+100 >/dev/null 2>&1 &
logo=$!
trap 'kill $logo 2>/dev/null' EXIT
# Bounded waits on the display's own state: the bound only guards against a hang.
await() {
  local what=$1; shift
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.05
  done
  echo "slowed_desktop_test: $what never came" >&2
  exit 1
}
window=""
find_window() { window=$(xdotool search --classname '^mergeon-slowed-check$' 2>/dev/null | head -n1); [ -n "$window" ]; }
await "the window" find_window
listed() { xprop -root _NET_CLIENT_LIST | grep -Eqi "[ ,]$(printf '0x%x' "$window")(,|$)"; }
await "the window manager's list of the window" listed
maximised() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
restored() { ! maximised; }
missed=0 requests=0
# One request, judged first as the planted fault judges it, after a set wait, then awaited.
request() {
  local change=$1 state=$2
  wmctrl -i -r "$window" -b "$change,maximized_vert,maximized_horz"
  requests=$((requests + 1))
  sleep 0.3
  "$state" || missed=$((missed + 1))
  await "the $state state of request $requests" "$state"
}
while [ $requests -lt 40 ]; do
  request add maximised
  request remove restored
  [ $missed -eq 0 ] || [ $requests -lt 10 ] || break
done
echo "slowed_desktop_test: a fixed wait of 0.3 s missed the window manager's answer $missed times in $requests"
[ $missed -gt 0 ] || { echo "slowed_desktop_test: the desktop was never slow" >&2; exit 1; }
