#!/usr/bin/env python3
"""Every place in the product's sources that calls an application's event handler has its row in
tests/support/handler_call_sites.txt: the call site, what the handler is handed, what it may free,
clear or replace, and the test that covers it (or what a reading of the code after the call
found). A handler may free its sender, the item it was handed or the owner's list; the code after
the call is where that breaks, so no call comes in without its row.

A call is a call of a member named On... (or on..._): through the helpers of vcl/runtime/events.h
(`FireEvent(OnX, ...)`, `FireEventWatching(owner->OnX, ...)`), which is the only way for an event
that is a vcl::TEventSlot (tests/event_calls_test.py keeps it so), or, for the handler types still
plain callables, directly (`OnX(...)`, `owner->OnX(...)`) or through a local copy
(`TNotifyEvent handler = OnX`). Sites are keyed by file, the function they sit
in, and the event; a function that calls one event twice has two rows. A helper call whose event
the scan cannot read on the helper's own line fails the check, named: no call goes unseen.

  handler_call_sites_test.py [ROOT]          checks the table against the sources
  handler_call_sites_test.py [ROOT] --missing  prints rows for the sites the table lacks
"""
import collections
import os
import re
import sys

SOURCE_FOLDERS = ["clib", "vcl", "formats", "bitmap", "imaging", "skin", "placement", "app", "helper"]
TABLE = os.path.join("tests", "support", "handler_call_sites.txt")
HELPERS = "vcl/runtime/events.h"

HANDLER_NAME = r"(On[A-Z]\w*|on[A-Z]\w*_)"
DIRECT_CALL = re.compile(r'(?<![\w"])' + HANDLER_NAME + r"\s*\(")
# A call through the helpers, which fire a copy of the event named first (whatever its name).
HELPER_CALL = re.compile(r"\bFireEvent(?:Watching)?\s*\(\s*(?:[\w.]+(?:->|\.))*(\w+)\s*[,)]")
# Any spelling of the helpers' names followed by a call: each must be one HELPER_CALL reads.
HELPER_NAME = re.compile(r"\bFireEvent(?:Watching)?\s*\(")
# A local taking the handler: `Type name = OnX;` or `if (Type name = owner->OnX)`.
LOCAL_COPY = re.compile(r"[\w:>]+\s+\w+\s*=\s*(?:[\w.]+(?:->|\.))?" + HANDLER_NAME + r"\s*[;)]")
# A function's definition starts at the first column (the sources do not indent namespaces).
FUNCTION_START = re.compile(
    r"^(?![\s#}])(?!(?:namespace|using|struct|class|enum|template|typedef)\b)[^;=]*?"
    r"((?:\w+::)*~?\w+)\s*\(")
# A declaration or definition of a method that happens to be named On...
DECLARATION_BEFORE = re.compile(r"\b(?:void|bool|int|auto|virtual|static|inline)\s+(?:\w+::)*$")


def scan_file(path):
    """The handler calls of one source: (function, event, kind, line number, text), and the
    helper calls whose event the scan cannot read (its name on another line, say)."""
    sites = []
    unread = []
    function = "(file)"
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            start = FUNCTION_START.match(line)
            if start:
                function = start.group(1)
            code = line.split("//")[0]
            for match in DIRECT_CALL.finditer(code):
                if DECLARATION_BEFORE.search(code[: match.start()]):
                    continue
                sites.append((function, match.group(1), "call", number, line.strip()))
            helper_calls = list(HELPER_CALL.finditer(code))
            for match in helper_calls:
                sites.append((function, match.group(1), "call", number, line.strip()))
            if len(HELPER_NAME.findall(code)) > len(helper_calls):
                unread.append((number, line.strip()))
            for match in LOCAL_COPY.finditer(code):
                sites.append((function, match.group(1), "copy", number, line.strip()))
    return sites, unread


def scan(root):
    found = collections.defaultdict(list)
    unread = []
    for folder in SOURCE_FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".c", ".cpp", ".h")):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                if relative == HELPERS:
                    continue  # the helpers' own call, which every row goes through
                sites, unread_here = scan_file(path)
                for function, event, kind, number, text in sites:
                    found[(relative, function, event)].append((kind, number, text))
                unread += [(relative, number, text) for number, text in unread_here]
    return found, unread


def read_table(root):
    """Rows by key, and the table's own faults (a row with too few columns)."""
    rows = collections.defaultdict(list)
    faults = []
    with open(os.path.join(root, TABLE), encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            columns = line.split("\t")
            if len(columns) != 6 or not all(c.strip() for c in columns):
                faults.append(f"{TABLE}:{number}: a row needs six columns, none empty: {line}")
                continue
            rows[tuple(columns[:3])].append(columns[3:])
    return rows, faults


def handed_of(text, event):
    match = re.search(event + r"\s*\(([^;]*)", text)
    if not match:
        match = re.search(r"handler\s*\(([^;]*)", text)
    return "(" + match.group(1).rstrip(");{ ") + ")" if match else "(see the call)"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found, unread = scan(root)
    rows, faults = read_table(root)
    for relative, number, text in unread:
        faults.append(f"{relative}:{number}: a call of the helpers whose event the scan cannot read "
                      f"(name the event first, on the helper's own line): {text}")
    if "--missing" in sys.argv:
        for key in sorted(found):
            for kind, number, text in found[key][len(rows.get(key, [])):]:
                print("\t".join([*key, handed_of(text, key[2]), "the sender, what it owns", "open"]))
        return 0
    for key in sorted(found):
        have, want = len(rows.get(key, [])), len(found[key])
        if have < want:
            lines = ", ".join(str(number) for _, number, _ in found[key])
            faults.append(f"{key[0]}: {key[1]} calls {key[2]} {want} time(s) (lines {lines}), "
                          f"{TABLE} has {have} row(s) for it")
    for key in sorted(rows):
        if len(rows[key]) > len(found.get(key, [])):
            faults.append(f"{TABLE}: a row names a call the sources no longer make: {' '.join(key)}")
    for fault in faults:
        print(fault)
    count = sum(len(v) for v in found.values())
    print(f"{count} handler call sites in the sources, {sum(len(v) for v in rows.values())} rows, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
