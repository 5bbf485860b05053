// Names a Unix folder holds and a platform path cannot, the one list that the file dialogs' tests
// and the program's own Open and Save tests take their cases from: a name of each kind, the names
// the platform would read them as (files of their own beside them, so that a wrong file shows),
// and every character the platform refuses in a path, asked of the platform itself and put at
// each place in a name.
#pragma once

#include <string>
#include <vector>

namespace unusable_names {

struct TUnusableName {
  std::string name;  // the file's Unix name, UTF-8
  bool opens;        // opens and is saved over as itself; otherwise refused by its name
};

// A name of each kind with the extension `extension` (".png"): a quote, which the dialog reads as
// the start of a list of names; "<", ">", "|", a backslash; "?" and "*", read as a pattern; a
// trailing dot or blank, which a path drops; colons; a device's name before a second extension;
// each device's name with and without an extension, in either case.
std::vector<TUnusableName> NamesOfEveryKind(const std::string& extension);

// What the platform would read those names as, with the same extension.
std::vector<std::string> LookAlikesOf(const std::string& extension);

// Every character of 0x01-0x7F but "/" that the platform refuses in a path, found by asking it to
// make a file of a name holding it in `probeFolder` (a platform path to an empty folder).
std::vector<char> CharactersThePlatformRefuses(const std::string& probeFolder);

// Each of the characters at the start, the middle and the end of a name's stem and inside its
// extension `extension` (".png"), each name once.
std::vector<std::string> NamesWithEachCharacter(const std::vector<char>& characters, const std::string& extension);

// A name as a trace shows it: a control character as "\x" and its number.
std::string Shown(const std::string& name);

}  // namespace unusable_names
