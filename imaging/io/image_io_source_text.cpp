// TImageIO's source text export: the image as text to paste into program source.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "imaging/base/base64_text.h"
#include "imaging/base/defs.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

namespace {

// A line is flushed once its text passes 70 characters. A Pascal entry "$XX," is 4 characters, so
// a line holds 18 bytes (72 > 70); a hex entry "0xXX," is 5, so a line holds 15 (75 > 70).
constexpr size_t kLineLength = 70;
// The character for a grey level g is kRamp[min(g*9/255, 8)]: 0 gives 'W', 200 gives index 7
// (','), and 255 gives 9, capped to the space at index 8.
constexpr char kRamp[] = "W@#*+:., ";

void WriteLine(vcl::TStream* text, const std::string& line) {
  const std::string out = line + "\r\n";
  text->WriteBuffer(out.data(), static_cast<int32_t>(out.size()));
}

// Two upper-case hex digits with a leading zero, so 10 becomes "0A". The buffer of 3 holds both
// digits and the terminator.
std::string Hex2(uint8_t value) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", value);
  return digits;
}

// The constant's name is the file name as it was given, its first full stop made "_" (a name
// given with its folder keeps the folder).
std::string ConstantName(const std::u16string& fileName) {
  std::string name = vcl::Utf16ToAnsi(fileName);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name[dot] = '_';
  return name;
}

// Every byte but the last is written with a trailing comma. The last byte closes the array with
// ");". It reads data[size - 1], so size must be at least 1; the caller only calls it when size >
// 0.
void WritePascalConstant(vcl::TStream* text, const std::string& name, const uint8_t* data, int64_t size) {
  const std::string sizeName = name + "_Size";
  WriteLine(text, "const");
  WriteLine(text, "  " + sizeName + " = " + std::to_string(size) + ";");
  WriteLine(text, "  " + name + " : array [0.." + sizeName + "-1] of byte = (");
  std::string line;
  for (int64_t i = 0; i + 1 < size; ++i) {
    line += "$" + Hex2(data[i]) + ",";
    if (line.size() > kLineLength) {
      WriteLine(text, "    " + line);
      line.clear();
    }
  }
  WriteLine(text, "    " + line + "$" + Hex2(data[size - 1]) + ");");
}

// The header line is written with two backslashes before "Size". As in the Pascal form, the last
// byte goes on the final line without a comma.
void WriteHexList(vcl::TStream* text, const uint8_t* data, int64_t size) {
  WriteLine(text, "\\\\ Size=" + std::to_string(size));
  std::string line;
  for (int64_t i = 0; i + 1 < size; ++i) {
    line += "0x" + Hex2(data[i]) + ",";
    if (line.size() > kLineLength) {
      WriteLine(text, line);
      line.clear();
    }
  }
  WriteLine(text, line + "0x" + Hex2(data[size - 1]));
}

// Each pixel is read as three bytes and handed to GrayLevel last byte first. The caller only takes
// this path after CheckBitmap({ie24RGB}).
void WriteCharacterPicture(vcl::TStream* text, TIEBitmap& bitmap) {
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    std::string line;
    const uint8_t* row = static_cast<const uint8_t*>(bitmap.GetScanline(y));
    for (int32_t x = 0; x < bitmap.Width(); ++x, row += 3) {
      const int32_t grey = GrayLevel(row[2], row[1], row[0]);
      line += kRamp[std::min(grey * 9 / 255, 8)];
    }
    WriteLine(text, line);
  }
}

}  // namespace

// The value of kind picks the form: 0 is a Pascal constant, 1 a hex list, 2 Base64 in lines of 76,
// and 3 a character picture. Any other value writes nothing and ends as aborted.
void TImageIO::SaveToPascalSource(const std::u16string& name, int32_t fileType, uint8_t kind) {
  // The whole export runs on one worker: the encoding must be complete before it is read.
  if (HandToWorker([this, name, fileType, kind] { SaveToPascalSource(name, fileType, kind); })) return;
  bool written = false;
  try {
    vcl::TMemoryStream text;
    if (kind <= 2) {
      vcl::TMemoryStream encoded;
      // The count is raised around the nested SaveToStream. The catch lowers it before rethrowing,
      // so it stays balanced on failure.
      ++innerCalls_;
      try {
        SaveToStream(&encoded, fileType);
      } catch (...) {
        --innerCalls_;
        throw;
      }
      --innerCalls_;
      const int64_t size = encoded.Size();
      // A failed or empty encoding leaves no text that would look like a picture.
      if (!Aborting() && size > 0) {
        const uint8_t* data = static_cast<const uint8_t*>(encoded.Memory());
        if (kind == 0) WritePascalConstant(&text, ConstantName(name), data, size);
        if (kind == 1) WriteHexList(&text, data, size);
        if (kind == 2) {
          // SaveToStream leaves the position at the end, so the Base64 writer would read nothing
          // without this.
          encoded.SetPosition(0);
          WriteBase64Text(&encoded, &text, 76);
        }
        written = true;
      }
    } else if (kind == 3 && CheckBitmap({ie24RGB})) {
      WriteCharacterPicture(&text, *ieBitmap_);
      written = true;
    }
    if (written) {
      vcl::WriteFileSafely(name, [&](vcl::TStream* file) {
        if (text.Size() > 0) file->WriteBuffer(text.Memory(), static_cast<int32_t>(text.Size()));
      });
      params_->FileName = name;
    }
  } catch (...) {
    SetAborting(true);
    DoFinishWork();
    throw;
  }
  // A call that wrote nothing ends as aborted: an unknown kind, a failed or empty encoding, or a
  // failed CheckBitmap.
  SetAborting(!written);
  DoFinishWork();
}

}  // namespace imaging
