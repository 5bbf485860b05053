// The PostScript writer: its documents render in Ghostscript to the pixels written (exactly for
// the lossless codings, closely for DCT), its comments say what document readers need (page
// count, bounding box, byte counts that lead to "%%EndData"), and a full disk fails the save.
#include "imaging/codecs/postscript/ps_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/imaging/codecs/netpbm_util.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_pictures.h"

using namespace imaging;
using namespace netpbm_test;

namespace {

Bytes WritePS(TIEBitmap* bitmap, TIOParamsVals& params) {
  return codec_runs::WriteToMemory(
      [&](auto* stream, TCodecProgress& progress) { WritePSStream(stream, bitmap, params, progress); });
}

// Ghostscript's rendering of every page at 72 dpi on paper of the given size in points.
std::vector<TNetpbmImage> PsRender(const Bytes& document, int32_t width, int32_t height) {
  const std::string dir = test_files::MakeTempDir();
  test_files::WriteFileBytes(dir + "/in.ps", document);
  const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -dDEVICEWIDTHPOINTS=" +
                              std::to_string(width) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(height) +
                              " -dFIXEDMEDIA -o '" + dir + "/page%d.ppm' '" + dir + "/in.ps'";
  std::string output;
  if (test_files::RunShell(command, &output) != 0) {
    ADD_FAILURE() << output;
    return {};
  }
  std::vector<TNetpbmImage> pages;
  for (int page = 1;; ++page) {
    const Bytes bytes = test_files::ReadFileBytes(dir + "/page" + std::to_string(page) + ".ppm");
    if (bytes.empty()) break;
    pages.push_back(ParseNetpbm(bytes));
  }
  return pages;
}

// The pages in the folder's files "STEM-N.ppm", in the order of N.
std::vector<TNetpbmImage> PagesOf(const std::string& dir, const std::string& stem) {
  std::vector<std::pair<int, std::string>> numbered;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, stem.size() + 1, stem + "-") == 0)
      numbered.emplace_back(std::atoi(name.c_str() + stem.size() + 1), entry.path().string());
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<TNetpbmImage> pages;
  for (const auto& [number, name] : numbered) pages.push_back(ParseNetpbm(test_files::ReadFileBytes(name)));
  return pages;
}

// A document and the paper, in points, it is rendered on.
struct TPsDocument {
  Bytes bytes;
  int32_t width = 0, height = 0;
};

// PsRender of several documents, one start of Ghostscript for all those on one paper size:
// each document under a save of its own and its pages in files of its own. Should a run fail
// or say anything, each of its documents is rendered alone, so that the one at fault is named
// as before.
std::vector<std::vector<TNetpbmImage>> PsRenderEach(const std::vector<TPsDocument>& documents) {
  std::vector<std::vector<TNetpbmImage>> rendered(documents.size());
  std::vector<bool> done(documents.size(), false);
  for (size_t first = 0; first < documents.size(); ++first) {
    if (done[first]) continue;
    const int32_t width = documents[first].width, height = documents[first].height;
    const std::string dir = test_files::MakeTempDir();
    std::vector<size_t> onThisPaper;
    std::string program;
    for (size_t i = first; i < documents.size(); ++i) {
      if (done[i] || documents[i].width != width || documents[i].height != height) continue;
      done[i] = true;
      onThisPaper.push_back(i);
      const std::string name = dir + "/in" + std::to_string(i);
      test_files::WriteFileBytes(name + ".ps", documents[i].bytes);
      program += "<< /OutputFile (" + name + "-%d.ppm) >> setpagedevice save (" + name + ".ps) run restore\n";
    }
    test_files::WriteFileBytes(dir + "/each.ps", Bytes(program.begin(), program.end()));
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-all='" + dir +
                                "/' -sDEVICE=ppmraw -r72 -dDEVICEWIDTHPOINTS=" + std::to_string(width) +
                                " -dDEVICEHEIGHTPOINTS=" + std::to_string(height) + " -dFIXEDMEDIA '" + dir +
                                "/each.ps'";
    std::string output;
    const bool together = test_files::RunShell(command, &output) == 0 && output.empty();
    for (size_t i : onThisPaper)
      rendered[i] = together ? PagesOf(dir, "in" + std::to_string(i)) : PsRender(documents[i].bytes, width, height);
  }
  return rendered;
}

