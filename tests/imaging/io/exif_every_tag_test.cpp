// Every EXIF tag exiftool can write comes back through a load and a save: the tags exiftool
// lists as writable in the main, Exif, GPS and interoperability directories each get a value of
// their type and count in a small JPEG and TIFF (one start of exiftool each), the files are
// loaded and saved through the I/O object (the JPEG as a PNG's eXIf chunk too), and exiftool
// reads every tag back in its directory with its value, but for the tags that describe or place
// the stored pixels, which a save writes anew. A newer exiftool brings its new tags unasked.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/imaging/io/exiftool_tags.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"

using namespace io_test;

namespace {

// One tag as exiftool's "-G1 -a -n -s -D" prints it.
struct TReadTag {
  std::string group;
  uint32_t id = 0;
  std::string value;
};

// Those lines of the four directories, by "[Group] Name".
std::map<std::string, TReadTag> ExifLines(const std::string& text) {
  std::map<std::string, TReadTag> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t close = line.find(']'), colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
    TReadTag tag;
    tag.group = line.substr(1, close - 1);
    if (tag.group != "IFD0" && tag.group != "ExifIFD" && tag.group != "GPS" && tag.group != "InteropIFD") continue;
    const size_t idAt = line.find_first_not_of(' ', close + 1);
    if (idAt == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[idAt]))) continue;
    tag.id = uint32_t(std::stoul(line.substr(idAt)));
    const size_t nameAt = line.find_first_not_of(' ', line.find(' ', idAt));
    std::string name = line.substr(nameAt, colon - nameAt);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    tag.value = line.substr(colon + 3);
    lines["[" + tag.group + "] " + name] = tag;
  }
  return lines;
}

class ExifEveryTag : public IOTest {
 protected:
  std::string Run(const std::string& command) {
    std::string output;
    EXPECT_EQ(test_files::RunShell("cd '" + folder_.UnixFile("") + "' && " + command, &output), 0) << command << "\n" << output;
    return output;
  }
};

}  // namespace

