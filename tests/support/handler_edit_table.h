// The rows of the table of handler call sites (tests/support/handler_call_sites.txt) that list
// what a handler may change of what it is handed, read as a handler-edit test starts: one case
// per row and edit, for the families of call sites that test drives.
#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/file_helpers.h"

namespace handler_edits {

struct TEditRow {
  std::string file, function, event;
  std::string family;  // the driver's family; empty when the row has none
  std::string driverColumn;
  std::vector<std::string> edits;

  std::string Key() const { return file + " " + function + " " + event; }
};

struct TEditCase {
  TEditRow row;
  std::string edit;
};

// What a driver calls the row's site, from its table of "file function event" keys and names;
// empty where the driver does not reach it.
inline std::string NameOfSite(const TEditRow& row,
                              std::initializer_list<std::pair<const char*, const char*>> names) {
  const std::string key = row.Key();
  for (const auto& [site, name] : names)
    if (key == site) return name;
  return {};
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> columns;
  std::string column;
  std::istringstream in(line);
  while (std::getline(in, column, '\t')) columns.push_back(column);
  return columns;
}

inline std::vector<std::string> EditsOf(const std::string& column) {
  std::vector<std::string> edits;
  const std::string prefix = "edits: ";
  if (column.compare(0, prefix.size(), prefix) != 0) return edits;
  std::istringstream in(column.substr(prefix.size()));
  std::string edit;
  while (std::getline(in, edit, ',')) {
    edit.erase(0, edit.find_first_not_of(' '));
    edit.erase(edit.find_last_not_of(' ') + 1);
    if (!edit.empty()) edits.push_back(edit);
  }
  return edits;
}

// The rows that list edits: the columns are file, function, event, what the handler is handed,
// what it may free, what covers it, its edits and what drives them. `testSource`: the calling
// test's __FILE__ (a source file's path as the build gave it, whose tests folder holds the table).
inline std::vector<TEditRow> RowsWithEdits(const std::string& testSource) {
  const size_t tests = testSource.rfind("/tests/");
  if (tests == std::string::npos) return {};
  std::istringstream table(test_files::ToText(
      test_files::ReadFileBytes(testSource.substr(0, tests) + "/tests/support/handler_call_sites.txt")));
  std::vector<TEditRow> rows;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> columns = SplitTabs(line);
    if (columns.size() != 8) continue;
    TEditRow row{columns[0], columns[1], columns[2], {}, columns[7], EditsOf(columns[6])};
    if (row.edits.empty()) continue;
    const std::string driver = "driver: ";
    if (row.driverColumn.compare(0, driver.size(), driver) == 0) row.family = row.driverColumn.substr(driver.size());
    rows.push_back(std::move(row));
  }
  return rows;
}

// The cases of the rows whose family is one of `families`. A function that makes one call twice
// has two rows, reached by the same operations: one case each for the call and the edit.
inline std::vector<TEditCase> DrivenCases(const std::string& testSource, const std::vector<std::string>& families) {
  std::vector<TEditCase> cases;
  for (const TEditRow& row : RowsWithEdits(testSource)) {
    if (std::find(families.begin(), families.end(), row.family) == families.end()) continue;
    for (const std::string& edit : row.edits) {
      const bool seen = std::any_of(cases.begin(), cases.end(),
                                    [&](const TEditCase& c) { return c.edit == edit && c.row.Key() == row.Key(); });
      if (!seen) cases.push_back({row, edit});
    }
  }
  return cases;
}

// A case as a failure names it: its row and edit.
inline void PrintTo(const TEditCase& c, std::ostream* out) { *out << c.row.Key() << ", " << c.edit; }

inline std::string CaseName(const testing::TestParamInfo<TEditCase>& info) {
  std::string name = info.param.row.Key() + "_" + info.param.edit + "_" + std::to_string(info.index);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace handler_edits
