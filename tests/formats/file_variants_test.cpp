// Every kind of file the installed tools write in a format the picture loader's registry lists
// (read at run time) loads through TPicture::LoadFromFile as the tool itself decodes it, or is
// refused cleanly where the README says the picture formats refuse it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>

#include "formats/file_format_list.h"
#include "tests/formats/reader_checks.h"
#include "tests/support/file_helpers.h"
#include "tests/support/file_variants.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/picture.h"

using file_variants::TVariant;
using independent_decode::TDecodedPicture;

namespace {

// The refusals the picture formats make on purpose; "" for a file they must show.
std::string PrescribedRefusal(const TVariant& v) {
  if (v.family == "tiff-big-or-float")
    return v.Is("offsets", "64") ? "refused: BigTIFF, which the picture formats do not read"
                                 : "refused: floating-point samples, which the picture formats do not read";
  if (v.family == "tiff" && !v.Is("alpha", "none") && std::atoi(v.values.at("depth").c_str()) < 8)
    return "refused: samples below 8 bits beside alpha, which the TIFF reader has no pixel layout for";
  return "";
}

// Losses the picture formats make on purpose: grey with alpha comes as an 8-bit grey picture
// (the TIFF reader's pixel format for it, the PSD reader's scheme for a greyscale file).
std::string PrescribedLoss(const TVariant& v) {
  if ((v.family == "tiff" || v.family == "psd") && v.Is("model", "grey") && !v.Is("alpha", "none"))
    return "prescribed loss: grey with alpha shown as grey without it";
  return "";
}

// A one-bit PCX is shown in black and white, whatever colours its header's palette holds.
bool OneBitPCX(const TVariant& v) { return v.family == "netpbm-one-bit" && v.Is("format", "pcx"); }

// How a picture shown so differs from the one the file was made of ("" when each colour of that
// picture stands as black or as white throughout, and two colours as two shades).
std::string BlackAndWhiteDifference(const TDecodedPicture& made, const TDecodedPicture& got) {
  if (!got.Valid() || got.width != made.width || got.height != made.height) return "not the file's size";
  std::map<uint32_t, uint8_t> shades;  // colour made -> shade shown
  for (size_t i = 0; i < made.rgba.size(); i += 4) {
    const uint8_t shade = got.rgba[i];
    if ((shade != 0 && shade != 255) || got.rgba[i + 1] != shade || got.rgba[i + 2] != shade)
      return "neither black nor white at " + std::to_string(i / 4);
    const uint32_t colour = uint32_t(made.rgba[i]) << 16 | uint32_t(made.rgba[i + 1]) << 8 | made.rgba[i + 2];
    if (shades.emplace(colour, shade).first->second != shade) return "one colour in two shades";
  }
  if (shades.size() == 2 && shades.begin()->second == std::next(shades.begin())->second) return "two colours in one shade";
  return "";
}

// A picture with alpha as drawn on white, as a class that keeps no bitmap of its own draws.
TDecodedPicture OnWhite(TDecodedPicture picture) {
  if (!picture.hasAlpha) return picture;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    const int alpha = picture.rgba[i + 3];
    for (size_t k = 0; k < 3; ++k) picture.rgba[i + k] = uint8_t((picture.rgba[i + k] * alpha + 255 * (255 - alpha) + 127) / 255);
    picture.rgba[i + 3] = 255;
  }
  picture.hasAlpha = false;
  return picture;
}

// The picture as loaded by name, drawn into a bitmap when the class keeps no bitmap of its own.
TDecodedPicture PictureOf(const std::string& path, std::string& error, bool& drawn) {
  TDecodedPicture decoded;
  drawn = false;
  vcl::TPicture picture;
  error = reader_checks::ErrorOf([&] { picture.LoadFromFile(path); });
  if (!error.empty() || !picture.Graphic()) return decoded;
  reader_checks::TLoaded loaded;
  if (auto* bitmap = dynamic_cast<vcl::TBitmap*>(picture.Graphic())) {
    loaded = reader_checks::Pixels(bitmap);
  } else {
    // Drawn on white.
    drawn = true;
    vcl::TBitmap canvas;
    canvas.SetPixelFormat(vcl::pf24bit);
    canvas.SetSize(picture.Graphic()->Width(), picture.Graphic()->Height());
    canvas.Canvas()->Brush()->SetColor(vcl::clWhite);
    canvas.Canvas()->FillRect(vcl::Rect(0, 0, canvas.Width(), canvas.Height()));
    canvas.Canvas()->Draw(0, 0, picture.Graphic());
    loaded = reader_checks::Pixels(&canvas);
  }
  decoded.width = loaded.width;
  decoded.height = loaded.height;
  decoded.hasAlpha = !loaded.alpha.empty();
  for (size_t i = 0; i < loaded.rgb.size(); ++i)
    decoded.rgba.insert(decoded.rgba.end(), {uint8_t(loaded.rgb[i] >> 16), uint8_t(loaded.rgb[i] >> 8),
                                             uint8_t(loaded.rgb[i]), decoded.hasAlpha ? loaded.alpha[i] : uint8_t(255)});
  return decoded;
}

}  // namespace

