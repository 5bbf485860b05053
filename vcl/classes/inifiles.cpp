/*
 * Reads and writes typed values (integers, booleans, floats, dates, times, wide strings, binary
 * data) in ini files by turning each one into text and back. TCustomIniFile does the conversions
 * and leaves storage to the virtual string and section calls. TIniFile stores through the
 * platform's wide profile calls. It skips a write when the file already holds the same value, and
 * sends every change through ChangeProfileFile. TMemIniFile keeps sections and lines in memory,
 * loads them when it is constructed, and writes them all back on UpdateFile. Dates and times are
 * parsed by DateTimeScanner using the separators and order in FormatSettings.
 */
#include "vcl/classes/inifiles.h"

#include <cctype>
#include <limits>

#include "vcl/classes/profile_file_change.h"
#include "vcl/classes/stringlist.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

// Indexed by nibble. WriteBinaryStream therefore writes upper-case digits, while HexValue accepts
// either case when reading.
const char kHexDigits[] = "0123456789ABCDEF";

// Returns -1 for a non-digit so that HexToBytes can reject the whole text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes pairs of hex digits; false for anything else.
bool HexToBytes(const std::string& text, std::string& bytes) {
  // An odd length would leave half a byte, so "ABC" fails. Empty text gives zero bytes and true.
  if (text.size() % 2 != 0) return false;
  bytes.resize(text.size() / 2);
  // Byte i takes its high nibble from character 2i and its low nibble from 2i+1, so "1F" gives
  // 1*16+15 = 31.
  for (size_t i = 0; i < bytes.size(); ++i) {
    int high = HexValue(text[2 * i]);
    int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return true;
}

// Either character alone would split a stored value across two lines of the file.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// How many years before the current one the two-digit-year window begins (used in Date).
const int kTwoDigitYearCenturyWindow = 50;

// A cursor over date and time text; blanks before each part are skipped.
class DateTimeScanner {
 public:
  // Holds only a reference to the text, so the string must outlive the scanner. The Parse
  // functions pass their own parameter.
  explicit DateTimeScanner(const std::string& text) : text_(text) {}

  // Trailing blanks are skipped first, so "1/2/2020  " still counts as fully read.
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  size_t Position() const { return pos_; }

  // Up to four digits; `digits` tells how many there were.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    value = 0;
    digits = 0;
    // Stops after four digits, so "20201" gives 2020 and leaves "1" behind; AtEnd or the next
    // separator check then fails. Leading zeros count as digits, so "05" has two.
    while (pos_ < text_.size() && digits < 4 && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    return digits > 0;
  }

  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Word(const std::string& word) {
    SkipBlanks();
    // Compares case-insensitively. An empty word never matches, so an empty TimeAMString falls
    // through to the literal "AM".
    if (word.empty() || !SameText(text_.substr(pos_, word.size()), word)) return false;
    pos_ += word.size();
    return true;
  }

  bool Date(TDateTime& value) {
    int n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
    // The separator comes from the current FormatSettings, so text written under other settings
    // does not parse.
    const char separator = FormatSettings.DateSeparator;
    if (!Number(n[0], digits[0]) || !Char(separator) || !Number(n[1], digits[1])) return false;
    // The third part is optional: "3/4" is a two-part date.
    bool threeParts = Char(separator);
    if (threeParts && !Number(n[2], digits[2])) return false;

    SYSTEMTIME now;
    GetLocalTime(&now);
    // With no year part the current year is used. yearDigits stays 4 so that the two-digit window
    // is not applied.
    int year = now.wYear, month, day, yearDigits = 4;
    // With order 'D', "3/4/21" gives day 3, month 4, year 21 before the window. With 'Y' and only
    // two parts, the parts are month then day.
    switch (DateOrder()) {
      case 'Y':  // year first; without one, month and day
        if (threeParts) {
          year = n[0], month = n[1], day = n[2], yearDigits = digits[0];
        } else {
          month = n[0], day = n[1];
        }
        break;
      case 'D':
        day = n[0], month = n[1];
        if (threeParts) year = n[2], yearDigits = digits[2];
        break;
      default:
        month = n[0], day = n[1];
        if (threeParts) year = n[2], yearDigits = digits[2];
        break;
    }
    // A two-digit year falls in the hundred years from 50 years ago.
    if (yearDigits <= 2) {
      // Example in 2024: centuryBase is 1974. Year 21 becomes 1921, which is below 1974, so it
      // becomes 2021. Year 80 becomes 1980 and stays.
      int centuryBase = now.wYear - kTwoDigitYearCenturyWindow;
      year += centuryBase / 100 * 100;
      if (year < centuryBase) year += 100;
    }
    // Impossible dates such as month 13 or February 30 fail here rather than wrap.
    return TryEncodeDate(year, month, day, value);
  }

  bool Time(TDateTime& value) {
    int hour, minute = 0, second = 0, msec = 0, digits;
    if (!Number(hour, digits)) return false;
    // Minutes, seconds and the fraction each need the separator before them, so "9" alone means
    // 9:00:00.
    if (Char(FormatSettings.TimeSeparator)) {
      if (!Number(minute, digits)) return false;
      if (Char(FormatSettings.TimeSeparator)) {
        if (!Number(second, digits)) return false;
        if (Char(FormatSettings.DecimalSeparator) && !Number(msec, digits)) return false;
      }
    }
    // The localized AM and PM strings are tried before the literal English ones.
    int baseHour = -1;
    if (Word(FormatSettings.TimeAMString) || Word("AM"))
      baseHour = 0;
    else if (Word(FormatSettings.TimePMString) || Word("PM"))
      baseHour = 12;
    if (baseHour >= 0) {
      // On the 12-hour clock, hours 1 to 12 are valid. "12 AM" gives 12 % 12 + 0 = 0 and "1 PM"
      // gives 13, while "0 AM" and "13 PM" fail.
      if (hour == 0 || hour > 12) return false;
      hour = hour % 12 + baseHour;
    }
    return TryEncodeTime(hour, minute, second, msec, value);
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  // 'Y', 'M' or 'D': which part ShortDateFormat puts first.
  static char DateOrder() {
    // The first Y, E, M or D letter decides. "dd/mm/yyyy" gives 'D', "yyyy-mm-dd" gives 'Y', and a
    // format with none of them falls back to 'M'.
    for (char c : FormatSettings.ShortDateFormat) {
      char upper = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      if (upper == 'E' || upper == 'Y') return 'Y';
      if (upper == 'M' || upper == 'D') return upper;
    }
    return 'M';
  }

  // A reference, not a copy; see the constructor.
  const std::string& text_;
  size_t pos_ = 0;
};

// The value of a key as `convert` reads its text; the default for an absent value or for text
// that does not convert.
template <class Convert>
double ReadConverted(TCustomIniFile& ini, const std::string& section, const std::string& ident,
                     double defaultValue, Convert convert) {
  std::string text = ini.ReadString(section, ident, "");
  double value;
  // An empty value counts as absent, so a key set to "" also yields the default.
  return !text.empty() && convert(text, value) ? value : defaultValue;
}

}  // namespace

bool TCustomIniFile::ParseDate(const std::string& text, TDateTime& value) {
  DateTimeScanner scanner(text);
  // The whole text must be used up, so "1/2/2020x" fails even though its date part parses.
  return scanner.Date(value) && scanner.AtEnd();
}

bool TCustomIniFile::ParseTime(const std::string& text, TDateTime& value) {
  DateTimeScanner scanner(text);
  return scanner.Time(value) && scanner.AtEnd();
}

bool TCustomIniFile::ParseDateTime(const std::string& text, TDateTime& value) {
  DateTimeScanner dateFirst(text);
  TDateTime date, time = 0;
  // Accepts a date alone or a date followed by a time, such as "1/2/2020 10:30".
  if (dateFirst.Date(date) && (dateFirst.AtEnd() || (dateFirst.Time(time) && dateFirst.AtEnd()))) {
    // Before 1899-12-30 the day counts back while the time of day still runs forward.
    value = date >= 0 ? date + time : date - time;
    return true;
  }
  // Text that is not a date is tried as a time alone, which leaves the date part at 0.
  return ParseTime(text, value);
}

// TCustomIniFile -----------------------------------------------------------------------------

void TCustomIniFile::CheckStorable(const std::string& section, const std::string& ident,
                                   const std::string& value) const {
  // Enforces the line-based file layout: a line break anywhere would turn part of the entry into a
  // new line.
  if (HasLineBreak(section))
    throw EIniFileException(Format("Invalid section name '%s' for %s", section, fileName_));
  // An '=' in a key would move the split between key and value on reading. A leading '[' reads as
  // a section header and a leading ';' as a comment, as SetStrings treats them.
  if (HasLineBreak(ident) || ident.find('=') != std::string::npos ||
      (!ident.empty() && (ident[0] == '[' || ident[0] == ';')))
    throw EIniFileException(Format("Invalid key name '%s' for %s", ident, fileName_));
  if (HasLineBreak(value))
    throw EIniFileException(Format("Invalid value for '%s' in %s: it holds a line break", ident, fileName_));
}

std::u16string TCustomIniFile::ReadWideString(const std::string& section, const std::string& ident,
                                              const std::u16string& defaultValue) {
  std::string ansiDefault;
  if (!Utf16ToAnsiExactly(defaultValue, ansiDefault)) {
    // A default the code page cannot hold comes back whole when the key is missing.
    if (!ValueExists(section, ident)) return defaultValue;
    // The key exists, so the default cannot be returned; an empty one is enough for ReadString.
    ansiDefault.clear();
  }
  return AnsiToUtf16(ReadString(section, ident, ansiDefault));
}

void TCustomIniFile::WriteWideString(const std::string& section, const std::string& ident,
                                     const std::u16string& value) {
  std::string ansi;
  // Raises instead of writing a lossy conversion that would read back differently.
  if (!Utf16ToAnsiExactly(value, ansi))
    throw EIniFileException(Format("Unable to write to %s: the value of '%s' has characters the code page lacks",
                                   fileName_, ident));
  WriteString(section, ident, ansi);
}

int32_t TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                    int32_t defaultValue) {
  std::string text = ReadString(section, ident, "");
  // "0x1F" is rewritten to "$1F" before StrToIntDef. "0x" alone (size 2) is left as it is.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = "$" + text.substr(2);
  return StrToIntDef(text, defaultValue);
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& ident,
                                  int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& ident,
                              bool defaultValue) {
  // Any nonzero integer reads as true, "2" included. Non-numeric text gives the default through
  // ReadInteger.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident,
                                 double defaultValue) {
  return ReadConverted(*this, section, ident, defaultValue,
                       [](const std::string& text, double& value) { return TryStrToFloat(text, value); });
}

