// The PDF writer: every compression renders in pdftoppm to the pixels written (exactly for the
// lossless codings, closely for DCT), qpdf finds the files clean, pages of one document share
// their resources, and a full disk fails the save.
#include "imaging/codecs/pdf/pdf_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"
#include "vcl/runtime/sysutils.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/imaging/codecs/netpbm_util.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_pictures.h"

using namespace imaging;
using namespace netpbm_test;

namespace {

// Runs WritePDFStream into memory through codec_runs::WriteToMemory and returns the bytes
// produced. params is passed by reference because the writer may change it, as the bilevel DCT
// test checks after the call.
Bytes WritePDF(TIEBitmap* bitmap, TIOParamsVals& params) {
  return codec_runs::WriteToMemory(
      [&](auto* stream, TCodecProgress& progress) { WritePDFStream(stream, bitmap, params, progress); });
}

// Writes the document under a directory from MakeTempDir with the fixed name in.pdf. PdfRender
// relies on that name being six characters long when it cuts it off.
std::string WriteTemp(const Bytes& document) {
  const std::string name = test_files::MakeTempDir() + "/in.pdf";
  test_files::WriteFileBytes(name, document);
  return name;
}

// pdftoppm's rendering of every page, one pixel per point: drawn at four times that (pdftoppm
// smooths images drawn at their own size) and sampled at the middle of each 4 x 4 block.
std::vector<TNetpbmImage> PdfRender(const Bytes& document) {
  const std::string name = WriteTemp(document);
  // Dropping the six characters of in.pdf leaves the directory plus page, which pdftoppm extends
  // to page-1.ppm, page-2.ppm and so on.
  const std::string prefix = name.substr(0, name.size() - 6) + "page";
  std::string output;
  // 288 dots per inch is four times PDF's 72 points per inch, so with paper sized in points to the
  // bitmap each pixel becomes a 4 x 4 block. A failing run reports pdftoppm's output and yields no
  // pages.
  if (test_files::RunShell("pdftoppm -r 288 '" + name + "' '" + prefix + "'", &output) != 0) {
    ADD_FAILURE() << output;
    return {};
  }
  std::vector<TNetpbmImage> pages;
  // Pages are read in order until the first number whose file reads empty, so a document of two
  // pages gives exactly two entries.
  for (int number = 1;; ++number) {
    const Bytes bytes = test_files::ReadFileBytes(prefix + "-" + std::to_string(number) + ".ppm");
    if (bytes.empty()) break;
    const TNetpbmImage large = ParseNetpbm(bytes);
    TNetpbmImage page = large;
    page.width = large.width / 4;
    page.height = large.height / 4;
    page.samples.clear();
    // Takes the sample at offset 2 inside each block, away from its edges where smoothing blends
    // neighbours. For pixel (3, 1) that is large pixel (14, 6).
    for (int32_t y = 0; y < page.height; ++y)
      for (int32_t x = 0; x < page.width; ++x)
        for (int32_t c = 0; c < large.depth; ++c)
          page.samples.push_back(large.samples[(size_t(4 * y + 2) * large.width + 4 * x + 2) * large.depth + c]);
    pages.push_back(page);
  }
  return pages;
}

// Requires both a zero exit status from qpdf --check and its exact message of no errors. On
// failure the output is printed to show what qpdf found.
void ExpectClean(const Bytes& document, const char* name) {
  std::string output;
  EXPECT_EQ(test_files::RunShell("qpdf --check '" + WriteTemp(document) + "'", &output), 0) << name << "\n" << output;
  EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << name << "\n" << output;
}

class PDFWriter : public ::testing::Test {
 protected:
  // Tests of this fixture skip rather than fail where the renderer and checker are not installed.
  // The error test at the end needs neither, so it is a plain TEST.
  void SetUp() override {
    if (!HaveTools({"pdftoppm", "qpdf"})) GTEST_SKIP() << "pdftoppm and qpdf are needed";
  }
};

}  // namespace

