/*
 * Checks the PDF object model: the written text of each object kind, number formatting under a
 * decimal-comma locale, array and dictionary editing, ownership of shared items, the page tree,
 * and the header, object bodies and cross-reference trailer. AddPDFObject numbers objects in order
 * of addition, so the catalog is 1 and later objects follow, as the page tree test shows.
 * WritePDFObjects records each object's Offset, which WritePDFTrailer then lists, so the two must
 * run in that order on one stream. The last test writes a whole image document and, where the
 * tools are installed, has qpdf check it and pdftoppm render it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "imaging/metadata/pdf_objects.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using namespace test_files;

namespace {

// Writes the object into a fresh memory stream and returns the bytes as text, so expectations can
// be plain string literals.
std::string Written(TIEPDFObject& object) {
  vcl::TMemoryStream stream;
  object.WriteTo(&stream);
  Bytes bytes = StreamBytes(&stream);
  return std::string(bytes.begin(), bytes.end());
}

// The UTF-16 code units of a code-page text as upper-case hex, four digits each.
std::string Utf16Hex(const std::string& ansi) {
  std::string hex;
  char unit[5];
  for (char16_t c : vcl::AnsiToUtf16(ansi)) {
    // "%04X" gives exactly four digits for any char16_t, and the fifth byte holds snprintf's
    // terminator.
    std::snprintf(unit, sizeof unit, "%04X", unsigned(c));
    hex += unit;
  }
  return hex;
}

// Returns the bytes the stream holds as text; the trailer test cuts pieces out of it by offset.
std::string PdfText(vcl::TStream& stream) {
  Bytes bytes = StreamBytes(&stream);
  return std::string(bytes.begin(), bytes.end());
}

// An object that counts its destructions, to see who frees what.
class TCountedNumber : public TIEPDFNumericObject {
 public:
  // The numeric base is given 1, so the object writes as "1"; the counter is borrowed and must
  // outlive the object.
  TCountedNumber(int* counter) : TIEPDFNumericObject(1), counter_(counter) {}
  // Each destruction bumps the shared counter, so a test can count how many instances a container
  // freed.
  ~TCountedNumber() override { ++*counter_; }

 private:
  int* counter_;
};

// A one-page document: a 2 x 1 RGB image (red, blue) drawn over the whole 20 x 10 point page.
struct TImageDocument {
  TIEPDFObjectList objects;
  TIEPDFObject* info = nullptr;

  // Objects are built in dependency order: catalog, image, contents, resources, then page and page
  // tree, and last the info dictionary whose pointer the trailer needs.
  TImageDocument() {
    CreatePDFCatalog(objects);
    // Three bytes per pixel, red then blue, matching Width 2, Height 1, DeviceRGB and 8 bits per
    // component.
    const uint8_t pixels[] = {255, 0, 0, 0, 0, 255};
    auto* image = new TIEPDFStreamObject(pixels, sizeof pixels);
    auto* d = image->Dictionary();
    d->SetItem("Type", new TIEPDFNameObject("XObject"));
    d->SetItem("Subtype", new TIEPDFNameObject("Image"));
    d->SetItem("Width", new TIEPDFNumericObject(2));
    d->SetItem("Height", new TIEPDFNumericObject(1));
    d->SetItem("ColorSpace", new TIEPDFNameObject("DeviceRGB"));
    d->SetItem("BitsPerComponent", new TIEPDFNumericObject(8));
    AddPDFObject(objects, image);
    // Scales the unit square to 20 x 10 and paints the image by its resource key; #20 is the
    // escaped blank of "Im 1".
    std::string drawing = "q 20 0 0 10 0 0 cm /Im#201 Do Q";
    auto* contents = new TIEPDFStreamObject(drawing.data(), static_cast<int32_t>(drawing.size()));
    AddPDFObject(objects, contents);
    auto* xobjects = new TIEPDFDictionaryObject;
    // A name with a blank, which must be escaped to stay one name.
    xobjects->SetItem("Im 1", new TIEPDFRefObject(image->ObjectNumber, 0));
    auto* resources = new TIEPDFDictionaryObject;
    resources->SetItem("XObject", xobjects);
    AddPDFObject(objects, resources);
    auto* mediaBox = new TIEPDFArrayObject;
    for (double v : {0.0, 0.0, 20.0, 10.0}) mediaBox->Add(new TIEPDFNumericObject(v));
    TIEPDFPageList pages;
    // The page refers to the contents by object number, so the contents must be added first.
    CreatePDFPage(objects, pages, resources, contents->ObjectNumber, mediaBox);
    // Must follow every CreatePDFPage call: the tree collects the pages and, as the page tree test
    // shows, adds each page's Parent and the catalog's Pages entry.
    CreatePDFPageTree(objects, pages);
    auto* infoDictionary = new TIEPDFDictionaryObject;
    // The Producer holds parentheses, a backslash and a control byte, and the Title holds CR LF
    // and a tab, so the whole document exercises string escaping that qpdf and pdfinfo then read.
    infoDictionary->SetItem("Producer", new TIEPDFStringObject("Mergeon (test) \\ \x01"));
    infoDictionary->SetItem("Title", new TIEPDFStringObject("line\r\nfeed\ttab"));
    info = AddPDFObject(objects, infoDictionary);
  }

  // Header, objects and trailer go into one stream in this order: the objects record their offsets
  // as they are written, and the trailer lists those offsets and its own start.
  Bytes Write() {
    vcl::TMemoryStream stream;
    WritePDFHeader(&stream);
    WritePDFObjects(&stream, objects);
    WritePDFTrailer(&stream, objects, info);
    return StreamBytes(&stream);
  }
};

}  // namespace

// Each case pairs an object with its exact written text; parentheses and backslashes in a literal
// string gain a backslash.
TEST(PDFObjects, SimpleKindsWriteTheirText) {
  struct Case {
    std::unique_ptr<TIEPDFObject> object;
    std::string expected;
  };
  Case cases[] = {
      {std::make_unique<TIEPDFRefObject>(12, 0), "12 0 R"},
      {std::make_unique<TIEPDFBooleanObject>(true), "true"},
      {std::make_unique<TIEPDFBooleanObject>(false), "false"},
      {std::make_unique<TIEPDFStringObject>("a(b)c\\d"), "(a\\(b\\)c\\\\d)"},
      // Text outside printable ASCII goes out as UTF-16 from the code page, which every reader
      // takes: the byte E9 is "\u00E9" under the Western code page, another letter under others.
      {std::make_unique<TIEPDFStringObject>(std::string("\b\t\n\f\r\x01\xE9", 7)),
       "<FEFF00080009000A000C000D0001" + Utf16Hex("\xE9") + ">"},
      {std::make_unique<TIEPDFNameObject>("Type"), "/Type"},
      // The number sign and the delimiters must be escaped too, or the name reads differently.
      {std::make_unique<TIEPDFNameObject>("A B#"), "/A#20B#23"},
      {std::make_unique<TIEPDFNameObject>("a/b(c)[d]<e>{f}%g"), "/a#2Fb#28c#29#5Bd#5D#3Ce#3E#7Bf#7D#25g"},
      {std::make_unique<TIEPDFNameObject>(std::string("\x7F\xFF~!", 4)), "/#7F#FF~!"},
      {std::make_unique<TIEPDFArrayObject>(), "[]"},
  };
  for (Case& c : cases) EXPECT_EQ(Written(*c.object), c.expected);
}

TEST(PDFObjects, NumbersArePlainDecimalWhateverTheLocale) {
  // A null locale only queries; the name is copied because the pointer setlocale returns may be
  // overwritten by the next call.
  const char* oldLocale = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = oldLocale ? oldLocale : "C";
  // A locale with a decimal comma, where one is installed.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // The cases cover integers written without a point, negative zero written as 0, small and large
  // magnitudes without exponent notation, 15 significant digits for one third, and a value too
  // small for the printed digits, which becomes 0.
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0.5, "0.5"},         {3, "3"},           {-2.25, "-2.25"},     {0, "0"},
      {-0.0, "0"},          {1e-5, "0.00001"},  {1e20, "100000000000000000000"},
      {612.0, "612"},       {0.1, "0.1"},       {1.0 / 3, "0.333333333333333"},
      {123456.789, "123456.789"},               {1e-50, "0"},
  };
  for (const Case& c : cases) {
    TIEPDFNumericObject number(c.value);
    EXPECT_EQ(Written(number), c.expected) << c.value;
  }
  // Restores the saved locale so later tests format numbers as before; failed EXPECTs above do not
  // skip this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PDFObjects, ArraysAndDictionaries) {
  TIEPDFArrayObject array;
  array.Add(new TIEPDFNumericObject(1));
  array.Add(new TIEPDFNumericObject(2));
  // Every element is followed by a blank, the last one too, hence "[1 2 ]".
  EXPECT_EQ(Written(array), "[1 2 ]");
  // Index 2 is one past the last of two items and raises the list error instead of returning null.
  EXPECT_THROW(array.Items(2), vcl::EListError);

  TIEPDFDictionaryObject dictionary;
  dictionary.SetItem("Type", new TIEPDFNameObject("Page"));
  dictionary.SetItem("Count", new TIEPDFNumericObject(1));
  // Setting a key again replaces its value in place: a dictionary holds each key once.
  dictionary.SetItem("Type", new TIEPDFNameObject("Pages"));
  // A null value is kept as an entry and written as the keyword null.
  dictionary.SetItem("Kids", nullptr);
  EXPECT_EQ(Written(dictionary), "<< /Type /Pages\n/Count 1\n/Kids null\n>>");
  EXPECT_EQ(dictionary.Count(), 3);
  // Keys match case-sensitively and indices count from 0: Count is at 1, while "count" is not
  // found and gives -1.
  EXPECT_EQ(dictionary.IndexOf("Count"), 1);
  EXPECT_EQ(dictionary.IndexOf("count"), -1);
  EXPECT_EQ(dictionary.GetItem("Missing"), nullptr);
  // Inserted keys go where they are put, before the entries there; a present key keeps its place.
  dictionary.InsertItem(0, "First", new TIEPDFNumericObject(0));
  // After First goes in there are four entries, so index 4 is the end and Last is appended.
  dictionary.InsertItem(4, "Last", new TIEPDFNumericObject(9));
  // Count already exists, so only its value changes to 2 and the index 0 has no effect.
  dictionary.InsertItem(0, "Count", new TIEPDFNumericObject(2));
  EXPECT_EQ(Written(dictionary), "<< /First 0\n/Type /Pages\n/Count 2\n/Kids null\n/Last 9\n>>");
  // Index 6 is past the end of five entries, so the insert throws; the test then deletes the value
  // itself because the dictionary did not keep it.
  auto* stray = new TIEPDFNumericObject(5);
  EXPECT_THROW(dictionary.InsertItem(6, "Stray", stray), vcl::EListError);
  delete stray;
}

TEST(PDFObjects, StreamWritesItsLengthAndData) {
  const char data[] = "0123456789";
  TIEPDFStreamObject stream(data, 10);
  // The dictionary gets a Length equal to the data size, and the data sits between the
  // newline-terminated stream and endstream keywords.
  EXPECT_EQ(Written(stream), "<< /Length 10\n>>\nstream\n0123456789\nendstream");
  // The length follows the data whenever the object is written.
  stream.SetData("ab", 2);
  // Length stays the first entry, and later keys follow in insertion order.
  stream.Dictionary()->SetItem("Filter", new TIEPDFNameObject("ASCIIHexDecode"));
  EXPECT_EQ(Written(stream), "<< /Length 2\n/Filter /ASCIIHexDecode\n>>\nstream\nab\nendstream");
  // A default stream has no data: Length 0 and an empty line between the keywords.
  TIEPDFStreamObject empty;
  EXPECT_EQ(Written(empty), "<< /Length 0\n>>\nstream\n\nendstream");
}

TEST(PDFObjects, ContainersFreeOnlyUnsharedItems) {
  int freed = 0;
  auto shared = std::make_unique<TCountedNumber>(&freed);
  // Marked shared, this object is left alone by both containers; the unique_ptr frees it at the
  // end of the test.
  shared->Shared = true;
  {
    TIEPDFArrayObject array;
    array.Add(shared.get());
    array.Add(new TCountedNumber(&freed));
    TIEPDFDictionaryObject dictionary;
    dictionary.SetItem("A", shared.get());
    dictionary.SetItem("B", new TCountedNumber(&freed));
  }
  // Only the two unshared numbers died with the array and the dictionary; the write below needs
  // the shared one still alive.
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(Written(*shared), "1");
}

TEST(PDFObjects, PageTreeLinksCatalogPagesAndParents) {
  TIEPDFObjectList objects;
  // The catalog is object 1; contents become 2 and the page 3, as the written references show.
  TIEPDFDictionaryObject* catalog = CreatePDFCatalog(objects);
  auto* contents = AddPDFObject(objects, new TIEPDFStreamObject);
  TIEPDFPageList pages;
  CreatePDFPage(objects, pages, nullptr, contents->ObjectNumber, new TIEPDFArrayObject);
  ASSERT_EQ(pages.size(), 1u);
  // Before the tree exists the page has no Parent, and no Resources entry appears because null was
  // passed.
  EXPECT_EQ(Written(*pages[0]), "<< /Type /Page\n/MediaBox []\n/Contents 2 0 R\n>>");
  TIEPDFDictionaryObject* tree = CreatePDFPageTree(objects, pages);
  // The tree is added after the page and takes the next number, 4.
  EXPECT_EQ(tree->ObjectNumber, 4);
  EXPECT_EQ(Written(*tree), "<< /Type /Pages\n/Kids [3 0 R ]\n/Count 1\n>>");
  // Building the tree appends Parent to the page and Pages to the catalog.
  EXPECT_EQ(Written(*pages[0]), "<< /Type /Page\n/MediaBox []\n/Contents 2 0 R\n/Parent 4 0 R\n>>");
  EXPECT_EQ(Written(*catalog), "<< /Type /Catalog\n/Pages 4 0 R\n>>");
}

TEST(PDFObjects, HeaderObjectsAndTrailer) {
  TIEPDFObjectList objects;
  CreatePDFCatalog(objects);
  auto* contents = AddPDFObject(objects, new TIEPDFStreamObject);
  TIEPDFPageList pages;
  CreatePDFPage(objects, pages, nullptr, contents->ObjectNumber, new TIEPDFArrayObject);
  CreatePDFPageTree(objects, pages);
  TIEPDFObject* info = AddPDFObject(objects, new TIEPDFDictionaryObject);

  vcl::TMemoryStream stream;
  WritePDFHeader(&stream);
  EXPECT_EQ(PdfText(stream), "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
  WritePDFObjects(&stream, objects);
  std::string body = PdfText(stream);
  // Every object's recorded Offset must point at its own "N 0 obj" line in the body.
  for (auto& object : objects) {
    std::string head = std::to_string(object->ObjectNumber) + " 0 obj\n";
    EXPECT_EQ(body.substr(object->Offset, head.size()), head);
  }
  // The position after the objects is where the cross-reference table starts, which startxref must
  // name.
  int64_t xref = stream.Position();
  WritePDFTrailer(&stream, objects, info);
  std::string trailer = PdfText(stream).substr(xref);
  // Entry 0 is the free list head with generation 65535; Size 6 counts it plus the five objects.
  std::string expected = "xref\n0 6\n0000000000 65535 f \n";
  for (auto& object : objects) expected += PadLeft(std::to_string(object->Offset), 10, '0') + " 00000 n \n";
  expected += "trailer\n<< /Size 6\n/Root 1 0 R\n/Info 5 0 R\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  EXPECT_EQ(trailer, expected);
  // Six cross-reference entries of 20 bytes each.
  size_t tableStart = trailer.find("0000000000 65535 f \n");
  // Each entry is exactly 20 bytes: ten digits, blank, five digits, blank, type letter, blank and
  // newline.
  EXPECT_EQ(trailer.find("trailer") - tableStart, 6u * 20);

  // An offset that the ten digits of an entry cannot hold is refused, not wrapped.
  objects[0]->Offset = 10000000000LL;
  // 10000000000 is 10^10, the smallest offset with eleven digits.
  EXPECT_THROW(WritePDFTrailer(&stream, objects, info), vcl::EWriteError);
}

TEST(PDFObjects, PadLeft) {
  // PadLeft fills on the left up to the width and never cuts a longer text; an empty text becomes
  // all fill.
  EXPECT_EQ(PadLeft("42", 5, '0'), "00042");
  EXPECT_EQ(PadLeft("123456", 3, '0'), "123456");
  EXPECT_EQ(PadLeft("", 2, ' '), "  ");
}

TEST(PDFObjects, DocumentPassesTheCheckerAndRenders) {
  // Skips instead of failing where the external tools are absent.
  if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm is not installed";
  TImageDocument document;
  std::string dir = MakeTempDir();
  std::string pdf = dir + "/image.pdf";
  WriteFileBytes(pdf, document.Write());

  std::string output;
  // Both qpdf's exit status and its summary line must report no errors, and its output may contain
  // no warning.
  EXPECT_EQ(RunShell("qpdf --check '" + pdf + "'", &output), 0) << output;
  EXPECT_NE(output.find("No syntax or stream encoding errors"), std::string::npos) << output;
  EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;

  // The info string comes back as written, its escapes undone.
  if (HaveTool("pdfinfo")) {
    EXPECT_EQ(RunShell("pdfinfo '" + pdf + "'", &output), 0) << output;
    // The search stops before the control byte, whose printed form is left unchecked.
    EXPECT_NE(output.find("Mergeon (test) \\ "), std::string::npos) << output;
  }

  // 20 x 10 points at 72 dpi: the left half red, the right half blue.
  ASSERT_EQ(RunShell("pdftoppm -r 72 -aa no -aaVector no '" + pdf + "' '" + dir + "/page'", &output), 0) << output;
  Bytes ppm = ReadFileBytes(dir + "/page-1.ppm");
  std::string header = "P6\n20 10\n255\n";
  // The binary PPM is its header followed by three bytes per pixel with no row padding.
  ASSERT_EQ(ppm.size(), header.size() + 20 * 10 * 3);
  EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
  auto pixel = [&](int x, int y) {
    // Rows are 20 pixels of 3 bytes after the header; (2, 5) lies in the red left half, (17, 5) in
    // the blue right half.
    size_t at = header.size() + (y * 20 + x) * 3;
    return Bytes(ppm.begin() + at, ppm.begin() + at + 3);
  };
  EXPECT_EQ(pixel(2, 5), (Bytes{255, 0, 0}));
  EXPECT_EQ(pixel(17, 5), (Bytes{0, 0, 255}));
}
