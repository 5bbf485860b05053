/*
 * Builds small little-endian TIFF files of one directory and one strip, reads back the first
 * directory's tags and pieces, lists the offsets of size-like fields for fuzzing, and runs outside
 * tools over a temporary file. MakeTIFF writes the header, then the directory, then the
 * out-of-line values, then the pixels, in that order, so the strip offset can only be set once the
 * values are laid out. ReadTIFF and SizeFieldsOfTIFF share TReader, whose ok flag turns false on
 * the first read past the end and stays false.
 */
#include "tests/support/tiff_strips.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tests/support/file_helpers.h"

namespace tiff_strips {

namespace {

// Always little-endian: Put32(file, 8) appends 08 00 00 00.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Byte order comes from `big`. A read past the end yields 0 and clears ok, so callers check ok
// once after a run of reads.
struct TReader {
  const Bytes& file;
  bool big;
  bool ok = true;
  uint32_t U8(size_t at) {
    if (at >= file.size()) return ok = false, 0;
    return file[at];
  }
  uint32_t U16(size_t at) {
    if (at + 2 > file.size()) return ok = false, 0;
    return big ? (file[at] << 8 | file[at + 1]) : (file[at] | file[at + 1] << 8);
  }
  // Built from two U16 reads, so a read that crosses the end fails through U16. Little-endian
  // bytes 01 00 02 00 give 0x00020001.
  uint32_t U32(size_t at) { return big ? (U16(at) << 16 | U16(at + 2)) : (U16(at) | U16(at + 2) << 16); }
  std::vector<uint32_t> Values(size_t entry) {
    const uint32_t type = U16(entry + 2), count = U32(entry + 4);
    // Type 3 (SHORT) takes 2 bytes and type 4 (LONG) takes 4. Every other type is read one byte
    // per value.
    const size_t size = type == 3 ? 2 : type == 4 ? 4 : 1;
    // A count above 2^24 clears ok instead of letting a lying count drive the loop below.
    if (count > (1u << 24)) return ok = false, std::vector<uint32_t>{};
    // Values that fit in 4 bytes sit in the entry itself at entry+8; otherwise that field holds
    // their offset. Two SHORTs (4 bytes) are inline, three SHORTs (6 bytes) are not.
    const size_t at = count * size <= 4 ? entry + 8 : U32(entry + 8);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < count; ++i)
      values.push_back(size == 2 ? U16(at + i * 2) : size == 4 ? U32(at + i * 4) : U8(at + i));
    return values;
  }
};

}  // namespace

// Only the fields that differ from TImage's defaults are set; 8 bits per sample and no compression
// come from the defaults.
TImage RGBImage(int32_t width, int32_t height) {
  TImage image;
  image.width = width;
  image.height = height;
  image.samplesPerPixel = 3;
  image.photometric = 2;
  return image;
}