TEST_F(PDFWriter, EveryCompressionRendersToThePixelsWritten) {
  auto colour = test_pictures::Gradient(40, 24);
  auto smooth = test_pictures::Smooth(40, 24);
  auto bilevel = test_pictures::Checker1Bit(45, 22);
  // compression is the PDFCompression value asked for and filter the name expected in the file.
  // The table shows that colour images fall back to no filter when RunLength is asked, and bilevel
  // images to Group 3 when DCT is asked.
  struct Case {
    const char* name;
    TIEBitmap* bitmap;
    uint8_t compression;
    const char* filter;  // nil: none
    // tolerance is the largest allowed difference: zero for the lossless codings and 16 for DCT,
    // which uses the smooth picture so that the JPEG loss stays small.
    int tolerance;
  } cases[] = {
      {"colour, none", colour.get(), 0, nullptr, 0},
      {"colour, RunLength asked: none", colour.get(), 1, nullptr, 0},
      {"colour, DCT", smooth.get(), 4, "/DCTDecode", 16},
      {"colour, LZW", colour.get(), 5, "/LZWDecode", 0},
      {"bilevel, none", bilevel.get(), 0, nullptr, 0},
      {"bilevel, RunLength", bilevel.get(), 1, "/RunLengthDecode", 0},
      {"bilevel, Group 4", bilevel.get(), 2, "/CCITTFaxDecode", 0},
      {"bilevel, Group 3", bilevel.get(), 3, "/CCITTFaxDecode", 0},
      {"bilevel, DCT asked: Group 3", bilevel.get(), 4, "/CCITTFaxDecode", 0},
      {"bilevel, LZW", bilevel.get(), 5, "/LZWDecode", 0},
  };
  for (const Case& c : cases) {
    TIOParamsVals params(nullptr);
    // Paper sized to the bitmap in points gives one point per pixel, which is what PdfRender's
    // sampling assumes.
    params.PDFPaperWidth = c.bitmap->Width();
    params.PDFPaperHeight = c.bitmap->Height();
    params.PDFCompression = c.compression;
    const Bytes document = WritePDF(c.bitmap, params);
    ASSERT_FALSE(document.empty()) << c.name;
    const std::string text = test_files::ToText(document);
    // When no filter is expected, no /Filter key may appear anywhere in the file, which proves the
    // image was stored uncompressed.
    if (c.filter)
      EXPECT_NE(text.find(c.filter), std::string::npos) << c.name;
    else
      EXPECT_EQ(text.find("/Filter"), std::string::npos) << c.name;
    ExpectClean(document, c.name);
    const auto pages = PdfRender(document);
    ASSERT_EQ(pages.size(), 1u) << c.name;
    const int difference = MaxDifference(PixelsOf(pages[0]), PixelsOf(c.bitmap));
    EXPECT_GE(difference, 0) << c.name;
    EXPECT_LE(difference, c.tolerance) << c.name;
  }
}

