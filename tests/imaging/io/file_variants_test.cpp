// Every kind of file the installed tools write in a format the image library's registry reads
// (read at run time) loads by name as the tool itself decodes it; saved by name in its format,
// the tool reads back the same pixels and exiftool every field it read from the original. Any
// other outcome is a loss or refusal the library makes on purpose, named as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <map>

#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/file_variants.h"

using namespace io_test;
using file_variants::TVariant;
using independent_decode::TDecodedPicture;

namespace {

// A JPEG-coded grey DICOM picture is stretched from its darkest to its lightest sample as it
// loads; uncoded samples are shown as stored.
bool StretchesGrey(const TVariant& v) {
  return v.family == "dicom" && v.Is("model", "grey") && v.Is("input", "JPEG");
}

// The tool's decode stretched so, to compare with.
TDecodedPicture StretchedGrey(TDecodedPicture picture) {
  int32_t darkest = 255, lightest = 0;
  for (size_t i = 0; i < picture.rgba.size(); i += 4)
    darkest = std::min<int32_t>(darkest, picture.rgba[i]), lightest = std::max<int32_t>(lightest, picture.rgba[i]);
  if (lightest <= darkest) return picture;
  for (size_t i = 0; i < picture.rgba.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      picture.rgba[i + k] = uint8_t((picture.rgba[i + k] - darkest) * 255 / (lightest - darkest));
  return picture;
}

// The refusals the library makes on purpose; "" for a file it must load.
std::string PrescribedRefusal(const TVariant& v) {
  if (v.family == "tiff-big-or-float")
    return v.Is("offsets", "64") ? "refused: BigTIFF, which the library does not read"
                                 : "refused: floating-point samples, which the library does not read";
  if (v.family != "tiff" && v.family != "tiffcp") return "";
  if (v.Is("layout", "planar") && !v.Is("alpha", "none")) return "refused: planar RGBA, which the library does not decode";
  // The library's TIFF conversion takes grey with alpha and Lab at 8 bits only.
  if ((v.Is("model", "grey") && !v.Is("alpha", "none") && !v.Is("depth", "8")) ||
      (v.Is("model", "lab") && !v.Is("depth", "8")))
    return "refused: a layout the library's TIFF conversion has no row for";
  return "";
}

// Losses the library makes on purpose: the load or save is judged within the loss, and the row
// is named by it.
struct TLoss {
  std::string name;
  int32_t tolerance;
};
TLoss PrescribedLoss(const TVariant& v) {
  if (v.Is("model", "cmyk")) return {"prescribed loss: CMYK shown through the press profile", 255};
  if (v.family == "jpeg" || v.family == "cjpeg" || v.Is("compress", "JPEG"))
    return {"prescribed loss: JPEG saved again without the original's quality and sampling", v.tolerance};
  if (v.Is("depth", "16")) return {"prescribed loss: 16 bits read at 8 on a default load", v.tolerance};
  // The stretch moves the coding's error by up to its own factor.
  if (StretchesGrey(v))
    return {"prescribed: DICOM grey stretched from its darkest to its lightest sample", v.tolerance * 2};
  return {"", v.tolerance};
}

// The colour space of a row's samples, named as ICC profiles name it.
std::string SampleSpaceOf(const TVariant& v) {
  if (v.Is("model", "grey") || v.Is("model", "bilevel")) return "GRAY";
  if (v.Is("model", "cmyk")) return "CMYK";
  if (v.Is("model", "lab")) return "Lab";
  return "RGB";
}

TDecodedPicture PictureOf(TIEBitmap& bitmap) {
  TDecodedPicture decoded;
  decoded.width = bitmap.Width();
  decoded.height = bitmap.Height();
  decoded.hasAlpha = bitmap.HasAlphaChannel();
  for (int32_t y = 0; y < decoded.height; ++y)
    for (int32_t x = 0; x < decoded.width; ++x) {
      const imaging::TRGB c = bitmap.GetPixelRGB(x, y);
      decoded.rgba.insert(decoded.rgba.end(), {c.r, c.g, c.b, decoded.hasAlpha ? bitmap.GetAlphaAt(x, y) : uint8_t(255)});
    }
  return decoded;
}

}  // namespace

class FileVariants : public IOTest {};

TEST_F(FileVariants, EveryKindToolsWriteLoadsAndSavesAsTheToolReadsIt) {
  for (const char* tool : {"convert", "exiftool"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  std::vector<std::string> extensions;
  for (int32_t i = 0; i < imaging::GetFileFormatCount(); ++i) {
    const imaging::TIEFileFormatInfo* row = imaging::GetFileFormatByIndex(i);
    if (!row || !row->ReadFunction) continue;
    std::string list = row->Extensions + ";";
    for (size_t at = 0, end; (end = list.find(';', at)) != std::string::npos; at = end + 1) {
      std::string extension = list.substr(at, end - at);
      for (char& c : extension) c = char(std::tolower(uint8_t(c)));
      if (!extension.empty()) extensions.push_back(extension);
    }
  }
  std::vector<std::string> unwritten;
  const std::vector<TVariant> variants = file_variants::VariantsFor(extensions, &unwritten);
  ASSERT_FALSE(variants.empty());
  const std::string folder = folder_.UnixFile("");
  std::string said;
  file_variants::MakeFiles(folder, variants, &said);
  std::cout << said;
  std::vector<std::string> names;
  for (const TVariant& v : variants) names.push_back(v.name);
  const std::vector<TDecodedPicture> tool = file_variants::ToolDecodes(folder, names);
  const std::vector<TDecodedPicture> intended = file_variants::IntendedPictures(folder, names);

  // Loads: each row's outcome a column; rows saved go on to the read back.
  std::map<std::string, std::vector<std::string>> columns;
  std::vector<size_t> saved;
  for (size_t i = 0; i < variants.size(); ++i) {
    const TVariant& v = variants[i];
    if (test_files::ReadFileBytes(folder + v.name).empty() || !tool[i].Valid()) {
      columns["the tool does not write it"].push_back(v.Describe());
      continue;
    }
    TImageIO io(nullptr);
    io.LoadFromFile(File(v.name));
    const std::string refusal = PrescribedRefusal(v);
    if (!refusal.empty() || io.Aborting()) {
      columns[refusal.empty() ? "wrong: refused" : io.Aborting() ? refusal : "wrong: loaded where it is refused"]
          .push_back(v.Describe());
      continue;
    }
    const TLoss loss = PrescribedLoss(v);
    const TDecodedPicture got = PictureOf(*io.IEBitmap());
    const TDecodedPicture shown = StretchesGrey(v) ? StretchedGrey(tool[i]) : tool[i];
    const std::string difference = file_variants::Difference(shown, got, loss.tolerance, v.alphaTolerance);
    // Where convert misreads its own file, the picture it was made to hold decides.
    const bool toolMisreads =
        !difference.empty() && file_variants::Difference(intended[i], got, loss.tolerance, v.alphaTolerance).empty();
    if (!difference.empty() && !toolMisreads) {
      columns["wrong: loaded otherwise"].push_back(v.Describe() + ": " + difference);
      continue;
    }
    if (toolMisreads) columns["convert misreads its own file; loaded as the picture it was made of"].push_back(v.Describe());
    const imaging::TIEFileFormatInfo* row = imaging::FindFileFormatByExtension(v.extension);
    if (!row || !row->WriteFunction) {
      columns[loss.name.empty() ? "loaded as the tool shows it; the library does not write it" : loss.name].push_back(
          v.Describe());
      continue;
    }
    io.SaveToFile(File("saved-" + v.name));
    if (io.Aborting()) {
      columns["wrong: the save failed"].push_back(v.Describe());
      continue;
    }
    saved.push_back(i);
  }

  // The saved files read back by the tool: pixels and fields, each in one start.
  std::vector<std::string> savedNames, fieldFiles;
  for (size_t i : saved) {
    savedNames.push_back("saved-" + variants[i].name);
    fieldFiles.insert(fieldFiles.end(), {variants[i].name, "saved-" + variants[i].name});
  }
  const std::vector<TDecodedPicture> back = file_variants::ToolDecodes(folder, savedNames);
  const std::vector<std::string> fields = file_variants::ToolFields(folder, fieldFiles);
  const std::vector<std::string> complaints = file_variants::CheckerComplaints(folder, savedNames);
  for (size_t k = 0; k < saved.size(); ++k) {
    const TVariant& v = variants[saved[k]];
    const TLoss loss = PrescribedLoss(v);
    // A lossy kind saved again is coded afresh (its chroma subsampled as the writer chooses): only
    // that it reads back at its size is asked of its pixels.
    const int32_t tolerance = v.lossless ? loss.tolerance : 255;
    const std::string difference =
        file_variants::Difference(tool[saved[k]], back[k], tolerance, v.lossless ? v.alphaTolerance : 255).empty()
            ? ""
            : file_variants::Difference(intended[saved[k]], back[k], tolerance, v.lossless ? v.alphaTolerance : 255);
    std::vector<std::string> lost = file_variants::LostFields(fields[k * 2], fields[k * 2 + 1]);
    // An RGB profile on grey, bilevel, CMYK or Lab samples (which exiftool adds as asked)
    // contradicts the picture: the writers leave out a profile of another colour space than the
    // samples they write.
    const std::string profileSpace = file_variants::FieldValue(fields[k * 2], "ICC-header:ColorSpaceData");
    const bool unfitProfile = !profileSpace.empty() && profileSpace != SampleSpaceOf(v) &&
                              std::erase_if(lost, [](const std::string& field) {
                                return field.rfind("-ICC", 0) == 0 || field.rfind("-PNG:ProfileName=", 0) == 0;
                              }) > 0;
    std::string lostText;
    for (const std::string& field : lost) lostText += " " + field;
    if (!complaints[k].empty())
      columns["wrong: the format's checker refuses the saved file"].push_back(v.Describe() + ": " + complaints[k]);
    else if (!difference.empty())
      columns["wrong: read back otherwise"].push_back(v.Describe() + ": " + difference);
    else if (!lost.empty())
      columns["wrong: fields lost"].push_back(v.Describe() + ":" + lostText);
    else if (unfitProfile)
      columns["a profile of another colour space than the samples' left out by the writer as unfit"].push_back(v.Describe());
    else
      columns[loss.name.empty() ? "kept through a load and a save" : loss.name].push_back(v.Describe());
  }
  // CMYK saves, where a writer takes CMYK: a kept RGB row of each such family saved as CMYK is
  // CMYK to the tool, which shows it as the same picture saved as uncompressed CMYK TIFF (so that
  // inks stored inverted, or in another order, show), and saved as CMYK once more loads back as
  // it did after the first: the press profile's gamut takes its loss once.
  struct TCMYKWriter {
    const char* family;
    std::function<void(TImageIO&)> ask;
    const char* field;  // what exiftool reads of a CMYK file
  };
  // A JPEG-compressed TIFF takes its colours from the JPEG colour space, whatever the
  // photometric asked: CMYK is asked through both.
  const auto askTIFF = [](TImageIO& io) {
    io.Params().TIFFPhotometric = 5;
    io.Params().TIFFJPEGColorSpace = 3;
  };
  const TCMYKWriter writers[] = {
      {"tiff", askTIFF, "-IFD0:PhotometricInterpretation=5"},
      {"tiffcp", askTIFF, "-IFD0:PhotometricInterpretation=5"},
      {"jpeg", [](TImageIO& io) { io.Params().JPEGColorSpace = 3; }, "-File:ColorComponents=4"},
      {"cjpeg", [](TImageIO& io) { io.Params().JPEGColorSpace = 3; }, "-File:ColorComponents=4"},
  };
  std::vector<std::string> cmykNames, cmykRows, plainNames;
  std::vector<std::string> cmykFields;
  std::vector<int32_t> cmykTolerances;
  for (const TCMYKWriter& writer : writers) {
    int32_t rows = 0;
    for (size_t i : saved) {
      const TVariant& v = variants[i];
      if (v.family != writer.family || !v.Is("model", "rgb") || (v.values.count("alpha") && !v.Is("alpha", "none")) ||
          (v.values.count("depth") && !v.Is("depth", "8")) || rows == 2)
        continue;
      ++rows;
      TImageIO io(nullptr);
      io.LoadFromFile(File(v.name));
      writer.ask(io);
      io.SaveToFile(File("cmyk-" + v.name));
      const std::string plainName = "cmyk-plain-" + v.name + ".tif";
      io.Params().TIFFCompression = 0;
      io.Params().TIFFPhotometric = 5;
      io.SaveToFile(File(plainName));
      TImageIO once(nullptr);
      once.LoadFromFile(File("cmyk-" + v.name));
      const TDecodedPicture first = PictureOf(*once.IEBitmap());
      writer.ask(once);
      once.SaveToFile(File("cmyk-again-" + v.name));
      TImageIO twice(nullptr);
      twice.LoadFromFile(File("cmyk-again-" + v.name));
      const std::string row = "CMYK save of " + v.Describe();
      if (io.Aborting() || once.Aborting() || twice.Aborting()) {
        columns["wrong: the CMYK save failed"].push_back(row);
        continue;
      }
      // The press profile maps saturated colours perceptually, so a second way there and back
      // moves them a little further; a JPEG is coded a second time besides.
      const int32_t tolerance = v.lossless ? 16 : 24;
      const std::string difference = file_variants::Difference(first, PictureOf(*twice.IEBitmap()), tolerance, 255);
      if (!difference.empty()) {
        columns["wrong: CMYK read back otherwise"].push_back(row + ": " + difference);
        continue;
      }
      cmykNames.push_back("cmyk-" + v.name);
      plainNames.push_back(plainName);
      cmykRows.push_back(row);
      cmykFields.push_back(writer.field);
      // A JPEG's coding error at saturated edges grows through the tool's product of ink and
      // black; inks stored inverted or in another order move colours by most of the range.
      cmykTolerances.push_back(v.lossless ? 1 : 64);
    }
  }
  const std::vector<std::string> cmykRead = file_variants::ToolFields(folder, cmykNames);
  const std::vector<TDecodedPicture> cmykShown = file_variants::ToolDecodes(folder, cmykNames);
  const std::vector<TDecodedPicture> plainShown = file_variants::ToolDecodes(folder, plainNames);
  for (size_t k = 0; k < cmykNames.size(); ++k) {
    const std::string shownOtherwise = file_variants::Difference(plainShown[k], cmykShown[k], cmykTolerances[k], 255);
    if (cmykRead[k].find(cmykFields[k] + "\n") == std::string::npos)
      columns["wrong: a CMYK save the tool reads otherwise"].push_back(cmykRows[k]);
    else if (!shownOtherwise.empty())
      columns["wrong: a CMYK save the tool shows otherwise than uncompressed CMYK"].push_back(cmykRows[k] + ": " +
                                                                                              shownOtherwise);
    else
      columns["saved as CMYK and read back"].push_back(cmykRows[k]);
  }

  for (const std::string& e : unwritten) columns["no installed tool writes it"].push_back(e);
  for (const auto& [column, rows] : columns) {
    std::cout << column << " (" << rows.size() << ")\n";
    for (const std::string& row : rows) std::cout << "  " << row << "\n";
    if (column.rfind("wrong", 0) == 0)
      for (const std::string& row : rows) ADD_FAILURE() << column << ": " << row;
  }
}