// What Ghostscript prints of each PostScript string token, its own output included: one start
// reads them all, each into a file of its own; should that run fail or say anything, each is
// read by a start of its own as before, so that the one at fault shows in its text.
std::vector<std::string> InterpretStrings(const std::vector<std::string>& tokens) {
  const std::string dir = test_files::MakeTempDir();
  auto nameOf = [&](size_t i, const char* kind) { return dir + "/" + kind + std::to_string(i); };
  std::string program = "%!\n";
  for (size_t i = 0; i < tokens.size(); ++i) {
    test_files::WriteFileBytes(nameOf(i, "token") + ".ps", Bytes(tokens[i].begin(), tokens[i].end()));
    program += "(" + nameOf(i, "read") + ".txt) (w) file dup (" + nameOf(i, "token") +
               ".ps) (r) file token pop writestring closefile\n";
  }
  test_files::WriteFileBytes(dir + "/all.ps", Bytes(program.begin(), program.end()));
  std::string output;
  std::vector<std::string> read;
  if (test_files::RunShell("gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dNOSAFER '" + dir + "/all.ps'", &output) == 0 &&
      output.empty()) {
    for (size_t i = 0; i < tokens.size(); ++i)
      read.push_back(test_files::ToText(test_files::ReadFileBytes(nameOf(i, "read") + ".txt")));
    return read;
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string alone = "%!\n(" + nameOf(i, "token") + ".ps) (r) file token pop print flush\n";
    test_files::WriteFileBytes(nameOf(i, "alone") + ".ps", Bytes(alone.begin(), alone.end()));
    std::string text;
    const std::string command = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dNOSAFER '" + nameOf(i, "alone") + ".ps'";
    EXPECT_EQ(test_files::RunShell(command, &text), 0);
    read.push_back(text);
  }
  return read;
}

// A paper exactly the picture's size, so that one pixel is one point.
void PaperOfPicture(TIOParamsVals& params, TIEBitmap* bitmap) {
  params.PSPaperWidth = bitmap->Width();
  params.PSPaperHeight = bitmap->Height();
}

class PostScriptWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools({"gs"})) GTEST_SKIP() << "Ghostscript is needed";
  }
};

}  // namespace

TEST_F(PostScriptWriter, PagesRenderToThePixelsWritten) {
  auto colour = test_pictures::Gradient(40, 24);
  auto smooth = test_pictures::Smooth(40, 24);
  auto bilevel = test_pictures::Checker1Bit(45, 22);
  struct Case {
    const char* name;
    TIEBitmap* bitmap;
    uint8_t compression;
    const char* filterLine;
    int tolerance;
  } cases[] = {
      {"colour, RunLength", colour.get(), 0, "{currentfile /ASCII85Decode filter /RunLengthDecode filter rstr", 0},
      {"colour, CCITT asked: RunLength", colour.get(), 1, "true 3", 0},
      {"colour, DCT", smooth.get(), 3, "/DCTDecode filter", 16},
      {"bilevel, RunLength", bilevel.get(), 0, "currentfile /ASCII85Decode filter /RunLengthDecode filter", 0},
      {"bilevel, Group 4", bilevel.get(), 1, "<< /K -1 /BlackIs1 true /Columns 45 /Rows 22", 0},
      {"bilevel, Group 3", bilevel.get(), 2, "<< /K 1 /BlackIs1 true /Columns 45 /Rows 22", 0},
      {"bilevel, 3 as Group 3", bilevel.get(), 3, "<< /K 1 /BlackIs1 true", 0},
  };
  std::vector<TPsDocument> documents;
  for (const Case& c : cases) {
    TIOParamsVals params(nullptr);
    PaperOfPicture(params, c.bitmap);
    params.PSCompression = c.compression;
    const Bytes document = WritePS(c.bitmap, params);
    ASSERT_FALSE(document.empty()) << c.name;
    EXPECT_NE(test_files::ToText(document).find(c.filterLine), std::string::npos) << c.name;
    documents.push_back({document, c.bitmap->Width(), c.bitmap->Height()});
  }
  const auto rendered = PsRenderEach(documents);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto& pages = rendered[i];
    ASSERT_EQ(pages.size(), 1u) << c.name;
    const int difference = MaxDifference(PixelsOf(pages[0]), PixelsOf(c.bitmap));
    EXPECT_GE(difference, 0) << c.name;
    EXPECT_LE(difference, c.tolerance) << c.name;
  }
}