TEST(FileVariants, EveryKindToolsWriteLoadsAsTheToolDecodesIt) {
  for (const char* tool : {"convert", "exiftool"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  formats::RegisterPictureFormats();
  std::vector<std::string> extensions;
  const formats::TFileFormatList* list = formats::FileFormatList();
  for (int i = 0; list && i < list->ExtensionCount(); ++i) extensions.push_back(list->ExtensionEntry(i).Extension);
  const file_variants::TMadeVariants made = file_variants::MakeVariantFiles(extensions);
  const std::vector<TVariant>& variants = made.variants;
  const std::vector<std::string>& unwritten = made.unwritten;
  const std::string& folder = made.folder;
  ASSERT_FALSE(variants.empty());
  std::cout << made.said;
  std::vector<std::string> names;
  for (const TVariant& v : variants) names.push_back(v.name);
  const std::vector<TDecodedPicture> tool = file_variants::ToolDecodes(folder, names);
  const std::vector<TDecodedPicture> intended = file_variants::IntendedPictures(folder, names);

  // Each row's outcome is a column of the table; "wrong" rows fail.
  std::map<std::string, std::vector<std::string>> columns;
  for (size_t i = 0; i < variants.size(); ++i) {
    const TVariant& v = variants[i];
    const std::string path = folder + "/" + v.name;
    if (test_files::ReadFileBytes(path).empty() || !tool[i].Valid()) {
      columns["the tool does not write it"].push_back(v.Describe());
      continue;
    }
    std::string error;
    bool drawn = false;
    const TDecodedPicture got = PictureOf(path, error, drawn);
    const std::string refusal = PrescribedRefusal(v);
    if (!refusal.empty()) {
      columns[error.empty() ? "wrong: shown where it is refused" : refusal].push_back(v.Describe() + " " + error);
      continue;
    }
    if (!error.empty()) {
      columns["wrong: refused"].push_back(v.Describe() + " " + error);
      continue;
    }
    if (OneBitPCX(v)) {
      const std::string difference = BlackAndWhiteDifference(intended[i], got);
      columns[difference.empty() ? "prescribed loss: a one-bit PCX shown in black and white, its palette left aside"
                                 : "wrong: shown otherwise"]
          .push_back(v.Describe() + (difference.empty() ? "" : ": " + difference));
      continue;
    }
    const std::string loss = PrescribedLoss(v);
    // A drawn picture is judged as the tool's drawn on white, within a level of rounding.
    const int32_t tolerance = v.tolerance + (drawn ? 1 : 0), alphaTolerance = loss.empty() ? v.alphaTolerance : 255;
    const TDecodedPicture expected = drawn ? OnWhite(tool[i]) : tool[i];
    const std::string difference = file_variants::Difference(expected, got, tolerance, alphaTolerance);
    // Where convert misreads its own file, the picture it was made to hold decides.
    const TDecodedPicture made = drawn ? OnWhite(intended[i]) : intended[i];
    if (!difference.empty() && file_variants::Difference(made, got, tolerance, alphaTolerance).empty()) {
      columns["convert misreads its own file; shown as the picture it was made of"].push_back(v.Describe());
      continue;
    }
    const std::string kept = loss.empty() ? "shown as the tool shows it" : loss;
    columns[difference.empty() ? kept : "wrong: shown otherwise"].push_back(
        v.Describe() + (difference.empty() ? "" : ": " + difference));
  }
  for (const std::string& e : unwritten) columns["no installed tool writes it"].push_back(e);
  for (const auto& [column, rows] : columns) {
    std::cout << column << " (" << rows.size() << ")\n";
    for (const std::string& row : rows) std::cout << "  " << row << "\n";
    if (column.rfind("wrong", 0) == 0)
      for (const std::string& row : rows) ADD_FAILURE() << column << ": " << row;
  }
  formats::UnregisterPictureFormats();
  reader_checks::RestorePlatformFormats();
}
