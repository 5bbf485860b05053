#!/usr/bin/env bash
# The README's two commands on a new machine, simulated: tools/install-deps on package databases
# a new machine, a half-set-up one and a complete one have asks the package manager for exactly
# the missing packages and says so, and a failing install is reported with the package manager's
# own words and a failing exit status; ./run with no display installs before it names xvfb-run;
# a step of ./run or ./test that fails names itself. Debian's tools are stood in for by scripts
# first on the PATH that answer as Debian's do and record what they were asked.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# dpkg-query -W -f=FORMAT PACKAGE...: a status line for each installed one; for the others
# "no packages found matching" on stderr and, when any is missing, exit 1.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
shift 2
printf '%s\n' "$@" >"$FAKE_WORK/queried"
status=0
for p in "$@"; do
  if [[ " $FAKE_INSTALLED " == *" $p "* ]]; then echo "$p install ok installed"
  else echo "dpkg-query: no packages found matching $p" >&2; status=1; fi
done
exit $status
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_WORK/apt-log"
if [ "$FAKE_APT" = fail ] && [[ " $* " == *" install "* ]]; then
  echo "E: Unable to locate package imaginary-package" >&2
  exit 100
fi
exit 0
STUB
# sudo in a folder of its own, so that a row can run without it; FAKE_SUDO=refuses stands for a
# sudo that wants a password nobody can type (no terminal).
mkdir "$work/sudo-bin"
cat >"$work/sudo-bin/sudo" <<'STUB'
#!/usr/bin/env bash
if [ "${FAKE_SUDO:-}" = refuses ]; then
  echo "sudo: a password is required" >&2
  exit 1
