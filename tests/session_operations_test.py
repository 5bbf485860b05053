#!/usr/bin/env python3
"""Every public operation of the components the random session (tests/session/) drives is called
by an action of its table (tests/session/session_actions.cpp, its handlers and its form) or is
listed with the reason it is left out in tests/session/session_operations_left_out.txt. A new
public method of the image view (the navigator is one too), the vector view, the thumbnail grid,
or the processing and I/O objects the session reaches fails the check until the table calls it or
the list says why not; a listed method the table now calls, or that is gone, fails it too, so the
list stays true.

An operation is a public member function declared in the class's own header (constructors,
destructors and operators aside); a call is `->Name(` or `.Name(` in the session's sources. Names
are matched without their class: a name the session calls on one component counts for another
component with the same name, which only the list's reasons could tell apart.

  session_operations_test.py [ROOT]            checks the list against the headers
  session_operations_test.py [ROOT] --missing  prints the lines the list lacks
"""
import os
import re
import sys

COMPONENTS = [
    ("imaging/view/image_view.h", "TImageView"),
    ("imaging/view/ie_view.h", "TIEView"),
    ("imaging/vect/image_vect.h", "TImageVect"),
    ("imaging/view/thumbnail_grid.h", "TImageMView"),
    ("imaging/proc/image_proc.h", "TImageProc"),
    ("imaging/io/image_io.h", "TImageIO"),
]
SESSION_SOURCES = [
    "tests/session/session_actions.cpp",
    "tests/session/session_handlers.cpp",
    "tests/session/session.cpp",
    "tests/session/imaging_session_test.cpp",
]
LEFT_OUT = "tests/session/session_operations_left_out.txt"

SKIPPED_STATEMENTS = ("using ", "friend ", "enum ", "static_assert", "typedef ", "struct ", "class ")
FUNCTION_NAME = re.compile(r"(~?\w+|operator\W+)\s*\(")


def without_comments(text):
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def class_body(text, name):
    """The text between the class's braces, with its nested blocks emptied to `{}`."""
    start = re.search(r"\bclass\s+" + name + r"\b[^;{]*\{", text)
    if not start:
        raise SystemExit(f"no class {name}")
    body, depth, i = [], 1, start.end()
    while depth > 0:
        c = text[i]
        if c == "{":
            if depth == 1:
                body.append("{")
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 1:
                body.append("}")
        elif depth == 1:
            body.append(c)
        i += 1
    return "".join(body)


def public_operations(root, header, name):
    """The names of the class's public member functions."""
    with open(os.path.join(root, header), encoding="utf-8") as f:
        body = class_body(without_comments(f.read()), name)
    names, access = set(), "private"
    # Statements end at `;` or at an inline body's `{}`; access labels switch the section.
    for statement in re.split(r";|\{\}", body):
        statement = " ".join(statement.split())
        while True:
            label = re.match(r"^(public|protected|private)\s*:\s*", statement)
            # The class macro opens a public section of its own.
            macro = re.match(r"^VCL_CLASS\s*\([^)]*\)\s*", statement)
            if not label and not macro:
                break
            access = label.group(1) if label else "public"
            statement = statement[(label or macro).end():]
        if access != "public" or not statement or statement.startswith(SKIPPED_STATEMENTS):
            continue
        head = statement.split("(")[0]
        # A data member initialised with a call, or a function-typed member, is no operation.
        if "=" in head or "(" not in statement or head.count("<") > head.count(">"):
            continue
        call = FUNCTION_NAME.search(statement)
        if not call or call.start() != len(head.rstrip()) - len(call.group(1)):
            continue
        function = call.group(1)
        if function.startswith(("~", "operator")) or function == name:
            continue
        names.add(function)
    return names


def session_calls(root):
    calls = set()
    for source in SESSION_SOURCES:
        with open(os.path.join(root, source), encoding="utf-8") as f:
            calls |= set(re.findall(r"(?:->|\.)(\w+)\s*\(", without_comments(f.read())))
    return calls


def read_left_out(root):
    """{(class, name): reason} from the list: `reason: TEXT` lines, each followed by the
    `Class.Name` words it covers."""
    entries, reason, problems = {}, None, []
    with open(os.path.join(root, LEFT_OUT), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#")[0].strip()
            if not line:
                continue
            if line.startswith("reason:"):
                reason = line[len("reason:"):].strip()
                if not reason:
                    problems.append(f"{LEFT_OUT}:{number}: a reason without text")
                continue
            for word in line.split():
                if "." not in word:
                    problems.append(f"{LEFT_OUT}:{number}: {word} is not Class.Name")
                    continue
                if reason is None:
                    problems.append(f"{LEFT_OUT}:{number}: {word} comes before any reason")
                key = tuple(word.split(".", 1))
                if key in entries:
                    problems.append(f"{LEFT_OUT}:{number}: {word} listed twice")
                entries[key] = reason
    return entries, problems


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    calls = session_calls(root)
    left_out, problems = read_left_out(root)
    missing = []
    for header, name in COMPONENTS:
        operations = public_operations(root, header, name)
        if not operations:
            problems.append(f"{header}: no public operation of {name} found: the scan is broken")
        for function in sorted(operations):
            listed = (name, function) in left_out
            if function in calls and listed:
                problems.append(f"{name}.{function} is called by the session and listed as left out")
            elif function not in calls and not listed:
                missing.append(f"{name}.{function}")
    known = {name for _, name in COMPONENTS}
    for (component, function) in sorted(left_out):
        if component not in known:
            problems.append(f"{component}.{function}: {component} is no component the session drives")
        elif function not in public_operations(root, dict((n, h) for h, n in COMPONENTS)[component], component):
            problems.append(f"{component}.{function} is listed as left out but is no public operation")
    if "--missing" in sys.argv:
        print("\n".join(missing))
        return 0
    for function in missing:
        problems.append(f"{function}: public, called by no action of the session and not listed with a reason")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