TEST_F(PDFWriter, ImageAndContentsOfAPageOnA4) {
  auto picture = test_pictures::Gradient(100, 50);
  TIOParamsVals params(nullptr);
  params.PDFCompression = 0;
  const std::string text = test_files::ToText(WritePDF(picture.get(), params));
  // With no paper size given the page is A4, 595 by 842 points. The 100 x 50 image is scaled to
  // the full width, 595 x 297, and placed at 842 - 297 = 545, against the top edge.
  for (const char* part : {"<< /Type /XObject\n/Subtype /Image\n/Length ", "/ColorSpace /DeviceRGB", "/BitsPerComponent 8",
                           "/Width 100", "/Height 50", "q\n595 0 0 297 0 545 cm\n/lm1 Do\nQ",
                           "/MediaBox [0 0 595 842 ]", "/ProcSet [/PDF /ImageB ]"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // With no texts given, the information holds only the creation date.
  const size_t info = text.find("/CreationDate (D:");
  ASSERT_NE(info, std::string::npos);
  // Each key is searched for in the whole file, not only in the information dictionary, so none
  // may appear anywhere.
  for (const char* key : {"/Title", "/Author", "/Subject", "/Keywords", "/Creator", "/Producer"})
    EXPECT_EQ(text.find(key), std::string::npos) << key;
}

// Asking DCT for a bilevel image rewrites params.PDFCompression to 3, Group 3. The file carries /K
// 1, the CCITT parameter for mixed one- and two-dimensional coding, and a grey colour space.
TEST_F(PDFWriter, BilevelDCTBecomesGroup3InTheBlock) {
  auto picture = test_pictures::Checker1Bit(30, 20);
  TIOParamsVals params(nullptr);
  params.PDFCompression = 4;
  const std::string text = test_files::ToText(WritePDF(picture.get(), params));
  EXPECT_EQ(params.PDFCompression, 3);
  EXPECT_NE(text.find("/K 1"), std::string::npos);
  EXPECT_NE(text.find("/DeviceGray"), std::string::npos);
}

TEST_F(PDFWriter, InformationTextsAndGreyAndCMYKJPEGSettings) {
  auto picture = test_pictures::Smooth(32, 16);
  // JPEGColorSpace 1 yields a DeviceGray image, while 3 and 4 yield DeviceRGB, as the search below
  // expects for each value.
  for (uint8_t colourSpace : {1, 3, 4}) {
    TIOParamsVals params(nullptr);
    params.PDFPaperWidth = 32;
    params.PDFPaperHeight = 16;
    params.PDFCompression = 4;
    params.JPEGColorSpace = colourSpace;
    params.PDFTitle = "A (title)";
    params.PDFProducer = "Tests";
    const Bytes document = WritePDF(picture.get(), params);
    const std::string text = test_files::ToText(document);
    // Each parenthesis of the title comes out escaped with a backslash in the literal string.
    EXPECT_NE(text.find("/Title (A \\(title\\))"), std::string::npos);
    EXPECT_NE(text.find("/Producer (Tests)"), std::string::npos);
    EXPECT_NE(text.find(colourSpace == 1 ? "/DeviceGray" : "/DeviceRGB"), std::string::npos) << int(colourSpace);
    ExpectClean(document, "jpeg");
    const auto pages = PdfRender(document);
    ASSERT_EQ(pages.size(), 1u);
    if (colourSpace == 1) {
      // A grey page: compare the luminance loosely.
      const TRGB corner = picture->GetPixelRGB(31, 15);
      const uint32_t rendered = pages[0].PackedRGB(31, 15);
      // The rendered value is compared with the weighted luma of the bottom-right pixel: (100,
      // 150, 200) gives (29900 + 88050 + 22800) / 1000 = 140. Only the low byte of the packed
      // rendered colour is taken, since on a grey page it equals the other channels.
      EXPECT_NEAR(int(rendered & 255), (corner.r * 299 + corner.g * 587 + corner.b * 114) / 1000, 24);
    } else {
      EXPECT_LE(MaxDifference(PixelsOf(pages[0]), PixelsOf(picture.get())), 16) << int(colourSpace);
    }
  }
}

// Every information text reads back, in a reader of its own, as the characters it stood for in
// the program's code page: the bytes 0x80-0x9F, control bytes and a text that starts as a byte
// order mark would does included, which written as they were read back as other characters.
TEST_F(PDFWriter, InformationTextsReadBackAsTheirCharacters) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is needed to read qpdf's description";
  auto picture = test_pictures::Gradient(8, 8);
  std::string high;
  for (int c = 0x80; c <= 0x9F; ++c) high += char(c);
  const std::string texts[] = {
      "Plain (ASCII) text \\ with escapes",
      high,
      "\x80" "5 \x93quoted\x94 \x96 \x85",
      std::string("control \x1B and \x1F and \x01 \t bytes"),
      "\xFE\xFF" "starts like a byte order mark",
      "caf\xE9 na\xEFve \xA9",
  };
  for (const std::string& text : texts) {
    TIOParamsVals params(nullptr);
    // The same text goes into all six information fields, so each key is checked against one
    // expected value.
    params.PDFTitle = params.PDFAuthor = params.PDFSubject = params.PDFKeywords = params.PDFCreator =
        params.PDFProducer = text;
    const std::string name = WriteTemp(WritePDF(picture.get(), params));
    // qpdf describes each text string by its characters; each is printed as UTF-16 code units.
    const std::string script =
        "import json,subprocess,sys\n"
        "d=json.loads(subprocess.run(['qpdf','--json=2','--json-key=qpdf',sys.argv[1]],capture_output=True).stdout)\n"
        "objs=d['qpdf'][1]\n"
        "info=objs['trailer']['value']['/Info']\n"
        "info=objs['obj:'+info]['value']\n"
        "for k in ['/Title','/Author','/Subject','/Keywords','/Creator','/Producer']:\n"
        "  v=info[k]\n"
        "  assert v.startswith('u:'), v\n"
        "  print(k, v[2:].encode('utf-16-be').hex())\n";
    test_files::WriteFileBytes(name + ".py", Bytes(script.begin(), script.end()));
    std::string output;
    // Debian's interpreter where it is: a version manager's shim first in PATH costs seconds a start.
    ASSERT_EQ(test_files::RunShell("p=/usr/bin/python3; [ -x $p ] || p=python3; $p '" + name + ".py' '" + name + "'",
                                   &output),
              0)
        << output;
    // The expected output holds each UTF-16 unit of the text, as the program's code page maps it,
    // in four lowercase hex digits, matching Python's hex of UTF-16BE. For example, a unit 0x41
    // gives 0041.
    std::string expected;
    for (char16_t unit : vcl::AnsiToUtf16(text)) {
      char hex[5];
      snprintf(hex, sizeof hex, "%04x", unsigned(unit));
      expected += hex;
    }
    // The trailing newline in the search keeps a shorter expected text from matching as a prefix
    // of a longer one.
    for (const char* key : {"/Title", "/Author", "/Subject", "/Keywords", "/Creator", "/Producer"})
      EXPECT_NE(output.find(std::string(key) + " " + expected + "\n"), std::string::npos) << key << "\n" << output;
  }
}

// AddPDFPage adds pages to one document and reports failure through the progress flag.
// EndPDFDocument receives the document by move and writes everything to the stream.
TEST_F(PDFWriter, PagesOfOneDocumentShareTheResources) {
  auto first = test_pictures::Gradient(40, 20);
  auto second = test_pictures::Checker1Bit(40, 20);
  TIOParamsVals params(nullptr);
  params.PDFPaperWidth = 40;
  params.PDFPaperHeight = 20;
  vcl::TMemoryStream stream;
  codec_runs::TAbortableProgress progress;
  auto document = NewPDFDocument();
  AddPDFPage(document.get(), first.get(), params, progress);
  AddPDFPage(document.get(), second.get(), params, progress);
  ASSERT_TRUE(EndPDFDocument(std::move(document), &stream, params));
  ASSERT_FALSE(progress.aborting);
  const Bytes bytes = test_files::StreamBytes(&stream);
  const std::string text = test_files::ToText(bytes);
  EXPECT_NE(text.find("/lm1 Do"), std::string::npos);
  EXPECT_NE(text.find("/lm2 Do"), std::string::npos);
  // The resources dictionary is taken from /XObject << to the next >>. Both image names must lie
  // inside it, showing that the two pages share one set of resources.
  const size_t xobjects = text.find("/XObject <<");
  ASSERT_NE(xobjects, std::string::npos);
  const size_t end = text.find(">>", xobjects);
  EXPECT_NE(text.substr(xobjects, end - xobjects).find("/lm1"), std::string::npos);
  EXPECT_NE(text.substr(xobjects, end - xobjects).find("/lm2"), std::string::npos);
  ExpectClean(bytes, "two pages");
  const auto pages = PdfRender(bytes);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(PixelsOf(pages[0]), PixelsOf(first.get()));
  EXPECT_EQ(PixelsOf(pages[1]), PixelsOf(second.get()));
  // Ending with no document still returns true.
  EXPECT_TRUE(EndPDFDocument(nullptr, &stream, params));
}

TEST(PDFWriterErrors, MissingLZWCoderAndFullDisk) {
  auto picture = test_pictures::Gradient(20, 10);
  // Without an LZW coder the image is stored as it is.
  TIOParamsVals params(nullptr);
  params.PDFCompression = 5;
  params.TIFFLZWCompress = nullptr;
  const std::string text = test_files::ToText(WritePDF(picture.get(), params));
  EXPECT_NE(text.find("/Width 20"), std::string::npos);
  // With no /Filter, the image was stored unfiltered rather than the save failing.
  EXPECT_EQ(text.find("/Filter"), std::string::npos);

  // Acts like a full disk: every write takes nothing and reads give nothing. A seek from the start
  // reports the offset asked for, and any other seek reports 0.
  class TFullDisk : public vcl::TStream {
   public:
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override { return origin == vcl::soBeginning ? offset : 0; }
  };
  TFullDisk disk;
  TIOParamsVals defaults(nullptr);
  codec_runs::TAbortableProgress progress;
  // The failed save shows in the progress flag, not as an exception.
  EXPECT_NO_THROW(WritePDFStream(&disk, picture.get(), defaults, progress));
  EXPECT_TRUE(progress.aborting);
}
