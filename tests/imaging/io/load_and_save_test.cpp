// A valid file made by another program, loaded by name and saved by name with the block the load
// left, gives a file that an independent decoder reads to the same pixels and alpha as the
// original (and its checker takes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/independent_decode.h"

using namespace io_test;
using independent_decode::TDecodedPicture;

namespace {

// The nine colours of 13 x 7 with alpha 0 in column 0, 255 in column 12 and graded between.
test_files::Bytes GradedAlphaPAM() {
  test_files::Bytes pam = test_files::ToBytes("P7\nWIDTH 13\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      const int32_t c = (x / 3 + y) % 9;
      pam.insert(pam.end(), {uint8_t(c * 37), uint8_t(255 - c * 11), uint8_t(c * 91),
                             uint8_t(x == 0 ? 0 : x == 12 ? 255 : (19 * x + 7 * y) & 255)});
    }
  return pam;
}

// A colour picture holding white, black and ramps, in PPM.
test_files::Bytes ColourPicturePPM(int32_t width, int32_t height) {
  test_files::Bytes ppm = test_files::ToBytes("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (x == 0) {
        ppm.insert(ppm.end(), {255, 255, 255});
      } else if (x == 1) {
        ppm.insert(ppm.end(), {0, 0, 0});
      } else {
        ppm.insert(ppm.end(), {uint8_t(x * 255 / width), uint8_t(y * 255 / height), uint8_t((x * 7 + y * 13) & 255)});
      }
    }
  return ppm;
}

// A 40-byte 3 x 2 32-bit file whose fourth bytes are junk of every value.
test_files::Bytes JunkFourthByteBMP() {
  test_files::Bytes bmp = test_files::ToBytes("BM");
  test_files::PutLE32(bmp, 14 + 40 + 24);
  test_files::PutLE32(bmp, 0);
  test_files::PutLE32(bmp, 14 + 40);
  for (uint32_t v : {40u, 3u, 2u}) test_files::PutLE32(bmp, v);
  test_files::PutLE16(bmp, 1);
  test_files::PutLE16(bmp, 32);
  for (int i = 0; i < 6; ++i) test_files::PutLE32(bmp, 0);
  for (int i = 0; i < 6; ++i) bmp.insert(bmp.end(), {uint8_t(40 * i), uint8_t(200 - 30 * i), uint8_t(17 + i), uint8_t(i * 51 + 3)});
  return bmp;
}

// GradedAlphaPAM's picture in a 108-byte header whose bit fields declare the alpha, rows
// bottom-up.
test_files::Bytes GradedAlphaV4BMP() {
  const test_files::Bytes pam = GradedAlphaPAM();
  const size_t pixels = pam.size() - 13 * 7 * 4;
  test_files::Bytes bmp = test_files::ToBytes("BM");
  test_files::PutLE32(bmp, 14 + 108 + 13 * 7 * 4);
  test_files::PutLE32(bmp, 0);
  test_files::PutLE32(bmp, 14 + 108);
  for (uint32_t v : {108u, 13u, 7u}) test_files::PutLE32(bmp, v);
  test_files::PutLE16(bmp, 1);
  test_files::PutLE16(bmp, 32);
  test_files::PutLE32(bmp, 3);
  for (int i = 0; i < 5; ++i) test_files::PutLE32(bmp, 0);
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) test_files::PutLE32(bmp, mask);
  test_files::PutLE32(bmp, 0x73524742);  // 'sRGB'
  bmp.resize(14 + 108, 0);
  for (int32_t y = 6; y >= 0; --y)
    for (int32_t x = 0; x < 13; ++x) {
      const uint8_t* p = &pam[pixels + size_t(y * 13 + x) * 4];
      bmp.insert(bmp.end(), {p[2], p[1], p[0], p[3]});
    }
  return bmp;
}