Bytes MakeTIFF(const TImage& h, const Bytes& pixels) {
  struct Entry {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
  };
  // Entries stay in ascending tag order; each optional entry is appended at the place its tag
  // number keeps that order.
  std::vector<Entry> entries = {
      {256, 4, {static_cast<uint32_t>(h.width)}},
      {257, 4, {static_cast<uint32_t>(h.height)}},
      {258, 3, std::vector<uint32_t>(h.samplesPerPixel, h.bitsPerSample)},
      {259, 3, {static_cast<uint32_t>(h.compression)}},
      {262, 3, {static_cast<uint32_t>(h.photometric)}},
  };
  if (h.fillOrder != 1) entries.push_back({266, 3, {static_cast<uint32_t>(h.fillOrder)}});
  // 273 (strip offset) holds 0 here and is patched with pixelOffset when written. Rows per strip
  // equals the height, so all pixels form one strip of pixels.size() bytes.
  entries.insert(entries.end(), {{273, 4, {0}},
                                 {277, 3, {static_cast<uint32_t>(h.samplesPerPixel)}},
                                 {278, 4, {static_cast<uint32_t>(h.height)}},
                                 {279, 4, {static_cast<uint32_t>(pixels.size())}},
                                 {284, 3, {1}}});
  if (h.compression == 3) entries.push_back({292, 4, {h.t4Options}});
  if (h.extraSample) entries.push_back({338, 3, {static_cast<uint32_t>(h.extraSample)}});
  if (h.sampleFormat != 1)
    entries.push_back({339, 3, std::vector<uint32_t>(h.samplesPerPixel, static_cast<uint32_t>(h.sampleFormat))});
  if (h.subsamplingH) entries.push_back({530, 3, {static_cast<uint32_t>(h.subsamplingH), static_cast<uint32_t>(h.subsamplingV)}});
  Bytes file = {'I', 'I', 42, 0};
  Put32(file, 8);
  // A 2-byte count, 12 bytes per entry and a 4-byte next offset. For RGBImage's 10 entries that is
  // 126 bytes, so extra is 134; its three BitsPerSample SHORTs (6 bytes) go out of line at 134,
  // and the pixels start at 140.
  const uint32_t ifdSize = 2 + static_cast<uint32_t>(entries.size()) * 12 + 4;
  const uint32_t extra = 8 + ifdSize;  // out-of-line values follow the directory
  Bytes values;
  Put16(file, static_cast<uint32_t>(entries.size()));
  // Out-of-line values first, so that the pixel offset is known.
  std::vector<uint32_t> valueOffsets(entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Only types 3 and 4 are written, so every other type counts as 4 bytes.
    const size_t size = (entries[i].type == 3 ? 2 : 4) * entries[i].values.size();
    if (size > 4) {
      valueOffsets[i] = extra + static_cast<uint32_t>(values.size());
      for (uint32_t v : entries[i].values) entries[i].type == 3 ? Put16(values, v) : Put32(values, v);
    }
  }
  const uint32_t pixelOffset = extra + static_cast<uint32_t>(values.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    Put16(file, e.tag);
    Put16(file, e.type);
    Put32(file, static_cast<uint32_t>(e.values.size()));
    const size_t size = (e.type == 3 ? 2 : 4) * e.values.size();
    if (size > 4) {
      Put32(file, valueOffsets[i]);
    } else if (e.type == 3) {
      Put16(file, e.values[0]);
      Put16(file, e.values.size() > 1 ? e.values[1] : 0);
    } else {
      Put32(file, e.tag == 273 ? pixelOffset : e.values[0]);
    }
  }
  // A next-directory offset of 0 ends the chain after this one directory.
  Put32(file, 0);
  file.insert(file.end(), values.begin(), values.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

bool ReadTIFF(const Bytes& file, TImage& image) {
  // Only the size and the first byte are checked; 'M' selects big-endian reads.
  if (file.size() < 8 || (file[0] != 'I' && file[0] != 'M')) return false;
  TReader r{file, file[0] == 'M'};
  const size_t ifd = r.U32(4);
  const uint32_t count = r.U16(ifd);
  std::vector<uint32_t> offsets, counts;
  // The image is reset first, so a failed read never leaves tags from an earlier call.
  image = TImage{};
  image.rowsPerStrip = 0;
  // Parsing stops at the first entry whose read ran past the end.
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    const std::vector<uint32_t> v = r.Values(entry);
    if (v.empty()) continue;
    switch (r.U16(entry)) {
      case 256: image.width = static_cast<int32_t>(v[0]); break;
      case 257: image.height = static_cast<int32_t>(v[0]); break;
      case 258: image.bitsPerSample = static_cast<int32_t>(v[0]); break;
      case 259: image.compression = static_cast<int32_t>(v[0]); break;
      case 262: image.photometric = static_cast<int32_t>(v[0]); break;
      case 266: image.fillOrder = static_cast<int32_t>(v[0]); break;
      // Strip and tile offsets (273, 324) share one list, and so do their counts (279, 325), so
      // tiles come back as strips; a later entry replaces an earlier one.
      case 273:
      case 324: offsets = v; break;
      case 322: image.tileWidth = static_cast<int32_t>(v[0]); break;
      case 323: image.tileLength = static_cast<int32_t>(v[0]); break;
      case 277: image.samplesPerPixel = static_cast<int32_t>(v[0]); break;
      case 278: image.rowsPerStrip = static_cast<int32_t>(v[0]); break;
      case 279:
      case 325: counts = v; break;
      case 292: image.t4Options = v[0]; break;
      case 293: image.t6Options = v[0]; break;
      case 317: image.predictor = static_cast<int32_t>(v[0]); break;
      // One byte per value, so a type 7 table is kept as read.
      case 347: for (uint32_t b : v) image.jpegTables.push_back(static_cast<uint8_t>(b)); break;
      case 530:
        image.subsamplingH = static_cast<int32_t>(v[0]);
        image.subsamplingV = v.size() > 1 ? static_cast<int32_t>(v[1]) : 0;
        break;
    }
  }
  // Refused on any failed read, on no offsets, or on offset and count lists of different lengths.
  if (!r.ok || offsets.empty() || offsets.size() != counts.size()) return false;
  // An absent, non-positive or oversized RowsPerStrip means one strip covering the whole height.
  if (image.rowsPerStrip <= 0 || image.rowsPerStrip > image.height) image.rowsPerStrip = image.height;
  for (size_t i = 0; i < offsets.size(); ++i) {
    // Each piece must lie wholly inside the file, or the whole file is refused: in a 200-byte
    // file, offset 190 with count 16 reaches 206.
    if (offsets[i] + static_cast<size_t>(counts[i]) > file.size()) return false;
    image.strips.emplace_back(file.begin() + offsets[i], file.begin() + offsets[i] + counts[i]);
  }
  return true;
}

// Each field is an (offset, width, big-endian) triple. The header's directory offset comes first,
// then the entry count, then each entry's count field and its SHORT or LONG values.
std::vector<fuzz::TSizeField> SizeFieldsOfTIFF(const Bytes& file) {
  std::vector<fuzz::TSizeField> fields;
  if (file.size() < 8 || (file[0] != 'I' && file[0] != 'M')) return fields;
  const bool big = file[0] == 'M';
  TReader r{file, big};
  fields.push_back({4, 4, big});
  const size_t ifd = r.U32(4);
  const uint32_t count = r.U16(ifd);
  if (!r.ok) return fields;
  fields.push_back({ifd, 2, big});
  // Entries are listed only while the whole 12-byte entry lies inside the file.
  for (uint32_t i = 0; i < count && ifd + 2 + i * 12 + 12 <= file.size(); ++i) {
    const size_t entry = ifd + 2 + i * 12;
    const uint16_t type = r.U16(entry + 2);
    const uint32_t n = r.U32(entry + 4);
    fields.push_back({entry + 4, 4, big});
    // Values of other types contribute only their count field.
    const uint8_t width = type == 3 ? 2 : type == 4 ? 4 : 0;
    if (width == 0 || !r.ok) continue;
    // The product is taken in 64 bits, so a lying count such as 0xFFFFFFFF cannot wrap to a small
    // size.
    if (uint64_t{n} * width <= 4) {
      for (uint32_t k = 0; k < n; ++k) fields.push_back({entry + 8 + k * width, width, big});
      continue;
    }
    fields.push_back({entry + 8, 4, big});
    const size_t list = r.U32(entry + 8);
    // At most 64 list values are listed, and only those lying wholly inside the file.
    for (uint32_t k = 0; k < std::min<uint32_t>(n, 64) && list + (k + 1) * width <= file.size(); ++k)
      fields.push_back({list + k * width, width, big});
  }
  return fields;
}

bool HaveTools() { return test_files::HaveTool("tiffcp") && test_files::HaveTool("fax2tiff"); }

// The input is written to in.bin in a new temporary folder. Each {in} and {out} becomes that
// folder's in.bin or out.tif in single quotes, and out.tif is read only when the shell returns 0.
bool RunTool(const std::string& command, const Bytes& input, Bytes& output) {
  const std::string dir = test_files::MakeTempDir();
  test_files::WriteFileBytes(dir + "/in.bin", input);
  std::string printed;
  std::string line = command;
  for (auto [key, path] : {std::pair{std::string("{in}"), dir + "/in.bin"}, {std::string("{out}"), dir + "/out.tif"}})
    for (size_t at; (at = line.find(key)) != std::string::npos;) line.replace(at, key.size(), "'" + path + "'");
  const int status = test_files::RunShell(line, &printed);
  output = status == 0 ? test_files::ReadFileBytes(dir + "/out.tif") : Bytes{};
  // Removed here rather than through a shell: two process starts a run, for every tool run.
  std::error_code ignored;
  // The folder is removed whether or not the tool succeeded; removal errors are ignored.
  std::filesystem::remove_all(dir, ignored);
  // Success needs both a zero status and a non-empty output file.
  return status == 0 && !output.empty();
}

}  // namespace tiff_strips
