/*
 * Tests the INI-file classes against a temporary file, running the shared suite once for the
 * file-backed TIniFile and once for the in-memory TMemIniFile. The fixture writes through one
 * object, then reopens the same path with a fresh object, so every value has to survive a real
 * trip through the file. For TMemIniFile that trip needs UpdateFile first. Further tests cover
 * behaviour specific to one class: immediate disk writes and platform errors for TIniFile, and
 * parsing, layout preservation, case sensitivity and string import/export for TMemIniFile. A final
 * test checks that Unicode files keep their encoding and that a code-page file refuses text it
 * cannot hold.
 */
#include "vcl/classes/inifiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vcl/runtime/streams.h"
#include "vcl/classes/stringlist.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

#include "tests/support/test_helpers.h"
#include "tests/vcl/classes/string_lines.h"

using namespace vcl;

namespace {

// Goes through a string list, so the text comes back with CRLF after every line, whatever line
// breaks the file had.
std::string ReadFileText(const std::string& fileName) {
  TStringList lines;
  lines.LoadFromFile(fileName);
  return lines.Text();
}

void WriteFileText(const std::string& fileName, const std::string& text) {
  TStringList lines;
  lines.SetText(text);
  lines.SaveToFile(fileName);
}

// The same behaviour is asked of both kinds of INI file.
struct IniKind {
  const char* name;
  // Factory that builds a new INI object on the given path; the suite calls it again on every
  // reopen.
  std::function<std::unique_ptr<TCustomIniFile>(const std::string&)> open;
  // TMemIniFile keeps its changes in memory until UpdateFile.
  bool needsUpdate;
};

class IniFileTest : public testing::TestWithParam<IniKind> {
 protected:
  // Each call creates an independent object on the same path, with no state shared with earlier
  // objects.
  std::unique_ptr<TCustomIniFile> Open() { return GetParam().open(fileName_); }
  // Writes the changes and reads the file again through a new object.
  std::unique_ptr<TCustomIniFile> Reopen(std::unique_ptr<TCustomIniFile> ini) {
    // TMemIniFile would otherwise drop its changes when destroyed, and the reopened object would
    // read the old file.
    if (GetParam().needsUpdate) ini->UpdateFile();
    // The old object is destroyed before the new one opens, so nothing from it can still be
    // pending when the file is read again.
    ini.reset();
    return Open();
  }