TEST_F(ExifEveryTag, EveryWritableTagComesBackInItsDirectory) {
  for (const char* tool : {"exiftool", "cjpeg", "pamtotiff"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  std::string list;
  ASSERT_EQ(test_files::RunShell("exiftool -listx -EXIF:All", &list), 0);
  const std::vector<TWritableTag> tags = WritableEXIFTags(list);
  ASSERT_GT(tags.size(), 150u) << "exiftool's list of writable EXIF tags";

  // The tags current cameras write, which no field of the block holds, are among them.
  std::set<std::string> names;
  for (const TWritableTag& tag : tags) names.insert(tag.group + ":" + tag.name);
  for (const char* name : {"ExifIFD:LensModel", "ExifIFD:LensMake", "ExifIFD:LensInfo", "ExifIFD:SerialNumber",
                           "ExifIFD:OwnerName", "ExifIFD:OffsetTime", "ExifIFD:ComponentsConfiguration",
                           "InteropIFD:InteropIndex"})
    EXPECT_EQ(names.count(name), 1u) << name;

  std::string arguments;
  for (const TWritableTag& tag : tags) {
    const std::string value = ValueFor(tag);
    if (WrittenAnew(tag) || value.empty()) continue;
    arguments += "-" + tag.group + ":" + tag.name + "#=" + value + "\n";
  }
  test_files::WriteFileBytes(folder_.UnixFile("tags.args"), test_files::ToBytes(arguments));
  std::string ppm = "P6\n16 8\n255\n";
  for (int i = 0; i < 16 * 8; ++i) ppm += std::string{char(i * 2), char(255 - i), char(i * 7)};
  test_files::WriteFileBytes(folder_.UnixFile("picture.ppm"), test_files::ToBytes(ppm));
  Run("cjpeg picture.ppm > picture.jpg && pamtotiff picture.ppm > picture.tif 2>/dev/null");
  // One start of exiftool for each file; a value exiftool will not write is left out by it.
  Run("exiftool -m -q -q -overwrite_original -@ tags.args picture.jpg; "
      "exiftool -m -q -q -overwrite_original -@ tags.args picture.tif; true");

  struct Case {
    const char* source;
    const char* saved;
  } cases[] = {{"picture.jpg", "saved.jpg"}, {"picture.tif", "saved.tif"}, {"picture.jpg", "saved.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    TImageIO io(nullptr);
    io.LoadFromFile(File(c.source));
    ASSERT_FALSE(io.Aborting());
    io.SaveToFile(File(c.saved));
    ASSERT_FALSE(io.Aborting());
    const std::map<std::string, TReadTag> before =
        ExifLines(Run("exiftool -G1 -a -n -s -D -EXIF:All " + std::string(c.source)));
    const std::map<std::string, TReadTag> after = ExifLines(Run("exiftool -G1 -a -n -s -D -EXIF:All " + std::string(c.saved)));
    EXPECT_GT(before.size(), 100u) << "exiftool wrote the values";
    // Only tags a save writes anew for its pixels may be missing (a TIFF's fill order and planar
    // configuration, which say what a reader assumes without them).
    std::string missing;
    for (const auto& [key, tag] : before)
      if (!after.count(key) && !WrittenAnew(TWritableTag{tag.id, "", "", tag.group, ""})) missing += key + " ";
    EXPECT_TRUE(missing.empty()) << missing;
    std::string lost;
    size_t compared = 0;
    for (const auto& [key, tag] : before) {
      if (WrittenAnew(TWritableTag{tag.id, "", "", tag.group, ""})) continue;
      ++compared;
      const auto found = after.find(key);
      if (found == after.end()) lost += key + " : " + tag.value + " (missing)\n";
      else if (found->second.value != tag.value) lost += key + " : " + tag.value + " became " + found->second.value + "\n";
    }
    EXPECT_GT(compared, 100u) << before.size() << " read";
    EXPECT_TRUE(lost.empty()) << lost;
  }
}

// A resolution per centimetre in the EXIF block of a JPEG (whose JFIF header gives only an
// aspect ratio) and of a TIFF: the dpi is the nearest whole one, turned from centimetres once,
// and a save writes the resolution back as stored.
TEST_F(ExifEveryTag, AResolutionPerCentimetreLoadsAsItsWholeDpiAndSavesAsStored) {
  for (const char* tool : {"exiftool", "cjpeg", "pamtotiff"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  std::string ppm = "P6\n8 4\n255\n";
  for (int i = 0; i < 8 * 4; ++i) ppm += std::string{char(i * 5), char(100), char(255 - i)};
  test_files::WriteFileBytes(folder_.UnixFile("picture.ppm"), test_files::ToBytes(ppm));
  Run("cjpeg picture.ppm > cm.jpg && pamtotiff picture.ppm > cm.tif 2>/dev/null && "
      "exiftool -q -overwrite_original -IFD0:XResolution=118.11 -IFD0:YResolution=28.34 -IFD0:ResolutionUnit=cm cm.jpg cm.tif");
  for (const char* name : {"cm.jpg", "cm.tif"}) {
    SCOPED_TRACE(name);
    TImageIO io(nullptr);
    io.LoadFromFile(File(name));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().DpiX, 300);
    EXPECT_EQ(io.Params().DpiY, 72);
    EXPECT_NEAR(io.Params().EXIFXResolution, 118.11 * 2.54, 1e-6);
    io.SaveToFile(File(std::string("saved-") + name));
    ASSERT_FALSE(io.Aborting());
    const std::string read = Run("exiftool -n -s3 -IFD0:XResolution -IFD0:YResolution -IFD0:ResolutionUnit saved-" + std::string(name));
    double x = 0, y = 0;
    int unit = 0;
    ASSERT_EQ(std::sscanf(read.c_str(), "%lf %lf %d", &x, &y, &unit), 3) << read;
    EXPECT_NEAR(x, 118.11, 1e-9);
    EXPECT_NEAR(y, 28.34, 1e-9);
    EXPECT_EQ(unit, 3);
  }
}
