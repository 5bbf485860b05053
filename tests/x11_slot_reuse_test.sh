#!/usr/bin/env bash
# A display slot of tools/x11-test whose server is gone (a stopped run leaves the slot's files
# behind) while the number it recorded now names another process: the next test of the slot runs
# on a display that answers, and the other process lives on, whether the slot's desktop is the one
# asked for or not.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${MERGEON_WINEPREFIX_BASE:?the build\'s prefix}"
slots=$(mktemp -d)
decoy=""
cleanup() {
  [ -z "$decoy" ] || kill "$decoy" 2>/dev/null
  WINEPREFIX="$slots/display-0" timeout 20 wineserver -k >/dev/null 2>&1
  [ -f "$slots/display-0.screen/xvfb-pid" ] && kill "$(cat "$slots/display-0.screen/xvfb-pid")" 2>/dev/null
  rm -rf "$slots"
}
trap cleanup EXIT
export MERGEON_X11_SLOTS=$slots CTEST_RESOURCE_GROUP_0_DISPLAY=id:0,slots:1 WINEPREFIX=$slots/unused
unset MERGEON_X11_SCREEN_SIZE MERGEON_X11_MONITORS MERGEON_X11_WINDOW_MANAGER MERGEON_X11_TOP_PANEL MERGEON_X11_PANEL \
  MERGEON_X11_DPI MERGEON_X11_MANAGED
screen=$slots/display-0.screen
# The slot's test: it passes only on the slot's own display, which carries the resource database
# x11-test puts on it.
probe=$slots/probe
cat >"$probe" <<'EOF'
#!/bin/sh
xprop -root RESOURCE_MANAGER 2>/dev/null | grep -q 'mergeon.session' || {
  echo "probe: no display of the slot at '$DISPLAY'" >&2
  exit 3
}
EOF
chmod +x "$probe"

"$root/tools/x11-test" "$probe" || { echo "FAIL: the slot's first test did not pass"; exit 1; }
[ -f "$screen/ready" ] || { echo "FAIL: the slot was not kept for its next test"; exit 1; }

# The slot's server and session end as a stopped run ends them; another process gets the
# number the slot recorded for its server (and for its desktop's processes).
leave_a_stale_slot() {
  local ready=$1 pid
  pid=$(cat "$screen/xvfb-pid")
  kill "$pid"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  WINEPREFIX="$slots/display-0" timeout 20 wineserver -k >/dev/null 2>&1
  sleep 300 &
  decoy=$!
  echo "$decoy" >"$screen/xvfb-pid"
  echo "$decoy" >"$screen/desktop-pids"
  [ -z "$ready" ] || echo "$ready" >"$screen/ready"
}

status=0
for row in "the desktop asked for:" "another desktop:other"; do
  name=${row%%:*}
  leave_a_stale_slot "${row#*:}"
  if ! "$root/tools/x11-test" "$probe"; then
    echo "FAIL ($name): the slot's next test ran without its display"
    status=1
  fi
  if ! kill -0 "$decoy" 2>/dev/null; then
    echo "FAIL ($name): the process that took the slot's recorded number was stopped"
    status=1
  fi
  kill "$decoy" 2>/dev/null
  decoy=""
  # A failed test does not keep its slot: the next row has nothing to start from.
  [ $status -eq 0 ] || exit 1
done
echo "a stale display slot starts afresh and stops nothing of others: passed"
