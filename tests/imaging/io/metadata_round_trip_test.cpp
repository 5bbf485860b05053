// A load and a save write back the metadata they read and nothing else. Pictures of 64 x 48
// are made at run time in each container the tags travel in (a JPEG from cjpeg, a TIFF from
// pamtotiff and its big-endian copy from tiffcp, a PNG from pnmtopng); exiftool, kept running
// for the whole test, gives them tags taken from its own lists of what it can write (EXIF, GPS,
// interoperability, IPTC, Photoshop): each tag alone, each directory without its siblings,
// random mixes, values at the edges of their types, GPS with and without a fix, and maker
// notes built byte by byte in several layouts and both byte orders, copied in and edited. Each
// file is loaded and saved in its own format through the I/O object, and exiftool's reading of
// both must agree: every tag kept with its value, none gained, none lost, but for the tags
// that describe or place the stored pixels, listed with their reasons. In half the cases the
// program sets one Exif, GPS and IPTC field before the save, and exactly those change.
// Resolutions come back in the value and unit stored (in a TIFF's or an Exif block's main
// directory, JFIF, pHYs; every unit each has, whole dpi and not), or stay absent; in half
// those cases the program sets the dpi, and exactly the resolution changes.
//
// A seeded share of the cases runs by default (MERGEON_METADATA_SEED picks another share);
// MERGEON_METADATA_ALL=1 runs the cross product: every tag, edge and family in every container.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/imaging/io/exiftool_tags.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"

using namespace io_test;

namespace {

// exiftool kept running for the whole test: each command's arguments go down a FIFO, one a
// line, and its output ends at the "{ready}" line exiftool prints when the command is done
// (which -q would leave out).
class TExiftoolSession {
 public:
  explicit TExiftoolSession(const std::string& folder) {
    const std::string fifo = folder + "/exiftool-arguments";
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    // Opened for reading and writing, the FIFO never waits for exiftool's end to open.
    const int descriptor = open(fifo.c_str(), O_RDWR);
    if (descriptor < 0) return;
    arguments_ = fdopen(descriptor, "w");
    // What exiftool says on its error stream (its counts of files) stays out of its JSON.
    output_ = popen(("cd '" + folder + "' && exec exiftool -stay_open True -@ '" + fifo + "' 2>/dev/null").c_str(), "r");
  }
  ~TExiftoolSession() {
    if (arguments_) {
      std::fputs("-stay_open\nFalse\n", arguments_);
      std::fflush(arguments_);
    }
    if (output_) pclose(output_);
    if (arguments_) std::fclose(arguments_);
  }
  bool Running() const { return arguments_ && output_; }

  // Runs one command and returns what it printed; nothing once exiftool has ended (the FIFO,
  // which this end also reads, would fill and wait for ever).
  std::string Execute(const std::vector<std::string>& arguments) {
    if (!Running()) return "";
    for (const std::string& argument : arguments) {
      std::fputs(argument.c_str(), arguments_);
      std::fputc('\n', arguments_);
    }
    std::fputs("-execute\n", arguments_);
    std::fflush(arguments_);
    std::string text;
    char line[4096];
    bool ready = false;
    while (!ready && std::fgets(line, sizeof line, output_)) {
      ready = std::strncmp(line, "{ready}", 7) == 0;
      if (!ready) text += line;
    }
    if (!ready) {
      pclose(output_);
      output_ = nullptr;
    }
    return text;
  }

 private:
  FILE* arguments_ = nullptr;
  FILE* output_ = nullptr;
};

// ---- exiftool's JSON ----

// Where the JSON value that starts at `at` ends (a string, a number, an array or an object).
size_t JsonValueEnd(const std::string& text, size_t at) {
  int32_t depth = 0;
  bool inString = false;
  for (size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"' && (inString = false, depth == 0)) return i + 1;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') ++depth;
    else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == '\n')) return i;
  }
  return text.size();
}

// A value's text without the line breaks and indentation exiftool lays an object out with.
std::string OnOneLine(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      line += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return line;
}

// "Group:Name" to the member's text (with -D, its id and its value); a name listed again
// (-a) is numbered.
using TTagValues = std::map<std::string, std::string>;

// exiftool's "-j" output: each file's members by the file's name.
std::map<std::string, TTagValues> ParseExiftoolJson(const std::string& text) {
  std::map<std::string, TTagValues> files;
  size_t at = text.find('[');
  while (at != std::string::npos) {
    at = text.find_first_of("{]", at + 1);
    if (at == std::string::npos || text[at] == ']') break;
    TTagValues tags;
    std::string source;
    while ((at = text.find_first_of("\"}", at + 1)) != std::string::npos && text[at] != '}') {
      const size_t keyEnd = JsonValueEnd(text, at);
      const std::string key = text.substr(at + 1, keyEnd - at - 2);
      at = text.find_first_not_of(" \t\r\n", text.find(':', keyEnd) + 1);
      if (at == std::string::npos) return files;
      const size_t valueEnd = JsonValueEnd(text, at);
      const std::string value = OnOneLine(text.substr(at, valueEnd - at));
      at = valueEnd - 1;
      if (key == "SourceFile") {
        source = value.size() >= 2 ? value.substr(1, value.size() - 2) : value;
        continue;
      }
      std::string numbered = key;
      for (int32_t n = 2; tags.count(numbered); ++n) numbered = key + " #" + std::to_string(n);
      tags[numbered] = value;
    }
    files[source] = tags;
  }
  return files;
}

// The tag number in a member's text (-D), or -1 (a name exiftool makes up has none).
int64_t MemberId(const std::string& member) {
  const size_t at = member.find("\"id\": ");
  if (at == std::string::npos) return -1;
  const char* digits = member.c_str() + at + 6;
  return std::isdigit(static_cast<unsigned char>(*digits)) ? std::strtoll(digits, nullptr, 10) : -1;
}

