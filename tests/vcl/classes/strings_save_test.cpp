// String lists and the settings files written through them replace a file only once the new
// text is whole: a full disk must not cost the user the old settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/save_checks.h"
#include "vcl/classes/inifiles.h"
#include "vcl/classes/stringlist.h"

namespace {

// 20 lines of 1000 letters: more than a full disk takes.
std::string LongLine(int index) { return std::string(1000, char('a' + index % 26)); }
constexpr int kLongLines = 20;

}  // namespace

TEST(StringsSaveToFile, AFullDiskKeepsTheOldFileAndNamesItAndTheReason) {
  std::string text;
  for (int i = 0; i < kLongLines; ++i) text += LongLine(i) + "\r\n";
  struct Case {
    const char* what;
    std::function<void(const std::string& name)> save;
  } cases[] = {
      {"a string list",
       [](const std::string& name) {
         vcl::TStringList lines;
         for (int i = 0; i < kLongLines; ++i) lines.Add(LongLine(i));
         lines.SaveToFile(name);
       }},
      {"a settings file",
       [](const std::string& name) {
         vcl::TMemIniFile settings(name);
         for (int i = 0; i < kLongLines; ++i) settings.WriteString("Section", "Key" + std::to_string(i), LongLine(i));
         settings.UpdateFile();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_files::ExpectFullDiskSaveKeepsOldFile(c.save, test_files::ToBytes(text));
  }
}

TEST(StringsSaveToFile, ASaveThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
  test_files::ExpectSaveThroughLinksReplacesLinkedFile(
      [](const std::string& name) {
        vcl::TStringList lines;
        lines.Add("first");
        lines.Add("second");
        lines.SaveToFile(name);
      },
      test_files::ToBytes("first\r\nsecond\r\n"));
}
