/*
 * Serialises a PDF object model: each object kind's WriteTo stores the stream position in Offset
 * and sends its PDF text to the stream at once. Arrays and dictionaries own their children unless
 * a child is Shared, and free them from last to first. Indirect objects are numbered by their
 * place in the object list, and the builders add the catalog, pages and page tree to that list.
 * WritePDFHeader, WritePDFObjects and WritePDFTrailer must run in that order: the trailer's table
 * reads the Offsets that WritePDFObjects leaves, and it names object 1 as the root.
 */
#include "imaging/metadata/pdf_objects.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

namespace {

// PDF readers accept neither exponents nor endless fractions; digits this far below the point
// say nothing at the scale of a page.
constexpr int kMaxFractionDigits = 40;
// A cross-reference entry holds the offset in exactly ten digits.
constexpr int64_t kMaxXRefOffset = 9999999999LL;

// Null is ignored; a Shared object belongs to its creator, so the container leaves it alone.
void FreeUnshared(TIEPDFObject* object) {
  if (object && !object->Shared) delete object;
}

bool IsNameDelimiter(uint8_t c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}':
    case '/': case '%': case '#':
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- texts ----

std::string PDFNumberText(double value) {
  // PDF numbers have no form for infinity or NaN, so these are written as 0, like zero itself.
  if (!std::isfinite(value) || value == 0) return "0";
  // The decimal exponent of the value rounded to 15 significant digits.
  char sci[64];
  // Precision 14 in scientific form gives 15 significant digits, e.g. 1234.5 gives
  // "1.23450000000000e+03", whose exponent is 3.
  auto sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
  const char* e = static_cast<const char*>(std::memchr(sci, 'e', sciEnd - sci));
  int exponent = 0;
  // from_chars takes no leading '+', so it is skipped; a '-' is parsed, e.g. "e-05" gives -5.
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, sciEnd, exponent);
  // 15 significant digits need 14 - exponent digits after the point: 11 for 1234.5 and 19 for
  // 1e-5. The count is clamped to 0 .. 40, so values above 1e15 print as integers and values far
  // below 1e-40 round to zero.
  int fraction = 14 - exponent;
  if (fraction < 0) fraction = 0;
  if (fraction > kMaxFractionDigits) fraction = kMaxFractionDigits;
  // The largest double has 309 integer digits; with a sign, the point and 40 fraction digits it
  // fits in 400 bytes.
  char fixed[400];
  auto fixedEnd = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, fraction).ptr;
  std::string text(fixed, fixedEnd);
  // Zeros are trimmed only after a point, so "100" stays whole while "2.50000000000" becomes "2.5"
  // and "3.000" becomes "3".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value that rounds away at 40 digits trims to "-0".
  if (text == "-0") text = "0";
  return text;
}