TEST_F(PostScriptWriter, GreyAndCMYKJPEGSettingsStillMakeColourPages) {
  auto picture = test_pictures::Smooth(32, 16);
  const uint8_t colourSpaces[] = {1, 3, 4};
  std::vector<TPsDocument> documents;
  for (uint8_t colourSpace : colourSpaces) {
    TIOParamsVals params(nullptr);
    PaperOfPicture(params, picture.get());
    params.PSCompression = 3;
    params.JPEGColorSpace = colourSpace;
    documents.push_back({WritePS(picture.get(), params), 32, 16});
    EXPECT_EQ(params.JPEGColorSpace, colourSpace);
  }
  const auto rendered = PsRenderEach(documents);
  for (size_t i = 0; i < std::size(colourSpaces); ++i) {
    const auto& pages = rendered[i];
    ASSERT_EQ(pages.size(), 1u) << int(colourSpaces[i]);
    EXPECT_LE(MaxDifference(PixelsOf(pages[0]), PixelsOf(picture.get())), 16) << int(colourSpaces[i]);
  }
}

TEST_F(PostScriptWriter, APageOnA4FitsFromTheTopLeftCorner) {
  auto picture = test_pictures::Gradient(100, 50);
  TIOParamsVals params(nullptr);
  params.PSTitle = "Gradient";
  const std::string text = test_files::ToText(WritePS(picture.get(), params));
  for (const char* line : {"%!PS-Adobe-3.0\r\n", "%%Creator: Imaging by Corvanta\r\n", "%%Title: Gradient\r\n",
                           "%%Pages: 1     \r\n", "%%BoundingBox: 0 0 594 841\r\n", "%%Page: 1 1\r\n",
                           "0 842 translate\r\n", "595 -297 scale\r\n", "100 50 8\r\n", "[ 100 0 0 50 0 0 ]\r\n",
                           "/rstr 100 string def\r\n", "true 3\r\n", "colorimage\r\n", "%%Trailer\r\n%%EOF\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(params.BitsPerSample, 8);
  EXPECT_EQ(params.SamplesPerPixel, 3);

  // The paper is white below the image, which fills its width.
  const auto pages = PsRender(Bytes(text.begin(), text.end()), 595, 842);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].PackedRGB(590, 5), 0xFFFFFFu);
  EXPECT_EQ(pages[0].PackedRGB(300, 400), 0xFFFFFFu);
}

TEST_F(PostScriptWriter, ATitleStaysInItsCommentLinesAndReadsBackAsItWas) {
  std::string longMixed;
  for (int i = 0; i < 300; ++i) longMixed += "caf\xE9 (\\) ";
  const std::string titles[] = {"Plain title", "Two\r\n(injected) print flush\r\nlines", "Bare\nfeed",
                                "(starts like a string", "tab\tand back\\slash", "caf\xC3\xA9", "",
                                std::string(70000, 'x'), longMixed};
  auto picture = test_pictures::Gradient(8, 4);
  std::vector<TPsDocument> documents;
  std::vector<std::string> readBack;
  std::vector<size_t> writtenAsStrings;
  for (const std::string& title : titles) {
    SCOPED_TRACE(title.substr(0, 40));
    TIOParamsVals params(nullptr);
    PaperOfPicture(params, picture.get());
    params.PSTitle = title;
    documents.push_back({WritePS(picture.get(), params), 8, 4});
    const std::string text = test_files::ToText(documents.back().bytes);
    const size_t start = text.find("%%Title: ");
    ASSERT_NE(start, std::string::npos);
    // The comment is its line and any continuation lines, none longer than the conventions
    // allow; the next line is the one that always follows it.
    size_t end = text.find("\r\n", start);
    std::string written = text.substr(start + 9, end - start - 9);
    EXPECT_LE(end - start, 255u);
    while (text.compare(end + 2, 4, "%%+ ") == 0) {
      const size_t next = text.find("\r\n", end + 2);
      EXPECT_LE(next - end - 2, 255u);
      written += text.substr(end + 6, next - end - 6);
      end = next;
    }
    EXPECT_EQ(text.compare(end + 2, 16, "%%CreationDate: "), 0);
    if (!written.empty() && written[0] == '(') writtenAsStrings.push_back(readBack.size());
    readBack.push_back(written);
  }
  // A written string is read back by the PostScript interpreter as the text it spells.
  std::vector<std::string> strings;
  for (size_t i : writtenAsStrings) strings.push_back(readBack[i]);
  const std::vector<std::string> interpreted = InterpretStrings(strings);
  for (size_t k = 0; k < writtenAsStrings.size(); ++k) readBack[writtenAsStrings[k]] = interpreted[k];
  // The document is still one page and runs nothing of the title.
  const auto rendered = PsRenderEach(documents);
  for (size_t i = 0; i < std::size(titles); ++i) {
    SCOPED_TRACE(titles[i].substr(0, 40));
    EXPECT_EQ(readBack[i], titles[i]);
    EXPECT_EQ(rendered[i].size(), 1u);
  }
}

