#!/usr/bin/env python3
"""An application's handler is fired only through the helpers of vcl/runtime/events.h.

A handler may free its sender, or the view or form that owns it, and the event it was read
from with them: so an event is a vcl::TEventSlot, whose call is open only to FireEvent and
FireEventWatching (they call a copy and tell which of the watched objects still live). The
compiler then refuses any other call, by whatever name the event is reached: a parameter, a
reference member, a copy chosen by ?:, a handler saved under another name, a copy in a record,
a lambda holding it. What is left to a text scan is a few fixed spellings:

1. The planted calls (tests/support/event_calls/planted_calls.cpp) build without any PLANT_*
   defined, and each PLANT_* is refused by the compiler: the check names each.
2. The door to an event's callable (TEventDoor) is spelled only in events.h and in the type
   registry (vcl/classes/typeinfo.h), which binds published methods by name.
3. Every handler type of the product (an alias a member named On... or on..._ has, or such a
   member's own type) is a vcl::TEventSlot, but for the ones tests/support/event_types_left.txt
   still lists as plain callables: a new plain one fails the check, and so does a listed one
   that is no longer there (the list only shrinks).

  event_calls_test.py ROOT COMPILER
"""
import os
import re
import subprocess
import sys
import tempfile

SOURCE_FOLDERS = ["clib", "vcl", "formats", "bitmap", "imaging", "skin", "placement", "app", "helper"]
FIXTURE = os.path.join("tests", "support", "event_calls", "planted_calls.cpp")
LEFT = os.path.join("tests", "support", "event_types_left.txt")
DOOR_HOMES = {"vcl/runtime/events.h", "vcl/classes/typeinfo.h"}

PLANTS = {
    "PLANT_PARAMETER": "a call through a const T...Event& parameter",
    "PLANT_REFERENCE_MEMBER": "a call through a reference member",
    "PLANT_CONDITIONAL_COPY": "a call of a copy chosen by ?:",
    "PLANT_SAVED_HANDLER": "a call of a handler saved under another name",
    "PLANT_RECORD_COPY": "a call of a copy in a record",
    "PLANT_LAMBDA": "a call from a lambda holding the event",
}

ALIAS = re.compile(r"^\s*using\s+(\w+)\s*=\s*(std::function|vcl::TEventSlot|TEventSlot)\s*<")
MEMBER = re.compile(r"^\s*(?:mutable\s+)?([\w:<>]+(?:<[^;]*>)?)\s+((?:On[A-Z]\w*)|(?:on[A-Z]\w*_))\s*(?:=\s*[^;]*)?;")


def sources(root):
    for folder in SOURCE_FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith((".c", ".cpp", ".h")):
                    path = os.path.join(directory, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def compiles(compiler, root, define):
    command = [compiler, "-std=c++20", "-fsyntax-only", "-I", root]
    if define:
        command.append("-D" + define)
    command.append(os.path.join(root, FIXTURE))
    with tempfile.TemporaryDirectory() as scratch:
        result = subprocess.run(command, cwd=scratch, capture_output=True, text=True)
    return result.returncode == 0, result.stderr


def check_plants(compiler, root):
    faults = []
    ok, errors = compiles(compiler, root, None)
    if not ok:
        faults.append(f"{FIXTURE}: the helpers' own calls do not build:\n{errors}")
        return faults
    for define, what in PLANTS.items():
        ok, errors = compiles(compiler, root, define)
        if ok:
            faults.append(f"{FIXTURE}: {what} ({define}) builds: an event is called outside the helpers")
        elif not re.search(r"no match for call to .*TEventSlot|TEventSlot.*\) \(", errors):
            # Refused for another reason: the plant would not show that the call is what fails.
            faults.append(f"{FIXTURE}: {what} ({define}) fails for another reason than the call:\n{errors}")
        else:
            print(f"refused: {what} ({define})")
    return faults


def scan_sources(root):
    """The door's spellings outside its homes, and the handler types that are plain callables."""
    door = []
    aliases = {}  # name -> (file, is_event_type)
    members = []  # (file, type, name)
    for relative, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                code = line.split("//")[0]
                if "TEventDoor" in code and relative not in DOOR_HOMES:
                    door.append(f"{relative}:{number}: the door to an event's callable outside its homes")
                match = ALIAS.match(code)
                if match:
                    aliases[match.group(1)] = (relative, match.group(2) != "std::function")
                match = MEMBER.match(code)
                if match:
                    members.append((relative, match.group(1), match.group(2)))
    plain = set()
    for relative, type_name, name in members:
        bare = type_name.split("::")[-1]
        if type_name.startswith("std::function"):
            plain.add(f"{relative}\t{name}")
        elif bare in aliases and not aliases[bare][1]:
            plain.add(f"{aliases[bare][0]}\t{bare}")
    return door, plain


def read_left(root):
    left = set()
    with open(os.path.join(root, LEFT), encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                left.add(line)
    return left


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    root, compiler = sys.argv[1], sys.argv[2]
    faults = check_plants(compiler, root)
    door, plain = scan_sources(root)
    faults += door
    left = read_left(root)
    for entry in sorted(plain - left):
        faults.append(f"{entry.replace(chr(9), ': ')} is a plain callable: make it a vcl::TEventSlot, fired through the helpers")
    for entry in sorted(left - plain):
        faults.append(f"{LEFT}: {entry.replace(chr(9), ' ')} is no longer a plain handler type: take it off the list")
    for fault in faults:
        print(fault)
    print(f"{len(PLANTS)} planted calls, {len(plain)} handler types still plain callables, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