void TCustomIniFile::WriteFloat(const std::string& section, const std::string& ident,
                                double value) {
  // The usual 15 digits, unless they do not give the same double back.
  std::string text = FloatToStr(value);
  double check;
  // 17 significant digits are enough to give back any double exactly, so the fallback always
  // round-trips.
  if (!TryStrToFloat(text, check) || check != value) text = FloatToStrF(value, ffGeneral, 17, 0);
  WriteString(section, ident, text);
}

TDateTime TCustomIniFile::ReadDate(const std::string& section, const std::string& ident,
                                   TDateTime defaultValue) {
  return ReadConverted(*this, section, ident, defaultValue, ParseDate);
}

TDateTime TCustomIniFile::ReadDateTime(const std::string& section, const std::string& ident,
                                       TDateTime defaultValue) {
  return ReadConverted(*this, section, ident, defaultValue, ParseDateTime);
}

TDateTime TCustomIniFile::ReadTime(const std::string& section, const std::string& ident,
                                   TDateTime defaultValue) {
  return ReadConverted(*this, section, ident, defaultValue, ParseTime);
}

void TCustomIniFile::WriteDate(const std::string& section, const std::string& ident,
                               TDateTime value) {
  // Written with the current format settings, which is what ParseDate expects when reading back.
  WriteString(section, ident, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(const std::string& section, const std::string& ident,
                                   TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

void TCustomIniFile::WriteTime(const std::string& section, const std::string& ident,
                               TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

int32_t TCustomIniFile::StoreBytes(TStream* stream, const std::string& bytes) {
  // Memory streams are moved back to where writing began so the caller can read the stored bytes
  // at once. Other streams are left after the data.
  int64_t start = stream->Position();
  stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (stream->InheritsFrom(TCustomMemoryStream::StaticClass())) stream->SetPosition(start);
  return static_cast<int32_t>(bytes.size());
}

std::string TCustomIniFile::TakeBytes(TStream* stream, const std::string& ident) const {
  int64_t start = stream->Position();
  // Takes everything from the current position to the end. A position past the end gives zero
  // bytes.
  int64_t count = stream->Size() - start;
  if (count < 0) count = 0;
  // Two hex digits per byte must fit in one value.
  if (count > std::numeric_limits<int32_t>::max() / 2)
    throw EIniFileException(Format("Binary data for '%s' is too large for %s", ident, fileName_));
  std::string bytes(static_cast<size_t>(count), '\0');
  stream->ReadBuffer(bytes.data(), static_cast<int32_t>(count));
  // Restores the position of a memory stream so the caller's stream is left as it was.
  if (stream->InheritsFrom(TCustomMemoryStream::StaticClass())) stream->SetPosition(start);
  return bytes;
}

int32_t TCustomIniFile::ReadBinaryStream(const std::string& section, const std::string& ident,
                                         TStream* value) {
  std::string text = ReadString(section, ident, "");
  // An empty or missing value stores nothing and returns 0 without touching the stream.
  if (text.empty()) return 0;
  std::string bytes;
  if (!HexToBytes(text, bytes))
    throw EIniFileException(Format("Invalid binary data for '%s' in %s", ident, fileName_));
  return StoreBytes(value, bytes);
}

void TCustomIniFile::WriteBinaryStream(const std::string& section, const std::string& ident,
                                       TStream* value) {
  std::string bytes = TakeBytes(value, ident);
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first: byte 0x3C is written as "3C", the order HexToBytes reads.
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 15];
  }
  WriteString(section, ident, text);
}

bool TCustomIniFile::SectionExists(const std::string& section) {
  TStringList keys;
  ReadSection(section, &keys);
  // A section that exists in the file but holds no keys counts as absent here.
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& ident) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.IndexOf(ident) >= 0;
}

// TIniFile -----------------------------------------------------------------------------------

namespace {

// Upper limit, in characters, on the buffer WideProfileString will grow to.
const DWORD kMaxProfileBuffer = 16 * 1024 * 1024;

// GetPrivateProfileStringW into a buffer that grows until the answer fits (the platform cuts
// what does not fit and reports size - 1, or size - 2 for lists of names). Wide, so that a value
// of a file the platform reads as Unicode comes as it is written.
std::u16string WideProfileString(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                 const std::string& fileName) {
  const std::u16string file = AnsiToUtf16(fileName);
  // Starts at 1024 characters and grows fourfold on each retry: 4096, 16384 and so on up to the
  // cap.
  std::u16string buffer(1024, u'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD length = GetPrivateProfileStringW(
        reinterpret_cast<LPCWSTR>(section), reinterpret_cast<LPCWSTR>(key), reinterpret_cast<LPCWSTR>(defaultValue),
        reinterpret_cast<LPWSTR>(buffer.data()), size, reinterpret_cast<LPCWSTR>(file.c_str()));
    // The cap keeps a platform that always claims to be cut short from eating all memory.
    if (length + 2 < size || size >= kMaxProfileBuffer) return buffer.substr(0, length);
    buffer.resize(buffer.size() * 4);
  }
}

// The same in the code page: a letter it lacks reads as "?", never as a look-alike.
std::string ProfileString(const char* section, const char* key, const char* defaultValue,
                          const std::string& fileName) {
  // A null section or key stays null, which the platform answers with a list of names (see
  // ReadSection and ReadSections).
  const std::u16string wideSection = section ? AnsiToUtf16(section) : std::u16string();
  const std::u16string wideKey = key ? AnsiToUtf16(key) : std::u16string();
  const std::u16string wideDefault = AnsiToUtf16(defaultValue ? defaultValue : "");
  return Utf16ToAnsiWithoutLookAlikes(WideProfileString(section ? wideSection.c_str() : nullptr,
                                                        key ? wideKey.c_str() : nullptr, wideDefault.c_str(),
                                                        fileName));
}

// Whether every reader of the file already reads the value under the key, so that writing it
// would change nothing. A value the platform reads back otherwise than it is written (blanks
// around it, a pair of quotes around it, a zero character) is never taken as standing.
bool ProfileHoldsValue(const std::string& fileName, const std::string& section, const std::string& ident,
                       const std::u16string& value) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
  if (!value.empty() && (blank(value.front()) || blank(value.back()))) return false;
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\''))
    return false;
  // Used as the default so that an absent key reads back as this text and never equals a real
  // value. A value equal to it is never treated as already stored.
  const std::u16string missing = u"\x01missing\x01";
  if (value == missing || value.find(u'\0') != std::u16string::npos) return false;
  return WideProfileString(AnsiToUtf16(section).c_str(), AnsiToUtf16(ident).c_str(), missing.c_str(), fileName) ==
         value;
}

