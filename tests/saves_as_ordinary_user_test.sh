#!/usr/bin/env bash
# The runtime's save cases (saves by name, killed saves, folders that refuse new files, a home
# that cannot be written) run as an ordinary user, where the permission bits refuse what root
# would pass over. Run by root, a user is made for the run, with a home and a Wine prefix of its
# own (the platform runs only in a prefix its user owns), and removed afterwards; run by an
# ordinary user, the cases run as that user in the test's prefix.
#   saves_as_ordinary_user_test.sh PROGRAM   (the build's vcl_runtime_tests.exe)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?the runtime test program}
filter='SafeFileSave*:KilledSave*:SaveWriteCheck*'
if [ "$(id -u)" -ne 0 ]; then
  exec "$root/tools/wine-test" "$program" --gtest_filter="$filter"
fi
for tool in useradd userdel runuser; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing: root cannot make the ordinary user"; exit 1; }
done
work=$(mktemp -d /tmp/mergeon-saves-user-XXXXXX)
chmod 0755 "$work"
home=$work/home
user=mergeon-saves-$$
other=mergeon-other-$$
prefix=$home/prefix
as_user() {
  runuser -u "$user" -- env -i PATH="$PATH" HOME="$home" USER="$user" LOGNAME="$user" LANG="${LANG:-C.UTF-8}" \
    WINEPREFIX="$prefix" "$@"
}
cleanup() {
  # The prefix's server and its services end before their user goes.
  as_user timeout 20 wineserver -k >/dev/null 2>&1
  as_user timeout 20 wineserver -w >/dev/null 2>&1
  userdel "$other" >/dev/null 2>&1
  userdel "$user" >/dev/null 2>&1 || echo "note: the user $user could not be removed"
  rm -rf "$work"
}
trap cleanup EXIT
useradd --home-dir "$home" --no-create-home --user-group --shell /bin/sh "$user" ||
  { echo "FAIL: the ordinary user could not be made"; exit 1; }
mkdir -p "$home" && chown "$user:" "$home" && chmod 0755 "$home"
if [ "$(as_user id -u)" = 0 ]; then echo "FAIL: the run's user is root"; exit 1; fi
as_user test -r "$program" -a -r "$program.so" -a -x "$root/tools/wine-test" ||
  { echo "FAIL: an ordinary user cannot read $program or run $root/tools (folders readable by root alone?)"; exit 1; }
as_user "$root/tools/make-wineprefix" "$prefix" null || { echo "FAIL: the user's prefix could not be made"; exit 1; }
# A second ordinary user, in the first one's group, plants files beside the first one's photo in
# a sticky folder anyone may write (as the system's temporary folder is) and in a group's
# setgid folder: the complete new bytes of a save and a copy of the photo under a leftover's
# names, and in the sticky folder links to files in the first user's own folder.
as_other() { runuser -u "$other" -- env -i PATH="$PATH" HOME=/ "$@"; }
useradd --no-create-home --home-dir / --no-user-group --gid "$user" --shell /bin/sh "$other" ||
  { echo "FAIL: the second user could not be made"; exit 1; }
mkdir -m 1777 "$work/sticky" && mkdir "$work/group" && chgrp "$user" "$work/group" && chmod 2775 "$work/group"
mkdir -m 0755 "$home/own" && chown "$user:" "$home/own"
as_user sh -c 'printf "the user'"'"'s precious picture" > "$0/precious.jpg"' "$home/own"
for shared in "$work/sticky" "$work/group"; do
  as_user sh -c 'printf "the user'"'"'s green photo" > "$0/photo.png" && chmod 0644 "$0/photo.png"' "$shared"
  as_other sh -c 'printf "the second user'"'"'s red picture" > "$0/~photo.png.00000000.tmp.new" &&
                  cp "$0/photo.png" "$0/~photo.png.00000000.tmp.bak"' "$shared" ||
    { echo "FAIL: the second user could not plant files in $shared"; exit 1; }
done
as_other ln -s "$home/own/precious.jpg" "$work/sticky/out.jpg"
as_other ln -s "$home/own/made-by-link.jpg" "$work/sticky/new.jpg"
planted=$(as_user env MERGEON_SHARED_FOLDERS="$work/sticky:$work/group" MERGEON_USERS_FOLDER="$home/own" \
            "$root/tools/wine-test" "$program" --gtest_also_run_disabled_tests \
            --gtest_filter='SafeFileSaveSharedFolder.DISABLED_ASecondUsersPlantedFilesAndLinksAsAnOrdinaryUserMeetsThem' 2>&1)
status=$?
if [ $status -ne 0 ] || ! grep -q '^\[       OK \]' <<<"$planted"; then
  echo "$planted" | tail -60
  echo "FAIL: a second user's planted files and links, met as an ordinary user (exit $status)"
  exit 1
fi
output=$(as_user "$root/tools/wine-test" "$program" --gtest_filter="$filter" 2>&1)
status=$?
if [ $status -ne 0 ]; then
  echo "$output" | tail -60
  echo "FAIL: the save cases failed as an ordinary user (exit $status)"
  exit 1
fi
echo "$output" | grep -E '^\[  SKIPPED \]|^\[  PASSED  \]'
grep -q '^\[       OK \]' <<<"$output" || { echo "FAIL: no case ran as the ordinary user"; exit 1; }
echo "the save cases as an ordinary user: passed"
