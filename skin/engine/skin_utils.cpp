/*
 * Small helpers the skin engine shares: INI text split into per-section string lists and read back
 * by key, word splitting over a character set, blank trimming and substring replacement, hex and
 * float parsing, rectangle tests, published-property access by name, and a few system calls. The
 * INI readers rely on IniLinesToSections having built the list: each entry is a section name whose
 * object is a string list of that section's "key=value" lines. The other helpers are independent
 * of one another and keep no shared state.
 */
#include "skin/engine/skin_utils.h"

#include <algorithm>
#include <vector>

#include "vcl/classes/stringlist.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/desktop_fonts.h"
#include "vcl/graphics/icon.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"
#include "vcl/stdctrls/dialogs.h"

namespace skin {

// ---- INI text in string lists ----

void IniLinesToSections(const vcl::TStringList* lines, vcl::TStringList* sections) {
  if (!sections) return;
  // The section lists are ours: free the previous ones and let the list own the new ones.
  if (!sections->OwnsObjects())
    for (int i = 0; i < sections->Count(); ++i) delete sections->Objects(i);
  // Clear comes after the manual deletes; when the list already owns its objects, Clear frees them
  // itself.
  sections->Clear();
  sections->SetOwnsObjects(true);
  if (!lines) return;
  vcl::TStringList* current = nullptr;
  for (int i = 0; i < lines->Count(); ++i) {
    const std::string& line = lines->Strings(i);
    // Empty lines and ';' comment lines are skipped, and lines before the first header are dropped
    // because current is still null.
    if (line.empty() || line[0] == ';') continue;
    // A header must begin with '[' and end with ']' exactly, with no surrounding blanks. A
    // repeated header gets a list of its own, and IndexOf later finds the first one.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      auto section = std::make_unique<vcl::TStringList>();
      sections->AddObject(line.substr(1, line.size() - 2), section.get());
      // The list is released only after AddObject succeeds, so it is still freed if adding throws;
      // from here on, sections owns it.
      current = section.release();
    } else if (current) {
      current->Add(line);
    }
  }
}

std::string SectionsReadString(const vcl::TStringList* sections, const std::string& section, const std::string& key,
                               const std::string& defaultValue) {
  if (!sections) return defaultValue;
  int s = sections->IndexOf(section);
  if (s < 0) return defaultValue;
  // A null object or one that is not a string list falls back to the default.
  auto* keys = dynamic_cast<vcl::TStringList*>(sections->Objects(s));
  if (!keys) return defaultValue;
  int k = keys->IndexOfName(key);
  if (k < 0) return defaultValue;
  const std::string& line = keys->Strings(k);
  size_t eq = line.find('=');
  // A key that is present with an empty value gives an empty text, not the default: "Width=" gives
  // "".
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int32_t SectionsReadInteger(const vcl::TStringList* sections, const std::string& section, int32_t defaultValue,
                            const std::string& key) {
  // The parameter order puts the default before the key. A missing key and an unparsable value
  // both end in defaultValue.
  std::string text = SectionsReadString(sections, section, key, "");
  // C-style hex is rewritten to the '$' form StrToIntDef reads: "0x1F" becomes "$1F", which is 31.
  // A bare "0x" has size 2, stays as it is and gives the default.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
  return vcl::StrToIntDef(text, defaultValue);
}

// ---- Words ----

TacCharSet MakeCharSet(const std::string& characters) {
  TacCharSet set;
  // Each bit is indexed by the unsigned byte value, so characters above 127 set bits 128 to 255.
  for (char c : characters) set.set(uint8_t(c));
  return set;
}

namespace {

// Calls `word(start, length)` for each word until it returns false.
template <class F>
void ForEachWord(const std::string& text, const TacCharSet& delimiters, F word) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && CharInCharSet(text[i], delimiters)) ++i;
    // Trailing delimiters end the walk without producing an empty last word.
    if (i >= text.size()) return;
    size_t start = i;
    while (i < text.size() && !CharInCharSet(text[i], delimiters)) ++i;
    // A run of delimiters counts as a single break, so "a,,b" split on ',' has 2 words.
    if (!word(start, i - start)) return;
  }
}

}  // namespace

