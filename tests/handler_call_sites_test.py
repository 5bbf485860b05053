#!/usr/bin/env python3
"""Every place in the product's sources that calls an application's event handler has its row in
tests/support/handler_call_sites.txt: the call site, what the handler is handed, what it may free,
clear or replace, and the test that covers it (or what a reading of the code after the call
found). A handler may free its sender, the item it was handed or the owner's list; the code after
the call is where that breaks, so no call comes in without its row.

A call is a call of a member named On... (or on..._): through the helpers of vcl/runtime/events.h
(`FireEvent(OnX, ...)`, `FireEventWatching(owner->OnX, ...)`, `FireEventBatch(OnX, ...)`; a
helper call whose event it cannot read fails the check), which is the only way for an event
that is a vcl::TEventSlot (tests/event_calls_test.py keeps it so), or, for the handler types still
plain callables, directly (`OnX(...)`, `owner->OnX(...)`) or through a local copy
(`TNotifyEvent handler = OnX`). A handler member of a class type of the sources that is no
slot (a method pointer with a call operator) may be called by whatever it is handed to: each
place that hands it on as an argument is a site too, whatever its type's call looks like.
Sites are keyed by file, the function they sit in, and the event; a function that calls one
event twice has two rows.

Each row also says what a handler there may change of what it is handed (its edits: undo,
resample, replace the picture, remove the current layer, ...; or "no edits:" and why none), and
what drives those edits: a family of a handler-edit test (EDIT_TESTS below, which read this
table and make a case per row and edit), another test that makes them, or why no driver could
be built. A row without them fails the check.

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
HELPER_CALL = re.compile(r"\bFireEvent(?:Watching|Batch)?\s*\(\s*(?:[\w.]+(?:->|\.))*(\w+)\s*[,)]")
# Any spelling of a helper call: one whose event HELPER_CALL cannot read is a fault, not a miss.
ANY_HELPER_CALL = re.compile(r"\bFireEvent(?:Watching|Batch)?\s*\(")
# A class or struct defined in the sources, with its bases; a member declared with a type.
CLASS_DEFINITION = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::\s*([^{;]*))?\{")
TYPED_MEMBER = re.compile(r"^\s*(?:mutable\s+)?((?:\w+::)*\w+)\s+(\w+)\s*(?:=\s*[^;]*)?;")
# An event the type registry publishes by its member, whatever its name, or through a getter and
# a setter, whose member may have any name: the getter's type is then the event's.
PUBLISHED_MEMBER = re.compile(r"\.Event\(\s*\"\w+\"\s*,\s*&(?:\w+::)*(\w+)\s*\)")
PUBLISHED_GETTER = re.compile(r"\.Event\(\s*\"\w+\"\s*,\s*&(?:\w+::)*(\w+)\s*,\s*&(?:\w+::)*\w+\s*\)")
GETTER = re.compile(r"^\s*(?:virtual\s+|static\s+|inline\s+)*(?:const\s+)?((?:\w+::)*\w+)\s*&?\s*(\w+)\s*\(\s*\)")
# A local taking the handler: `Type name = OnX;` or `if (Type name = owner->OnX)`.
LOCAL_COPY = re.compile(r"[\w:>]+\s+\w+\s*=\s*(?:[\w.]+(?:->|\.))?" + HANDLER_NAME + r"\s*[;)]")
# A function's definition starts at the first column (the sources do not indent namespaces).
FUNCTION_START = re.compile(
    r"^(?![\s#}])(?!(?:namespace|using|struct|class|enum|template|typedef)\b)[^;=]*?"
    r"((?:\w+::)*~?\w+)\s*\(")
# A declaration or definition of a method that happens to be named On...
DECLARATION_BEFORE = re.compile(r"\b(?:void|bool|int|auto|virtual|static|inline)\s+(?:\w+::)*$")


# The event of a helper call the scanner cannot name (its first argument on the next line, or an
# expression): such a call fails the check until it is spelled `FireEvent(owner->OnX, ...)`.
UNREADABLE = "(an event the scan cannot read)"


def plain_class_handlers(paths):
    """The handler members (by name) whose type is a class of these sources that is no event
    slot: their call is open to anyone they are handed to. A handler member is one named On...
    (or on..._), one the type registry publishes, or one of the type of a published getter."""
    classes, members, published, published_getters, getters = {}, [], set(), set(), {}
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as source:
            for line in source:
                code = line.split("//")[0]
                match = CLASS_DEFINITION.match(code)
                if match:
                    classes[match.group(1)] = match.group(2) or ""
                match = TYPED_MEMBER.match(code)
                if match:
                    members.append((match.group(1).split("::")[-1], match.group(2)))
                published.update(PUBLISHED_MEMBER.findall(code))
                published_getters.update(PUBLISHED_GETTER.findall(code))
                match = GETTER.match(code)
                if match:
                    getters[match.group(2)] = match.group(1).split("::")[-1]

    def slot(name, depth=0):
        bases = classes.get(name, "")
        if re.search(r"\bTEventSlot\s*<", bases):
            return True
        return depth < 8 and any(slot(b.split("::")[-1], depth + 1) for b in re.findall(r"[\w:]+", bases)
                                 if b in classes or b.split("::")[-1] in classes)

    event_types = {getters[name] for name in published_getters if name in getters}

    def handler(type_name, member):
        return re.fullmatch(HANDLER_NAME, member) or member in published or type_name in event_types

    return {member for type_name, member in members
            if type_name in classes and not slot(type_name) and handler(type_name, member)}


def handed_on(names):
    """A plain class-typed handler handed to a call as an argument (not to a helper)."""
    if not names:
        return None
    return re.compile(r"(?:^|[(,])\s*(?:[\w.]+(?:->|\.))*(" + "|".join(sorted(names)) + r")\s*[,)]")


def scan_file(path, handed=None):
    """The handler calls of one source: (function, event, kind, line number, text)."""
    sites = []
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
            readable = {match.start() for match in HELPER_CALL.finditer(code)}
            for match in HELPER_CALL.finditer(code):
                sites.append((function, match.group(1), "call", number, line.strip()))
            for match in ANY_HELPER_CALL.finditer(code):
                if match.start() not in readable:
                    sites.append((function, UNREADABLE, "call", number, line.strip()))
            for match in LOCAL_COPY.finditer(code):
                sites.append((function, match.group(1), "copy", number, line.strip()))
            if handed and not ANY_HELPER_CALL.search(code):
                for match in handed.finditer(code):
                    sites.append((function, match.group(1), "handed", number, line.strip()))
    return sites


def source_paths(root):
    for folder in SOURCE_FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith((".c", ".cpp", ".h")):
                    yield os.path.join(directory, name)


def scan(root):
    found = collections.defaultdict(list)
    handed = handed_on(plain_class_handlers(source_paths(root)))
    for path in source_paths(root):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if relative == HELPERS:
            continue  # the helpers' own call, which every row goes through
        for function, event, kind, number, text in scan_file(path, handed):
            found[(relative, function, event)].append((kind, number, text))
    return found


# What a handler may change of what it is handed, beyond freeing it: the words the edits column
# may use, each a case of the handler-edit test where its row has a driver.
EDITS = {
    "undo", "redo", "resample", "replace the picture", "remove the current layer", "make another layer current",
    "clear the selection", "move the selection", "remove the objects", "change the draw mode", "resize the bitmap",
    "clear the layers", "change the combiner", "clear the images", "delete the image",
}
# The handler-edit tests, each driving the families of call sites its table of drivers names.
EDIT_TESTS = [os.path.join("tests", "imaging", "view", "handler_edits_test.cpp"),
              os.path.join("tests", "imaging", "vect", "vector_handler_edits_test.cpp"),
              os.path.join("tests", "bitmap", "controls", "image32_handler_edits_test.cpp"),
              os.path.join("tests", "imaging", "transitions", "transition_handler_edits_test.cpp")]
# A family a handler-edit test drives, named in its table of drivers as {"family", ...}, or
# handed to the table's reader as DrivenCases({"family"}).
DRIVER_FAMILY = re.compile(r'^\s*\{"([a-z][a-z ]*)",\s*Drive\w*\s*\},|DrivenCases\(__FILE__, \{"([a-z][a-z ]*)"\}\)',
                           re.M)
TEST_DECLARATION = re.compile(r"^TEST(?:_F|_P)?\((\w+),\s*(\w+)\)", re.M)
REASON = re.compile(r"\w+\s+\w+\s+\w+")  # a reason is a few words, not a mark


def known_tests(root):
    """Every Suite.Case the test sources declare."""
    found = set()
    for directory, _, files in os.walk(os.path.join(root, "tests")):
        for name in files:
            if name.endswith(".cpp"):
                with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as source:
                    found.update(f"{suite}.{case}" for suite, case in TEST_DECLARATION.findall(source.read()))
    return found


def driver_families(root):
    families = set()
    for test in EDIT_TESTS:
        path = os.path.join(root, test)
        if os.path.exists(path):
            with open(path, encoding="utf-8") as source:
                families.update(a or b for a, b in DRIVER_FAMILY.findall(source.read()))
    return families


def edit_faults(where, edits, driver, families, tests):
    """The faults of one row's edits and driver columns."""
    if edits.startswith("no edits: "):
        if not REASON.search(edits[len("no edits: "):]):
            return [f"{where}: \"no edits:\" needs a reason"]
        if driver != "-":
            return [f"{where}: a row with no edits has no driver (\"-\"): {driver}"]
        return []
    if not edits.startswith("edits: "):
        return [f"{where}: the edits column starts \"edits: \" or \"no edits: \": {edits}"]
    faults = [f"{where}: an edit the handler-edit test does not know: {edit}"
              for edit in (e.strip() for e in edits[len("edits: "):].split(",")) if edit not in EDITS]
    if driver.startswith("driver: "):
        family = driver[len("driver: "):]
        if family not in families:
            faults.append(f"{where}: no driver of that family in {' or '.join(EDIT_TESTS)}: {family}")
    elif driver.startswith("edit test: "):
        for name in re.findall(r"\b\w+\.\w+\b", driver):
            if name not in tests:
                faults.append(f"{where}: the edit test {name} is not declared in the tests")
    elif driver.startswith("no driver: "):
        if not REASON.search(driver[len("no driver: "):]):
            faults.append(f"{where}: \"no driver:\" needs a reason")
    else:
        faults.append(f"{where}: a row with edits says what drives them (\"driver: FAMILY\", "
                      f"\"edit test: SUITE.CASE\" or \"no driver: REASON\"): {driver}")
    return faults


