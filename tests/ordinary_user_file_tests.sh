#!/usr/bin/env bash
# The file tests (saves, streams, killed saves, settings files, the program's saves and file
# names, names a platform path cannot hold) run again as an ordinary user, where root's runs see
# no refusal by permission and no other user: under root, a user made for the run with a home
# and a Wine prefix of its own (made by tools/make-wineprefix as that user, as ./run makes one),
# removed afterwards; under an ordinary user, as that user. Under root a second user, in the first
# one's group, also plants files beside the first one's photo in a sticky folder anyone may write
# (as the system's temporary folder is) and in a group's setgid folder: the complete new bytes of
# a save and a copy of the photo under a leftover's names, and in the sticky folder links to files
# in the first user's own folder; the first user then meets them. The second user's agent
# (tests/swap_agent.sh) then swaps and reads names at every step of the first user's saves and
# loads (SafeFileSaveSwappedNames), taking its commands over a pipe. Fails when no test ran without
# root.
#   ordinary_user_file_tests.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
# program: GoogleTest filter
programs=(
  "vcl_runtime_tests:SafeFileSave*:KilledSave*:MemoryStreamSaveToFile*:TFileStreamTest*:SaveWriteCheck*"
  "vcl_classes_tests:TIniFile*:TMemIniFile*:*IniFileTest*"
  "app_tests:*FileNamesOfAnyScript*:*HostFileNames*:PictureFileSize*:*SaveMessage*:UnusableNamesThroughTheProgram*"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/mergeon-ordinary-user.XXXXXX")
user=""
other=""
agent=""
cleanup() {
  [ -z "$agent" ] || kill "$agent" 2>/dev/null || true
  if [ -n "$user" ]; then
    # The prefix's server and its services end before their user goes.
    runuser -u "$user" -- env WINEPREFIX="$work/prefix" timeout 20 wineserver -k 2>/dev/null || true
    runuser -u "$user" -- env WINEPREFIX="$work/prefix" timeout 20 wineserver -w 2>/dev/null || true
    pkill -u "$user" 2>/dev/null || true
    [ -z "$other" ] || userdel "$other" 2>/dev/null || true
    userdel "$user" 2>/dev/null || echo "note: the user $user could not be removed"
  elif [ -d "$work/prefix" ]; then
    # The prefix's server writes into the prefix as it ends: it ends before the prefix goes.
    env WINEPREFIX="$work/prefix" timeout 20 wineserver -k 2>/dev/null || true
    env WINEPREFIX="$work/prefix" timeout 20 wineserver -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# The programs and the scripts that run them are staged in the user's own folder: the clone may
# lie where the user cannot read (root's home).
mkdir -p "$work/stage/tests" "$work/home"
cp -a "$root/tools" "$work/stage/"
cp "$root/tests/swap_agent.sh" "$work/stage/"
for entry in "${programs[@]}"; do
  program=${entry%%:*}
  [ -f "$build/tests/$program.exe" ] || { echo "FAIL: $build/tests/$program.exe is not built"; exit 1; }
  cp "$build/tests/$program.exe" "$build/tests/$program.exe.so" "$work/stage/tests/"
done
[ -d "$root/tests/app/data" ] && cp -a "$root/tests/app/data" "$work/stage/app-data"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=mergeon-files-$$
  for tool in useradd userdel runuser; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing: root cannot make the ordinary user"; exit 1; }
  done
  useradd --no-create-home --home-dir "$work/home" --user-group --shell /bin/bash "$user" ||
    { echo "FAIL: no user could be made for the run"; user=""; exit 1; }
  chown -R "$user:" "$work"
  chmod 0755 "$work"
  as_user=(runuser -u "$user" --)
fi
run() {
  "${as_user[@]}" env -u DISPLAY -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME \
    -u XDG_STATE_HOME HOME="$work/home" TMPDIR="$work/tmp" USER="${user:-$(id -un)}" "$@"
}
run mkdir -p "$work/tmp"
echo "as user $(run id -un) (uid $(run id -u))"
if ! run "$work/stage/tools/make-wineprefix" "$work/prefix" null; then
  echo "FAIL: the user's Wine prefix could not be made"
  exit 1
fi
failed=0
ran=0
# failed_cases OUTPUT: each failed case's own lines, from its start to its end, with the traces
# that name its row, and what the program said after its last case ended (the summary, or the
# case it was in when it ended on its own).
failed_cases() {
  awk '
    /^\[ RUN      \]/ { block = $0 "\n"; next }
    { block = block $0 "\n" }
    /^\[       OK \] [^ ]+ \([0-9]+ ms\)$/ { block = "" }
    /^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$/ { printf "%s", block; block = "" }
    END { printf "%s", block }' <<<"$1" | head -400
}
# count_passed OUTPUT: sets `passed` to the tests the output says passed, and adds them to `ran`
count_passed() {
  passed=$(grep -oE '^\[  PASSED  \] [0-9]+ test' <<<"$1" | grep -oE '[0-9]+' | tail -1)
  passed=${passed:-0}
  ran=$((ran + passed))
}
if [ -n "$user" ]; then
  other=mergeon-other-$$
  useradd --no-create-home --home-dir / --no-user-group --gid "$user" --shell /bin/sh "$other" ||
    { echo "FAIL: the second user could not be made"; other=""; exit 1; }
  as_other() { runuser -u "$other" -- env -i PATH="$PATH" HOME=/ "$@"; }
  mkdir -m 1777 "$work/sticky" && mkdir "$work/group" && chgrp "$user" "$work/group" && chmod 2775 "$work/group"
  run mkdir -m 0755 "$work/home/own"
  run sh -c 'printf "the user'"'"'s precious picture" > "$0/precious.jpg"' "$work/home/own"
  for shared in "$work/sticky" "$work/group"; do
    run sh -c 'printf "the user'"'"'s green photo" > "$0/photo.png" && chmod 0644 "$0/photo.png"' "$shared"
    as_other sh -c 'printf "the second user'"'"'s red picture" > "$0/~photo.png.00000000.tmp.new" &&
                    cp "$0/photo.png" "$0/~photo.png.00000000.tmp.bak"' "$shared" ||
      { echo "FAIL: the second user could not plant files in $shared"; exit 1; }
  done
  as_other ln -s "$work/home/own/precious.jpg" "$work/sticky/out.jpg"
  as_other ln -s "$work/home/own/made-by-link.jpg" "$work/sticky/new.jpg"
  output=$(run env WINEPREFIX="$work/prefix" MERGEON_SHARED_FOLDERS="$work/sticky:$work/group" \
    MERGEON_USERS_FOLDER="$work/home/own" "$work/stage/tools/wine-test" "$work/stage/tests/vcl_runtime_tests.exe" \
    --gtest_also_run_disabled_tests \
    --gtest_filter='SafeFileSaveSharedFolder.DISABLED_ASecondUsersPlantedFilesAndLinksAsAnOrdinaryUserMeetsThem' 2>&1)
  status=$?
  count_passed "$output"
  if [ $status -ne 0 ] || [ "$passed" -eq 0 ]; then
    failed=1
    echo "FAIL: a second user's planted files and links, met as an ordinary user (exit $status):"
    tail -60 <<<"$output"
  else
    echo "a second user's planted files and links: passed as an ordinary user"
  fi
  # One agent of the second user's for the whole family, on a pipe each way.
  mkfifo -m 0666 "$work/agent-commands" "$work/agent-answers"
  as_other bash "$work/stage/swap_agent.sh" <"$work/agent-commands" >"$work/agent-answers" &
  agent=$!
  # MERGEON_SWAP_EVERY_CASE=1 (or a MERGEON_SWAP_SEED) given to the script reaches the family.
  output=$(run env WINEPREFIX="$work/prefix" MERGEON_SWAP_AGENT="$work/agent-commands:$work/agent-answers" \
    ${MERGEON_SWAP_EVERY_CASE:+MERGEON_SWAP_EVERY_CASE="$MERGEON_SWAP_EVERY_CASE"} \
    ${MERGEON_SWAP_SEED:+MERGEON_SWAP_SEED="$MERGEON_SWAP_SEED"} \
    "$work/stage/tools/wine-test" "$work/stage/tests/vcl_runtime_tests.exe" \
    --gtest_filter='SafeFileSaveSwappedNames.*' 2>&1)
  status=$?
  # The agent ends when the program closes its pipe; one left waiting for a program that never
  # came is ended.
  kill "$agent" 2>/dev/null
  wait "$agent" 2>/dev/null
  agent=""
  count_passed "$output"
  if [ $status -ne 0 ] || [ "$passed" -eq 0 ] || ! grep -q "made by the second user's agent" <<<"$output"; then
    failed=1
    echo "FAIL: names swapped by a second user's agent at every step (exit $status):"
    tail -60 <<<"$output"
  else
    grep -E "swap cases|changed their name" <<<"$output"
    echo "names swapped by a second user's agent at every step: passed as an ordinary user"
  fi
fi
for entry in "${programs[@]}"; do
  program=${entry%%:*}
  filter=${entry#*:}
  output=$(run env WINEPREFIX="$work/prefix" MERGEON_TEST_DATA="$work/stage/app-data" \
    "$work/stage/tools/wine-test" "$work/stage/tests/$program.exe" --gtest_filter="$filter" 2>&1)
  status=$?
  count_passed "$output"
  if [ $status -ne 0 ]; then
    failed=1
    echo "FAIL: $program as an ordinary user (exit $status):"
    failed_cases "$output"
  else
    echo "$program: $passed tests passed as an ordinary user"
  fi
done
[ $ran -gt 0 ] || { echo "FAIL: no file test ran without root"; exit 1; }
[ $failed -eq 0 ] && echo "the file tests pass as an ordinary user: passed"
exit $failed