// Backslash and parentheses are escaped so the literal stays balanced, and control characters get
// their named escapes; any other byte, high bytes included, passes through unchanged.
std::string PDFEscapeString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PDFEscapeName(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    // Outside the printable range, and the delimiters and "#" itself, a name byte must be
    // written as a hexadecimal escape or the name ends (or reads differently) there.
    if (c < 33 || c > 126 || IsNameDelimiter(c)) {
      // Two uppercase hex digits, high nibble first: a space (32) becomes "#20" and "#" becomes
      // "#23".
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string PadLeft(const std::string& text, int32_t length, char character) {
  // Text already at or beyond the length is returned unchanged and never truncated; "1234" padded
  // to 10 with '0' gives "0000001234".
  if (static_cast<int32_t>(text.size()) >= length) return text;
  return std::string(length - text.size(), character) + text;
}

void WritePDFText(vcl::TStream* stream, const std::string& text) {
  // Empty text makes no write call.
  if (!text.empty()) stream->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void WritePDFLine(vcl::TStream* stream, const std::string& text) {
  WritePDFText(stream, text);
  static const char kLineFeed = '\n';
  // Lines end with a single line feed.
  stream->WriteBuffer(&kLineFeed, 1);
}

// A missing value is PDF's null object.
static void WriteValue(vcl::TStream* stream, TIEPDFObject* value) {
  if (value)
    value->WriteTo(stream);
  else
    WritePDFText(stream, "null");
}

// ---- simple kinds ----

void TIEPDFRefObject::WriteTo(vcl::TStream* stream) {
  // Set before writing, so Offset is the position of the object's first byte. WritePDFObjects
  // overwrites it for indirect objects afterwards.
  Offset = stream->Position();
  WritePDFText(stream, std::to_string(Number) + " " + std::to_string(Generation) + " R");
}

void TIEPDFNumericObject::WriteTo(vcl::TStream* stream) {
  Offset = stream->Position();
  WritePDFText(stream, PDFNumberText(Value));
}

void TIEPDFBooleanObject::WriteTo(vcl::TStream* stream) {
  Offset = stream->Position();
  WritePDFText(stream, Value ? "true" : "false");
}

// A literal string's bytes are read as the document's own encoding, which agrees with the
// program's code page only on printable ASCII: any other text goes out as UTF-16 (big-endian after
// its byte order mark, the form every reader takes for text outside that encoding), converted
// from the code page, so that a reader shows the characters that were meant.
std::string PDFTextString(const std::string& text) {
  // char may be signed, but a byte above 0x7E fails the test either way. Empty text counts as
  // printable and becomes "()".
  const bool printableAscii = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (printableAscii) return "(" + PDFEscapeString(text) + ")";
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  for (char16_t unit : vcl::AnsiToUtf16(text)) {
    // Each UTF-16 unit becomes four uppercase hex digits, most significant first; unit 0x00E9
    // gives "00E9".
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 15];
  }
  return out + ">";
}

void TIEPDFStringObject::WriteTo(vcl::TStream* stream) {
  Offset = stream->Position();
  WritePDFText(stream, PDFTextString(Value));
}

void TIEPDFNameObject::WriteTo(vcl::TStream* stream) {
  Offset = stream->Position();
  WritePDFText(stream, "/" + PDFEscapeName(Value));
}

// ---- array ----

TIEPDFArrayObject::~TIEPDFArrayObject() {
  // Reverse order, matching the destructor comment in the header; Shared items survive.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) FreeUnshared(*it);
}

TIEPDFObject* TIEPDFArrayObject::Add(TIEPDFObject* item) {
  // No null check; a null item is written as PDF null by WriteValue.
  items_.push_back(item);
  return item;
}

TIEPDFObject* TIEPDFArrayObject::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw vcl::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index];
}

void TIEPDFArrayObject::WriteTo(vcl::TStream* stream) {
  Offset = stream->Position();
  WritePDFText(stream, "[");
  // Each item is followed by one blank, so a box reads "[0 0 612 792 ]".
  for (TIEPDFObject* item : items_) {
    WriteValue(stream, item);
    WritePDFText(stream, " ");
  }
  WritePDFText(stream, "]");
}

// ---- dictionary ----

TIEPDFDictionaryObject::~TIEPDFDictionaryObject() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) FreeUnshared(it->second);
}

// Setting a key to the pointer it already holds does nothing, so the value is not freed while it
// is still held. A new key is appended and keeps insertion order.
TIEPDFObject* TIEPDFDictionaryObject::SetItem(const std::string& key, TIEPDFObject* value) {
  int32_t index = IndexOf(key);
  if (index < 0) {
    entries_.emplace_back(key, value);
  } else if (entries_[index].second != value) {
    FreeUnshared(entries_[index].second);
    entries_[index].second = value;
  }
  return value;
}

TIEPDFObject* TIEPDFDictionaryObject::InsertItem(int32_t index, const std::string& key, TIEPDFObject* value) {
  // A key already present keeps its place, and the index is then ignored.
  if (IndexOf(key) >= 0) return SetItem(key, value);
  // Count itself is accepted as an append; any other index must name an existing entry.
  if (index != Count()) CheckIndex(index);
  entries_.emplace(entries_.begin() + index, key, value);
  return value;
}

