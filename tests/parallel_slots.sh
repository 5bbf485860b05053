# How many tests ./test runs at once, and the slots it hands them; sourced by ./test and by
# bench/suite-times, which must crowd the tests as ./test does.

# The tests at once for CORES processors (MERGEON_TEST_JOBS, when set, instead). Four programs a
# processor and two more: the screen and desktop tests spend much of their time waiting for their
# display, window manager or Wine session. Six a processor filled two cores' idle third when the
# set was mostly waiting, but the registry families and screen families made the whole run bound
# by processor time there: more at once then only stretches each program toward its hang guard
# (an app shard took 584 of its 600 s). At most sixteen: each program has a wineserver, and a
# screen test a display, of its own.
test_jobs() {
  local cores=$1 jobs
  jobs=${MERGEON_TEST_JOBS:-$((4 * cores + 2))}
  [ "$jobs" -le 16 ] || jobs=16
  echo "$jobs"
}

# CTest's resource file for JOBS tests at once: a "wineprefix" and a "display" slot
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