std::string GroupOf(const std::string& key) { return key.substr(0, key.find(':')); }
std::string NameOf(const std::string& key) {
  const size_t colon = key.find(':');
  return key.substr(colon + 1, key.find(' ', colon) - colon - 1);
}

// Groups that are not the metadata a save carries over: the file system's, exiftool's own,
// what exiftool works out, and each container's description of its pixels (a PNG's chunks are
// compared, those describing its pixels excused by name).
bool ComparedGroup(const std::string& group) {
  for (const char* prefix : {"ExifTool", "System", "File", "Composite", "JFIF", "ICC", "XMP", "IFD1"})
    if (group.rfind(prefix, 0) == 0) return false;
  return true;
}

// The members that state a resolution, in every container (a TIFF's and an Exif block's main
// directory, JFIF, pHYs): each comes back as stored, or as the program set it.
const std::set<std::string>& ResolutionKeys() {
  static const std::set<std::string> keys = {
      "IFD0:XResolution", "IFD0:YResolution", "IFD0:ResolutionUnit", "JFIF:XResolution", "JFIF:YResolution",
      "JFIF:ResolutionUnit", "PNG-pHYs:PixelsPerUnitX", "PNG-pHYs:PixelsPerUnitY", "PNG-pHYs:PixelUnits"};
  return keys;
}

// The PNG chunk members that describe the stored pixels: its header, palette and transparency.
const std::set<std::string>& PNGPixelDescription() {
  static const std::set<std::string> names = {"ImageWidth", "ImageHeight", "BitDepth", "ColorType", "Compression",
                                              "Filter", "Interlace", "Palette", "Transparency"};
  return names;
}

bool Compared(const std::string& key) {
  return ComparedGroup(GroupOf(key)) || ResolutionKeys().count(key.substr(0, key.find(' ')));
}

// The value in a member's text (-D), as exiftool printed it.
std::string MemberValue(const std::string& member) {
  const size_t at = member.find("\"val\": ");
  return at == std::string::npos ? member : member.substr(at + 7, member.size() - at - 8);
}

// Why a tag may come back otherwise, be lost or appear with no fault: nullptr when it must come
// back exactly as read. `gained` says the saved file has the tag and the read one had not.
const char* WrittenAnewReason(const std::string& key, const std::string& member, bool gained) {
  const std::string group = GroupOf(key), name = NameOf(key);
  const int64_t id = MemberId(member);
  if (group == "IFD0" && id >= 0 && WrittenAnew(TWritableTag{uint32_t(id), "", "", "IFD0", ""})) {
    const auto found = TagsWrittenAnew().find(uint32_t(id));
    return found != TagsWrittenAnew().end() ? found->second : "the raw-development tags of stored sensor samples";
  }
  if (group == "ExifIFD" && id == 59933) return "the shift of the maker note's offsets: the note is written anew";
  if (group == "IFD0" && id == 274) {
    const int64_t orientation = std::strtoll(MemberValue(member).c_str(), nullptr, 10);
    if (orientation == 1 || orientation < 1 || orientation > 8)
      return "the placement of the stored pixels: 1 is as stored, the same as none, and others outside 1 to 8 place nothing";
  }
  if (group == "PNG" && PNGPixelDescription().count(name))
    return "the layout of the stored samples: written for the pixels saved";
  return nullptr;
}

// ---- maker notes built byte by byte ----

// Numbers in one byte order.
struct TOrdered {
  bool big = false;
  void U16(Bytes& out, uint32_t v) const { big ? test_files::PutBE16(out, v) : test_files::PutLE16(out, v); }
  void U32(Bytes& out, uint32_t v) const { big ? test_files::PutBE32(out, v) : test_files::PutLE32(out, v); }
  Bytes Mark() const { return big ? Bytes{'M', 'M'} : Bytes{'I', 'I'}; }
};

// One entry of a note: its value's bytes as the note stores them.
struct TNoteEntry {
  uint16_t tag, type;
  uint32_t count;
  Bytes value;
};

// A directory (its count, entries and next offset of 0) followed by its out-of-line values,
// each at an even place; the directory starts `directoryAt` bytes from where the layout's
// offsets count, so a value's offset is that plus its place after the directory's start.
Bytes NoteDirectory(const std::vector<TNoteEntry>& entries, TOrdered order, uint32_t directoryAt) {
  Bytes directory, data;
  order.U16(directory, uint32_t(entries.size()));
  const uint32_t dataAt = directoryAt + 2 + 12 * uint32_t(entries.size()) + 4;
  for (const TNoteEntry& entry : entries) {
    order.U16(directory, entry.tag);
    order.U16(directory, entry.type);
    order.U32(directory, entry.count);
    if (entry.value.size() <= 4) {
      Bytes inline4 = entry.value;
      inline4.resize(4, 0);
      directory.insert(directory.end(), inline4.begin(), inline4.end());
    } else {
      if (data.size() & 1) data.push_back(0);
      order.U32(directory, dataAt + uint32_t(data.size()));
      data.insert(data.end(), entry.value.begin(), entry.value.end());
    }
  }
  order.U32(directory, 0);
  directory.insert(directory.end(), data.begin(), data.end());
  return directory;
}

Bytes PaddedText(const std::string& text, size_t size) {
  Bytes bytes(text.begin(), text.end());
  bytes.resize(size, 0);
  return bytes;
}

// The maker-note layouts: where a note's value offsets count from differs with each.
enum class TNoteLayout { FromTIFFHeader, OwnHeader, FromNoteStart, UnknownFromNoteStart };

struct TNoteKind {
  const char* name;
  const char* make;
  TNoteLayout layout;
  const char* edit;  // one note tag edited by exiftool after the copy ("" when none)
};