fi
[ "$1" = -n ] && shift
echo "sudo $1" >>"$FAKE_WORK/sudo-log"
exec "$@"
STUB
chmod +x "$work/sudo-bin/sudo"
cat >"$work/bin/id" <<'STUB'
#!/usr/bin/env bash
echo "$FAKE_UID"
STUB
chmod +x "$work/bin"/*
path_without_sudo="$work/bin:$PATH"
export FAKE_WORK=$work PATH="$work/bin:$work/sudo-bin:$PATH"

failures=0
fail() { echo "FAIL [$row]: $*"; failures=$((failures + 1)); }
# The packages apt-get was asked to install, one a line, in the order asked.
asked() { grep -h ' install ' "$work/apt-log" 2>/dev/null | head -1 | tr ' ' '\n' | grep -v '^-' | sed '1,/^install$/d'; }

# row: NAME ARGUMENT INSTALLED(all|none|half) APT(ok|fail) UID
run_row() {
  row="$1 ${2:-plain}"
  local argument=$2 installed=$3 apt=$4 uid=$5
  rm -f "$work/apt-log" "$work/sudo-log" "$work/queried"
  # The full list, as the script queries it.
  FAKE_INSTALLED="" FAKE_APT=ok FAKE_UID=0 bash "$root/tools/install-deps" $argument >/dev/null 2>&1
  local all
  all=$(cat "$work/queried" 2>/dev/null)
  [ -n "$all" ] || { fail "the script queried no packages"; return; }
  local present="" expected=""
  case $installed in
    all) present=$(echo $all) ;;
    none) expected=$all ;;
    half)
      present=$(echo "$all" | awk 'NR % 2 == 0' | tr '\n' ' ')
      expected=$(echo "$all" | awk 'NR % 2 == 1') ;;
  esac
  rm -f "$work/apt-log" "$work/sudo-log"
  local output status
  output=$(FAKE_INSTALLED="$present" FAKE_APT=$apt FAKE_UID=$uid bash "$root/tools/install-deps" $argument 2>&1)
  status=$?
  if [ "$installed" = all ]; then
    [ $status -eq 0 ] || fail "exit $status with every package present: $output"
    [ ! -e "$work/apt-log" ] || fail "apt-get ran with every package present"
    [[ $output != *Installing* ]] || fail "said Installing with every package present"
    return
  fi
  [[ $output == *"Installing: $(echo $expected)"* ]] || fail "no 'Installing:' naming the missing packages; got: $output"
  [ "$(asked)" = "$expected" ] || fail "apt-get was asked for other packages than the missing ones: $(asked | tr '\n' ' ')"
  # The list names all that the runs need: what packages only recommend stays out.
  grep ' install ' "$work/apt-log" | grep -qv -- '--no-install-recommends' && fail "apt-get may install recommended packages"
  if [ "$uid" -ne 0 ]; then
    grep -q '^sudo apt-get' "$work/sudo-log" 2>/dev/null || fail "apt-get not run through sudo for a user"
  else
    [ ! -e "$work/sudo-log" ] || fail "sudo used by root"
  fi
  if [ "$apt" = fail ]; then
    [ $status -ne 0 ] || fail "exit 0 when apt-get failed"
    [[ $output == *"Unable to locate package imaginary-package"* ]] || fail "apt-get's message not shown: $output"
    [[ $output == *"could not install"* ]] || fail "no message naming the failed install: $output"
    grep -q 'apt-get update' "$work/apt-log" || fail "the package lists were not updated before the retry"
  else
    [ $status -eq 0 ] || fail "exit $status: $output"
  fi
}

for argument in "" bench; do
  run_row "new machine" "$argument" none ok 0
  run_row "half installed" "$argument" half ok 0
  run_row "complete" "$argument" all ok 0
  run_row "install fails" "$argument" none fail 0
  run_row "a user, not root" "$argument" half ok 1000
done

# An ordinary user whom no sudo answers (one that wants a password with no terminal to type it,
# or none at all): told that root must install and what root must run, nothing asked of apt-get,
# a failing exit status. With nothing missing such a user needs no root.
no_sudo_rows=(refuses)
PATH="$path_without_sudo" command -v sudo >/dev/null || no_sudo_rows+=(absent)
for sudo_kind in "${no_sudo_rows[@]}"; do
  row="a user whose sudo $sudo_kind"
  rm -f "$work/apt-log" "$work/sudo-log"
  search_path=$PATH
  [ "$sudo_kind" = absent ] && search_path=$path_without_sudo
  output=$(PATH="$search_path" FAKE_SUDO=$sudo_kind FAKE_INSTALLED="" FAKE_APT=ok FAKE_UID=1000 \
    bash "$root/tools/install-deps" </dev/null 2>&1)
  status=$?
  [ $status -ne 0 ] || fail "exit 0 although nothing could be installed"
  [ ! -e "$work/apt-log" ] || fail "apt-get was run: $(cat "$work/apt-log")"
  [[ $output == *"only root can install them: "*xvfb* ]] || fail "the missing packages and the need for root are not named: $output"
  [[ $output == *"as root, run: apt-get update && apt-get install"* ]] || fail "the command for root is not named: $output"
  [[ $output != *"command not found"* ]] || fail "a command was not found: $output"
done
row="a user whose sudo refuses, nothing missing"
rm -f "$work/apt-log"
output=$(FAKE_SUDO=refuses FAKE_INSTALLED="$(echo $(cat "$work/queried"))" FAKE_APT=ok FAKE_UID=1000 \
  bash "$root/tools/install-deps" </dev/null 2>&1)
[ $? -eq 0 ] || fail "exit non-zero with every package present: $output"
[ ! -e "$work/apt-log" ] || fail "apt-get ran with every package present"

# ./run with no display on a new machine: the packages (xvfb among them) are installed before it
# names xvfb-run, and it stops there, building nothing.
row="run without a display"
rm -f "$work/apt-log"
output=$(unset DISPLAY; FAKE_INSTALLED="" FAKE_APT=ok FAKE_UID=0 MERGEON_BUILD_DIR="$work/run-build" \
  timeout 120 "$root/run" 2>&1)
status=$?
[ $status -ne 0 ] || fail "./run exited 0"
grep -q ' install .*xvfb' "$work/apt-log" 2>/dev/null || fail "xvfb was not installed"
[[ $output == *Installing:*xvfb-run* ]] || fail "the packages were not installed before xvfb-run was named: $output"
[ ! -e "$work/run-build" ] || fail "./run started a build"

# A failed install stops ./test, and says which step failed.
row="test with a failed install"
output=$(FAKE_INSTALLED="" FAKE_APT=fail FAKE_UID=0 MERGEON_BUILD_DIR="$work/test-build" timeout 120 "$root/test" 2>&1)
status=$?
[ $status -ne 0 ] || fail "./test exited 0"
[[ $output == *"could not install"* && $output == *"test: line "*"tools/install-deps"* ]] ||
  fail "the failed step is not named: $output"

# A build folder that cannot be made: the build step names itself, and ./test names it.
row="test with a build folder that cannot be made"
output=$(FAKE_INSTALLED="$(cat "$work/queried")" FAKE_APT=ok FAKE_UID=0 \
  MERGEON_BUILD_DIR="$work/bin/id/build" timeout 300 "$root/test" 2>&1)
status=$?
[ $status -ne 0 ] || fail "./test exited 0"
[[ $output == *"build: line "* && $output == *"test: line "*"tools/build"* ]] ||
  fail "the failed build step is not named: $output"

[ $failures -eq 0 ] || exit 1
echo "a new machine's steps install what is missing and name what fails: passed"