// Returns the 1-based position of the first character of word n, or 0 when n is below 1 or there
// are fewer words. For example, word 2 of " ab cd" split on ' ' is at 5.
int NthWordPos(int n, const std::string& text, const TacCharSet& delimiters) {
  if (n < 1) return 0;
  int count = 0, position = 0;
  ForEachWord(text, delimiters, [&](size_t start, size_t) {
    if (++count < n) return true;
    position = int(start) + 1;
    return false;
  });
  return position;
}

std::string GetNthWord(int n, const std::string& text, const TacCharSet& delimiters) {
  if (n < 1) return {};
  int count = 0;
  std::string result;
  ForEachWord(text, delimiters, [&](size_t start, size_t length) {
    if (++count < n) return true;
    result = text.substr(start, length);
    return false;
  });
  return result;
}

int CountWordsIn(const std::string& text, const TacCharSet& delimiters) {
  int count = 0;
  ForEachWord(text, delimiters, [&](size_t, size_t) {
    ++count;
    return true;
  });
  return count;
}

// ---- Strings ----

std::string StringOfChars(char c, int n) { return n > 0 ? std::string(size_t(n), c) : std::string(); }

// The whole text is replaced rather than filled in place; an n of 0 or less leaves it empty.
void FillStrChars(std::string& text, int n, char c) { text = StringOfChars(c, n); }

