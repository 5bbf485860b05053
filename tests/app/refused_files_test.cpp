// Every kind of picture file a slot loads (each kind the installed tools write in a format the
// picture loader's registry lists, read at run time), made empty, cut, bit-flipped, lying in its
// sizes, and plain text under its extension, loaded through the three slots' calls: a refusal
// names the file, says why in words without a bare code, and leaves every slot and the result
// as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "formats/file_format_list.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/file_variants.h"

using namespace app_test;
using file_variants::TVariant;

namespace {

using TBytes = test_files::Bytes;

// Where a format keeps its width as a big- or little-endian 16- or 32-bit number, for the kinds
// whose header a slot's size guard reads too; nothing elsewhere.
bool WidthField(const TBytes& file, size_t& offset, size_t& size, bool& bigEndian) {
  auto starts = [&](const char* magic, size_t length) {
    return file.size() >= length && std::memcmp(file.data(), magic, length) == 0;
  };
  if (starts("BM", 2) && file.size() >= 26) { offset = 18, size = 4, bigEndian = false; return true; }
  if (starts("\x89PNG", 4) && file.size() >= 24) { offset = 16, size = 4, bigEndian = true; return true; }
  if (starts("GIF8", 4) && file.size() >= 10) { offset = 6, size = 2, bigEndian = false; return true; }
  if (starts("\xFF\xD8", 2)) {
    // The frame header: its width follows the marker, the length, the precision and the height.
    for (size_t i = 2; i + 9 < file.size(); ++i)
      if (file[i] == 0xFF && file[i + 1] >= 0xC0 && file[i + 1] <= 0xCF && file[i + 1] != 0xC4 && file[i + 1] != 0xC8 &&
          file[i + 1] != 0xCC) {
        offset = i + 7, size = 2, bigEndian = true;
        return true;
      }
  }
  return false;
}

// The file claiming eight times its width (its pixels left as they are).
bool LyingInItsSizes(TBytes& file) {
  size_t offset = 0, size = 0;
  bool big = false;
  if (!WidthField(file, offset, size, big)) return false;
  uint32_t width = 0;
  for (size_t k = 0; k < size; ++k) width |= uint32_t(file[offset + (big ? size - 1 - k : k)]) << (8 * k);
  width *= 8;
  for (size_t k = 0; k < size; ++k) file[offset + (big ? size - 1 - k : k)] = uint8_t(width >> (8 * k));
  return true;
}

struct TDamage {
  const char* name;
  // Makes the damaged copy; false where the kind has no such damage.
  bool (*make)(TBytes& file);
};

const TDamage kDamages[] = {
    {"empty", [](TBytes& f) { f.clear(); return true; }},
    {"cut at half", [](TBytes& f) { f.resize(f.size() / 2); return true; }},
    {"cut after its header", [](TBytes& f) { f.resize(std::min<size_t>(f.size(), 40)); return true; }},
    {"a bit flipped in its header", [](TBytes& f) { if (f.size() > 12) f[12] ^= 0x10; return f.size() > 12; }},
    {"a bit flipped in its middle", [](TBytes& f) { if (!f.empty()) f[f.size() / 2] ^= 0x01; return !f.empty(); }},
    {"lying in its sizes", LyingInItsSizes},
    {"text", [](TBytes& f) { f = test_files::ToBytes("These are words, not a picture.\r\n"); return true; }},
};

// What is wrong with a refusal of `file` ("" when it names the file and says why in words).
std::string RefusalFault(const std::string& refusal, const std::string& file) {
  const std::string named = "Cannot load file \"" + file + "\". ";
  if (refusal.rfind(named, 0) != 0) return "does not start by naming the file";
  const std::string reason = refusal.substr(named.size());
  if (std::regex_search(reason, std::regex("#\\s*[0-9]"))) return "gives a code for a reason";
  if (!std::regex_search(reason, std::regex("[A-Za-z]{3,}[^A-Za-z]+[A-Za-z]{2,}"))) return "gives no reason in words";
  return "";
}

}  // namespace

TEST_F(MainFormTest, EveryKindOfDamagedFileIsRefusedNamingItAndKeepsTheSlots) {
  for (const char* tool : {"convert", "exiftool"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  std::vector<std::string> extensions;
  const formats::TFileFormatList* list = formats::FileFormatList();
  for (int i = 0; list && i < list->ExtensionCount(); ++i) extensions.push_back(list->ExtensionEntry(i).Extension);
  const file_variants::TMadeVariants made = file_variants::MakeVariantFiles(extensions);
  const std::vector<TVariant>& variants = made.variants;
  ASSERT_FALSE(variants.empty());

  // Every slot holds a picture of its own, which a refusal must leave.
  const auto base = MakePicture(48, 32, [](int x, int y) { return (x * 5) << 16 | (y * 7) << 8 | 90; });
  const auto overlay = MakePicture(30, 20, [](int x, int y) { return (y * 9) << 16 | 200 << 8 | (x * 8); });
  const auto mask = MakePicture(16, 16, [](int x, int y) { return ((x + y) * 8) * 0x010101u; });
  const std::string files[] = {PictureFile("base.bmp", *base), PictureFile("overlay.bmp", *overlay),
                               PictureFile("mask.bmp", *mask)};
  void (app::TForm1::*const loads[])(const std::string&) = {&app::TForm1::LoadBase, &app::TForm1::LoadOverlay,
                                                            &app::TForm1::LoadMask};
  for (size_t slot = 0; slot < 3; ++slot) LoadWithoutDialog(loads[slot], files[slot]);
  ASSERT_TRUE(errors.empty()) << errors.front();
  bitmap::TBitmap32 result;
  result.Assign(form->FlattenImg->Bitmap());
  // The slot's call as its Load button makes it once the dialog has answered: its refusal's
  // words, "" when it took the file.
  auto refusalOf = [&](void (app::TForm1::*load)(const std::string&), const std::string& file) {
    try {
      LoadWithoutDialog(load, file);
    } catch (const vcl::Exception& e) {
      return e.Message();
    }
    return std::string();
  };

  size_t refused = 0, row = 0;
  for (const TVariant& v : variants) {
    const TBytes sound = test_files::ReadFileBytes(made.folder + "/" + v.name);
    if (sound.empty()) continue;  // the tool could not write it: its own tests report that
    for (const TDamage& damage : kDamages) {
      TBytes file = sound;
      if (!damage.make(file)) continue;
      const size_t slot = row++ % 3;
      SCOPED_TRACE(v.Describe() + ", " + damage.name + ", slot " + std::to_string(slot));
      const std::string name = "damaged-" + std::to_string(row) + "." + v.extension;
      test_files::WriteFileBytes(folder.UnixFile(name), file);
      const std::string refusal = refusalOf(loads[slot], folder.File(name));
      if (refusal.empty()) {
        // Damage the reader can show a picture through: the slot takes it; its own picture again.
        ASSERT_EQ(refusalOf(loads[slot], files[slot]), "");
        continue;
      }
      ++refused;
      EXPECT_EQ(RefusalFault(refusal, folder.File(name)), "") << refusal;
      EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *base), "");
      EXPECT_EQ(ColourDifference(*form->OverlayImg->Bitmap(), *overlay), "");
      EXPECT_EQ(ColourDifference(*form->MaskImg->Bitmap(), *mask), "");
      EXPECT_EQ(ColourDifference(*form->FlattenImg->Bitmap(), result), "");
    }
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Empty files and text alone are refused in every kind.
  EXPECT_GE(refused, 2 * variants.size());
}
