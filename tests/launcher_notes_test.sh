#!/usr/bin/env bash
# The test runners' error filter (tools/without-launcher-notes) leaves out the launcher's 32-bit
# note, keeps every other line, passes the exit code on, and ends with the program even when a
# process the program started lives on with its error output, as the platform's session
# services do when a test program starts them: CTest waited for such a process until its bound.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
filter=$root/tools/without-launcher-notes
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The program's own lines stay, the launcher's note goes, the exit code is the program's.
out=$("$filter" bash -c 'echo "it is wine32 is missing here" >&2; echo "a line of ours" >&2; exit 3' 2>&1)
status=$?
[ $status -eq 3 ] || fail "exit code $status, not 3"
[[ $out == *"a line of ours"* ]] || fail "the program's own line went: $out"
[[ $out != *"wine32 is missing"* ]] || fail "the launcher's note stayed: $out"

# A process left behind with the error output: the filter still ends within a few seconds, the
# output it read (a pipe, as CTest reads it) closes, and the program's last lines are in it (the
# report of a fault the program ends on is such a line).
started=$SECONDS
read_out=$(mktemp)
"$filter" bash -c 'sleep 30 </dev/null >/dev/null & echo "before the end" >&2; exit 0' 2>&1 | cat >"$read_out"
status=${PIPESTATUS[0]}
out=$(cat "$read_out")
rm -f "$read_out"
[ $status -eq 0 ] || fail "exit code $status with a process left behind"
[ $((SECONDS - started)) -lt 10 ] || fail "waited $((SECONDS - started)) s for the process left behind"
[[ $out == *"before the end"* ]] || fail "the program's last line was lost with a process left behind: '$out'"
pkill -f '^sleep 30$' 2>/dev/null || true

[ $failures -eq 0 ] && echo "PASS"
exit $((failures > 0))