const TNoteKind kNoteKinds[] = {
    {"canon", "Canon", TNoteLayout::FromTIFFHeader, "-Canon:OwnerName=Edited owner"},
    {"nikon", "NIKON CORPORATION", TNoteLayout::OwnHeader, "-Nikon:Quality=BASIC"},
    {"olympus", "OLYMPUS IMAGING CORP.", TNoteLayout::FromNoteStart, "-Olympus:CameraID=EDITED CAMERA"},
    // A maker exiftool knows nothing of: it finds the directory, but would move its offsets
    // as if they counted from the TIFF header, so the note is never copied, only loaded.
    {"unknown", "Mergeon Test Camera", TNoteLayout::UnknownFromNoteStart, ""},
};

// The note of a kind in one byte order, when it will start at `noteAt` from the TIFF header.
Bytes MakerNote(const TNoteKind& kind, TOrdered order, uint32_t noteAt) {
  Bytes u16, u32x3;
  order.U16(u16, 2);
  for (uint32_t v : {0u, 1u, 2u}) order.U32(u32x3, v);
  switch (kind.layout) {
    case TNoteLayout::FromTIFFHeader: {
      Bytes serial;
      order.U32(serial, 123456);
      return NoteDirectory({{6, 2, 15, PaddedText("Canon EOS TEST", 15)},
                            {7, 2, 24, PaddedText("Firmware Version 1.0.0", 24)},
                            {9, 2, 32, PaddedText("Owner Name Here", 32)},
                            {12, 4, 1, serial}},
                           order, noteAt);
    }
    case TNoteLayout::OwnHeader: {
      Bytes note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
      Bytes header = order.Mark();
      order.U16(header, 42);
      order.U32(header, 8);
      note.insert(note.end(), header.begin(), header.end());
      Bytes iso;
      order.U16(iso, 0);
      order.U16(iso, 200);
      const Bytes directory = NoteDirectory({{1, 7, 4, PaddedText("0210", 4)},
                                             {2, 3, 2, iso},
                                             {4, 2, 8, PaddedText("FINE   ", 8)},
                                             {5, 2, 13, PaddedText("AUTO", 13)},
                                             {8, 2, 13, PaddedText("NORMAL", 13)}},
                                            order, 8);
      note.insert(note.end(), directory.begin(), directory.end());
      return note;
    }
    case TNoteLayout::FromNoteStart:
    case TNoteLayout::UnknownFromNoteStart: {
      const bool known = kind.layout == TNoteLayout::FromNoteStart;
      Bytes note = known ? Bytes{'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0} : Bytes{'M', 'R', 'G', 'C', 'A', 'M', 0, 0};
      const Bytes mark = order.Mark();
      note.insert(note.end(), mark.begin(), mark.end());
      order.U16(note, known ? 3 : 1);
      const Bytes directory =
          known ? NoteDirectory({{0x200, 4, 3, u32x3}, {0x201, 3, 1, u16}, {0x209, 7, 32, PaddedText("OLYMPUS DIGITAL CAMERA", 32)}},
                                order, 12)
                : NoteDirectory({{1, 2, 20, PaddedText("Unknown layout text", 20)}, {2, 3, 1, u16}, {3, 4, 3, u32x3}}, order, 12);
      note.insert(note.end(), directory.begin(), directory.end());
      return note;
    }
  }
  return {};
}

// A JPEG whose EXIF block holds the camera's make and its maker note, in one byte order.
Bytes JPEGWithMakerNote(const Bytes& jpeg, const TNoteKind& kind, TOrdered order) {
  const Bytes make = PaddedText(kind.make, (std::strlen(kind.make) + 2) & ~size_t(1));
  const uint32_t makeAt = 8 + 2 + 2 * 12 + 4, exifAt = makeAt + uint32_t(make.size()), noteAt = exifAt + 2 + 12 + 4;
  const Bytes note = MakerNote(kind, order, noteAt);
  Bytes block = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes mark = order.Mark();
  block.insert(block.end(), mark.begin(), mark.end());
  order.U16(block, 42);
  order.U32(block, 8);
  order.U16(block, 2);
  const struct {
    uint16_t tag, type;
    uint32_t count, value;
  } ifd0[] = {{271, 2, uint32_t(std::strlen(kind.make) + 1), makeAt}, {34665, 4, 1, exifAt}};
  for (const auto& e : ifd0) {
    order.U16(block, e.tag);
    order.U16(block, e.type);
    order.U32(block, e.count);
    order.U32(block, e.value);
  }
  order.U32(block, 0);
  block.insert(block.end(), make.begin(), make.end());
  order.U16(block, 1);
  order.U16(block, 37500);
  order.U16(block, 7);
  order.U32(block, uint32_t(note.size()));
  order.U32(block, noteAt);
  order.U32(block, 0);
  block.insert(block.end(), note.begin(), note.end());
  return test_files::WithMarker(jpeg, 0xE1, block);
}

// A JPEG whose Photoshop block holds a resolution resource of a dpi that is not whole (in
// 16.16 fixed point, pixels per inch): exiftool edits such a resource but makes none.
Bytes JPEGWithPhotoshopResolution(const Bytes& jpeg, double x, double y) {
  Bytes resource;
  for (const double dpi : {x, y}) {
    test_files::PutBE32(resource, uint32_t(std::lround(dpi * 65536)));
    test_files::PutBE16(resource, 1);  // pixels per inch
    test_files::PutBE16(resource, 1);  // shown in inches
  }
  Bytes block = test_files::ToBytes(std::string("Photoshop 3.0\0" "8BIM\x03\xED\0\0", 22));
  test_files::PutBE32(block, uint32_t(resource.size()));
  block.insert(block.end(), resource.begin(), resource.end());
  return test_files::WithMarker(jpeg, 0xED, block);
}

// ---- the cases ----

enum TContainer { kContainerJPEG, kContainerTIFFLittle, kContainerTIFFBig, kContainerPNG, kContainerCount };
const char* const kContainerBaseFile[] = {"base.jpg", "base-ii.tif", "base-mm.tif", "base.png"};
const char* const kContainerExtension[] = {"jpg", "tif", "tif", "png"};
const char* const kContainerName[] = {"jpeg", "tiff-ii", "tiff-mm", "png"};

struct TMetadataCase {
  std::string name;  // the made file's name without its extension
  int32_t container = kContainerJPEG;
  // exiftool commands that make the file (each one's arguments); none: the test wrote it.
  std::vector<std::vector<std::string>> commands;
  // The program sets one field of the Exif, the GPS and the IPTC block after the load (in a
  // case of stored resolutions: the dpi).
  bool programSets = false;
  bool resolution = false;
  std::string File() const { return name + "." + kContainerExtension[container]; }
  std::string Saved() const { return "saved-" + File(); }
};

// A command that writes `tags` (exiftool arguments) into a copy of the container's base.
std::vector<std::string> GiveTags(const TMetadataCase& c, const std::vector<std::string>& tags) {
  std::vector<std::string> command = {"-m", "-o", c.File()};
  command.insert(command.end(), tags.begin(), tags.end());
  command.push_back(kContainerBaseFile[c.container]);
  return command;
}

std::string TagArgument(const TWritableTag& tag, const std::string& value) { return "-" + tag.group + ":" + tag.name + "#=" + value; }

// Values at the edges of a type: 0, its largest, its most negative, a fraction that needs a
// large denominator, long UTF-8 text.
std::vector<std::string> EdgeValues(const std::string& type) {
  if (type == "int8u") return {"0", "255"};
  if (type == "int16u") return {"0", "65535"};
  if (type == "int32u") return {"0", "4294967295"};
  if (type == "int8s") return {"-128", "127"};
  if (type == "int16s") return {"-32768", "32767"};
  if (type == "int32s") return {"-2147483648", "2147483647"};
  if (type == "rational64u") return {"0", "4294967295", "0.000123456789"};
  if (type == "rational64s") return {"-2147483647", "0", "-0.000123456789"};
  if (type == "float" || type == "double") return {"0", "-1.5e+30"};
  if (type == "string") {
    std::string text;
    while (text.size() < 300) text += "Zürich \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC ";
    return {text};
  }
  return {};
}

// A value repeated for each of the tag's values.
std::string Repeated(const TWritableTag& tag, const std::string& one) {
  if (tag.type == "string" || tag.type == "undef" || tag.type == "digits") return one;
  std::string values = one;
  for (int32_t i = 1; i < tag.count && i < 64; ++i) values += " " + one;
  return values;
}

// A tag of a PNG's own chunks that exiftool writes, with the argument giving it a value.
struct TPNGTag {
  std::string name, argument;
};

// The writable tags of exiftool's PNG tables (the chunks and the text keywords), each with a
// value its chunk holds. The profile's name is left out: it names an iCCP chunk the base has not.
std::vector<TPNGTag> WritablePNGTags(const std::string& list) {
  // What follows the tag's name in exiftool's argument; any other tag takes a text of its name.
  static const std::map<std::string, std::string> assignments = {
      {"Gamma", "=2.2"}, {"SRGBRendering", "#=1"}, {"ModifyDate", "=2026:12:17 10:11:12"}};
  std::vector<TPNGTag> tags;
  ForEachWritableTagLine(list, [&](const std::string& table, const std::string& line) {
    const std::string name = XmlAttribute(line, "name");
    if (table != "PNG::TextualData" && (table != "PNG::Main" || name == "ProfileName")) return;
    const auto assignment = assignments.find(name);
    tags.push_back({name, "-PNG:" + name + (assignment != assignments.end() ? assignment->second : "=Text " + name)});
  });
  return tags;
}

// PNG files pnmtopng makes from the picture with the chunks exiftool cannot write (a background
// in each colour type) and with its own gamma, rendering intent and time: each file's name and
// the command that writes it (to standard output).
struct TPnmtopngFile {
  const char* name;
  const char* command;
};
const std::vector<TPnmtopngFile>& PNGFilesMadeByPnmtopng() {
  static const std::vector<TPnmtopngFile> files = {
      {"pnmtopng-background-rgb", "pnmtopng -background=rgb:0a/14/1e picture.ppm"},
      {"pnmtopng-background-grey", "ppmtopgm picture.ppm | pnmtopng -background=rgb:80/80/80"},
      {"pnmtopng-background-palette", "pnmquant 16 picture.ppm 2>/dev/null | pnmtopng -background=rgb:00/00/00"},
      {"pnmtopng-gamma-time-intent",
       "pnmtopng -gamma=0.45455 -srgbintent=perceptual -modtime='2026-12-17 10:11:12' picture.ppm"}};
  return files;
}

std::string PnmtopngCommands() {
  std::string commands;
  for (const TPnmtopngFile& file : PNGFilesMadeByPnmtopng())
    commands += std::string(commands.empty() ? "" : " && ") + file.command + " > " + file.name + ".png";
  return commands;
}

class MetadataRoundTrip : public IOTest {};

// Builds the cases of every family: all of them with `all`, else a share the seed picks.
class TCaseBuilder {
 public:
  TCaseBuilder(const std::vector<TWritableTag>& tags, const std::vector<TPNGTag>& pngTags, bool all, uint64_t seed)
      : tags_(tags), pngTags_(pngTags), all_(all), random_(seed) {}

  std::vector<TMetadataCase> Build() {
    EachTagAlone();
    EachDirectoryAlone();
    RandomMixes();
    EdgesOfTypes();
    NamedCases();
    MakerNotesCopied();
    ResolutionsAsStored();
    PNGChunks();
    return cases_;
  }

 private:
  int32_t Below(int32_t n) { return int32_t(random_() % uint64_t(n)); }
  // The containers a case runs in: every one, or one the seed picks.
  std::vector<int32_t> Containers() {
    if (all_) return EveryContainer();
    return {Below(kContainerCount)};
  }
  static std::vector<int32_t> EveryContainer() {
    return {kContainerJPEG, kContainerTIFFLittle, kContainerTIFFBig, kContainerPNG};
  }
  void AddIn(const std::vector<int32_t>& containers, const std::string& name, const std::vector<std::string>& tags) {
    for (int32_t container : containers) {
      TMetadataCase c;
      c.name = name + "-" + kContainerName[container];
      c.container = container;
      c.commands.push_back(GiveTags(c, tags));
      cases_.push_back(c);
    }
  }
  void Add(const std::string& name, const std::vector<std::string>& tags) { AddIn(Containers(), name, tags); }
  void AddToEvery(const std::string& name, const std::vector<std::string>& tags) { AddIn(EveryContainer(), name, tags); }
  bool Given(const TWritableTag& tag) const { return !WrittenAnew(tag) && !ValueFor(tag).empty(); }

  void EachTagAlone() {
    for (const TWritableTag& tag : tags_)
      if (Given(tag) && (all_ || Below(4) == 0)) Add("alone-" + tag.group + "-" + tag.name, {TagArgument(tag, ValueFor(tag))});
  }
  // In every container: a directory alone is what a GPS directory without an Exif one is.
  void EachDirectoryAlone() {
    for (const char* group : {"IFD0", "ExifIFD", "GPS", "InteropIFD", "IPTC", "Photoshop"}) {
      std::vector<std::string> tags;
      for (const TWritableTag& tag : tags_)
        if (tag.group == group && Given(tag)) tags.push_back(TagArgument(tag, ValueFor(tag)));
      AddToEvery(std::string("directory-") + group, tags);
    }
  }
  void RandomMixes() {
    for (int32_t mix = 0; mix < (all_ ? 64 : 8); ++mix) {
      std::vector<std::string> tags = {"-IPTC:CodedCharacterSet=UTF8"};
      for (int32_t i = 0; i < 12; ++i) {
        const TWritableTag& tag = tags_[size_t(Below(int32_t(tags_.size())))];
        const std::vector<std::string> edges = EdgeValues(tag.type);
        if (!Given(tag)) continue;
        tags.push_back(TagArgument(tag, !edges.empty() && Below(2) ? Repeated(tag, edges[size_t(Below(int32_t(edges.size())))])
                                                              : ValueFor(tag)));
      }
      Add("mix-" + std::to_string(mix), tags);
    }
  }
  void EdgesOfTypes() {
    std::map<std::string, std::vector<const TWritableTag*>> byType;
    for (const TWritableTag& tag : tags_)
      if (Given(tag) && !EdgeValues(tag.type).empty()) byType[tag.type].push_back(&tag);
    for (const auto& [type, ofType] : byType) {
      const std::vector<std::string> edges = EdgeValues(type);
      for (size_t e = 0; e < edges.size(); ++e) {
        // Every tag of the type, or one the seed picks.
        std::vector<const TWritableTag*> chosen = ofType;
        if (!all_) chosen = {ofType[size_t(Below(int32_t(ofType.size())))]};
        for (const TWritableTag* tag : chosen) {
          const std::string charset = tag->group == "IPTC" ? "-IPTC:CodedCharacterSet=UTF8" : "-IFD0:Make#=Edge";
          Add("edge-" + tag->group + "-" + tag->name + "-" + std::to_string(e), {charset, TagArgument(*tag, Repeated(*tag, edges[e]))});
        }
      }
    }
  }
  // Cases of their own, in every container: GPS with and without a fix, blocks side by side.
  void NamedCases() {
    const std::vector<std::pair<std::string, std::vector<std::string>>> named = {
        // A camera with no fix writes the version and the measure mode alone.
        {"gps-no-fix", {"-GPS:GPSVersionID=2 3 0 0", "-GPS:GPSMeasureMode=2", "-ExifIFD:ISO=100"}},
        {"gps-no-fix-alone", {"-GPS:GPSVersionID=2 3 0 0", "-GPS:GPSMeasureMode=2"}},
        {"gps-position-without-time",
         {"-GPS:GPSLatitude=47.3769", "-GPS:GPSLatitudeRef=N", "-GPS:GPSLongitude=8.5417", "-GPS:GPSLongitudeRef=E"}},
        // The equator, the prime meridian, sea level and midnight are real places and times.
        {"gps-zeros",
         {"-GPS:GPSLatitude=0", "-GPS:GPSLatitudeRef=N", "-GPS:GPSLongitude=0", "-GPS:GPSLongitudeRef=E",
          "-GPS:GPSAltitude=0", "-GPS:GPSAltitudeRef=0", "-GPS:GPSTimeStamp=00:00:00", "-GPS:GPSDateStamp=2026:12:17"}},
        {"gps-position-and-exif",
         {"-GPS:GPSLatitude=33.5", "-GPS:GPSLatitudeRef=S", "-GPS:GPSAltitude=12.25", "-GPS:GPSAltitudeRef=1",
          "-ExifIFD:FNumber=2.8"}},
        // A Photoshop block beside IPTC records of both records, in UTF-8.
        {"photoshop-and-iptc",
         {"-Photoshop:URL=http://example.org/", "-Photoshop:CopyrightFlag=1", "-IPTC:CodedCharacterSet=UTF8",
          "-IPTC:City=Zürich", "-IPTC:ObjectName=Title", "-IPTC:Keywords=one", "-IPTC:Keywords=two",
          "-IPTC:By-line=Photographer", "-IPTC:Caption-Abstract=A caption", "-IPTC:Country-PrimaryLocationName=Schweiz",
          "-IPTC:DateCreated=2026:12:17", "-IPTC:TimeCreated=12:34:56+01:00", "-IPTC:Headline=Headline",
          "-IPTC:Credit=Credit", "-IPTC:Source=Source"}},
    };
    for (const auto& [name, tags] : named) AddToEvery(name, tags);
  }
  // Every unit each place of a resolution has (a main directory's tags, in a TIFF and in the
  // Exif block of a JPEG or PNG; JFIF; pHYs), at a whole dpi and at one that is not, none
  // stored, and values without a unit: each as made, then again with the program's dpi.
  void ResolutionsAsStored() {
    struct TValues {
      const char* x;
      const char* y;
    };
    struct TPlace {
      const char* name;
      std::vector<int32_t> containers;
      std::string x, y, unit;  // exiftool's tags
      std::vector<std::pair<int32_t, std::vector<TValues>>> units;
    };
    const std::vector<TPlace> places = {
        {"directory", EveryContainer(), "-IFD0:XResolution", "-IFD0:YResolution", "-IFD0:ResolutionUnit",
         {{1, {{"3", "2"}}}, {2, {{"300", "300"}, {"72.5", "96.25"}}}, {3, {{"10", "10"}, {"118.11", "47.25"}}}}},
        {"jfif", {kContainerJPEG}, "-JFIF:XResolution", "-JFIF:YResolution", "-JFIF:ResolutionUnit",
         {{0, {{"3", "2"}, {"1", "1"}}}, {1, {{"300", "300"}, {"72", "96"}}}, {2, {{"10", "10"}, {"118", "47"}}}}},
        {"phys", {kContainerPNG}, "-PNG-pHYs:PixelsPerUnitX", "-PNG-pHYs:PixelsPerUnitY", "-PNG-pHYs:PixelUnits",
         {{0, {{"3", "2"}}}, {1, {{"1000", "1000"}, {"11811", "3937"}}}}},
    };
    for (const TPlace& place : places)
      for (const auto& [unit, values] : place.units)
        for (size_t v = 0; v < values.size(); ++v)
          AddResolution(place.containers, std::string(place.name) + "-unit" + std::to_string(unit) + "-" + std::to_string(v),
                        {place.x + "=" + values[v].x, place.y + "=" + values[v].y, place.unit + "#=" + std::to_string(unit)});
    // A Photoshop block's resolution resource comes back as stored, or states the program's dpi.
    for (const bool programSets : {false, true}) {
      TMetadataCase c;
      c.name = std::string("resolution-photoshop") + (programSets ? "-set" : "");
      c.container = kContainerJPEG;
      c.commands = {{"-m", "-o", c.File(), "photoshop-resolution.jpg"}};
      c.resolution = true;
      c.programSets = programSets;
      cases_.push_back(c);
    }
    // A pamtotiff TIFF stores a unit alone; the others none at all.
    AddResolution(EveryContainer(), "stored-none", {});
    AddResolution({kContainerTIFFLittle, kContainerTIFFBig}, "tiff-nothing", {"-IFD0:ResolutionUnit="});
    AddResolution({kContainerTIFFLittle, kContainerTIFFBig}, "tiff-without-unit",
                  {"-IFD0:XResolution=150", "-IFD0:YResolution=72.5", "-IFD0:ResolutionUnit="});
    // A page's position is stated in the resolution's unit.
    AddResolution({kContainerTIFFLittle, kContainerTIFFBig}, "tiff-position",
                  {"-IFD0:XResolution=10", "-IFD0:YResolution=10", "-IFD0:ResolutionUnit#=3", "-IFD0:XPosition=1.25",
                   "-IFD0:YPosition=0.5"});
  }
  void AddResolution(const std::vector<int32_t>& containers, const std::string& name, const std::vector<std::string>& tags) {
    for (const bool programSets : {false, true}) {
      const size_t first = cases_.size();
      AddIn(containers, "resolution-" + name + (programSets ? "-set" : ""), tags);
      for (size_t i = first; i < cases_.size(); ++i) cases_[i].resolution = true, cases_[i].programSets = programSets;
    }
  }

  // A PNG's own chunks: each tag exiftool writes in one alone, then all of them together; and
  // the chunks exiftool cannot write, as pnmtopng writes them (made before the cases run).
  void PNGChunks() {
    std::vector<std::string> every;
    for (const TPNGTag& tag : pngTags_) {
      AddIn({kContainerPNG}, "png-alone-" + tag.name, {tag.argument});
      every.push_back(tag.argument);
    }
    AddIn({kContainerPNG}, "png-every-chunk", every);
    for (const TPnmtopngFile& made : PNGFilesMadeByPnmtopng()) {
      TMetadataCase c;
      c.name = made.name;
      c.container = kContainerPNG;
      cases_.push_back(c);
    }
  }

  // Each note copied from its JPEG (in each byte order) into every container, one tag edited;
  // the note of an unknown maker is loaded from the JPEG the test built.
  void MakerNotesCopied() {
    for (const TNoteKind& kind : kNoteKinds)
      for (const char* order : {"II", "MM"}) {
        const std::string note = std::string("note-") + kind.name + "-" + order;
        if (kind.layout == TNoteLayout::UnknownFromNoteStart) {
          TMetadataCase c;
          c.name = note;
          cases_.push_back(c);
          continue;
        }
        for (int32_t container : EveryContainer()) {
          TMetadataCase c;
          c.name = "copied-" + note.substr(5) + "-" + kContainerName[container];
          c.container = container;
          c.commands.push_back({"-m", "-tagsfromfile", note + ".jpg", "-all:all", "-o", c.File(), kContainerBaseFile[container]});
          c.commands.push_back({"-m", "-overwrite_original", kind.edit, c.File()});
          cases_.push_back(c);
        }
      }
  }

  const std::vector<TWritableTag>& tags_;
  const std::vector<TPNGTag>& pngTags_;
  const bool all_;
  std::mt19937_64 random_;
  std::vector<TMetadataCase> cases_;
};

// What differs between exiftool's reading of the loaded file and of the saved one.
// `changed`: the tags (by "Group:Name") the program set, which may differ.
std::string MetadataDifferences(const TTagValues& before, const TTagValues& after, const std::set<std::string>& changed) {
  auto excused = [&](const std::string& key, const std::string& member, bool gained) {
    return !Compared(key) || changed.count(key.substr(0, key.find(' '))) ||
           WrittenAnewReason(key, member, gained);
  };
  std::string found;
  for (const auto& [key, member] : before) {
    if (excused(key, member, false)) continue;
    const auto saved = after.find(key);
    if (saved == after.end()) found += "  lost " + key + " " + member + "\n";
    else if (saved->second != member) found += "  changed " + key + " " + member + " -> " + saved->second + "\n";
  }
  // A tag exiftool wrote but would not read back (it warns of a suspicious offset) may well
  // come back readable.
  std::string warnings;
  for (const auto& [key, member] : before)
    if (key.rfind("ExifTool:Warning", 0) == 0) warnings += member;
  for (const auto& [key, member] : after) {
    const bool warning = key.rfind("ExifTool:Warning", 0) == 0;
    if (before.count(key) || (!warning && excused(key, member, true))) continue;
    if (!warning && warnings.find(" " + NameOf(key) + "\"") != std::string::npos) continue;
    found += "  gained " + key + " " + member + "\n";
  }
  return found;
}

// What a program sets after a load: one field of the Exif, the GPS and the IPTC block each
// (the GPS version with it, without which no GPS directory is written).
std::map<std::string, std::string> ProgramValues() {
  return {{"ExifIFD:FNumber", "5.6"}, {"GPS:GPSAltitude", "321.5"}, {"IPTC:Caption-Abstract", "\"Set by the program\""}};
}

void SetOneFieldOfEach(imaging::TIOParamsVals& p) {
  p.EXIFPresent = true;
  p.SetEXIFFNumber(5.6);
  if (p.EXIFGPSVersionID.empty()) p.EXIFGPSVersionID = "2.3.0.0";
  p.EXIFGPSAltitude = 321.5;
  const std::string caption = "Set by the program";
  p.IPTCInfoList.AddItem(2, 120, int32_t(caption.size()), caption.data());
}

// The tags a program's setting may change or add: its fields', the GPS version and the IPTC
// record version that come with them.
const std::set<std::string>& ProgramChanged() {
  static const std::set<std::string> keys = [] {
    std::set<std::string> k = {"GPS:GPSVersionID", "IPTC:ApplicationRecordVersion"};
    for (const auto& [key, value] : ProgramValues()) k.insert(key);
    return k;
  }();
  return keys;
}

// The program's values that did not come through in the saved file.
std::string ProgramValuesMissing(const TTagValues& after) {
  std::string missing;
  for (const auto& [key, value] : ProgramValues()) {
    bool found = false;
    for (auto it = after.lower_bound(key); it != after.end() && it->first.rfind(key, 0) == 0; ++it)
      found = found || MemberValue(it->second) == value;
    if (!found) missing += "  the program's " + key + " " + value + " is not in the saved file\n";
  }
  return missing;
}

// What a program's dpi may change: the resolution, and a TIFF page's position, which is stated
// in the resolution's unit.
const std::set<std::string>& ResolutionStatements() {
  static const std::set<std::string> keys = [] {
    std::set<std::string> k = ResolutionKeys();
    // The Photoshop block's resolution states the dpi a program set, in inches.
    k.insert({"IFD0:XPosition", "IFD0:YPosition", "Photoshop:XResolution", "Photoshop:YResolution",
              "Photoshop:DisplayedUnitsX", "Photoshop:DisplayedUnitsY"});
    return k;
  }();
  return keys;
}

// The dpi a program sets after a load, which the saved file states in its own unit: in inches
// where it has them, per metre in a PNG's pHYs.
void SetProgramDpi(imaging::TIOParamsVals& p) {
  p.SetDpiX(150);
  p.SetDpiY(200);
}

// The program's dpi where the saved file does not state it: in each of its resolution members,
// and in those its container always has.
std::string ProgramDpiMissing(const TTagValues& before, const TTagValues& after, int32_t container) {
  const std::map<std::string, std::string> expected = {
      {"IFD0:XResolution", "150"},        {"IFD0:YResolution", "200"},        {"IFD0:ResolutionUnit", "2"},
      {"JFIF:XResolution", "150"},        {"JFIF:YResolution", "200"},        {"JFIF:ResolutionUnit", "1"},
      {"PNG-pHYs:PixelsPerUnitX", "5906"}, {"PNG-pHYs:PixelsPerUnitY", "7874"}, {"PNG-pHYs:PixelUnits", "1"}};
  const std::string required = container == kContainerJPEG ? "JFIF:" : container == kContainerPNG ? "PNG-pHYs:" : "IFD0:";
  std::string missing;
  for (const auto& [key, value] : expected) {
    const auto saved = after.find(key);
    if (saved == after.end() ? key.rfind(required, 0) == 0 : MemberValue(saved->second) != value)
      missing += "  the program's dpi: " + key + " is " + (saved == after.end() ? "missing" : saved->second) + ", not " + value + "\n";
  }
  // A page's position stays the same place, now in inches.
  const auto unit = before.find("IFD0:ResolutionUnit");
  const double perInch = unit != before.end() && MemberValue(unit->second) == "3" ? 2.54 : 1.0;
  for (const char* key : {"IFD0:XPosition", "IFD0:YPosition"}) {
    const auto stored = before.find(key), saved = after.find(key);
    if (stored == before.end()) continue;
    const double expected = std::strtod(MemberValue(stored->second).c_str(), nullptr) / perInch;
    if (saved == after.end() || std::abs(std::strtod(MemberValue(saved->second).c_str(), nullptr) - expected) > 1e-6)
      missing += "  the program's dpi: " + std::string(key) + " is " + (saved == after.end() ? "missing" : saved->second) +
                 ", not " + std::to_string(expected) + "\n";
  }
  return missing;
}

std::string QuotedCommands(const std::vector<std::vector<std::string>>& commands) {
  std::string text;
  for (const std::vector<std::string>& command : commands) {
    text += "    exiftool";
    for (const std::string& argument : command) text += " '" + argument + "'";
    text += "\n";
  }
  return text;
}

}  // namespace