// Only spaces are trimmed, not tabs or line breaks, and an all-blank text gives an empty one.
std::string TrimTrailingBlanks(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string TrimLeadingBlanks(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

std::string TrimBlanks(const std::string& text) { return TrimLeadingBlanks(TrimTrailingBlanks(text)); }

std::string StripChar(const std::string& text, char c) {
  std::string result;
  for (char x : text)
    if (x != c) result += x;
  return result;
}

std::string ReplaceSubstr(const std::string& text, const std::string& from, const std::string& to) {
  // An empty pattern would match everywhere without advancing, so the text comes back unchanged.
  if (from.empty()) return text;
  std::string result;
  size_t i = 0;
  // Matches are found left to right and never overlap, and replaced text is not searched again:
  // "aaa" with "aa" replaced by "b" gives "ba".
  for (size_t found; (found = text.find(from, i)) != std::string::npos; i = found + from.size())
    result.append(text, i, found - i).append(to);
  return result.append(text, i, std::string::npos);
}

int64_t HexToInt64(const std::string& text) {
  std::string s = vcl::UpperCase(text);
  // A trailing 'H' suffix, as in "1FH", is dropped. A "$" or "0x" prefix is not accepted and
  // yields 0.
  if (!s.empty() && s.back() == 'H') s.pop_back();
  // Wider texts wrap around rather than overflow, like the 64-bit register they fill.
  uint64_t value = 0;
  // Only the first 255 characters are read.
  for (size_t i = 0; i < s.size() && i < 255; ++i) {
    char c = s[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // Any non-hex character makes the whole result 0, the same as "0"; an empty text also gives 0.
    if (digit < 0) return 0;
    value = value * 16 + uint64_t(digit);
  }
  return int64_t(value);
}

bool StrIsFloat(const std::string& text, long double& value) {
  // A quick character filter runs first: digits, signs, 'E' and the locale's decimal separator
  // pass, and any blank or thousand separator rejects the text before conversion.
  for (char c : text)
    if (!(c >= '0' && c <= '9') && c != '+' && c != '-' && c != 'E' && c != 'e' &&
        c != vcl::FormatSettings.DecimalSeparator)
      return false;
  long double v;
  // At most 63 characters are converted, and value is written only on success.
  if (!vcl::TextToFloat(text.substr(0, 63), v, vcl::FormatSettings)) return false;
  value = v;
  return true;
}

std::string AddThousandSeparators(const std::string& text, bool insert) {
  // A leading sign is set aside. The digits run up to the decimal separator or an exponent, and
  // everything from there on is kept as it stands.
  size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  size_t end = start;
  while (end < text.size() && text[end] != vcl::FormatSettings.DecimalSeparator && text[end] != 'E' &&
         text[end] != 'e')
    ++end;
  std::string result = text.substr(end);
  int placed = 0;
  // The integer digits are walked from the right, with a separator before every third, so
  // "-1234567.5" with ',' becomes "-1,234,567.5". With insert false the text is rebuilt unchanged.
  for (size_t i = end; i > start; --i) {
    if (insert && placed > 0 && placed % 3 == 0) result.insert(result.begin(), vcl::FormatSettings.ThousandSeparator);
    result.insert(result.begin(), text[i - 1]);
    ++placed;
  }
  return text.substr(0, start) + result;
}

// ---- Rectangles ----

bool RectIntersects(const vcl::TRect& a, const vcl::TRect& b) {
  // An empty or inverted b never intersects, though a gets no such check. Rectangles whose edges
  // only touch do not intersect.
  if (b.right <= b.left || b.bottom <= b.top) return false;
  return !(a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left || b.right <= a.left);
}

bool RectContainsRect(const vcl::TRect& outer, const vcl::TRect& inner) {
  auto inside = [&](int32_t x, int32_t y) {
    // Bounds are inclusive on all four sides, unlike RectIntersects, so a rectangle equal to outer
    // counts as contained.
    return x >= outer.left && x <= outer.right && y >= outer.top && y <= outer.bottom;
  };
  return inside(inner.left, inner.top) && inside(inner.right, inner.bottom);
}

void FillBmpBgInfo(vcl::TBitmap* bitmap, int32_t x, int32_t y, TsBackgroundInfo& info) {
  // The bitmap pointer is stored as given and not owned, so the bitmap must outlive the info.
  info.Bitmap = bitmap;
  info.X = x;
  info.Y = y;
  info.FillColor = SkinKeyColor;
  info.Ready = true;
}

// ---- Published properties ----

namespace {

const vcl::TPropInfo* FindProp(vcl::TObject* object, const std::string& name) {
  return object ? vcl::GetPropInfo(object, name) : nullptr;
}

std::vector<std::string> SplitSet(const std::string& text) {
  std::vector<std::string> elements;
  size_t i = 0;
  // The <= test runs one pass past the last comma, so the final element is read. Blank elements
  // from ", ," or an empty text are dropped.
  while (i <= text.size()) {
    size_t comma = text.find(',', i);
    if (comma == std::string::npos) comma = text.size();
    std::string element = TrimBlanks(text.substr(i, comma - i));
    if (!element.empty()) elements.push_back(element);
    i = comma + 1;
  }
  return elements;
}

}  // namespace

bool ControlHasProp(vcl::TObject* object, const std::string& name) { return FindProp(object, name) != nullptr; }

vcl::TObject* GetObjPropByName(vcl::TObject* object, const std::string& name) {
  const vcl::TPropInfo* prop = FindProp(object, name);
  // Only class-typed properties are read; a missing property or one of any other kind gives null.
  if (!prop || prop->Kind != vcl::tkClass) return nullptr;
  return vcl::GetObjectProp(object, prop);
}

int64_t GetOrdPropByName(vcl::TObject* object, const std::string& name) {
  const vcl::TPropInfo* prop = FindProp(object, name);
  // -1 means no readable property, and it cannot be told apart from a property that really holds
  // -1.
  if (!prop || !prop->GetOrd) return -1;
  return vcl::GetOrdProp(object, prop);
}

void SetOrdPropByName(vcl::TObject* object, const std::string& name, int64_t value) {
  const vcl::TPropInfo* prop = FindProp(object, name);
  if (prop && prop->SetOrd) vcl::SetOrdProp(object, prop, value);
}

bool PropSetContains(vcl::TObject* object, const std::string& property, const std::string& element) {
  const vcl::TPropInfo* prop = FindProp(object, property);
  if (!prop || prop->Kind != vcl::tkSet) return false;
  int64_t value = vcl::GetOrdProp(object, prop);
  // The ordinal value is read as a bit set, with bit n standing for enum name n; only the first 32
  // names are tested.
  for (size_t bit = 0; bit < 32 && bit < prop->EnumNames.size(); ++bit)
    if ((value >> bit) & 1 && prop->EnumNames[bit] == element) return true;
  return false;
}

void ChangeSetPropElem(vcl::TObject* object, const std::string& property, const std::string& element, bool include) {
  const vcl::TPropInfo* prop = FindProp(object, property);
  if (!prop || prop->Kind != vcl::tkSet || !prop->SetOrd) return;
  // Whole element names are compared, so "dkBlend" is not taken for "dkBlended".
  std::vector<std::string> elements = SplitSet(vcl::GetSetProp(object, prop));
  auto found = std::find(elements.begin(), elements.end(), element);
  // Nothing is written when the element is already present for an include, or already absent for
  // an exclude.
  if (include == (found != elements.end())) return;
  if (include)
    elements.push_back(element);
  else
    elements.erase(found);
  std::string text;
  for (const std::string& e : elements) text += (text.empty() ? "" : ",") + e;
  try {
    vcl::SetSetProp(object, prop, text);
  } catch (const vcl::Exception&) {
    // An element name the set does not know: the property stays as it was.
  }
}

// ---- System and files ----

namespace {

// Read wide: the face name comes as the platform keeps it, whatever the code page, and the
// caption texts are drawn wide in it.
bool CaptionFont(LOGFONTW& font) {
  NONCLIENTMETRICSW metrics;
  if (!vcl::DesktopNonClientMetrics(metrics)) return false;
  // The caption font comes from the desktop's non-client metrics; a negative lfHeight means a
  // character height rather than a cell height.
  font = metrics.lfCaptionFont;
  return true;
}

}  // namespace

int32_t GetCaptionFontHeight() {
  LOGFONTW font;
  return CaptionFont(font) ? font.lfHeight : 0;
}

HFONT CreateCaptionFont() {
  LOGFONTW font;
  // The caller owns the returned font handle and must release it; the result is null when the
  // metrics cannot be read.
  return CaptionFont(font) ? CreateFontIndirectW(&font) : nullptr;
}

bool IsWindowsXPOrLater() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return false;
  // True from version 5.1 on: 5.0 itself is excluded and any higher major version is included.
  return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion > 0);
}

void DelayWithMessages(uint32_t ms) {
  DWORD start = GetTickCount();
  do {
    if (vcl::Application) vcl::Application->ProcessMessages();
    // The loop sleeps only while time remains, so a zero delay still pumps messages once. The
    // unsigned tick difference stays correct across the counter's wrap.
    if (GetTickCount() - start < ms) Sleep(1);
  } while (GetTickCount() - start < ms);
}

std::string NormalizeDirectory(const std::string& path) {
  // Asked of the name's letters, not its last byte: under a double-byte code page that byte can
  // be the second half of a letter with the value of a backslash.
  const int last = int(path.size());
  // IsDelimiter takes a 1-based index, so last names the final character.
  if (path.empty() || vcl::IsDelimiter("\\", path, last)) return path;
  if (vcl::IsDelimiter("/", path, last)) return path.substr(0, path.size() - 1) + "\\";
  // A single character is taken as a drive letter: "C" becomes "C:\".
  return path.size() == 1 ? path + ":\\" : path + "\\";
}

// ExtractFilePath keeps the trailing backslash of the program's own path.
std::string GetProgramDirectory() { return vcl::ExtractFilePath(vcl::ParamStr(0)); }

int FindFirstEntry(const std::string& path, int attr, vcl::TSearchRec& rec) { return vcl::FindFirst(path, attr, rec); }
int FindNextEntry(vcl::TSearchRec& rec) { return vcl::FindNext(rec); }
void FindCloseEntry(vcl::TSearchRec& rec) { vcl::FindClose(rec); }

std::unique_ptr<vcl::TIcon> ShellFileIcon(const std::string& fileName, uint32_t flags) {
  if (!vcl::FileExists(fileName)) return nullptr;
  // The shell is queried through its wide API, with the name converted from the ANSI code page.
  const std::u16string name = vcl::AnsiToUtf16(fileName);
  SHFILEINFOW info{};
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(name.c_str()), 0, &info, sizeof info,
                      SHGFI_ICON | (flags & SHGFI_SMALLICON)) ||
      !info.hIcon)
    return nullptr;
  auto icon = std::make_unique<vcl::TIcon>();
  icon->SetHandle(info.hIcon);
  // An icon that comes out empty counts as failure; otherwise the caller owns the returned icon.
  if (icon->Empty()) return nullptr;
  return icon;
}

// A warning dialog with a single OK button and no help context.
void ShowLibraryMessage(const std::string& text) { vcl::MessageDlg(text, vcl::mtWarning, {vcl::mbOK}, 0); }

void ShowAlertMessage() { ShowLibraryMessage("Alert"); }

}  // namespace skin
