/*
 * Finds the fuzz tests by scanning the test sources as text. FuzzTestsInSources lists, once per
 * process, every .cpp under the tests folder outside support/. AddFuzzTestsOf splits each file at
 * TEST or TEST_F heads that start a line, and a test counts when its text calls a name holding
 * Fuzz. EveryReaderHasAFuzzTest checks a registry's table against that set, and ExtensionsOfMask
 * turns a file mask into its extensions.
 */
#include "tests/support/fuzz_test_index.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "tests/support/file_helpers.h"

namespace fuzz {

namespace {

// The tests folder of the sources: this file sits in its support/ folder.
std::string TestSourceFolder() {
  // The last /support/ in this file's compiled path ends the tests folder, so
  // /src/tests/support/fuzz_test_index.cpp gives /src/tests; without one the folder is empty.
  const std::string self = __FILE__;
  const size_t support = self.rfind("/support/");
  return support == std::string::npos ? std::string() : self.substr(0, support);
}

bool IdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether the text calls a function whose name holds "Fuzz".
bool CallsAFuzzFunction(const std::string& body) {
  for (size_t at = body.find("Fuzz"); at != std::string::npos; at = body.find("Fuzz", at + 1)) {
    // Identifier characters after Fuzz belong to the same name, then spaces are skipped, so
    // FuzzBmp ( counts but the words "Fuzz tests" do not; DoFuzz( counts too.
    size_t end = at + 4;
    while (end < body.size() && IdentifierChar(body[end])) ++end;
    while (end < body.size() && std::isspace(static_cast<unsigned char>(body[end]))) ++end;
    if (end < body.size() && body[end] == '(') return true;
  }
  return false;
}

// The "Suite.Test" of a TEST or TEST_F opening at the position, or "".
std::string TestNameAt(const std::string& text, size_t open) {
  const size_t close = text.find(')', open);
  if (close == std::string::npos) return {};
  // Keeps identifier characters and turns the comma into a dot, up to the first ')': TEST_F(Bmp,
  // Fuzz) gives Bmp.Fuzz.
  std::string name;
  for (char c : text.substr(open + 1, close - open - 1))
    if (c == ',') name += '.';
    else if (IdentifierChar(c)) name += c;
  return name;
}

// The fuzz tests of one source file.
void AddFuzzTestsOf(const std::string& text, std::set<std::string>& found) {
  std::vector<size_t> starts;
  for (size_t at = text.find("TEST"); at != std::string::npos; at = text.find("TEST", at + 1)) {
    // Only a TEST at the start of a line, or of the file, opens a test.
    if (at > 0 && text[at - 1] != '\n') continue;
    size_t open = at + 4;
    if (text.compare(open, 2, "_F") == 0) open += 2;
    if (open < text.size() && text[open] == '(') starts.push_back(at);
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t open = text.find('(', starts[i]);
    // A test's text runs to the next head or the file's end, so helpers between tests count with
    // the test before them.
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    if (CallsAFuzzFunction(text.substr(open, end - open))) found.insert(TestNameAt(text, open));
  }
}

}  // namespace

const std::set<std::string>& FuzzTestsInSources() {
  // Scanned on the first call only; later calls return the same set.
  static const std::set<std::string> tests = [] {
    std::set<std::string> found;
    std::string list;
    test_files::RunShell("find '" + TestSourceFolder() + "' -name '*.cpp' -not -path '*/support/*'", &list);
    std::istringstream paths(list);
    for (std::string path; std::getline(paths, path);) {
      const test_files::Bytes bytes = test_files::ReadFileBytes(path);
      AddFuzzTestsOf(std::string(bytes.begin(), bytes.end()), found);
    }
    return found;
  }();
  return tests;
}

testing::AssertionResult EveryReaderHasAFuzzTest(const std::vector<std::string>& registered,
                                                 const TReaderFuzzTable& table) {
  std::string faults;
  for (const std::string& reader : registered) {
    const auto row = table.find(reader);
    // A reader missing from the table and one with an empty row are both reported.
    if (row == table.end() || row->second.empty()) {
      faults += "\n  " + reader + " is registered but has no fuzz test in the table";
      continue;
    }
    for (const std::string& test : row->second)
      if (!FuzzTestsInSources().count(test)) faults += "\n  " + reader + ": " + test + " is no fuzz test of tests/";
  }
  if (faults.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << faults;
}

std::vector<std::string> ExtensionsOfMask(const std::string& mask) {
  std::vector<std::string> extensions;
  std::istringstream parts(mask);
  for (std::string part; std::getline(parts, part, ';');) {
    // The text after each part's last dot: "*.bmp" gives bmp, a part without a dot stands whole,
    // and empty or repeated extensions are dropped.
    const size_t dot = part.rfind('.');
    const std::string extension = dot == std::string::npos ? part : part.substr(dot + 1);
    if (!extension.empty() && std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      extensions.push_back(extension);
  }
  return extensions;
}

}  // namespace fuzz