// A list of names as the platform returns it: each ends in a zero character.
void AddNames(const std::string& names, TStrings* strings) {
  // Empty pieces are skipped, so the extra zero ending the list adds no name.
  size_t start = 0;
  while (start < names.size()) {
    size_t end = names.find('\0', start);
    if (end == std::string::npos) end = names.size();
    if (end > start) strings->Add(names.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

TIniFile::~TIniFile() {
  // Only a flush: a failure cannot be reported from a destructor.
  ForgetCachedProfile(FileName());
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) {
  return ProfileString(section.c_str(), ident.c_str(), defaultValue.c_str(), FileName());
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
  // Checks first, then skips the write if the file already holds the same value; only a real
  // change reaches Change.
  CheckStorable(section, ident, value);
  CheckValueLength(ident, value.size());
  // Compared in UTF-16 because ProfileHoldsValue reads the file wide.
  if (ProfileHoldsValue(FileName(), section, ident, AnsiToUtf16(value))) return;
  Change(TProfileChange{TProfileChange::Kind::WriteValue, section, ident, value});
}

std::u16string TIniFile::ReadWideString(const std::string& section, const std::string& ident,
                                        const std::u16string& defaultValue) {
  return WideProfileString(AnsiToUtf16(section).c_str(), AnsiToUtf16(ident).c_str(), defaultValue.c_str(), FileName());
}

void TIniFile::WriteWideString(const std::string& section, const std::string& ident, const std::u16string& value) {
  // The line-break and key checks run on the code-page form, while the exact wide value travels
  // with the change. The length limit counts UTF-16 units.
  CheckStorable(section, ident, Utf16ToAnsiWithoutLookAlikes(value));
  CheckValueLength(ident, value.size());
  if (ProfileHoldsValue(FileName(), section, ident, value)) return;
  TProfileChange change{TProfileChange::Kind::WriteValue, section, ident, Utf16ToAnsiWithoutLookAlikes(value)};
  change.wideValue = value;
  change.wide = true;
  Change(change);
}

void TIniFile::CheckValueLength(const std::string& ident, size_t length) const {
  // The platform reports success for longer values but keeps them corrupted.
  if (length > kMaxValueLength)
    throw EIniFileException(Format("Unable to write to %s: the value of '%s' is longer than %d characters",
                                   FileName(), ident, static_cast<int>(kMaxValueLength)));
}

void TIniFile::ReadSection(const std::string& section, TStrings* strings) {
  TStringsUpdate update(strings);
  // When Gone reports true, the list is left untouched.
  if (update.Gone()) return;
  strings->Clear();
  AddNames(ProfileString(section.c_str(), nullptr, "", FileName()), strings);
}

void TIniFile::ReadSections(TStrings* strings) {
  TStringsUpdate update(strings);
  if (update.Gone()) return;
  strings->Clear();
  AddNames(ProfileString(nullptr, nullptr, "", FileName()), strings);
}

// The key names are read before the target list's update begins. Each value then costs a
// ReadString of its own.
void TIniFile::ReadSectionValues(const std::string& section, TStrings* strings) {
  TStringList keys;
  ReadSection(section, &keys);
  TStringsUpdate update(strings);
  if (update.Gone()) return;
  strings->Clear();
  for (int i = 0; i < keys.Count(); ++i)
    strings->Add(keys.Strings(i) + "=" + ReadString(section, keys.Strings(i), ""));
}

void TIniFile::EraseSection(const std::string& section) {
  // Erasing and deleting go through Change like writes, so every modification takes the same route
  // to the file.
  Change(TProfileChange{TProfileChange::Kind::EraseSection, section, {}, {}});
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  Change(TProfileChange{TProfileChange::Kind::DeleteKey, section, ident, {}});
}

void TIniFile::UpdateFile() {
  // Only drops the cached profile; the changes themselves were already sent by Change.
  ForgetCachedProfile(FileName());
}

void TIniFile::Change(const TProfileChange& change) { ChangeProfileFile(FileName(), change); }

// TMemIniFile --------------------------------------------------------------------------------

TMemIniFile::TMemIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)) {
  // Loaded at construction. An empty file name or a missing file gives an empty ini.
  LoadValues();
}

void TMemIniFile::LoadValues() {
  if (!FileName().empty() && FileExists(FileName())) {
    TStringList lines;
    lines.LoadFromFile(FileName());
    SetStrings(&lines);
  } else {
    Clear();
  }
}

bool TMemIniFile::SameName(const std::string& a, const std::string& b) const {
  // Exact comparison when caseSensitive_ is set; otherwise SameText.
  return caseSensitive_ ? a == b : SameText(a, b);
}

TMemIniFile::Section* TMemIniFile::FindSection(const std::string& name) {
  // Linear search; the first section with a matching name wins.
  for (Section& section : sections_)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

TMemIniFile::Line* TMemIniFile::FindKey(Section& section, const std::string& ident) {
  for (Line& line : section.lines)
    if (line.isKey && SameName(line.key, ident)) return &line;
  return nullptr;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  Section* found = FindSection(section);
  Line* line = found ? FindKey(*found, ident) : nullptr;
  return line ? line->value : defaultValue;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  CheckStorable(section, ident, value);
  Section* found = FindSection(section);
  if (!found) {
    sections_.push_back(Section{section, {}});
    found = &sections_.back();
  }
  if (Line* line = FindKey(*found, ident)) {
    // The key takes the new spelling, so with case-insensitive names writing "Name" replaces a
    // stored "name".
    line->key = ident;
    line->value = value;
  } else {
    // New keys go at the end of their section, and new sections at the end of the file.
    found->lines.push_back(Line{true, ident, value});
  }
}

void TMemIniFile::ReadSection(const std::string& section, TStrings* strings) {
  TStringsUpdate update(strings);
  if (update.Gone()) return;
  strings->Clear();
  if (Section* found = FindSection(section))
    for (const Line& line : found->lines)
      if (line.isKey) strings->Add(line.key);
}

void TMemIniFile::ReadSections(TStrings* strings) {
  TStringsUpdate update(strings);
  if (update.Gone()) return;
  strings->Clear();
  for (const Section& section : sections_) strings->Add(section.name);
}

void TMemIniFile::ReadSectionValues(const std::string& section, TStrings* strings) {
  TStringsUpdate update(strings);
  if (update.Gone()) return;
  strings->Clear();
  if (Section* found = FindSection(section))
    for (const Line& line : found->lines)
      if (line.isKey) strings->Add(line.key + "=" + line.value);
}

void TMemIniFile::EraseSection(const std::string& section) {
  // Removes only the first matching section, and with it every line the section holds, comments
  // included.
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (SameName(it->name, section)) {
      sections_.erase(it);
      return;
    }
  }
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  Section* found = FindSection(section);
  if (!found) return;
  for (auto it = found->lines.begin(); it != found->lines.end(); ++it) {
    if (it->isKey && SameName(it->key, ident)) {
      found->lines.erase(it);
      return;
    }
  }
}

bool TMemIniFile::SectionExists(const std::string& section) { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const std::string& section, const std::string& ident) {
  Section* found = FindSection(section);
  return found && FindKey(*found, ident);
}

void TMemIniFile::UpdateFile() {
  TStringList lines;
  // Writes the whole in-memory contents, replacing what the file held.
  GetStrings(&lines);
  // Under the lock of the file's writers, so that no change of a TIniFile lands in between.
  SaveProfileFile(FileName(), [&] { lines.SaveToFile(FileName()); });
}

void TMemIniFile::GetStrings(TStrings* list) const {
  TStringsUpdate update(list);
  if (update.Gone()) return;
  // Appends without clearing the list. Preamble lines come first, then each section with a blank
  // line after it. Non-key lines are written back as their stored text.
  for (const std::string& line : preamble_) list->Add(line);
  for (const Section& section : sections_) {
    list->Add("[" + section.name + "]");
    for (const Line& line : section.lines)
      list->Add(line.isKey ? line.key + "=" + line.value : line.key);
    list->Add("");
  }
}

void TMemIniFile::SetStrings(TStrings* list) {
  Clear();
  Section* current = nullptr;
  for (int i = 0; i < list->Count(); ++i) {
    // Every line is trimmed and blank lines are dropped, so a load and save normalizes spacing: "
    // a = b " becomes key "a" with value "b".
    std::string text = Trim(list->Strings(i));
    if (text.empty()) continue;
    if (text.front() == '[' && text.back() == ']') {
      std::string name = Trim(text.substr(1, text.size() - 2));
      // A section that appears twice is one section: its later keys stay reachable.
      current = FindSection(name);
      if (!current) {
        sections_.push_back(Section{name, {}});
        current = &sections_.back();
      }
      continue;
    }
    if (!current) {
      preamble_.push_back(text);
      continue;
    }
    size_t equals = text.find('=');
    // Comment lines and lines without '=' are kept as non-key lines, their text held in the key
    // field, so they survive UpdateFile.
    if (text.front() == ';' || equals == std::string::npos)
      current->lines.push_back(Line{false, text, {}});
    else
      current->lines.push_back(
          Line{true, TrimRight(text.substr(0, equals)), TrimLeft(text.substr(equals + 1))});
  }
}

void TMemIniFile::Rename(const std::string& fileName, bool reload) {
  // With reload false the current contents stay in memory, so the next UpdateFile writes them
  // under the new name.
  SetFileName(fileName);
  if (reload) LoadValues();
}

void TMemIniFile::Clear() {
  preamble_.clear();
  sections_.clear();
}

}  // namespace vcl
