#!/usr/bin/env bash
# A test run under another locale (tools/with-locale) while a display slot of tools/x11-test is up
# with a session started under the usual one, as ./test leaves its slots between screen programs:
# the file dialogs' list still draws Greek, Chinese and accented names with their glyphs, which the
# platform loses from the dialogs' font when a process finds its prefix stored for another code
# page.
#   locale_row_on_a_shared_display_test.sh vcl_stdctrls_tests.exe
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${MERGEON_WINEPREFIX_BASE:?the build\'s X11 prefix}"
program=${1:?usage: locale_row_on_a_shared_display_test.sh vcl_stdctrls_tests.exe}
slots=$(mktemp -d)
own=$(mktemp -d)
cleanup() {
  WINEPREFIX="$slots/display-0" timeout 20 wineserver -k >/dev/null 2>&1
  [ -f "$slots/display-0.screen/xvfb-pid" ] && kill "$(cat "$slots/display-0.screen/xvfb-pid")" 2>/dev/null
  rm -rf "$slots" "$own"
}
trap cleanup EXIT
export MERGEON_X11_SLOTS=$slots CTEST_RESOURCE_GROUP_0_DISPLAY=id:0,slots:1 WINEPREFIX=$own/prefix
export MERGEON_X11_MANAGED=N
unset MERGEON_X11_SCREEN_SIZE MERGEON_X11_MONITORS MERGEON_X11_WINDOW_MANAGER MERGEON_X11_TOP_PANEL MERGEON_X11_PANEL \
  MERGEON_X11_DPI MERGEON_X11_DEPTH MERGEON_X11_SLOW_SEED

# The slot's earlier test, under the usual locale: the slot stays up with its session.
LC_ALL=C.UTF-8 LANG=C.UTF-8 "$root/tools/x11-test" /bin/true || { echo "FAIL: the slot's first test did not pass"; exit 1; }
[ -f "$slots/display-0.screen/ready" ] || { echo "FAIL: the slot was not kept for its next test"; exit 1; }

if ! "$root/tools/with-locale" he_IL.UTF-8 1255 "$root/tools/x11-test" "$program" \
       --gtest_filter='ScreenFileDialogNames.TheListShowsNamesOfOtherScriptsWithTheirGlyphs'; then
  echo "FAIL: under Hebrew's code page beside a slot of the usual locale, the file list drew names as boxes"
  exit 1
fi
echo "PASS"
