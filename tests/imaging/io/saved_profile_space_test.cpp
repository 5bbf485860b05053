// A colour profile goes into a saved file only where the file's samples are in the profile's
// colour space: a colour-managed reader applies the profile to the samples as it finds them, so
// an RGB profile kept from the picture's source and written over CMYK inks or grey levels shows
// wrong colours; nor does a profile the load already applied, which no longer describes the
// samples. Each writer that stores profiles, saving RGB, grey and CMYK samples beside a profile
// of each space; exiftool reads what each saved file holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/model/icc_profile.h"
#include "imaging/params/io_settings.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/file_variants.h"

using namespace io_test;

namespace {

const std::string kRGBProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
const std::string kGreyProfile = "/usr/share/color/icc/Gray.icc";
const std::string kCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

}  // namespace

class SavedProfileSpace : public IOTest {};

TEST_F(SavedProfileSpace, AProfileIsSavedOnlyBesideSamplesOfItsColourSpace) {
  for (const char* tool : {"convert", "exiftool"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  for (const std::string& profile : {kRGBProfile, kGreyProfile, kCMYKProfile})
    if (test_files::ReadFileBytes(profile).empty()) GTEST_SKIP() << profile << " is needed (tools/install-deps)";
  // Colour pictures carrying the RGB profile, as another program wrote them.
  std::string output;
  ASSERT_EQ(test_files::RunShell("cd '" + folder_.UnixFile("") + "' && convert -size 24x17 gradient:red-blue " +
                                     "-profile " + kRGBProfile + " -write rgb.tif -write rgb.jpg -write rgb.png " +
                                     "rgb.psd 2>&1",
                                 &output),
            0)
      << output;

  const auto cmykTIFF = [](TImageIO& io) {
    io.Params().TIFFPhotometric = 5;
    io.Params().TIFFCompression = 0;
  };
  const auto cmykJPEGTIFF = [](TImageIO& io) {
    io.Params().TIFFPhotometric = 5;
    io.Params().TIFFCompression = 7;
    io.Params().TIFFJPEGColorSpace = 3;
  };
  const auto greyJPEGTIFF = [](TImageIO& io) {
    io.Params().TIFFCompression = 7;
    io.Params().TIFFJPEGColorSpace = 1;
  };
  const auto grey = [](TImageIO& io) {
    io.IEBitmap()->SetPixelFormat(ie8g);
    io.Params().SamplesPerPixel = 1;
    io.Params().BitsPerSample = 8;
  };
  const auto cmyk = [](TImageIO& io) { io.IEBitmap()->SetPixelFormat(ieCMYK); };
  const auto jpegAs = [](uint8_t colourSpace) {
    return [colourSpace](TImageIO& io) { io.Params().JPEGColorSpace = colourSpace; };
  };
  const auto asLoaded = [](TImageIO&) {};
  struct Row {
    std::string source;
    std::string profile;  // the profile the program gives the picture before the save, "" to keep the source's
    std::function<void(TImageIO&)> ask;
    std::string saved;
    std::string samples;  // what exiftool reads of the saved file's samples
    std::string kept;     // the profile's colour space as exiftool reads it in the saved file, "" for none
    bool managed = false;  // loaded with colour management, which applies the profile to the samples
  };
  const std::vector<Row> rows = {
      {"rgb.tif", "", asLoaded, "rgb-kept.tif", "IFD0:PhotometricInterpretation=2", "RGB"},
      {"rgb.tif", "", cmykTIFF, "cmyk.tif", "IFD0:PhotometricInterpretation=5", ""},
      {"rgb.tif", "", cmykJPEGTIFF, "cmyk-jpeg.tif", "IFD0:PhotometricInterpretation=5", ""},
      {"rgb.tif", "", grey, "grey.tif", "IFD0:PhotometricInterpretation=1", ""},
      {"rgb.tif", "", greyJPEGTIFF, "grey-jpeg.tif", "IFD0:PhotometricInterpretation=1", ""},
      {"rgb.tif", kGreyProfile, grey, "grey-own.tif", "IFD0:PhotometricInterpretation=1", "GRAY"},
      {"rgb.tif", kCMYKProfile, cmykTIFF, "cmyk-own.tif", "IFD0:PhotometricInterpretation=5", "CMYK"},
      {"rgb.tif", kCMYKProfile, asLoaded, "rgb-cmyk-profile.tif", "IFD0:PhotometricInterpretation=2", ""},
      {"rgb.jpg", "", jpegAs(2), "rgb-kept.jpg", "File:ColorComponents=3", "RGB"},
      {"rgb.jpg", "", jpegAs(3), "cmyk.jpg", "File:ColorComponents=4", ""},
      {"rgb.jpg", "", jpegAs(4), "ycck.jpg", "File:ColorComponents=4", ""},
      {"rgb.jpg", "", jpegAs(1), "grey.jpg", "File:ColorComponents=1", ""},
      {"rgb.png", "", asLoaded, "rgb-kept.png", "PNG:ColorType=2", "RGB"},
      {"rgb.png", "", grey, "grey.png", "PNG:ColorType=0", ""},
      {"rgb.png", kGreyProfile, grey, "grey-own.png", "PNG:ColorType=0", "GRAY"},
      {"rgb.psd", "", asLoaded, "rgb-kept.psd", "Photoshop:ColorMode=3", "RGB"},
      {"rgb.psd", "", grey, "grey.psd", "Photoshop:ColorMode=1", ""},
      {"rgb.psd", "", cmyk, "cmyk.psd", "Photoshop:ColorMode=4", ""},
      {"rgb.psd", kCMYKProfile, cmyk, "cmyk-own.psd", "Photoshop:ColorMode=4", "CMYK"},
      {"rgb.psd", kGreyProfile, asLoaded, "rgb-grey-profile.psd", "Photoshop:ColorMode=3", ""},
      // Loaded through the profile: the samples saved are the output profile's.
      {"rgb.tif", "", asLoaded, "applied.psd", "Photoshop:ColorMode=3", "", true},
      {"rgb.tif", "", asLoaded, "applied.tif", "IFD0:PhotometricInterpretation=2", "", true},
      {"rgb.tif", "", asLoaded, "unapplied.psd", "Photoshop:ColorMode=3", "RGB"},
  };
  std::vector<std::string> saved;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.saved);
    TImageIO io(nullptr);
    IEEnableCMS = row.managed;
    io.LoadFromFile(File(row.source));
    IEEnableCMS = false;
    ASSERT_FALSE(io.Aborting());
    if (row.managed) {
      ASSERT_TRUE(io.Params().InputICCProfile->Applied());
    }
    if (!row.profile.empty()) {
      const test_files::Bytes bytes = test_files::ReadFileBytes(row.profile);
      io.Params().GetInputICCProfile()->LoadFromBuffer(bytes.data(), int32_t(bytes.size()));
    }
    row.ask(io);
    io.SaveToFile(File(row.saved));
    ASSERT_FALSE(io.Aborting());
    saved.push_back(row.saved);
  }
  const std::vector<std::string> fields = file_variants::ToolFields(folder_.UnixFile(""), saved);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.saved);
    EXPECT_NE(("\n" + fields[i]).find("\n-" + row.samples + "\n"), std::string::npos) << fields[i];
    EXPECT_EQ(file_variants::FieldValue(fields[i], "ICC-header:ColorSpaceData"), row.kept) << fields[i];
  }
}
