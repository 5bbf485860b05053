#!/usr/bin/env bash
# The keyboard walks on a desktop of any window manager and text size: of the shipped program
# (DesktopKeyboardWalk in app_tests), or of the image library's preview dialog
# (DesktopPreviewWalk in imaging_dialogs_tests):
#   tests/keyboard_walk.sh [WINDOW_MANAGER [DPI [program|previews]]]   (defaults: openbox 96 program)
# run from the project's folder after a build (MERGEON_BUILD_DIR names another build folder).
# The screen is sized for the text size as the other desktop runs size it; MERGEON_SCREEN_SHOTS
# keeps the captures of every row that differs from a full repaint.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${MERGEON_BUILD_DIR:-build}" && pwd) || { echo "keyboard_walk: no build folder: run tools/build" >&2; exit 1; }
window_manager=${1:-openbox}
dpi=${2:-96}
case ${3:-program} in
  program) tests=app_tests filter='DesktopKeyboardWalk.*' ;;
  previews) tests=imaging_dialogs_tests filter='Desktop/DesktopPreviewWalk.*' ;;
  *) echo "keyboard_walk: program or previews, not $3" >&2; exit 2 ;;
esac
case $window_manager in openbox | fluxbox | icewm | jwm) ;; *) echo "keyboard_walk: openbox, fluxbox, icewm or jwm, not $window_manager" >&2; exit 2 ;; esac
size=1280x1024
[ "$dpi" -le 144 ] || size=1920x1080
program=$(ls "$build/tests/$tests.exe" 2>/dev/null | head -n1)
[ -n "$program" ] || { echo "keyboard_walk: $build/tests has no $tests: build it (MERGEON_BUILD_TARGETS=\"$tests mergeon\" tools/build)" >&2; exit 1; }
prefix="$build/wineprefixes/keyboard_walk_${window_manager}_${dpi}_${3:-program}"
rm -rf "$prefix"
cd "$build/tests" &&
  WINEPREFIX=$prefix MERGEON_WINEPREFIX_BASE="$build/wineprefix-x11" \
  GLIBC_TUNABLES=glibc.malloc.perturb=165:glibc.malloc.tcache_count=0 \
  MERGEON_X11_WINDOW_MANAGER=$window_manager MERGEON_X11_DPI=$dpi MERGEON_X11_SCREEN_SIZE=$size \
  MERGEON_X11_TEST_SECONDS=${MERGEON_X11_TEST_SECONDS:-900} \
  "$root/tools/x11-test" "$program" --gtest_filter="$filter"
status=$?
rm -rf "$prefix"
exit $status
