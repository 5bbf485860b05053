#!/usr/bin/env python3
"""The published events nothing fires are listed in tests/support/published_events_never_fired.txt,
each with its reason, and the list is true of the sources: every event the type registry publishes
by its member (`.Event("OnX", &TClass::Member)`) whose member has no call site (as
tests/handler_call_sites_test.py finds call sites) is listed; a listed event that gains a call site,
or is no longer published, fails. A call site is matched by the member's name, whatever class
makes the call: a call of a same-named member elsewhere fails the listed event too, which keeps the
list from hiding a call.

  published_events_never_fired_test.py [ROOT]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import handler_call_sites_test as call_sites  # noqa: E402

LIST = os.path.join("tests", "support", "published_events_never_fired.txt")
PUBLISHED = re.compile(r'\.Event\(\s*"(\w+)"\s*,\s*&(?:(\w+)::)+?(\w+)\s*\)')


def published_events(root):
    """(class, event) -> the member that holds it, for events published by their member."""
    events = {}
    for path in call_sites.source_paths(root):
        with open(path, encoding="utf-8", errors="replace") as source:
            for match in PUBLISHED.finditer(source.read()):
                events[(match.group(2), match.group(1))] = match.group(3)
    return events


def read_list(root):
    listed = {}
    with open(os.path.join(root, LIST), encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            if not line.strip() or line.startswith("#"):
                continue
            columns = line.rstrip("\n").split("\t")
            if len(columns) != 3 or len(columns[2].split()) < 3:
                raise SystemExit(f"{LIST}:{number}: a row is the class, the event and a reason, separated by tabs")
            listed[(columns[0], columns[1])] = number
    return listed


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    events = published_events(root)
    sites = {}
    for (path, function, event), calls in call_sites.scan(root).items():
        sites.setdefault(event, []).append(f"{path}:{calls[0][1]} ({function})")
    listed = read_list(root)
    faults = []
    for (cls, event), number in sorted(listed.items()):
        member = events.get((cls, event))
        if member is None:
            faults.append(f"{LIST}:{number}: {cls}.{event} is listed but not published by its member")
        elif member in sites:
            faults.append(f"{LIST}:{number}: {cls}.{event} is listed as never fired, but is called at "
                          + ", ".join(sites[member]))
    for (cls, event), member in sorted(events.items()):
        if member not in sites and (cls, event) not in listed:
            faults.append(f"{cls}.{event} is published and nothing fires it: fire it, or list it with the reason in {LIST}")
    for fault in faults:
        print(fault)
    print(f"{len(events)} events published by their member, {len(listed)} listed as never fired, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
