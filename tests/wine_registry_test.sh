#!/usr/bin/env bash
# Settings written straight into a cloned prefix's registry files (tools/set-wine-registry) are
# what the platform then reads: a value changed on its line, a long value removed with the lines
# it continues on while its neighbour stays, a key that was missing added; the files the clone
# shares with the build's prefix stay untouched, and a key outside the two files is refused
# before anything is written.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${MERGEON_WINEPREFIX_BASE:?the build\'s prefix}
work=$(mktemp -d)
prefix=$work/prefix
trap 'WINEPREFIX="$prefix" timeout 20 wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
unset DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fail() { echo "FAIL: $*"; exit 1; }
"$root/tools/clone-wineprefix" "$base" "$prefix" || fail "no clone"
shared() { find "$base" -type f -printf '%i %s %T@ %P\n' | sort; }
before=$(shared)

printf 'REGEDIT4\n[HKEY_USERS\\.DEFAULT\\Software]\n"Name"="x"\n' | "$root/tools/set-wine-registry" "$prefix" 2>/dev/null &&
  fail "a key outside user.reg and system.reg was taken"
cmp -s "$base/user.reg" "$prefix/user.reg" && cmp -s "$base/system.reg" "$prefix/system.reg" ||
  fail "a refused import changed the registry files"

"$root/tools/set-wine-registry" "$prefix" <<'EOF' || fail "the settings could not be written"
REGEDIT4

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:00000090

[HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics]
"CaptionFont"=-

[HKEY_LOCAL_MACHINE\Software\Mergeon Registry Test\Sub Key]
"Path"="C:\\some folder\\a \"quoted\" name"
"Count"=dword:0000002a
EOF
grep -q '^"CaptionFont"=hex:.*\\$' "$base/user.reg" || fail "the build's prefix has no long CaptionFont to remove"
# Every continued line still follows the line it continues (the platform skips a stray one).
awk '/^  / && previous !~ /\\$/ { print; stray = 1 } { previous = $0 } END { exit stray }' "$prefix/user.reg" ||
  fail "lines of a removed value were left behind"

# The platform reads them back (the first query boots the prefix, the others find it running).
read_back=$(for key in 'HKCU\Control Panel\Desktop' 'HKCU\Control Panel\Desktop\WindowMetrics' \
                       'HKLM\Software\Mergeon Registry Test\Sub Key'; do
              WINEPREFIX=$prefix timeout 120 wine reg query "$key" 2>/dev/null
            done | tr -d '\r')
expect() { grep -Eq "$1" <<<"$read_back" || fail "$2 (read back: $read_back)"; }
expect 'LogPixels +REG_DWORD +0x90' "the changed value is not read"
expect 'CaptionHeight +REG_SZ' "the value after the removed one is lost"
grep -Eq '^ +CaptionFont ' <<<"$read_back" && fail "the removed value is still there"
expect 'Path +REG_SZ +C:\\some folder\\a "quoted" name' "the new key's text is not read"
expect 'Count +REG_DWORD +0x2a' "the new key's number is not read"

[ "$before" = "$(shared)" ] || fail "the files shared with the build's prefix changed"
echo "settings written into the registry files: passed"