  TestTempFolder folder_;
  // Initialised after folder_ because members are built in declaration order; swapping the two
  // declarations would call File on an unbuilt folder.
  std::string fileName_ = folder_.File("test.ini");
};

TEST_P(IniFileTest, EveryKindOfValueRoundTrips) {
  auto ini = Open();
  ini->WriteString("Text", "Plain", "hello world");
  ini->WriteString("Text", "Empty", "");
  // The smallest 32-bit int, written this way because the literal 2147483648 does not fit in an
  // int.
  ini->WriteInteger("Numbers", "Negative", -2147483647 - 1);
  ini->WriteInteger("Numbers", "Positive", 775);
  ini->WriteBool("Flags", "Yes", true);
  ini->WriteBool("Flags", "No", false);
  ini->WriteFloat("Numbers", "Half", 0.5);
  ini->WriteFloat("Numbers", "Tenth", 0.1);
  ini->WriteFloat("Numbers", "Sum", 0.1 + 0.2);  // needs more than 15 digits
  const TDateTime date = EncodeDate(2024, 2, 29);
  const TDateTime time = EncodeTime(13, 45, 30, 0);
  ini->WriteDate("When", "Date", date);
  ini->WriteTime("When", "Time", time);
  ini->WriteDateTime("When", "DateTime", date + time);
  TMemoryStream bytes;
  const unsigned char data[] = {0x00, 0x7F, 0x80, 0xFF, 0x0A};
  bytes.WriteBuffer(data, sizeof data);
  bytes.SetPosition(1);  // from the position to the end
  ini->WriteBinaryStream("Blob", "Data", &bytes);
  // Writing reads from the stream but leaves the caller's position where it was.
  EXPECT_EQ(bytes.Position(), 1);

  ini = Reopen(std::move(ini));
  EXPECT_EQ(ini->ReadString("Text", "Plain", "x"), "hello world");
  EXPECT_EQ(ini->ReadString("Text", "Empty", "x"), "");
  EXPECT_EQ(ini->ReadInteger("Numbers", "Negative", 0), -2147483647 - 1);
  EXPECT_EQ(ini->ReadInteger("Numbers", "Positive", 0), 775);
  EXPECT_TRUE(ini->ReadBool("Flags", "Yes", false));
  EXPECT_FALSE(ini->ReadBool("Flags", "No", true));
  // A bool is stored as "1" (and false as a different text), so ReadString sees the raw form.
  EXPECT_EQ(ini->ReadString("Flags", "Yes", ""), "1");
  EXPECT_EQ(ini->ReadFloat("Numbers", "Half", 0), 0.5);
  // The shortest text that reads back as the same double is stored, not a padded 15- or 17-digit
  // form.
  EXPECT_EQ(ini->ReadString("Numbers", "Tenth", ""), "0.1");
  EXPECT_EQ(ini->ReadFloat("Numbers", "Sum", 0), 0.1 + 0.2);
  EXPECT_EQ(ini->ReadDate("When", "Date", 0), date);
  EXPECT_EQ(ini->ReadTime("When", "Time", 0), time);
  // Checked within a few units in the last place instead of exactly, since the sum of date and
  // time goes through a text round trip.
  EXPECT_DOUBLE_EQ(ini->ReadDateTime("When", "DateTime", 0), date + time);
  // Two hex digits per byte, starting from position 1: the four bytes 7F 80 FF 0A give "7F80FF0A";
  // the leading 00 was skipped.
  EXPECT_EQ(ini->ReadString("Blob", "Data", ""), "7F80FF0A");

  TMemoryStream back;
  back.WriteBuffer("ab", 2);
  // Returns the number of bytes decoded (4) and writes them at the stream's current position 2,
  // after "ab", giving size 2 + 4 = 6.
  EXPECT_EQ(ini->ReadBinaryStream("Blob", "Data", &back), 4);
  EXPECT_EQ(back.Position(), 2);  // a memory stream is ready to read what came in
  EXPECT_EQ(back.Size(), 6);
  EXPECT_EQ(std::string(static_cast<char*>(back.Memory()), 6), std::string("ab\x7F\x80\xFF\x0A", 6));
}

TEST_P(IniFileTest, AbsentOrUnreadableValuesGiveTheDefault) {
  auto ini = Open();
  ini->WriteString("S", "Word", "abc");
  ini->WriteString("S", "Hex", "0x1F");
  ini->WriteString("S", "Dollar", "$10");
  ini = Reopen(std::move(ini));

  EXPECT_EQ(ini->ReadString("S", "Missing", "def"), "def");
  EXPECT_EQ(ini->ReadString("Nowhere", "Word", "def"), "def");
  EXPECT_EQ(ini->ReadInteger("S", "Missing", 12), 12);
  // "abc" is not a number, so the default is returned instead of an exception.
  EXPECT_EQ(ini->ReadInteger("S", "Word", 12), 12);
  // Hex prefixes are accepted: "0x1F" reads as 31 and "$10" as 16.
  EXPECT_EQ(ini->ReadInteger("S", "Hex", 0), 31);
  EXPECT_EQ(ini->ReadInteger("S", "Dollar", 0), 16);
  EXPECT_TRUE(ini->ReadBool("S", "Missing", true));
  // Unparseable text for a bool gives the default, not false.
  EXPECT_TRUE(ini->ReadBool("S", "Word", true));
  EXPECT_EQ(ini->ReadFloat("S", "Word", 2.5), 2.5);
  EXPECT_EQ(ini->ReadDate("S", "Word", 3.0), 3.0);
  EXPECT_EQ(ini->ReadTime("S", "Word", 0.25), 0.25);
  EXPECT_EQ(ini->ReadDateTime("S", "Missing", 4.0), 4.0);
  TMemoryStream stream;
  // A missing key reads zero bytes and leaves the target stream untouched.
  EXPECT_EQ(ini->ReadBinaryStream("S", "Missing", &stream), 0);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_P(IniFileTest, BadBinaryTextRaisesAndWritesNothing) {
  auto ini = Open();
  // The first text has an odd number of digits, the second has non-hex letters and the third
  // contains a blank; each must fail before any byte reaches the stream.
  for (const char* text : {"ABC", "ZZ", "12 4"}) {
    SCOPED_TRACE(text);
    ini->WriteString("Blob", "Bad", text);
    TMemoryStream stream;
    EXPECT_THROW(ini->ReadBinaryStream("Blob", "Bad", &stream), EIniFileException);
    // A stream left empty shows that decoding checks the whole text before it writes anything.
    EXPECT_EQ(stream.Size(), 0);
  }
}

TEST_P(IniFileTest, SectionsAndKeysAreListedInOrder) {
  auto ini = Open();
  ini->WriteString("Second", "b", "2");
  ini->WriteString("First", "z", "26");
  ini->WriteString("First", "a", "1");
  ini->WriteString("Second", "c", "3");
  // Overwriting an existing key changes only its value, so "b" stays ahead of "c".
  ini->WriteString("Second", "b", "two");  // keeps its place
  ini = Reopen(std::move(ini));

  TStringList list;
  ini->ReadSections(&list);
  // Sections are listed in the order they were first written, not sorted.
  EXPECT_EQ(classes_test::LinesOf(list), (classes_test::TextLines{"Second", "First"}));
  ini->ReadSection("First", &list);
  EXPECT_EQ(classes_test::LinesOf(list), (classes_test::TextLines{"z", "a"}));
  ini->ReadSectionValues("Second", &list);
  EXPECT_EQ(classes_test::LinesOf(list), (classes_test::TextLines{"b=two", "c=3"}));
  // Reading a missing section clears the list instead of leaving the previous result in it.
  ini->ReadSection("Missing", &list);
  EXPECT_EQ(list.Count(), 0);

  EXPECT_TRUE(ini->SectionExists("First"));
  // Section, key and lookup names all match without regard to case.
  EXPECT_TRUE(ini->SectionExists("first"));
  EXPECT_FALSE(ini->SectionExists("Third"));
  EXPECT_TRUE(ini->ValueExists("Second", "c"));
  EXPECT_TRUE(ini->ValueExists("SECOND", "C"));
  EXPECT_FALSE(ini->ValueExists("Second", "z"));
  EXPECT_EQ(ini->ReadString("sEcOnD", "B", ""), "two");
}

TEST_P(IniFileTest, EraseSectionAndDeleteKey) {
  auto ini = Open();
  ini->WriteString("Keep", "a", "1");
  ini->WriteString("Keep", "b", "2");
  ini->WriteString("Drop", "c", "3");
  // Case-insensitive: "drop" removes section "Drop".
  ini->EraseSection("drop");
  ini->DeleteKey("KEEP", "A");
  // Deleting a missing key, or anything in a missing section, is a silent no-op.
  ini->DeleteKey("Keep", "missing");
  ini->DeleteKey("Missing", "a");
  ini->EraseSection("Missing");
  ini = Reopen(std::move(ini));

  TStringList list;
  ini->ReadSections(&list);
  EXPECT_EQ(classes_test::LinesOf(list), classes_test::TextLines{"Keep"});
  ini->ReadSectionValues("Keep", &list);
  EXPECT_EQ(classes_test::LinesOf(list), classes_test::TextLines{"b=2"});
}

TEST_P(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused) {
  auto ini = Open();
  ini->WriteString("S", "kept", "1");
  struct Case {
    const char* section;
    const char* ident;
    const char* value;
  };
  // Each case would change the file's structure if written: a line break in a value or section
  // name, a value that starts a new section line, an "=" inside a key, or a key that would read as
  // a section header or a comment.
  const Case cases[] = {
      {"S", "k", "two\r\nlines"}, {"S", "k", "[Injected]"  "\n"}, {"S", "a=b", "1"},
      {"S", "[x]", "1"},          {"S", ";note", "1"},             {"A\nB", "k", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    // Each refused write must throw before anything reaches the file, which the reopen below
    // confirms.
    EXPECT_THROW(ini->WriteString(c.section, c.ident, c.value), EIniFileException);
  }
  ini = Reopen(std::move(ini));
  TStringList list;
  ini->ReadSections(&list);
  EXPECT_EQ(classes_test::LinesOf(list), classes_test::TextLines{"S"});
  ini->ReadSectionValues("S", &list);
  EXPECT_EQ(classes_test::LinesOf(list), classes_test::TextLines{"kept=1"});
}

INSTANTIATE_TEST_SUITE_P(
    BothKinds, IniFileTest,
    testing::Values(
        IniKind{"TIniFile", [](const std::string& f) { return std::make_unique<TIniFile>(f); }, false},
        IniKind{"TMemIniFile", [](const std::string& f) { return std::make_unique<TMemIniFile>(f); },
                true}),
    [](const testing::TestParamInfo<IniKind>& info) { return std::string(info.param.name); });

TEST(TIniFileTest, TheFileIsWrittenAsItGoesAndQuotesAreStrippedOnReading) {
  TestTempFolder folder;
  std::string fileName = folder.File("direct.ini");
  TIniFile ini(fileName);
  ini.WriteString("User", "Quoted", "\"quoted\"");
  ini.WriteString("User", "Spaced", "  a b  ");
  // No UpdateFile or destruction first: TIniFile has already put both writes on disk.
  std::string text = ReadFileText(fileName);
  EXPECT_NE(text.find("[User]"), std::string::npos);
  // Written exactly as given, quotes included; only reading removes them.
  EXPECT_NE(text.find("Quoted=\"quoted\""), std::string::npos);
  EXPECT_EQ(ini.ReadString("User", "Quoted", ""), "quoted");
  // Reading drops surrounding blanks as well as surrounding quotes.
  EXPECT_EQ(ini.ReadString("User", "Spaced", ""), "a b");
  EXPECT_EQ(ini.FileName(), fileName);
}

TEST(TIniFileTest, LongValuesAndManyKeysAreNotCut) {
  TestTempFolder folder;
  TIniFile ini(folder.File("long.ini"));
  std::string longest(32766, 'v');
  // A different last character makes any cut at the end show up as a mismatch.
  longest.back() = 'w';
  ini.WriteString("Big", "Value", longest);
  std::string back = ini.ReadString("Big", "Value", "");
  EXPECT_EQ(back.size(), longest.size());
  EXPECT_TRUE(back == longest);
  // The platform would take a longer one and keep it corrupted.
  EXPECT_THROW(ini.WriteString("Big", "Value", longest + "x"), EIniFileException);
  EXPECT_TRUE(ini.ReadString("Big", "Value", "") == longest);

  // 300 keys, enough to catch a listing cut short at a fixed-size buffer; the last one, Key299,
  // must be present.
  for (int i = 0; i < 300; ++i) ini.WriteString("Many", "Key" + std::to_string(i), "x");
  TStringList keys;
  ini.ReadSection("Many", &keys);
  ASSERT_EQ(keys.Count(), 300);
  EXPECT_EQ(keys.Strings(299), "Key299");
}

TEST(TIniFileTest, AFileNameWithoutAFolderLivesInTheWindowsFolder) {
  // The process id makes the name unique, so parallel runs do not share a file in a shared folder.
  const std::string name = "mergeon-ini-test-" + std::to_string(GetCurrentProcessId()) + ".ini";
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string fullName = std::string(windows) + "\\" + name;
  {
    // A bare name with no folder is resolved against the Windows directory, not the current
    // directory.
    TIniFile ini(name);
    ini.WriteInteger("Placement", "FormVersion", 3);
    EXPECT_EQ(ini.ReadInteger("Placement", "FormVersion", 0), 3);
  }
  // The scope above has ended, so the TIniFile is gone and the file is checked independently of
  // it.
  EXPECT_TRUE(FileExists(fullName));
  // Reading with the other class shows the value is really in the file at the full path.
  TMemIniFile check(fullName);
  EXPECT_EQ(check.ReadInteger("Placement", "FormVersion", 0), 3);
  // Removed by hand, because the temporary-folder helper does not cover the Windows directory.
  DeleteFileA(fullName.c_str());
}

TEST(TIniFileTest, AWriteThatThePlatformRefusesRaises) {
  TestTempFolder folder;
  std::string missingFolder = folder.File("no-such-folder") + "\\x.ini";
  TIniFile ini(missingFolder);
  // The message joins the path and the system text for the failing error code, with ". " between
  // them.
  EXPECT_EQ(MessageOf<EIniFileException>([&] { ini.WriteString("S", "k", "v"); }),
            "Unable to write to " + missingFolder + ". " + SysErrorMessage(ERROR_PATH_NOT_FOUND));
}

TEST(TMemIniFileTest, ReadsAFileWithCommentsBlanksAndRepeatedSections) {
  TestTempFolder folder;
  std::string fileName = folder.File("mem.ini");
  WriteFileText(fileName,
                "; made by hand\n"
                "[Main]\n"
                "  Width = 640 \n"
                "; the height\n"
                "Height=480\n"
                "\n"
                "loose line\n"
                "[Other]\n"
                "Path=C:\\a=b\n"
                "[MAIN]\n"
                "Depth=32\n");
  TMemIniFile ini(fileName);
  // Names and values are trimmed, so "  Width = 640 " reads as Width with the value 640.
  EXPECT_EQ(ini.ReadInteger("main", "width", 0), 640);
  EXPECT_EQ(ini.ReadString("Other", "Path", ""), "C:\\a=b");  // everything after the first "="
  // The repeated "[MAIN]" is merged into the first "Main" section, so Depth is found there.
  EXPECT_EQ(ini.ReadInteger("Main", "Depth", 0), 32);
  TStringList list;
  ini.ReadSection("Main", &list);
  // The merged section keeps the first header's spelling and lists keys in file order.
  EXPECT_EQ(classes_test::LinesOf(list), (classes_test::TextLines{"Width", "Height", "Depth"}));
  ini.ReadSections(&list);
  EXPECT_EQ(classes_test::LinesOf(list), (classes_test::TextLines{"Main", "Other"}));

  // Comments and other lines come back in place when the file is written.
  ini.WriteString("Main", "Height", "600");
  ini.UpdateFile();
  EXPECT_EQ(ReadFileText(fileName),
            "; made by hand\r\n"
            "[Main]\r\n"
            "Width=640\r\n"
            "; the height\r\n"
            "Height=600\r\n"
            "loose line\r\n"
            "Depth=32\r\n"
            "\r\n"
            "[Other]\r\n"
            "Path=C:\\a=b\r\n"
            "\r\n");
}

TEST(TMemIniFileTest, CaseSensitiveLookUps) {
  // An empty file name gives a purely in-memory object with nothing to load.
  TMemIniFile ini("");
  ini.WriteString("Sec", "Key", "1");
  // Look-ups ignore case until SetCaseSensitive(true) is called.
  EXPECT_EQ(ini.ReadString("SEC", "KEY", "-"), "1");
  ini.SetCaseSensitive(true);
  EXPECT_TRUE(ini.CaseSensitive());
  EXPECT_EQ(ini.ReadString("SEC", "Key", "-"), "-");
  EXPECT_EQ(ini.ReadString("Sec", "key", "-"), "-");
  // Now case-sensitive, "key" is a separate entry from "Key", so both values are kept.
  ini.WriteString("Sec", "key", "2");
  EXPECT_EQ(ini.ReadString("Sec", "Key", "-"), "1");
  EXPECT_EQ(ini.ReadString("Sec", "key", "-"), "2");
}

TEST(TMemIniFileTest, AListThatRefusesALineIsNotLeftInAnUpdate) {
  // Names that differ in case only, given to a list that holds each line once, without case.
  TMemIniFile ini("");
  ini.SetCaseSensitive(true);
  // These three writes create names that differ only in case, all allowed while case-sensitive.
  ini.WriteString("Sec", "Key", "1");
  ini.WriteString("Sec", "KEY", "1");
  ini.WriteString("sec", "Key", "1");
  const std::pair<const char*, std::function<void(TStrings*)>> reads[] = {
      {"ReadSection", [&](TStrings* list) { ini.ReadSection("Sec", list); }},
      {"ReadSectionValues", [&](TStrings* list) { ini.ReadSectionValues("Sec", list); }},
      {"ReadSections", [&](TStrings* list) { ini.ReadSections(list); }},
      {"GetStrings", [&](TStrings* list) { ini.GetStrings(list); }},
  };
  for (const auto& [name, read] : reads) {
    TStringList list;
    // A sorted list that rejects duplicates compares without case, so the second name that differs
    // only in case makes it throw mid-fill.
    list.SetSorted(true);
    list.SetDuplicates(dupError);
    EXPECT_THROW(read(&list), EStringListError) << name;
    // Zero shows that each reader ends its BeginUpdate even when an add throws, so the list is not
    // left frozen.
    EXPECT_EQ(list.UpdateCount(), 0) << name;
  }
}

TEST(TMemIniFileTest, StringsInAndOutAndNothingOnDiskUntilUpdateFile) {
  TestTempFolder folder;
  std::string fileName = folder.File("lines.ini");
  TMemIniFile ini(fileName);
  TStringList lines;
  lines.SetText("[GLOBALINFO]\nMASTERBITMAP=master.bmp\n[BUTTON]\nGLYPH=0x10\n");
  // SetStrings loads the lines as file content, with look-ups matching without case.
  ini.SetStrings(&lines);
  EXPECT_EQ(ini.ReadString("GlobalInfo", "MasterBitmap", ""), "master.bmp");
  EXPECT_EQ(ini.ReadInteger("Button", "Glyph", 0), 16);
  // SetStrings does not touch the disk; only UpdateFile would create the file.
  EXPECT_FALSE(FileExists(fileName));

  TStringList out;
  out.Add("kept");  // GetStrings appends
  ini.GetStrings(&out);
  // Output keeps the original spellings and appends an empty line after each section.
  EXPECT_EQ(classes_test::LinesOf(out), (classes_test::TextLines{"kept", "[GLOBALINFO]", "MASTERBITMAP=master.bmp", "", "[BUTTON]",
                               "GLYPH=0x10", ""}));

  // Clear drops all sections; the empty ReadSections result also shows the list from before was
  // cleared.
  ini.Clear();
  ini.ReadSections(&out);
  EXPECT_EQ(out.Count(), 0);
}

TEST(TMemIniFileTest, RenameWithAndWithoutReload) {
  TestTempFolder folder;
  std::string first = folder.File("first.ini");
  std::string second = folder.File("second.ini");
  WriteFileText(second, "[S]\nFrom=second\n");
  TMemIniFile ini(first);
  ini.WriteString("S", "From", "first");

  // Without reload only the name changes; the in-memory "first" value stays.
  ini.Rename(second, false);
  EXPECT_EQ(ini.FileName(), second);
  EXPECT_EQ(ini.ReadString("S", "From", ""), "first");
  // With reload the contents are replaced by what the new file holds.
  ini.Rename(second, true);
  EXPECT_EQ(ini.ReadString("S", "From", ""), "second");
  // Reloading from a file that does not exist leaves the object empty instead of raising.
  ini.Rename(first, true);  // does not exist: empty
  EXPECT_FALSE(ini.SectionExists("S"));
}

}  // namespace

// A value in any script (a folder's name) in a file the platform reads as Unicode: read as it
// is written and written back unchanged, the file keeping its encoding. A file in the code page
// cannot hold it: the write is refused and the file stays as it was, never rewritten with
// look-alikes or "?".
namespace {
// A file's bytes as they are, without the line handling of a string list.
std::string ReadFileBytesOf(const std::string& fileName) {
  // Reads the whole file in one call, sized from the stream, so bytes such as byte-order marks are
  // kept.
  TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
  std::string bytes(size_t(file.Size()), '\0');
  file.Read(bytes.data(), int32_t(bytes.size()));
  return bytes;
}

void WriteFileBytesOf(const std::string& fileName, const std::string& bytes) {
  // fmCreate creates or truncates the file, so the new bytes replace anything written before.
  TFileStream file(fileName, fmCreate);
  file.Write(bytes.data(), int32_t(bytes.size()));
}
}  // namespace

TEST(TIniFileTest, AValueOfMixedScriptsRoundTripsInAUnicodeFile) {
  TestTempFolder folder;
  // Includes a character beyond 16 bits, which takes a surrogate pair in UTF-16, so a conversion
  // that splits pairs would fail the comparison.
  const std::u16string mixed = u"Z:\\\u00DCn\u00EFc\u00F6d\u00E9 \u6771\u4EAC \u03A9\u03BC\u03AD\u03B3\u03B1 "
                               u"\u041C\u043E\u0441\u043A\u0432\u0430 e\u0301 \U0001F600";
  const std::u16string other = u"\u0141\u00F3d\u017A";
  struct TEncoding {
    const char* name;
    std::string mark;
    bool utf16;
  };
  // Each file starts with its encoding's byte-order mark, which is what lets the platform read it
  // as Unicode.
  for (const TEncoding& encoding : {TEncoding{"utf8", "\xEF\xBB\xBF", false}, TEncoding{"utf16", "\xFF\xFE", true}}) {
    SCOPED_TRACE(encoding.name);
    const std::string fileName = folder.File(std::string(encoding.name) + ".ini");
    auto encode = [&](const std::u16string& text) {
      std::string bytes = encoding.mark;
      if (!encoding.utf16) return bytes + Utf16ToUtf8(text);
      // Writes each UTF-16 unit low byte first, matching the little-endian mark.
      for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
      return bytes;
    };
    WriteFileBytesOf(fileName, encode(u"[User]\r\nFolder=" + mixed + u"\r\n"));
    TIniFile ini(fileName);
    EXPECT_EQ(ini.ReadWideString("User", "Folder", u""), mixed);
    // A missing key returns the wide default unchanged.
    EXPECT_EQ(ini.ReadWideString("User", "Missing", other), other);
    // The code-page form never holds a look-alike.
    EXPECT_EQ(ini.ReadString("User", "Folder", "").find('L'), std::string::npos);
    ini.WriteWideString("User", "Folder", mixed);
    ini.WriteWideString("User", "Other", other);
    // The file is rewritten in its original encoding with its mark, and the new key is added after
    // the existing one.
    EXPECT_EQ(ReadFileBytesOf(fileName), encode(u"[User]\r\nFolder=" + mixed + u"\r\nOther=" + other + u"\r\n"));
    // A fresh object reads the value back from disk, not from anything held by ini.
    EXPECT_EQ(TIniFile(fileName).ReadWideString("User", "Other", u""), other);
  }

  const std::string ansiFile = folder.File("ansi.ini");
  // No byte-order mark, so this file is read in the active code page.
  WriteFileBytesOf(ansiFile, "[User]\r\nFolder=plain\r\n");
  TIniFile ini(ansiFile);
  EXPECT_THROW(ini.WriteWideString("User", "Folder", mixed), EIniFileException);
  // The refused write leaves the file byte-for-byte as it was.
  EXPECT_EQ(ReadFileBytesOf(ansiFile), "[User]\r\nFolder=plain\r\n");
  // What the code page holds is written as before: a word of the script the code page is for.
  std::u16string held;
  // Takes the first word that the active code page converts exactly, so the test runs on any
  // system code page.
  for (const char16_t* word : {u"Gr\u00FC\u00DFe", u"\u041C\u043E\u0441\u043A\u0432\u0430", u"\u6771\u4EAC",
                               u"\u03A9\u03BC\u03AD\u03B3\u03B1"}) {
    std::string ansi;
    if (Utf16ToAnsiExactly(word, ansi)) {
      held = word;
      break;
    }
  }
  // If no word fits, the failure reports the code page instead of running with an empty value.
  ASSERT_FALSE(held.empty()) << "no word of the set in code page " << GetACP();
  ini.WriteWideString("User", "Folder", held);
  EXPECT_EQ(ini.ReadWideString("User", "Folder", u""), held);
}
