#!/usr/bin/env bash
# The file tests (saves, streams, killed saves, settings files, the program's saves and file
# names) run again as an ordinary user, where root's runs see no refusal by permission and no
# other user: under root, a user made for the run with a home and a Wine prefix of its own (made
# by tools/make-wineprefix as that user, as ./run makes one), removed afterwards; under an
# ordinary user, as that user. Fails when no test ran without root.
#   ordinary_user_file_tests.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
# program: GoogleTest filter
programs=(
  "vcl_runtime_tests:SafeFileSave*:KilledSave*:MemoryStreamSaveToFile*:TFileStreamTest*:SaveWriteCheck*"
  "vcl_classes_tests:TIniFile*:TMemIniFile*:*IniFileTest*"
  "app_tests:*FileNamesOfAnyScript*:*HostFileNames*:PictureFileSize*:*SaveMessage*"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/mergeon-ordinary-user.XXXXXX")
user=""
cleanup() {
  if [ -n "$user" ]; then
    runuser -u "$user" -- env WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
    pkill -u "$user" 2>/dev/null || true
    userdel "$user" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# The programs and the scripts that run them are staged in the user's own folder: the clone may
# lie where the user cannot read (root's home).
mkdir -p "$work/stage/tests" "$work/home"
cp -a "$root/tools" "$work/stage/"
for entry in "${programs[@]}"; do
  program=${entry%%:*}
  [ -f "$build/tests/$program.exe" ] || { echo "FAIL: $build/tests/$program.exe is not built"; exit 1; }
  cp "$build/tests/$program.exe" "$build/tests/$program.exe.so" "$work/stage/tests/"
done
[ -d "$root/tests/app/data" ] && cp -a "$root/tests/app/data" "$work/stage/app-data"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=mergeon-files-$$
  useradd --no-create-home --home-dir "$work/home" --shell /bin/bash "$user" ||
    { echo "FAIL: no user could be made for the run"; user=""; exit 1; }
  chown -R "$user:" "$work"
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
for entry in "${programs[@]}"; do
  program=${entry%%:*}
  filter=${entry#*:}
  output=$(run env WINEPREFIX="$work/prefix" MERGEON_TEST_DATA="$work/stage/app-data" \
    "$work/stage/tools/wine-test" "$work/stage/tests/$program.exe" --gtest_filter="$filter" 2>&1)
  status=$?
  passed=$(grep -oE '^\[  PASSED  \] [0-9]+ test' <<<"$output" | grep -oE '[0-9]+' | tail -1)
  ran=$((ran + ${passed:-0}))
  if [ $status -ne 0 ]; then
    failed=1
    echo "FAIL: $program as an ordinary user (exit $status):"
    grep -E '^\[  FAILED  \]|Failure|Expected|Which is|Actual|error' <<<"$output" | head -60
  else
    echo "$program: ${passed:-0} tests passed as an ordinary user"
  fi
done
[ $ran -gt 0 ] || { echo "FAIL: no file test ran without root"; exit 1; }
[ $failed -eq 0 ] && echo "the file tests pass as an ordinary user: passed"
exit $failed
