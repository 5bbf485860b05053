# How many tests ./test runs at once, and the slots it hands them; sourced by ./test and by
# bench/suite-times, which must crowd the tests as ./test does.

# The tests at once for CORES processors (MERGEON_TEST_JOBS, when set, instead). Six programs a
# processor and two more: the screen and desktop tests spend most of their time waiting for their
# display, window manager or Wine session, and at four a processor two cores stood nearly a third
# idle (bench/suite-times BUILD set). At most sixteen: each program has a wineserver, and a screen
# test a display, of its own; the screen and desktop tests fourteen at once held 2.9 GB at most.
test_jobs() {
  local cores=$1 jobs
  jobs=${MERGEON_TEST_JOBS:-$((6 * cores + 2))}
  [ "$jobs" -le 16 ] || jobs=16
  echo "$jobs"
}

# CTest's resource specification for JOBS tests at once: a "wineprefix" and a "display" slot
# each. The null driver's test programs share prefixes, and the screen programs displays with
# theirs, one a slot and one program at a time in each, so that a program finds the session (and
# display) its slot's last program left running (tools/wine-test, tools/x11-test).
slots_file() {
  local jobs=$1 kind slot
  printf '{"version": {"major": 1, "minor": 0}, "local": [{'
  for kind in wineprefix display; do
    [ $kind = wineprefix ] || printf ', '
    printf '"%s": [' "$kind"
    for ((slot = 0; slot < jobs; slot++)); do
      [ $slot -eq 0 ] || printf ', '
      printf '{"id": "%d", "slots": 1}' "$slot"
    done
    printf ']'
  done
  printf '}]}\n'
}
