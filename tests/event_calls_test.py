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
3. Every handler type of the product (an alias a member named On... or on..._ has, or a
   member the type registry publishes as an event, or such a member's own type, a class of the
   sources among them, or the type of the getter an event is published through) is a
   vcl::TEventSlot, or a class derived from one, but for the ones
   tests/support/event_types_left.txt still lists as plain callables: a new plain one fails the
   check, and so does a listed one that is no longer there (the list only shrinks). An alias is known by its file and name, so
   one folder's event does not hide another folder's plain callable of the same name, and an
   alias of an alias is what it names; a member of a class type of its own (a method pointer
   with a call operator, say) is a plain callable unless the class derives from the slot (the
   fixture tests/support/event_calls/same_names shows the scan seeing each, among them planted
   published members of class types that are no slot, by their member and through a getter).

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
SCAN_FIXTURE = os.path.join("tests", "support", "event_calls", "same_names")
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
# An alias of another alias (`using TChangeEvent = vcl::TNotifyEvent;`): it is what it names.
ALIAS_OF = re.compile(r"^\s*using\s+(\w+)\s*=\s*((?:\w+::)*\w+)\s*;")
UNFINISHED_ALIAS = re.compile(r"^\s*using\s+\w+\s*=\s*$")
NAMESPACE = re.compile(r"^\s*namespace\s+([\w:]+)\s*\{")
# A class or struct defined (not only declared) in the sources, with its bases when it has any.
CLASS = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::\s*([^{;]*))?\{")
SLOT_BASE = re.compile(r"\bTEventSlot\s*<")
MEMBER = re.compile(r"^\s*(?:mutable\s+)?([\w:<>]+(?:<[^;]*>)?)\s+(\w+)\s*(?:=\s*[^;]*)?;")
HANDLER_NAME = re.compile(r"^(?:On[A-Z]\w*|on[A-Z]\w*_)$")
# A member the type registry publishes as an event, whatever its name (BeforeMessage, say).
PUBLISHED_EVENT = re.compile(r"\.Event\(\s*\"\w+\"\s*,\s*&(?:\w+::)*(\w+)\s*\)")
# An event published through a getter and a setter: the member behind them may have any name,
# so the getter's type is the event's type.
PUBLISHED_GETTER = re.compile(r"\.Event\(\s*\"\w+\"\s*,\s*&(?:\w+::)*(\w+)\s*,\s*&(?:\w+::)*\w+\s*\)")
# A getter's declaration: its type (a reference or a copy) and its name.
GETTER = re.compile(r"^\s*(?:virtual\s+|static\s+|inline\s+)*(?:const\s+)?((?:\w+::)*\w+)\s*&?\s*(\w+)\s*\(\s*\)")


def sources(root, folders=SOURCE_FOLDERS):
    for folder in folders:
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


class Alias:
    """One alias, keyed by the file that declares it: two folders may each have a TNotifyEvent."""

    def __init__(self, relative, namespace, name, plain, names=None):
        self.relative, self.namespace, self.name = relative, namespace, name
        self.plain = plain  # None while it names another alias not yet resolved
        self.names = names  # the alias it names, for an alias of an alias


def candidates(aliases, type_name):
    """The aliases a spelled type may mean. A qualified name narrows to its namespace; a bare one
    may mean any alias of that name (which one depends on the includes, which a scan cannot see)."""
    parts = type_name.split("<")[0].split("::")
    bare, qualifier = parts[-1], (parts[-2] if len(parts) > 1 else None)
    named = aliases.get(bare, [])
    if qualifier:
        narrowed = [a for a in named if a.namespace.split("::")[-1] == qualifier]
        if narrowed:
            return narrowed
    return named


def resolve_alias_chains(aliases):
    for _ in range(8):  # chains are short; a cycle stays unresolved
        for group in aliases.values():
            for alias in group:
                if alias.plain is None:
                    targets = [t for t in candidates(aliases, alias.names) if t is not alias]
                    known = [t.plain for t in targets if t.plain is not None]
                    if known:
                        alias.plain = any(known)


class ClassType:
    """A class of the sources a handler member may have: a slot when it derives from one."""

    def __init__(self, relative, namespace, name, bases):
        self.relative, self.namespace, self.name = relative, namespace, name
        self.slot = bool(SLOT_BASE.search(bases))
        # The other classes it derives from, by bare name: a slot's descendant is a slot too.
        self.bases = [b.split("<")[0].split("::")[-1] for b in re.findall(r"[\w:]+(?:<[^>]*>)?", bases)
                      if b not in ("public", "protected", "private", "virtual")]


def resolve_class_bases(classes):
    for _ in range(8):
        for group in classes.values():
            for cls in group:
                if not cls.slot and any(other.slot for base in cls.bases for other in classes.get(base, [])):
                    cls.slot = True


def scan_sources(root, folders=SOURCE_FOLDERS, door_homes=DOOR_HOMES):
    """The door's spellings outside its homes, and the handler types that are plain callables,
    each as its file and its name (or the member's, where it has no type of its own)."""
    door = []
    aliases = {}  # name -> [Alias], every file's own
    classes = {}  # name -> [ClassType], every file's own
    members = []  # (file, type, name)
    published = set()  # the members published as events
    published_getters = set()  # the getters of events published through a getter and a setter
    getters = []  # (file, type, name) of every function with no parameters
    for relative, path in sources(root, folders):
        namespace = ""
        pending = ""  # `using TName =` whose type follows on the next line
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                code = pending + line.split("//")[0]
                pending = ""
                if UNFINISHED_ALIAS.match(code):
                    pending = code.rstrip() + " "
                    continue
                if "TEventDoor" in code and relative not in door_homes:
                    door.append(f"{relative}:{number}: the door to an event's callable outside its homes")
                match = NAMESPACE.match(code)
                if match:
                    namespace = match.group(1)
                match = CLASS.match(code)
                if match:
                    cls = ClassType(relative, namespace, match.group(1), match.group(2) or "")
                    classes.setdefault(match.group(1), []).append(cls)
                match = ALIAS.match(code)
                if match:
                    plain = match.group(2) == "std::function"
                    aliases.setdefault(match.group(1), []).append(Alias(relative, namespace, match.group(1), plain))
                    continue
                match = ALIAS_OF.match(code)
                if match:
                    alias = Alias(relative, namespace, match.group(1), None, match.group(2))
                    aliases.setdefault(match.group(1), []).append(alias)
                published.update(PUBLISHED_EVENT.findall(code))
                published_getters.update(PUBLISHED_GETTER.findall(code))
                match = GETTER.match(code)
                if match:
                    getters.append((relative, match.group(1), match.group(2)))
                match = MEMBER.match(code)
                if match:
                    members.append((relative, match.group(1), match.group(2)))
    resolve_alias_chains(aliases)
    resolve_class_bases(classes)
    plain = set()
    # A published getter's type is an event type, whatever the member behind it is named.
    members += [(relative, type_name, name) for relative, type_name, name in getters if name in published_getters]
    for relative, type_name, name in members:
        if not HANDLER_NAME.match(name) and name not in published and name not in published_getters:
            continue
        if type_name.startswith("std::function"):
            plain.add(f"{relative}\t{name}")
            continue
        for alias in candidates(aliases, type_name):
            if alias.plain:
                plain.add(f"{alias.relative}\t{alias.name}")
        # A class of its own: callable however its call operator lets it be, unless a slot.
        for cls in candidates(classes, type_name):
            if not cls.slot:
                plain.add(f"{cls.relative}\t{cls.name}")
    return door, plain


def check_scan_fixture(root):
    """The scan sees each alias by its own file: a plain alias that shares its name with an
    event elsewhere, that another alias names, whose type is on the next line, or that a
    member published as an event under another name than On... has, is not hidden by it; and
    a handler member of a class type of its own is plain unless the class derives from the
    slot, directly or through another class."""
    fixture = os.path.join(root, SCAN_FIXTURE)
    _, plain = scan_sources(fixture, ["one", "two"], set())
    want = {"one/notify.h\tTNotifyEvent", "one/notify.h\tTResizeEvent", "two/uses.h\tTChangeEvent",
            "two/uses.h\tOnRaw", "two/uses.h\tTHookEvent", "two/combine.h\tTCombineEvent",
            "two/combine.h\tTBlendEvent", "two/combine.h\tTMixEvent"}
    faults = []
    for entry in sorted(want - plain):
        faults.append(f"{SCAN_FIXTURE}: the scan misses the plain handler type {entry.replace(chr(9), ' ')}")
    for entry in sorted(plain - want):
        faults.append(f"{SCAN_FIXTURE}: the scan takes {entry.replace(chr(9), ' ')} for a plain handler type")
    return faults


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
    faults += check_scan_fixture(root)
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