class LoadAndSave : public IOTest {
 protected:
  // Runs a shell command in the test's folder; false (with its output) when it fails.
  bool Shell(const std::string& command) {
    std::string output;
    const int status = test_files::RunShell("cd '" + folder_.UnixFile("") + "' && (" + command + ") 2>&1", &output);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return status == 0;
  }
  TDecodedPicture Decode(const std::string& decoder, const std::string& file) {
    const std::string out = folder_.UnixFile(file + ".decoded");
    std::string log;
    // A decoder names its file by {f} where the file is not its last word.
    std::string command = decoder;
    const std::string quoted = "'" + folder_.UnixFile(file) + "'";
    if (const size_t at = command.find("{f}"); at != std::string::npos)
      command.replace(at, 3, quoted);
    else
      command += " " + quoted;
    EXPECT_EQ(test_files::RunShell(command + " > '" + out + "'", &log), 0) << log;
    return independent_decode::ParsePortableMap(test_files::ReadFileBytes(out));
  }
};

}  // namespace

// BMP headers whose own bytes matter: two kinds stay files made here, as no installed tool
// writes them: a 108-byte header whose bit fields declare graded alpha (this ImageMagick writes
// 124 bytes whatever bmp:format says), and 32-bit rows of a 40-byte header whose fourth bytes are
// junk of every value, which are no alpha by default. The 124-byte header is ImageMagick's: its
// pixels are the generator's rows too (file_variants_test.cpp), its header written back only here.
TEST_F(LoadAndSave, BMPHeadersKeepTheirSizePixelsAndAlpha) {
  for (const char* tool : {"convert", "identify", "bmptopnm"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  test_files::WriteFileBytes(folder_.UnixFile("junk-alpha.bmp"), JunkFourthByteBMP());
  test_files::WriteFileBytes(folder_.UnixFile("v4.bmp"), GradedAlphaV4BMP());
  test_files::WriteFileBytes(folder_.UnixFile("rgba.pam"), GradedAlphaPAM());
  ASSERT_TRUE(Shell("convert rgba.pam BMP:v5.bmp"));
  struct Case {
    const char* name;
    const char* checker;
    const char* decoder;
  } cases[] = {
      {"v5.bmp", "identify", "convert {f} pam:-"},
      {"v4.bmp", "identify", "convert {f} pam:-"},
      {"junk-alpha.bmp", "identify", "bmptopnm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = std::string("saved-") + c.name;
    TImageIO io(nullptr);
    io.LoadFromFile(File(c.name));
    ASSERT_FALSE(io.Aborting());
    if (std::string(c.name) == "junk-alpha.bmp") {
      EXPECT_FALSE(io.IEBitmap()->HasAlphaChannel());
    }
    io.SaveToFile(File(saved));
    ASSERT_FALSE(io.Aborting());
    if (c.name[0] == 'v') {
      // Written back with a header of its original size whose bit fields declare the alpha.
      const test_files::Bytes written = test_files::ReadFileBytes(folder_.UnixFile(saved));
      ASSERT_GT(written.size(), 14u + 56u);
      EXPECT_EQ(written[14], test_files::ReadFileBytes(folder_.UnixFile(c.name)).at(14));
      EXPECT_EQ(written[14 + 14], 32);  // bits a pixel
      EXPECT_EQ(written[14 + 16], 3);   // bit fields
      EXPECT_EQ(std::vector<uint8_t>(written.begin() + 14 + 52, written.begin() + 14 + 56),
                std::vector<uint8_t>({0, 0, 0, 0xFF}));
    }
    Shell(std::string(c.checker) + " '" + saved + "'");
    const TDecodedPicture before = Decode(c.decoder, c.name), after = Decode(c.decoder, saved);
    ASSERT_TRUE(before.Valid());
    ASSERT_TRUE(after.Valid());
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    // Colour is compared where a pixel is not clear, alpha everywhere.
    int32_t differing = 0;
    for (size_t i = 0; i < before.rgba.size() && i < after.rgba.size(); i += 4) {
      const bool clear = before.rgba[i + 3] == 0;
      for (size_t k = clear ? 3 : 0; k < 4; ++k)
        if (before.rgba[i + k] != after.rgba[i + k]) {
          ++differing;
          break;
        }
    }
    EXPECT_EQ(differing, 0);
  }
}

namespace {

// What one start of exiftool printed for each of the commands it ran (each command's arguments
// name their files): a start costs far more than the reading of a small file.
std::vector<std::string> ExiftoolRuns(const std::string& folder, const std::vector<std::string>& commands) {
  static const std::string kEnd = "@@@ the command is done";
  std::string line = "cd '" + folder + "' && exiftool";
  for (size_t i = 0; i < commands.size(); ++i)
    line += (i ? " -execute " : " ") + commands[i] + " -echo3 '" + kEnd + "'";
  std::string output;
  EXPECT_EQ(test_files::RunShell(line + " 2>/dev/null", &output), 0) << line;
  std::vector<std::string> outputs;
  for (size_t at = 0, end; (end = output.find(kEnd + "\n", at)) != std::string::npos; at = end + kEnd.size() + 1)
    outputs.push_back(output.substr(at, end - at));
  outputs.resize(commands.size());
  return outputs;
}

// The value of one "-Group:Tag=value" line of exiftool's -args output ("" when absent).
std::string ArgsValue(const std::string& args, const std::string& groupAndTag) {
  const std::string key = "-" + groupAndTag + "=";
  const size_t at = args.rfind(key, 0) == 0 ? 0 : args.find("\n" + key);
  if (at == std::string::npos) return "";
  const size_t start = args.find('=', at) + 1;
  return args.substr(start, args.find('\n', start) - start);
}

}  // namespace

// Orientation, EXIF fields, thumbnails, colour profiles and the EXIF comment of JPEG and TIFF
// files made by cjpeg, ImageMagick, tiffset and exiftool come back through a load and a save
// by name: the orientation written always describes the pixels written.
TEST_F(LoadAndSave, OrientationProfilesAndCommentsOfOtherProgramsFilesComeBack) {
  for (const char* tool : {"cjpeg", "convert", "tiffset", "exiftool", "identify"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  const std::string profile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  if (test_files::ReadFileBytes(profile).size() != 580) GTEST_SKIP() << "icc-profiles-free is needed";
  test_files::WriteFileBytes(folder_.UnixFile("picture.ppm"), ColourPicturePPM(24, 17));
  test_files::WriteFileBytes(folder_.UnixFile("small.ppm"), ColourPicturePPM(16, 11));
  const std::string fields = "-Make=Maker -Model=Camera -Artist=Someone '-DateTimeOriginal=2020:01:02 03:04:05' "
                             "-GPSLatitude=12.5 -GPSLatitudeRef=N -XResolution=240 -YResolution=240";
  const std::string comment = "Ünïcödé 東京 Привет";
  ASSERT_TRUE(Shell("cjpeg -quality 95 picture.ppm > base.jpg && cjpeg small.ppm > thumb.jpg && "
                    "convert picture.ppm base.tif && convert picture.ppm -profile " + profile + " icc.jpg && "
                    "convert picture.ppm -profile " + profile + " icc.tif && convert picture.ppm -profile " + profile +
                    " icc.png && for o in 1 3 6 8; do cp base.jpg o$o.jpg; cp base.jpg t$o.jpg; cp base.jpg a$o.jpg; "
                    "done && for o in 3 6 8; do for k in t e a x; do cp base.tif $k$o.tif; tiffset -s 274 $o $k$o.tif; "
                    "done; done && cp base.jpg ii.jpg && cp base.jpg mm.jpg"));
  // Every piece of metadata in one start of exiftool.
  std::vector<std::string> edits;
  for (const char* o : {"1", "3", "6", "8"}) {
    const std::string plain = std::string("o") + o + ".jpg", thumbed = std::string("t") + o + ".jpg",
                      adjusted = std::string("a") + o + ".jpg";
    edits.push_back("-overwrite_original -Orientation#=" + std::string(o) + " " + fields + " " + plain);
    edits.push_back("-overwrite_original -Orientation#=" + std::string(o) + " " + fields +
                    " '-ThumbnailImage<=thumb.jpg' " + thumbed);
    edits.push_back("-overwrite_original -Orientation#=" + std::string(o) + " " + fields +
                    " '-ThumbnailImage<=thumb.jpg' " + adjusted);
  }
  for (const char* o : {"3", "6", "8"})
    for (const char* kind : {"e", "x"}) edits.push_back("-overwrite_original " + fields + " " + kind + o + ".tif");
  edits.push_back("-overwrite_original -ExifByteOrder=II '-UserComment=" + comment + "' ii.jpg");
  edits.push_back("-overwrite_original -ExifByteOrder=MM '-UserComment=" + comment + "' mm.jpg");
  ExiftoolRuns(folder_.UnixFile(""), edits);

  struct Case {
    std::string name;
    bool adjust;          // loaded with the format's orientation adjustment
    int32_t orientation;  // what the file says, 0 where it says nothing of it
  };
  std::vector<Case> cases;
  for (int32_t o : {1, 3, 6, 8}) {
    cases.push_back({"o" + std::to_string(o) + ".jpg", false, o});
    cases.push_back({"t" + std::to_string(o) + ".jpg", false, o});
    cases.push_back({"a" + std::to_string(o) + ".jpg", true, o});
  }
  for (int32_t o : {3, 6, 8})
    for (const char* kind : {"t", "e", "a", "x"})
      cases.push_back({kind + std::to_string(o) + ".tif", *kind == 'a' || *kind == 'x', o});
  for (const char* name : {"icc.jpg", "icc.tif", "icc.png", "ii.jpg", "mm.jpg"}) cases.push_back({name, false, 0});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImageIO io(nullptr);
    io.Params().JPEGEnableAdjustOrientation = c.adjust;
    io.Params().TIFFEnableAdjustOrientation = c.adjust;
    io.LoadFromFile(File(c.name));
    ASSERT_FALSE(io.Aborting());
    if (c.orientation && !c.adjust) {
      // Both fields hold the file's orientation.
      EXPECT_EQ(io.Params().TIFFOrientation, c.orientation);
      EXPECT_EQ(io.Params().EXIFOrientation, c.orientation);
    }
    if (c.name == "ii.jpg" || c.name == "mm.jpg") {
      EXPECT_EQ(io.Params().EXIFUserComment, vcl::Utf8ToUtf16(comment));
    }
    io.SaveToFile(File("saved-" + c.name));
    ASSERT_FALSE(io.Aborting());
  }

  // The saved comment reads back the same in the library (the block written is little-endian).
  for (const char* name : {"saved-ii.jpg", "saved-mm.jpg"}) {
    TImageIO io(nullptr);
    io.LoadFromFile(File(name));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().EXIFUserComment, vcl::Utf8ToUtf16(comment)) << name;
  }
  // Every saved file taken by its format's checker, one start for each format.
  Shell("jpeginfo -c saved-*.jpg && tiffinfo saved-*.tif > /dev/null && pngcheck saved-*.png > /dev/null");
  // The fields, the profile's bytes and the thumbnails of the originals and the saved files, in
  // one start of exiftool; the thumbnails' sizes in one start of identify.
  std::vector<std::string> reads;
  for (const Case& c : cases)
    for (const std::string& file : {c.name, "saved-" + c.name}) {
      reads.push_back("-G1 -a -n -args -Orientation -Make -Model -Artist -DateTimeOriginal -GPSLatitude "
                      "-ExifIFD:UserComment -ProfileDescription -ImageWidth -ImageHeight " + file);
      reads.push_back("-b -ICC_Profile " + file);
    }
  const std::vector<std::string> read = ExiftoolRuns(folder_.UnixFile(""), reads);
  Shell("exiftool -q -b -ThumbnailImage -w 'thumb-%f.jpg' t?.jpg saved-t?.jpg a?.jpg saved-a?.jpg && "
        "identify -format '%f %w %h\\n' thumb-*.jpg > thumbs.txt");
  const std::string thumbs = test_files::ToText(test_files::ReadFileBytes(folder_.UnixFile("thumbs.txt")));
  auto thumbSize = [&](const std::string& file) {
    const size_t at = thumbs.find("thumb-" + file + " ");
    return at == std::string::npos ? std::string() : thumbs.substr(at + 7 + file.size(), thumbs.find('\n', at) - at - 7 - file.size());
  };
  // The TIFF pixels turned on load against ImageMagick's turn of the original, in one start.
  std::string turns = "convert";
  for (const Case& c : cases)
    if (c.adjust && c.name.find(".tif") != std::string::npos)
      turns += " " + c.name + " -auto-orient -write pam:" + c.name + ".upright +delete saved-" + c.name +
               " -write pam:saved-" + c.name + ".pam +delete";
  Shell(turns.substr(0, turns.rfind(" +delete")) + " null:");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.adjust && c.name.find(".tif") != std::string::npos) {
      const TDecodedPicture upright = independent_decode::ParsePortableMap(
                                test_files::ReadFileBytes(folder_.UnixFile(c.name + ".upright"))),
                            saved = independent_decode::ParsePortableMap(
                                test_files::ReadFileBytes(folder_.UnixFile("saved-" + c.name + ".pam")));
      ASSERT_TRUE(upright.Valid());
      EXPECT_EQ(saved.width, upright.width);
      EXPECT_EQ(saved.height, upright.height);
      EXPECT_TRUE(saved.rgba == upright.rgba);
    }
    const std::string& before = read[i * 4];
    const std::string& after = read[i * 4 + 2];
    // The profile byte for byte.
    EXPECT_EQ(read[i * 4 + 3], read[i * 4 + 1]);
    const bool tiff = c.name.find(".tif") != std::string::npos;
    for (const char* tag : {"IFD0:Make", "IFD0:Model", "IFD0:Artist", "ExifIFD:DateTimeOriginal", "GPS:GPSLatitude",
                            "ExifIFD:UserComment", "ICC_Profile:ProfileDescription"})
      EXPECT_EQ(ArgsValue(after, tag), ArgsValue(before, tag)) << tag << "\n" << before << "\n" << after;
    const std::string orientationBefore = ArgsValue(before, "IFD0:Orientation");
    const std::string orientationAfter = ArgsValue(after, "IFD0:Orientation");
    if (!c.adjust) {
      // No tag is the normal orientation, which the EXIF writer states.
      EXPECT_EQ(orientationAfter.empty() ? "1" : orientationAfter, orientationBefore.empty() ? "1" : orientationBefore)
          << before << "\n" << after;
    } else {
      // The pixels were turned upright: the saved file says so (or says nothing).
      EXPECT_TRUE(orientationAfter.empty() || orientationAfter == "1") << after;
      const bool quarter = c.orientation == 6 || c.orientation == 8;
      const std::string widthTag = tiff ? "IFD0:ImageWidth" : "File:ImageWidth";
      const std::string heightTag = tiff ? "IFD0:ImageHeight" : "File:ImageHeight";
      EXPECT_EQ(ArgsValue(after, widthTag), ArgsValue(before, quarter ? heightTag : widthTag)) << after;
    }
    if (!tiff && (c.name[0] == 't' || c.name[0] == 'a')) {
      // The thumbnail is stored as the picture is: as it came beside unturned pixels, upright
      // beside turned ones.
      const bool turned = c.adjust && (c.orientation == 6 || c.orientation == 8);
      EXPECT_EQ(thumbSize(c.name), "16 11");
      EXPECT_EQ(thumbSize("saved-" + c.name), turned ? "11 16" : "16 11") << thumbs;
    }
  }
}

// EXIF fields outside an EXIF directory come back through a load and a save: a PNG's eXIf chunk
// and the baseline texts of a TIFF's first directory. Every field exiftool reads from the
// original, but those describing how the pixels are stored, reads the same from the saved file.
TEST_F(LoadAndSave, ExifFieldsOutsideAnExifDirectoryComeBack) {
  for (const char* tool : {"pnmtopng", "pamtotiff", "exiftool", "pngcheck"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  test_files::WriteFileBytes(folder_.UnixFile("picture.ppm"), ColourPicturePPM(24, 17));
  const std::string texts = "-Make=Maker -Model=Camera -Artist=Someone -Copyright=Holder '-XMP-dc:Title=A title'";
  ASSERT_TRUE(Shell("pnmtopng picture.ppm > exif.png && pamtotiff picture.ppm > ifd0.tif && "
                    "pamtotiff -flate picture.ppm > ifd0-zip.tif"));
  ExiftoolRuns(folder_.UnixFile(""), {"-overwrite_original " + texts + " -XResolution=300 exif.png",
                                      "-overwrite_original " + texts + " '-DateTime=2020:01:02 03:04:05' ifd0.tif",
                                      "-overwrite_original " + texts + " -Software=Scanner ifd0-zip.tif"});
  Shell("pngcheck -v exif.png | grep -q 'chunk eXIf'");
  const std::vector<std::string> files = {"exif.png", "ifd0.tif", "ifd0-zip.tif"};
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    TImageIO io(nullptr);
    io.LoadFromFile(File(name));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().EXIFMake, "Maker");
    io.SaveToFile(File("saved-" + name));
    ASSERT_FALSE(io.Aborting());
  }
  std::vector<std::string> reads;
  for (const std::string& name : files)
    for (const std::string& file : {name, "saved-" + name}) reads.push_back("-G1 -a -n -args " + file);
  const std::vector<std::string> read = ExiftoolRuns(folder_.UnixFile(""), reads);
  // What says how the pixels are stored, and what tells one file from another.
  const std::vector<std::string> storage = {
      "ExifTool:", "System:", "File:", "Composite:", ":ImageWidth=", ":ImageHeight=", ":BitsPerSample=",
      ":Compression=", ":PhotometricInterpretation=", ":StripOffsets=", ":RowsPerStrip=", ":StripByteCounts=",
      ":PlanarConfiguration=", ":SamplesPerPixel=", ":FillOrder=", ":ColorMap=", ":Predictor=", ":BitDepth=",
      ":ColorType=", ":Filter=", ":Interlace="};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const std::string& before = read[i * 2];
    const std::string& after = read[i * 2 + 1];
    EXPECT_NE(before.find("=Maker\n"), std::string::npos) << before;
    for (size_t at = 0, end; (end = before.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = before.substr(at, end - at);
      const bool stored = std::any_of(storage.begin(), storage.end(), [&](const std::string& part) {
        return line.find(part) != std::string::npos && line.find(part) < line.find('=');
      });
      if (stored || line.empty()) continue;
      EXPECT_TRUE(("\n" + after).find("\n" + line + "\n") != std::string::npos) << line << "\n" << after;
    }
  }
}

// PNG texts of every kind and script come back as an independent reader read them, in chunks
// of their kind (iTXt stays iTXt in UTF-8), and the lists hold the code page's text; texts a
// program sets go as tEXt where Latin-1 holds them and as iTXt in UTF-8 otherwise. Run under the
// code page of Western Europe (1252) and of Japan (932), each with texts it holds and texts it
// does not.
class PNGTextsUnderCodePages : public LoadAndSave {
 protected:
  void CheckTexts();
};

void PNGTextsUnderCodePages::CheckTexts() {
  for (const char* tool : {"convert", "exiftool", "pngcheck"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  const bool japanese = GetACP() == 932;
  ASSERT_TRUE(japanese || GetACP() == 1252) << GetACP();
  test_files::WriteFileBytes(folder_.UnixFile("picture.ppm"), ColourPicturePPM(24, 17));
  // A Latin-1 tEXt comment, a zTXt title of 2,000 letters, iTXt texts in four scripts and XMP.
  ASSERT_TRUE(Shell("convert picture.ppm -set comment \"$(printf 'Jos\\351')\" -set Title \"$(head -c 2000 /dev/zero "
                    "| tr '\\0' a)\" text.png && exiftool -q -overwrite_original '-PNG:Description=Grüße 日本 Привет "
                    "Ωμέγα' '-PNG:Author=Jürgen' '-PNG:Source=東京' '-XMP-dc:Title=A title' text.png"));
  {
    TImageIO io(nullptr);
    io.LoadFromFile(File("text.png"));
    ASSERT_FALSE(io.Aborting());
    const vcl::TStringList& keys = io.Params().PNGTextKeys;
    const vcl::TStringList& values = io.Params().PNGTextValues;
    std::string author, comment, source;
    for (int32_t i = 0; i < keys.Count() && i < values.Count(); ++i) {
      if (keys.Strings(i) == "Author") author = values.Strings(i);
      if (keys.Strings(i) == "comment") comment = values.Strings(i);
      if (keys.Strings(i) == "Source") source = values.Strings(i);
    }
    // Each text in the code page's bytes, whatever its chunk held.
    if (japanese) {
      EXPECT_EQ(source, "\x93\x8C\x8B\x9E");
    } else {
      EXPECT_EQ(author, "J\xFCrgen");
      EXPECT_EQ(comment, "Jos\xE9");
    }
    io.SaveToFile(File("saved-text.png"));
    ASSERT_FALSE(io.Aborting());
  }
  {
    TImageIO io(nullptr);
    io.LoadFromFile(File("picture.ppm"));
    ASSERT_FALSE(io.Aborting());
    io.Params().PNGTextKeys.Clear();
    io.Params().PNGTextValues.Clear();
    // A text Latin-1 holds, and one it does not (the euro sign is in 1252, not in Latin-1).
    io.Params().PNGTextKeys.Add("Latin");
    io.Params().PNGTextValues.Add(vcl::Utf16ToAnsi(japanese ? u"Tokyo" : u"José"));
    io.Params().PNGTextKeys.Add("Other");
    io.Params().PNGTextValues.Add(vcl::Utf16ToAnsi(japanese ? u"東京" : u"5 €"));
    io.SaveToFile(File("set.png"));
    ASSERT_FALSE(io.Aborting());
  }
  // No chunk breaks the PNG definition (pngcheck -t reports code-page bytes in tEXt as errors).
  std::string check;
  EXPECT_EQ(test_files::RunShell("cd '" + folder_.UnixFile("") + "' && pngcheck -t -v text.png saved-text.png set.png 2>&1",
                                 &check),
            0)
      << check;
  auto chunksOf = [&](const std::string& file, const std::string& kind) {
    const size_t start = check.find("File: " + file), end = check.find("\nFile: ", start + 1);
    int32_t count = 0;
    for (size_t at = check.find("chunk " + kind, start); at < end; at = check.find("chunk " + kind, at + 1)) ++count;
    return count;
  };
  EXPECT_EQ(chunksOf("saved-text.png", "iTXt"), chunksOf("text.png", "iTXt")) << check;
  EXPECT_EQ(chunksOf("set.png", "tEXt"), 1) << check;
  EXPECT_EQ(chunksOf("set.png", "iTXt"), 1) << check;

  const std::string fields = "-G1 -a -args -PNG:Comment -PNG:Title -PNG:Author -PNG:Description -PNG:Source "
                             "-PNG:Latin -PNG:Other -XMP-dc:Title ";
  const std::vector<std::string> read =
      ExiftoolRuns(folder_.UnixFile(""), {fields + "text.png", fields + "saved-text.png", fields + "set.png"});
  for (const char* tag : {"PNG:Comment", "PNG:Title", "PNG:Author", "PNG:Description", "PNG:Source", "XMP-dc:Title"}) {
    EXPECT_FALSE(ArgsValue(read[0], tag).empty()) << tag << "\n" << read[0];
    EXPECT_EQ(ArgsValue(read[1], tag), ArgsValue(read[0], tag)) << tag << "\n" << read[1];
  }
  EXPECT_EQ(ArgsValue(read[2], "PNG:Latin"), japanese ? "Tokyo" : "José") << read[2];
  EXPECT_EQ(ArgsValue(read[2], "PNG:Other"), japanese ? "東京" : "5 €") << read[2];
}

TEST_F(PNGTextsUnderCodePages, WesternEurope) {
  if (GetACP() != 1252) GTEST_SKIP() << "the program runs under code page " << GetACP();
  CheckTexts();
}

// Run again by CTest under Japan's locale, in a prefix of its own (imaging_io_png_texts_ja,
// tests/CMakeLists.txt): a program that starts under another code page makes the platform reset
// the prefix's font links, which the other programs sharing a prefix rely on.
TEST_F(PNGTextsUnderCodePages, Japan) {
  if (const char* expected = std::getenv("MERGEON_EXPECT_CODE_PAGE")) {
    ASSERT_EQ(GetACP(), UINT(std::atoi(expected))) << "the platform did not take the locale's code page";
  }
  if (GetACP() != 932) GTEST_SKIP() << "the program runs under code page " << GetACP();
  CheckTexts();
}