// Linear search; SetItem and InsertItem keep keys unique, so the first match is the only one.
int32_t TIEPDFDictionaryObject::IndexOf(const std::string& key) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return static_cast<int32_t>(i);
  return -1;
}

TIEPDFObject* TIEPDFDictionaryObject::GetItem(const std::string& key) const {
  int32_t index = IndexOf(key);
  // Also nil for a key that is present with a null value.
  return index < 0 ? nullptr : entries_[index].second;
}

void TIEPDFDictionaryObject::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count()) throw vcl::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TIEPDFDictionaryObject::Keys(int32_t index) const {
  CheckIndex(index);
  return entries_[index].first;
}

TIEPDFObject* TIEPDFDictionaryObject::Values(int32_t index) const {
  CheckIndex(index);
  return entries_[index].second;
}

void TIEPDFDictionaryObject::WriteTo(vcl::TStream* stream) {
  Offset = stream->Position();
  WritePDFText(stream, "<< ");
  for (auto& [key, value] : entries_) {
    // Keys are escaped like names so that no key can end the dictionary early.
    WritePDFText(stream, "/" + PDFEscapeName(key) + " ");
    WriteValue(stream, value);
    // One entry per line: key, value, line feed.
    WritePDFLine(stream, "");
  }
  WritePDFText(stream, ">>");
}

// ---- stream ----

TIEPDFStreamObject::TIEPDFStreamObject() : dictionary_(new TIEPDFDictionaryObject) {
  // A placeholder so that the dictionary always holds "Length", even before any data is set.
  dictionary_->SetItem("Length", new TIEPDFNumericObject(0));
}

TIEPDFStreamObject::TIEPDFStreamObject(const void* data, int32_t length) : TIEPDFStreamObject() {
  SetData(data, length);
}

// Deleting the dictionary frees its unshared values, "Length" included.
TIEPDFStreamObject::~TIEPDFStreamObject() { delete dictionary_; }

void TIEPDFStreamObject::SetData(const void* data, int32_t length) {
  // A negative length, or a null pointer with bytes to copy, is rejected; null with length 0 gives
  // empty data.
  if (length < 0 || (length > 0 && !data)) throw vcl::EInvalidArgument("Invalid PDF stream data");
  auto bytes = static_cast<const uint8_t*>(data);
  data_.assign(bytes, bytes + length);
}

void TIEPDFStreamObject::WriteTo(vcl::TStream* stream) {
  Offset = stream->Position();
  // Recomputed on every write, so the length always matches the data; SetItem frees the previous
  // number. 1000 bytes give "/Length 1000".
  dictionary_->SetItem("Length", new TIEPDFNumericObject(static_cast<double>(data_.size())));
  dictionary_->WriteTo(stream);
  // The line feed ends the dictionary's line; the data starts after the "stream" line, and another
  // line feed comes before "endstream".
  WritePDFLine(stream, "");
  WritePDFLine(stream, "stream");
  if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<int32_t>(data_.size()));
  WritePDFLine(stream, "");
  WritePDFText(stream, "endstream");
}

// ---- document ----

TIEPDFObject* AddPDFObject(TIEPDFObjectList& objects, TIEPDFObject* object) {
  objects.emplace_back(object);
  // The number is the list size after the push, so the first object registered is 1 and numbers
  // follow registration order.
  object->ObjectNumber = static_cast<int32_t>(objects.size());
  return object;
}

TIEPDFDictionaryObject* CreatePDFCatalog(TIEPDFObjectList& objects) {
  // It must be registered first, so that it becomes object 1, the root the trailer names.
  auto* catalog = new TIEPDFDictionaryObject;
  catalog->SetItem("Type", new TIEPDFNameObject("Catalog"));
  AddPDFObject(objects, catalog);
  return catalog;
}