TEST_F(PostScriptWriter, BeginDataCountsTheBytesUpToEndData) {
  auto colour = test_pictures::Gradient(30, 30);
  auto bilevel = test_pictures::Checker1Bit(30, 30);
  for (TIEBitmap* bitmap : {colour.get(), bilevel.get()})
    for (uint8_t compression : {0, 1, 3}) {
      TIOParamsVals params(nullptr);
      params.PSCompression = compression;
      const std::string text = test_files::ToText(WritePS(bitmap, params));
      const size_t begin = text.find("%%BeginData:");
      ASSERT_NE(begin, std::string::npos);
      const size_t lineEnd = text.find("\r\n", begin) + 2;
      const long count = std::atol(text.c_str() + begin + 12);
      EXPECT_EQ(text.compare(lineEnd + size_t(count), 11, "%%EndData\r\n"), 0) << int(compression);
    }
}

TEST_F(PostScriptWriter, DocumentsOfSeveralPages) {
  auto first = test_pictures::Gradient(40, 20);
  auto second = test_pictures::Checker1Bit(40, 20);
  TIOParamsVals params(nullptr);
  params.PSPaperWidth = 40;
  params.PSPaperHeight = 20;
  vcl::TMemoryStream stream;
  codec_runs::TAbortableProgress progress;
  auto document = BeginPSDocument(&stream, params);
  AddPSPage(document.get(), &stream, first.get(), params, progress);
  AddPSPage(document.get(), &stream, second.get(), params, progress);
  ASSERT_TRUE(EndPSDocument(std::move(document), &stream));
  ASSERT_FALSE(progress.aborting);
  const Bytes bytes = test_files::StreamBytes(&stream);
  const std::string text = test_files::ToText(bytes);
  EXPECT_NE(text.find("%%Pages: 2     \r\n"), std::string::npos);
  EXPECT_NE(text.find("%%Page: 2 2\r\n"), std::string::npos);
  // A 1-bit page whose block still says 8 bits is written with 1.
  EXPECT_NE(text.find("40 20 1\r\n"), std::string::npos);
  const auto pages = PsRender(bytes, 40, 20);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(PixelsOf(pages[0]), PixelsOf(first.get()));
  EXPECT_EQ(PixelsOf(pages[1]), PixelsOf(second.get()));
  // Ending no document does nothing.
  EXPECT_TRUE(EndPSDocument(nullptr, &stream));
}

TEST(PostScriptWriterErrors, AFullDiskFailsTheSave) {
  // A stream that takes nothing.
  class TFullDisk : public vcl::TStream {
   public:
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override { return origin == vcl::soBeginning ? offset : 0; }
  };
  auto colour = test_pictures::Gradient(20, 10);
  auto bilevel = test_pictures::Checker1Bit(20, 10);
  for (TIEBitmap* bitmap : {colour.get(), bilevel.get()}) {
    TFullDisk disk;
    TIOParamsVals params(nullptr);
    codec_runs::TAbortableProgress progress;
    EXPECT_NO_THROW(WritePSStream(&disk, bitmap, params, progress));
    EXPECT_TRUE(progress.aborting);
  }
}
