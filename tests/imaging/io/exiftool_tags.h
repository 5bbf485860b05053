// The tags exiftool can write, read from its XML tag list (`exiftool -listx`), and the main
// directory tags that describe or place the stored pixels, which a save writes anew for the
// pixels it writes and which the metadata tests therefore neither give nor compare.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace io_test {

// A writable tag of exiftool's list.
struct TWritableTag {
  uint32_t id = 0;
  std::string name, type, group, table;
  int32_t count = 1;
};

// The value of attribute `name` in one line of exiftool's XML list ("" when absent).
inline std::string XmlAttribute(const std::string& line, const std::string& name) {
  const std::string key = " " + name + "='";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return line.substr(start, line.find('\'', start) - start);
}

// Calls `take(table, line)` for each writable tag's line of exiftool's XML list, with the name
// of the table it stands in.
template <typename TTake>
void ForEachWritableTagLine(const std::string& list, TTake take) {
  std::string table;
  for (size_t at = 0, end; at < list.size(); at = end + 1) {
    end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(at, end - at);
    if (line.rfind("<table ", 0) == 0) table = XmlAttribute(line, "name");
    if (line.find("<tag ") == std::string::npos || XmlAttribute(line, "writable") != "true") continue;
    take(table, line);
  }
}

// The writable tags of the tables `tableGroups` names, each in the group its line names or
// else in the table's group; only those whose group is among `groups`. One name for one tag
// of a table (some ids are listed once per kind of file).
inline std::vector<TWritableTag> WritableTags(const std::string& list,
                                              const std::map<std::string, std::string>& tableGroups,
                                              const std::set<std::string>& groups) {
  std::vector<TWritableTag> tags;
  std::set<std::tuple<std::string, std::string, uint32_t>> seen;
  ForEachWritableTagLine(list, [&](const std::string& table, const std::string& line) {
    const auto tableGroup = tableGroups.find(table);
    if (tableGroup == tableGroups.end()) return;
    const std::string id = XmlAttribute(line, "id");
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return;
    TWritableTag tag;
    tag.id = uint32_t(std::stoul(id));
    tag.name = XmlAttribute(line, "name");
    tag.type = XmlAttribute(line, "type");
    tag.table = table;
    tag.group = XmlAttribute(line, "g1");
    if (tag.group.empty()) tag.group = tableGroup->second;
    const std::string count = XmlAttribute(line, "count");
    if (!count.empty()) tag.count = std::stoi(count);
    if (tag.type == "?" || groups.count(tag.group) == 0) return;
    if (!seen.insert({tag.group, table, tag.id}).second) return;
    tags.push_back(tag);
  });
  return tags;
}

// The writable tags of the main, Exif, GPS and interoperability directories.
inline std::vector<TWritableTag> WritableEXIFTags(const std::string& list) {
  return WritableTags(list, {{"Exif::Main", "IFD0"}, {"GPS::Main", "GPS"}}, {"IFD0", "ExifIFD", "GPS", "InteropIFD"});
}

// Main-directory tags that describe or place the stored pixels, or the file's other data by
// offset: a save writes them for the pixels it writes (or not at all). The reason of each is
// the tests' documentation of what is not kept.
inline const std::map<uint32_t, const char*>& TagsWrittenAnew() {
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
    return t;
  }();
  return tags;
}

inline bool WrittenAnew(const TWritableTag& tag) {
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
inline std::string ValueFor(const TWritableTag& tag) {
  static const std::map<std::string, std::string> narrower = {
      {"ExifVersion", "0232"}, {"FlashpixVersion", "0100"}, {"InteropVersion", "0100"}, {"FileSource", "3"},
      {"SceneType", "1"},      {"ResolutionUnit", "2"}};
  if (const auto found = narrower.find(tag.name); found != narrower.end()) return found->second;
  const uint32_t n = tag.id % 97 + 1;
  std::string one;
  if (tag.type == "string") return "Text " + tag.name;
  // IPTC's numeric texts (a date of eight digits among them).
  if (tag.type == "digits") return tag.count == 8 ? "20261217" : std::string(size_t(std::max(tag.count, 1)), '1');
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

}  // namespace io_test