void CreatePDFPage(TIEPDFObjectList& objects, TIEPDFPageList& pages, const TIEPDFObject* resources,
                   int32_t contentsNumber, TIEPDFArrayObject* mediaBox) {
  auto* page = new TIEPDFDictionaryObject;
  page->SetItem("Type", new TIEPDFNameObject("Page"));
  // The reference uses resources->ObjectNumber as it is at this call.
  if (resources) page->SetItem("Resources", new TIEPDFRefObject(resources->ObjectNumber, 0));
  page->SetItem("MediaBox", mediaBox);
  page->SetItem("Contents", new TIEPDFRefObject(contentsNumber, 0));
  AddPDFObject(objects, page);
  pages.push_back(page);
}

TIEPDFDictionaryObject* CreatePDFPageTree(TIEPDFObjectList& objects, const TIEPDFPageList& pages) {
  auto* tree = new TIEPDFDictionaryObject;
  // Registered before the kids are linked, so its number is known for each page's "Parent". With
  // catalog 1 and pages 2 and 3, the tree is 4, "Kids" is [2 0 R 3 0 R ] and each page gets
  // /Parent 4 0 R.
  AddPDFObject(objects, tree);
  tree->SetItem("Type", new TIEPDFNameObject("Pages"));
  auto* kids = new TIEPDFArrayObject;
  for (TIEPDFDictionaryObject* page : pages) {
    kids->Add(new TIEPDFRefObject(page->ObjectNumber, 0));
    page->SetItem("Parent", new TIEPDFRefObject(tree->ObjectNumber, 0));
  }
  tree->SetItem("Kids", kids);
  tree->SetItem("Count", new TIEPDFNumericObject(static_cast<double>(pages.size())));
  // The list is not empty, since the tree was just added. The first object gets "Pages" if it is
  // any dictionary other than the tree itself; its "Type" is not checked.
  if (auto* catalog = dynamic_cast<TIEPDFDictionaryObject*>(objects.front().get()); catalog && catalog != tree)
    catalog->SetItem("Pages", new TIEPDFRefObject(tree->ObjectNumber, 0));
  return tree;
}

void WritePDFHeader(vcl::TStream* stream) {
  WritePDFLine(stream, "%PDF-1.4");
  // Four bytes above 127, as the header comment requires.
  WritePDFLine(stream, "%\xC8\xD2\xF0\xFE");
}

void WritePDFObjects(vcl::TStream* stream, TIEPDFObjectList& objects) {
  for (auto& object : objects) {
    // Taken before the "N 0 obj" line. WriteTo sets Offset to the body's position, so the
    // assignment after it must come last.
    int64_t position = stream->Position();
    WritePDFLine(stream, std::to_string(object->ObjectNumber) + " 0 obj");
    object->WriteTo(stream);
    WritePDFLine(stream, "");
    WritePDFLine(stream, "endobj");
    object->Offset = position;
  }
}

void WritePDFTrailer(vcl::TStream* stream, const TIEPDFObjectList& objects, const TIEPDFObject* info) {
  int64_t xref = stream->Position();
  // One more than the object count, for the free entry 0.
  std::string size = std::to_string(objects.size() + 1);
  WritePDFLine(stream, "xref");
  WritePDFLine(stream, "0 " + size);
  // Each cross-reference line is 20 bytes: ten digits, a space, five digits, a space, a letter, a
  // space and a line feed.
  WritePDFLine(stream, "0000000000 65535 f ");
  for (const auto& object : objects) {
    if (object->Offset < 0 || object->Offset > kMaxXRefOffset)
      throw vcl::EWriteError("PDF object offset too large for the cross-reference table");
    WritePDFLine(stream, PadLeft(std::to_string(object->Offset), 10, '0') + " 00000 n ");
  }
  WritePDFLine(stream, "trailer");
  WritePDFLine(stream, "<< /Size " + size);
  // Valid only because the catalog is registered first.
  WritePDFLine(stream, "/Root 1 0 R");
  if (info) WritePDFLine(stream, "/Info " + std::to_string(info->ObjectNumber) + " 0 R");
  WritePDFLine(stream, ">>");
  WritePDFLine(stream, "startxref");
  // The byte position of the "xref" keyword, taken before it was written.
  WritePDFLine(stream, std::to_string(xref));
  WritePDFLine(stream, "%%EOF");
}

}  // namespace imaging