def read_table(root):
    """Rows by key, and the table's own faults (a row with too few columns, or no edits and
    driver said)."""
    rows = collections.defaultdict(list)
    faults = []
    families, tests = driver_families(root), known_tests(root)
    with open(os.path.join(root, TABLE), encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            columns = line.split("\t")
            if len(columns) != 8 or not all(c.strip() for c in columns):
                faults.append(f"{TABLE}:{number}: a row needs eight columns, none empty: {line}")
                continue
            faults += edit_faults(f"{TABLE}:{number}", columns[6], columns[7], families, tests)
            rows[tuple(columns[:3])].append(columns[3:])
    return rows, faults


def handed_of(text, event):
    match = re.search(event + r"\s*\(([^;]*)", text)
    if not match:
        match = re.search(r"handler\s*\(([^;]*)", text)
    return "(" + match.group(1).rstrip(");{ ") + ")" if match else "(see the call)"


FIXTURE = os.path.join("tests", "support", "call_sites", "spellings.h")
FIXTURE_SITES = [
    ("TFixture::Helper", "OnClick"),
    ("TFixture::Watching", "OnChange"),
    ("TFixture::Saved", "saveFormShow_"),
    ("TFixture::Plain", "OnPaint"),
    ("TFixture::Copied", "OnEnter"),
    ("TFixture::Chosen", UNREADABLE),
    ("TFixture::Wrapped", UNREADABLE),
    ("TFixture::Batch", "OnCombineRow"),
    ("TFixture::Handed", "OnPixelCombine"),
    ("TFixture::HandedPublished", "BeforeBlend"),
    ("TFixture::HandedThroughAGetter", "mix_"),
]


def check_fixture(root):
    """The scan sees each spelling of a call in the fixture, and no declaration as a call."""
    path = os.path.join(root, FIXTURE)
    seen = [(function, event) for function, event, _, _, _ in scan_file(path, handed_on(plain_class_handlers([path])))]
    if seen == FIXTURE_SITES:
        return []
    return [f"{FIXTURE}: the scan sees {seen}, not {FIXTURE_SITES}"]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = scan(root)
    rows, faults = read_table(root)
    faults += check_fixture(root)
    if "--missing" in sys.argv:
        for key in sorted(found):
            for kind, number, text in found[key][len(rows.get(key, [])):]:
                print("\t".join([*key, handed_of(text, key[2]), "the sender, what it owns", "open",
                                 "edits: ", "no driver: "]))
        return 0
    for key in sorted(found):
        if key[2] == UNREADABLE:
            for _, number, text in found[key]:
                faults.append(f"{key[0]}:{number}: a helper call whose event the scan cannot read "
                              f"(spell it FireEvent(owner->OnX, ...) on one line): {text}")
            continue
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