TEST_F(MetadataRoundTrip, ALoadAndSaveWritesBackWhatItReadAndNothingElse) {
  for (const char* tool : {"exiftool", "cjpeg", "pamtotiff", "tiffcp", "pnmtopng"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  const std::string folder = folder_.UnixPath();
  std::string ppm = "P6\n64 48\n255\n";
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) ppm += std::string{char(x * 4), char(y * 5), char((x + y) * 2)};
  test_files::WriteFileBytes(folder + "/picture.ppm", test_files::ToBytes(ppm));
  ASSERT_EQ(test_files::RunShell("cd '" + folder + "' && cjpeg picture.ppm > base.jpg && pamtotiff picture.ppm > base-ii.tif && "
                                 "tiffcp -B base-ii.tif base-mm.tif && pnmtopng picture.ppm > base.png && " +
                                 PnmtopngCommands()),
            0);
  const Bytes jpeg = test_files::ReadFileBytes(folder + "/base.jpg");
  test_files::WriteFileBytes(folder + "/photoshop-resolution.jpg", JPEGWithPhotoshopResolution(jpeg, 72.5, 96.25));
  for (const TNoteKind& kind : kNoteKinds)
    for (const bool big : {false, true})
      test_files::WriteFileBytes(folder + "/note-" + kind.name + (big ? "-MM.jpg" : "-II.jpg"),
                                 JPEGWithMakerNote(jpeg, kind, TOrdered{big}));

  TExiftoolSession exiftool(folder);
  ASSERT_TRUE(exiftool.Running());
  std::vector<TWritableTag> tags = WritableEXIFTags(exiftool.Execute({"-listx", "-EXIF:All"}));
  for (const TWritableTag& tag :
       WritableTags(exiftool.Execute({"-listx", "-IPTC:All", "-Photoshop:All"}),
                    {{"IPTC::EnvelopeRecord", "IPTC"}, {"IPTC::ApplicationRecord", "IPTC"}, {"Photoshop::Main", "Photoshop"}},
                    {"IPTC", "Photoshop"}))
    tags.push_back(tag);
  ASSERT_GT(tags.size(), 250u) << "exiftool's lists of writable tags";

  const char* allText = std::getenv("MERGEON_METADATA_ALL");
  const char* seedText = std::getenv("MERGEON_METADATA_SEED");
  const bool all = allText && std::strcmp(allText, "1") == 0;
  const uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10) : 1;
  const std::vector<TPNGTag> pngTags = WritablePNGTags(exiftool.Execute({"-listx", "-PNG:All"}));
  ASSERT_GT(pngTags.size(), 10u) << "exiftool's list of writable PNG tags";
  std::vector<TMetadataCase> cases = TCaseBuilder(tags, pngTags, all, seed).Build();
  // In half the cases the program sets fields of its own, and exactly those change.
  // (The cases of stored resolutions choose their own half.)
  for (size_t i = 1; i < cases.size(); i += 2)
    if (!cases[i].resolution) cases[i].programSets = true;

  std::vector<std::string> readMade = {"-j", "-G1", "-a", "-n", "-D", "-u"}, readSaved = readMade;
  std::string failures;
  for (const TMetadataCase& c : cases) {
    for (const std::vector<std::string>& command : c.commands) exiftool.Execute(command);
    TImageIO io(nullptr);
    io.LoadFromFile(File(c.File()));
    if (io.Aborting()) {
      failures += c.name + ": the made file did not load\n" + QuotedCommands(c.commands);
      continue;
    }
    if (c.programSets && c.resolution) SetProgramDpi(io.Params());
    else if (c.programSets) SetOneFieldOfEach(io.Params());
    io.SaveToFile(File(c.Saved()));
    if (io.Aborting()) {
      failures += c.name + ": the save failed\n" + QuotedCommands(c.commands);
      continue;
    }
    readMade.push_back(c.File());
    readSaved.push_back(c.Saved());
  }
  const std::map<std::string, TTagValues> made = ParseExiftoolJson(exiftool.Execute(readMade));
  const std::map<std::string, TTagValues> saved = ParseExiftoolJson(exiftool.Execute(readSaved));
  size_t compared = 0;
  for (const TMetadataCase& c : cases) {
    const auto before = made.find(c.File()), after = saved.find(c.Saved());
    if (before == made.end() || after == saved.end()) continue;
    ++compared;
    const std::set<std::string> changed = !c.programSets ? std::set<std::string>{} : c.resolution ? ResolutionStatements() : ProgramChanged();
    std::string differences = MetadataDifferences(before->second, after->second, changed);
    if (c.programSets && c.resolution) differences += ProgramDpiMissing(before->second, after->second, c.container);
    else if (c.programSets) differences += ProgramValuesMissing(after->second);
    if (!differences.empty())
      failures += c.name + (c.programSets ? " with the program's fields" : "") + " (seed " + std::to_string(seed) + "):\n" +
                  differences + QuotedCommands(c.commands);
  }
  EXPECT_TRUE(exiftool.Running()) << "exiftool ended before the last command";
  EXPECT_GT(compared, cases.size() / 2) << "of " << cases.size() << " cases, exiftool read both files";
  EXPECT_TRUE(failures.empty()) << failures;
}
