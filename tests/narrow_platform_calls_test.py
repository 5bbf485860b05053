#!/usr/bin/env python3
"""Every call in the product's sources of one of the platform's 8-bit functions that take or give
the name of a file, folder, setting, library or the command line has its row in
tests/support/narrow_platform_calls.txt, saying why no user's name reaches it (or what the name
is made of). Such a call turns a letter the code page lacks into "?" or a look-alike, a name that
opens nothing or another file; a new call comes in only with its row, and a row whose call went
away fails too, so the table stays the list of what is left.

  narrow_platform_calls_test.py [ROOT]            checks the table against the sources
  narrow_platform_calls_test.py [ROOT] --missing  prints rows for the calls the table lacks
"""
import collections
import os
import re
import sys

SOURCE_FOLDERS = ["clib", "vcl", "formats", "bitmap", "imaging", "skin", "placement", "app", "helper"]
TABLE = os.path.join("tests", "support", "narrow_platform_calls.txt")

# The platform's 8-bit functions end in "A"; these are the ones whose names speak of files,
# folders, paths, settings, libraries, the environment, processes or the registry.
NARROW_CALL = re.compile(
    r"(?<![\w\"])((?:\w*(?:File|Directory|Folder|Path|Profile|CommandLine|Environment|DiskFreeSpace|"
    r"Library|Drive|Volume|Process|ShellExecute)\w*|Reg[A-Z]\w*)A)\s*\(")
STRING_OR_CHAR = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')


def code_lines(path):
    """The lines of a source with comments and literals blanked, numbered from 1."""
    in_block = False
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            text = STRING_OR_CHAR.sub('""', line)
            code = ""
            i = 0
            while i < len(text):
                if in_block:
                    end = text.find("*/", i)
                    if end < 0:
                        i = len(text)
                    else:
                        in_block = False
                        i = end + 2
                elif text.startswith("//", i):
                    break
                elif text.startswith("/*", i):
                    in_block = True
                    i += 2
                else:
                    code += text[i]
                    i += 1
            yield number, code, line.strip()


def scan(root):
    """(file, function called) -> the lines that call it."""
    calls = collections.defaultdict(list)
    for folder in SOURCE_FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                for number, code, text in code_lines(path):
                    for match in NARROW_CALL.finditer(code):
                        calls[(relative, match.group(1))].append(f"{number}: {text}")
    return calls


def read_table(root):
    """(file, function called) -> (count, why), with the faults of the table's form."""
    rows, faults = {}, []
    with open(os.path.join(root, TABLE), encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            columns = line.split("\t")
            if len(columns) != 4 or not all(column.strip() for column in columns) or not columns[2].isdigit():
                faults.append(f"{TABLE}:{number}: a row is: file, function, number of calls, why (tabs between)")
                continue
            key = (columns[0], columns[1])
            if key in rows:
                faults.append(f"{TABLE}:{number}: a second row for {columns[0]} {columns[1]}")
            rows[key] = (int(columns[2]), columns[3])
    return rows, faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("--") else os.getcwd()
    calls = scan(root)
    if "--missing" in sys.argv:
        for (path, function), lines in sorted(calls.items()):
            print(f"{path}\t{function}\t{len(lines)}\twhy: ...")
        return 0
    rows, faults = read_table(root)
    for key, lines in sorted(calls.items()):
        have = rows.get(key)
        if have is None:
            faults.append(f"an 8-bit call with no row in {TABLE}: {key[0]} {key[1]}\n    " + "\n    ".join(lines))
        elif have[0] != len(lines):
            faults.append(f"{key[0]} calls {key[1]} {len(lines)} time(s), the row says {have[0]}:\n    " +
                          "\n    ".join(lines))
    for key in sorted(set(rows) - set(calls)):
        faults.append(f"{TABLE}: a row names a call the sources no longer make: {key[0]} {key[1]}")
    for fault in faults:
        print("FAIL:", fault)
    if not faults:
        print(f"8-bit name calls: {sum(len(lines) for lines in calls.values())} calls, each with its row")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
