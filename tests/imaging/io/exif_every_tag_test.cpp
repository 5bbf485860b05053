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

#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"

using namespace io_test;

namespace {

// A writable tag of exiftool's list.
struct TWritableTag {
  uint32_t id = 0;
  std::string name, type, group;
  int32_t count = 1;
};

// The value of attribute `name` in one line of exiftool's XML list ("" when absent).
std::string XmlAttribute(const std::string& line, const std::string& name) {
  const std::string key = " " + name + "='";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return line.substr(start, line.find('\'', start) - start);
}

// The writable tags of the four directories, from `exiftool -listx -EXIF:All`: the main
// table's tags sit in the main directory unless they name another group, the GPS table's in GPS.
std::vector<TWritableTag> WritableTags(const std::string& list) {
  std::vector<TWritableTag> tags;
  std::string table;
  std::set<std::pair<std::string, uint32_t>> seen;
  for (size_t at = 0, end; at < list.size(); at = end + 1) {
    end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(at, end - at);
    if (line.rfind("<table ", 0) == 0) table = XmlAttribute(line, "name");
    if (line.find("<tag ") == std::string::npos || XmlAttribute(line, "writable") != "true") continue;
    if (table != "Exif::Main" && table != "GPS::Main") continue;
    TWritableTag tag;
    tag.id = uint32_t(std::stoul(XmlAttribute(line, "id")));
    tag.name = XmlAttribute(line, "name");
    tag.type = XmlAttribute(line, "type");
    tag.group = XmlAttribute(line, "g1");
    if (tag.group.empty()) tag.group = table == "GPS::Main" ? "GPS" : "IFD0";
    const std::string count = XmlAttribute(line, "count");
    if (!count.empty()) tag.count = std::stoi(count);
    if (tag.type == "?" || (tag.group != "IFD0" && tag.group != "ExifIFD" && tag.group != "GPS" && tag.group != "InteropIFD"))
      continue;
    // One name for one tag of a directory (some ids are listed once per kind of file).
    if (!seen.insert({tag.group, tag.id}).second) continue;
    tags.push_back(tag);
  }
  return tags;
}

// Main-directory tags that describe or place the stored pixels, or the file's other data by
// offset: a save writes them for the pixels it writes (or not at all), so none is given a value
// and none is compared. The reason of each is the test's documentation of what is not kept.
const std::map<uint32_t, const char*>& TagsWrittenAnew() {
  static const std::map<uint32_t, const char*> tags = [] {
    std::map<uint32_t, const char*> t;
    for (uint32_t id : {254u, 255u, 256u, 257u, 258u, 259u, 262u, 277u, 284u, 317u, 338u, 339u, 340u, 341u})
      t[id] = "the layout of the stored samples: written for the pixels saved";
    for (uint32_t id : {263u, 264u, 265u, 266u, 280u, 281u, 290u, 291u, 301u, 320u, 321u, 332u, 334u, 336u, 342u, 530u})
      t[id] = "how the stored samples are to be read (halftoning, bit order, ranges, curves, inks, map, subsampling)";
    for (uint32_t id : {273u, 278u, 279u, 288u, 289u, 322u, 323u, 324u, 325u})
      t[id] = "strips and tiles of the stored pixels: their places and sizes";
    for (uint32_t id : {292u, 293u, 343u, 347u, 512u, 513u, 514u, 515u, 517u, 518u, 519u, 520u, 521u})
      t[id] = "the coding of the stored pixels or the thumbnail's place";
    for (uint32_t id : {330u, 34665u, 34853u, 29184u}) t[id] = "an offset of a sub-directory or private data";
    for (uint32_t id : {33421u, 33422u}) t[id] = "the sensor's colour filter pattern of raw samples";
    t[37724] = "layer data over the stored pixels (a save would show stale layers)";
    t[34377] = "image resources that hold a thumbnail and the resolution of the stored pixels";
    return t;
  }();
  return tags;
}

bool WrittenAnew(const TWritableTag& tag) {
  // The shift of the maker note's offsets from where they were written: the maker note is
  // written anew, at a place of its own.
  if (tag.group == "ExifIFD") return tag.id == 59933;
  if (tag.group != "IFD0") return false;
  // The raw-development tags describe how to develop stored sensor samples: kept, a saved
  // picture would claim to be such a file.
  return TagsWrittenAnew().count(tag.id) != 0 || (tag.id >= 50706 && tag.id <= 52600);
}

// A value of the tag's type and count, distinct per tag, written without print conversion;
// the tags whose values the EXIF standard holds narrower than their type get one it allows.
std::string ValueFor(const TWritableTag& tag) {
  static const std::map<std::string, std::string> narrower = {
      {"ExifVersion", "0232"}, {"FlashpixVersion", "0100"}, {"InteropVersion", "0100"}, {"FileSource", "3"},
      {"SceneType", "1"},      {"ResolutionUnit", "2"}};
  if (const auto found = narrower.find(tag.name); found != narrower.end()) return found->second;
  const uint32_t n = tag.id % 97 + 1;
  std::string one;
  if (tag.type == "string") return "Text " + tag.name;
  if (tag.type == "undef")
    return tag.count > 1 && tag.count <= 16 ? std::string("0123456789abcdef").substr(0, size_t(tag.count)) : "Data " + tag.name;
  if (tag.type == "int8u" || tag.type == "int16u" || tag.type == "int32u") one = std::to_string(n);
  else if (tag.type == "int8s" || tag.type == "int16s" || tag.type == "int32s") one = "-" + std::to_string(n);
  else if (tag.type == "rational64u") one = std::to_string(n) + ".5";
  else if (tag.type == "rational64s") one = "-" + std::to_string(n) + ".5";
  else if (tag.type == "float" || tag.type == "double") one = std::to_string(n) + ".25";
  else return "";
  std::string values = one;
  for (int32_t i = 1; i < tag.count && i < 64; ++i) values += " " + one;
  return values;
}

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
  const std::vector<TWritableTag> tags = WritableTags(list);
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
    EXPECT_GE(after.size(), before.size());
    std::string lost;
    size_t compared = 0;
    for (const auto& [key, tag] : before) {
      if (WrittenAnew(TWritableTag{tag.id, "", "", tag.group})) continue;
      // The TIFF writer writes the page's position from the block's whole-number fields.
      if (std::string(c.saved) == "saved.tif" && tag.group == "IFD0" && (tag.id == 286 || tag.id == 287)) continue;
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
// and a save writes the same resolution in inches.
TEST_F(ExifEveryTag, AResolutionPerCentimetreLoadsAndSavesAsItsWholeDpi) {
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
    // In inches: the exact resolution of an EXIF block, or the whole dpi of a plain TIFF.
    EXPECT_NEAR(x, 300, 0.02);
    EXPECT_NEAR(y, 72, 0.02);
    EXPECT_EQ(unit, 2);
  }
}
