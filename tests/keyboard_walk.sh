#!/usr/bin/env bash
# The keyboard walk of the shipped program (DesktopKeyboardWalk in app_tests) on a desktop of
# any window manager and text size:
#   tests/keyboard_walk.sh [WINDOW_MANAGER [DPI]]     (defaults: openbox 96)
# run from the project's folder after a build (MERGEON_BUILD_DIR names another build folder).
# The screen is sized for the text size as the other desktop runs size it; MERGEON_SCREEN_SHOTS
# keeps the captures of every row that differs from a full repaint.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${MERGEON_BUILD_DIR:-build}" && pwd) || { echo "keyboard_walk: no build folder: run tools/build" >&2; exit 1; }
window_manager=${1:-openbox}
dpi=${2:-96}
case $window_manager in openbox | fluxbox | icewm | jwm) ;; *) echo "keyboard_walk: openbox, fluxbox, icewm or jwm, not $window_manager" >&2; exit 2 ;; esac
size=1280x1024
[ "$dpi" -le 144 ] || size=1920x1080
program=$(ls "$build"/tests/app_tests.exe* 2>/dev/null | head -n1)
[ -n "$program" ] || { echo "keyboard_walk: $build/tests has no app_tests: build it (MERGEON_BUILD_TARGETS=\"app_tests mergeon\" tools/build)" >&2; exit 1; }
prefix="$build/wineprefixes/keyboard_walk_${window_manager}_$dpi"
rm -rf "$prefix"
cd "$build/tests" &&
  WINEPREFIX=$prefix MERGEON_WINEPREFIX_BASE="$build/wineprefix-x11" \
  GLIBC_TUNABLES=glibc.malloc.perturb=165:glibc.malloc.tcache_count=0 \
  MERGEON_X11_WINDOW_MANAGER=$window_manager MERGEON_X11_DPI=$dpi MERGEON_X11_SCREEN_SIZE=$size \
  "$root/tools/x11-test" "$program" --gtest_filter='DesktopKeyboardWalk.*'
status=$?
rm -rf "$prefix"
exit $status
