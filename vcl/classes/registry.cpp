/*
 * Wraps the platform registry: a TRegistry holds a root key and at most one open current key
 * together with its path, and each successful open closes (and, unless lazyWrite_ is set, flushes)
 * the previous key before taking the new one. A path that starts with a backslash is resolved from
 * the root key, and any other path from the current key when one is open. Typed reads and writes
 * go through QueryValue and PutData, which check the stored type and size. TRegIniFile maps INI
 * sections to subkeys of the key its constructor opens and idents to values, swapping the current
 * key to a section's subkey for each call through InSection. TRegistryIniFile adapts TRegIniFile
 * to TCustomIniFile, storing floats and dates as binary values and falling back to text parsing on
 * read.
 */
#include "vcl/classes/registry.h"

#include <algorithm>
#include <cstring>

#include "vcl/runtime/streams.h"
#include "vcl/classes/stringlist.h"

namespace vcl {

namespace {

// A path that starts with "\" is taken from the root key.
bool IsRelative(const std::string& key) { return key.empty() || key[0] != '\\'; }

// Strips the single leading backslash of an absolute path, so "\Software\X" becomes "Software\X",
// while the relative "A\B" is returned unchanged.
std::string WithoutLeadingDelimiter(const std::string& key) {
  return IsRelative(key) ? key : key.substr(1);
}

// Any type not listed here, such as a multi-string or 64-bit value, gives rdUnknown, which
// ReadBinaryData accepts as raw bytes.
TRegDataType DataTypeOf(DWORD type) {
  switch (type) {
    case REG_SZ:
      return rdString;
    case REG_EXPAND_SZ:
      return rdExpandString;
    case REG_DWORD:
      return rdInteger;
    case REG_BINARY:
      return rdBinary;
    default:
      return rdUnknown;
  }
}

// Raised when a value exists but its stored type or size does not match the kind of read asked
// for.
[[noreturn]] void ReadError(const std::string& name) {
  throw ERegistryException(Format("Invalid data type for '%s'", name));
}

// Raised when the value cannot be queried at all, for example because it is missing or no key is
// open.
[[noreturn]] void GetDataError(const std::string& name) {
  throw ERegistryException(Format("Failed to get data for '%s'", name));
}

// Closes a key handle when the scope ends.
struct KeyCloser {
  // May be null, in which case the destructor does nothing.
  HKEY key;
  ~KeyCloser() {
    if (key) RegCloseKey(key);
  }
};

// The names of the subkeys (or values) of a key, enumerated until the platform has no more.
template <class Enumerate>
void AddEnumeratedNames(TStrings* strings, Enumerate enumerate) {
  // Starts with 256 characters; on ERROR_MORE_DATA the buffer grows fourfold (256, 1024, 4096) and
  // the same index is asked again, because continue skips the increment.
  std::string name(256, '\0');
  for (DWORD index = 0;;) {
    // The length is reset on every call: the buffer size goes in, and the number of characters
    // written, without the terminator, comes out for the substr below.
    DWORD length = static_cast<DWORD>(name.size());
    LSTATUS status = enumerate(index, name.data(), &length);
    if (status == ERROR_MORE_DATA) {
      name.resize(name.size() * 4);
      continue;
    }
    // ERROR_NO_MORE_ITEMS ends a normal enumeration; any other error also stops it, keeping the
    // names already added.
    if (status != ERROR_SUCCESS) break;
    strings->Add(name.substr(0, length));
    ++index;
  }
}

// The key names of a path, ignoring case, for telling whether one path lies inside another.
std::string NormalisedPath(const std::string& path) {
  // Upper-casing makes "software\a" equal "SOFTWARE\A", and trimming trailing backslashes makes
  // "A\" equal "A".
  std::string result = UpperCase(path);
  while (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

}  // namespace

// TRegistry ----------------------------------------------------------------------------------

TRegistry::TRegistry() = default;

// These access rights are used by OpenKey and GetKey, and OpenKeyReadOnly replaces them.
TRegistry::TRegistry(uint32_t access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

// A new root closes the current key, since its path was relative to the old root; setting the same
// root keeps the key open.
void TRegistry::SetRootKey(HKEY value) {
  if (value == rootKey_) return;
  rootKey_ = value;
  CloseKey();
}

// A relative path resolves from the current key when one is open; an absolute path, or any path
// with no key open, resolves from the root.
HKEY TRegistry::BaseKey(bool relative) const {
  return (currentKey_ && relative) ? currentKey_ : rootKey_;
}

// Gives the path of a newly opened key: with "A" open, opening the relative "B" gives "A\B";
// absolute paths and paths opened with no key open stand as given.
std::string TRegistry::FullPath(bool relative, const std::string& path) const {
  if (!currentKey_ || !relative || currentPath_.empty()) return path;
  return path.empty() ? currentPath_ : currentPath_ + "\\" + path;
}

// The new handle is owned from here on and is released by the next CloseKey, whether called
// directly, through another open, or from the destructor.
void TRegistry::ChangeKey(HKEY key, const std::string& path) {
  CloseKey();
  currentKey_ = key;
  currentPath_ = path;
}

void TRegistry::CloseKey() {
  if (!currentKey_) return;
  // Flushes unless lazyWrite_ is set, so written values reach storage before the handle is closed.
  if (!lazyWrite_) RegFlushKey(currentKey_);
  RegCloseKey(currentKey_);
  currentKey_ = nullptr;
  // The path is cleared together with the handle so FullPath never joins onto the path of a closed
  // key.
  currentPath_.clear();
}

// On failure it returns false and keeps the previous current key open. An empty path is only ever
// opened, never created, so it reopens the base key.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  bool relative = IsRelative(key);
  std::string path = WithoutLeadingDelimiter(key);
  HKEY opened = nullptr;
  LSTATUS status;
  if (!canCreate || path.empty()) {
    status = RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, access_, &opened);
  } else {
    DWORD disposition;
    status = RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             access_, nullptr, &opened, &disposition);
  }
  if (status != ERROR_SUCCESS) return false;
  ChangeKey(opened, FullPath(relative, path));
  return true;
}

// Tries each set of rights in order; the first that opens the key wins and also replaces access_,
// so later OpenKey and GetKey calls use those reduced rights.
bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  bool relative = IsRelative(key);
  std::string path = WithoutLeadingDelimiter(key);
  // Full read rights first, then less where a key grants only those.
  const uint32_t rights[] = {KEY_READ, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                             KEY_QUERY_VALUE};
  for (uint32_t access : rights) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, access, &opened) == ERROR_SUCCESS) {
      access_ = access;
      ChangeKey(opened, FullPath(relative, path));
      return true;
    }
  }
  return false;
}

// Creates the key with full access whatever access_ holds and closes the handle at once, leaving
// the current key unchanged; it never returns false because failure throws.
bool TRegistry::CreateKey(const std::string& key) {
  bool relative = IsRelative(key);
  std::string path = WithoutLeadingDelimiter(key);
  HKEY created = nullptr;
  DWORD disposition;
  if (RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &created, &disposition) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to create key %s", key));
  RegCloseKey(created);
  return true;
}

// Returns false when the platform call fails, for example when the key does not exist.
bool TRegistry::DeleteKey(const std::string& key) {
  bool relative = IsRelative(key);
  std::string path = WithoutLeadingDelimiter(key);
  // An empty path would name the base key itself, which is not this call's to remove.
  if (path.empty()) return false;
  // Subkeys and values go first: the platform removes only keys without subkeys.
  return RegDeleteTreeA(BaseKey(relative), path.c_str()) == ERROR_SUCCESS;
}

// The caller owns the returned handle and must close it; null means the key could not be opened
// with the rights in access_.
HKEY TRegistry::GetKey(const std::string& key) const {
  bool relative = IsRelative(key);
  std::string path = WithoutLeadingDelimiter(key);
  HKEY opened = nullptr;
  if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, access_, &opened) != ERROR_SUCCESS)
    return nullptr;
  return opened;
}

// Asks only for query and enumerate rights so a key that can be read but not written still counts
// as existing; access_ is restored before either return.
bool TRegistry::KeyExists(const std::string& key) {
  uint32_t oldAccess = access_;
  access_ = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
  HKEY opened = GetKey(key);
  access_ = oldAccess;
  if (!opened) return false;
  RegCloseKey(opened);
  return true;
}

// Does nothing when the old key is missing or the new name is already taken; otherwise it copies
// the whole tree under the new name and, when asked, deletes the old key.
void TRegistry::MoveKey(const std::string& oldName, const std::string& newName, bool deleteOld) {
  if (!KeyExists(oldName) || KeyExists(newName)) return;
  // Both names are taken from the same base, so their paths compare directly.
  if (IsRelative(oldName) == IsRelative(newName)) {
    // Example: moving "A\B" to "a\b\C" gives from "A\B" and to "A\B\C", whose prefix "A\B\"
    // matches, so it throws; "A\BC" does not match because the separator is part of the compared
    // prefix.
    std::string from = NormalisedPath(WithoutLeadingDelimiter(oldName));
    std::string to = NormalisedPath(WithoutLeadingDelimiter(newName));
    if (to.compare(0, from.size() + 1, from + "\\") == 0)
      throw ERegistryException(Format("Cannot move key %s into itself", oldName));
  }
  // Both handles are closed by their KeyClosers on every exit, including the throws below.
  HKEY source = GetKey(oldName);
  if (!source) return;
  KeyCloser sourceCloser{source};
  // CreateKey throws when the new key cannot be created, before any data is copied.
  CreateKey(newName);
  HKEY target = GetKey(newName);
  if (!target) return;
  KeyCloser targetCloser{target};
  if (RegCopyTreeA(source, nullptr, target) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to create key %s", newName));
  // The old name is resolved from the same base as before; a failed deletion is ignored.
  if (deleteOld) DeleteKey(oldName);
}

// Returns false when no key is open or the query fails.
bool TRegistry::HasSubKeys() {
  DWORD subKeys = 0;
  return currentKey_ &&
         RegQueryInfoKeyA(currentKey_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         subKeys > 0;
}

// Clears the list and fills it with the current key's subkey names; with no key open the list
// stays empty.
void TRegistry::GetKeyNames(TStrings* strings) {
  TStringsUpdate update(strings);
  if (update.Gone()) return;
  strings->Clear();
  if (currentKey_)
    AddEnumeratedNames(strings, [&](DWORD index, char* name, DWORD* length) {
      return RegEnumKeyExA(currentKey_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

// Same as GetKeyNames but lists the value names of the current key.
void TRegistry::GetValueNames(TStrings* strings) {
  TStringsUpdate update(strings);
  if (update.Gone()) return;
  strings->Clear();
  if (currentKey_)
    AddEnumeratedNames(strings, [&](DWORD index, char* name, DWORD* length) {
      return RegEnumValueA(currentKey_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

// info is reset first so a failed query leaves the defaults; a null data buffer makes the platform
// report only the type and the byte size.
bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) {
  info = TRegDataInfo{};
  DWORD type = 0, size = 0;
  if (!currentKey_ ||
      RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  info.RegData = DataTypeOf(type);
  info.DataSize = static_cast<int32_t>(size);
  return true;
}

// Returns -1 when the value cannot be queried.
int32_t TRegistry::GetDataSize(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

// On failure this is the RegData of a default-constructed TRegDataInfo.
TRegDataType TRegistry::GetDataType(const std::string& name) {
  TRegDataInfo info;
  GetDataInfo(name, info);
  return info.RegData;
}

bool TRegistry::ValueExists(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

bool TRegistry::DeleteValue(const std::string& name) {
  return currentKey_ && RegDeleteValueA(currentKey_, name.c_str()) == ERROR_SUCCESS;
}

// Queries the size first and then the bytes; data receives the raw stored bytes, including any
// terminating zero of a string.
bool TRegistry::QueryValue(const std::string& name, DWORD& type, std::string& data) const {
  if (!currentKey_) return false;
  DWORD size = 0;
  if (RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  // The value may grow between the two calls: ask again with the new size.
  for (;;) {
    data.resize(size);
    LSTATUS status = RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_SUCCESS) {
      // Shrinks the buffer to the number of bytes the platform actually wrote.
      data.resize(size);
      return true;
    }
    if (status != ERROR_MORE_DATA) return false;
  }
}

// Throws when no key is open or the platform rejects the write.
void TRegistry::PutData(const std::string& name, const void* data, DWORD size, DWORD type) {
  if (!currentKey_ || RegSetValueExA(currentKey_, name.c_str(), 0, type,
                                     static_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to set data for '%s'", name));
}

// A missing value gives "" rather than an error; a value of another type gives "" only when it is
// empty and throws otherwise.
std::string TRegistry::ReadString(const std::string& name) {
  DWORD type;
  std::string data;
  if (!QueryValue(name, type, data)) return "";
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    if (data.empty()) return "";
    ReadError(name);
  }
  // Up to the first zero character, never past the data (a stored string may lack one).
  return data.substr(0, data.find('\0'));
}

// The size counts the terminating zero that c_str provides, so "abc" is stored as 4 bytes.
void TRegistry::WriteString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_EXPAND_SZ);
}

// Needs exactly 4 bytes of REG_DWORD; a missing value throws, unlike in ReadString.
int32_t TRegistry::ReadInteger(const std::string& name) {
  DWORD type;
  std::string data;
  if (!QueryValue(name, type, data)) GetDataError(name);
  if (type != REG_DWORD || data.size() != sizeof(int32_t)) ReadError(name);
  int32_t value;
  memcpy(&value, data.data(), sizeof value);
  return value;
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  PutData(name, &value, sizeof value, REG_DWORD);
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

// A float is stored as the 8 raw bytes of a REG_BINARY value; any other size or type throws.
double TRegistry::ReadFloat(const std::string& name) {
  DWORD type;
  std::string data;
  if (!QueryValue(name, type, data)) GetDataError(name);
  if (type != REG_BINARY || data.size() != sizeof(double)) ReadError(name);
  double value;
  memcpy(&value, data.data(), sizeof value);
  return value;
}

void TRegistry::WriteFloat(const std::string& name, double value) {
  PutData(name, &value, sizeof value, REG_BINARY);
}

// Returns the number of bytes copied, or 0 when the value is missing. Binary and unknown types are
// accepted, strings and DWORDs throw, and data larger than bufSize also throws, so the buffer must
// hold at least GetDataSize bytes.
int32_t TRegistry::ReadBinaryData(const std::string& name, void* buffer, int32_t bufSize) {
  DWORD type;
  std::string data;
  if (!QueryValue(name, type, data)) return 0;
  if ((type != REG_BINARY && DataTypeOf(type) != rdUnknown) || bufSize < 0 ||
      data.size() > static_cast<size_t>(bufSize))
    ReadError(name);
  if (!data.empty()) memcpy(buffer, data.data(), data.size());
  return static_cast<int32_t>(data.size());
}

// A negative size is rejected before the cast, which would otherwise turn it into a huge DWORD.
void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int32_t bufSize) {
  if (bufSize < 0) throw ERegistryException(Format("Failed to set data for '%s'", name));
  PutData(name, buffer, static_cast<DWORD>(bufSize), REG_BINARY);
}

// TRegIniFile --------------------------------------------------------------------------------

TRegIniFile::TRegIniFile(const std::string& fileName, uint32_t access)
    : TRegistry(access), fileName_(fileName) {
  // Without its key every section would land directly under the root.
  if (!OpenKey(fileName, true)) throw ERegistryException(Format("Failed to create key %s", fileName));
}

// Runs the action with the section's subkey as the current key and returns false, without running
// it, when that key cannot be opened. With create set the subkey is made first, and CreateKey
// throws on failure. The old key is restored after a normal return or a throw, and the closer then
// closes the section key.
template <class Action>
bool TRegIniFile::InSection(const std::string& section, bool create, Action action) {
  if (create) CreateKey(section);
  HKEY key = GetKey(section);
  if (!key) return false;
  KeyCloser closer{key};
  HKEY oldKey = CurrentKey();
  SetCurrentKey(key);
  try {
    action();
  } catch (...) {
    SetCurrentKey(oldKey);
    throw;
  }
  SetCurrentKey(oldKey);
  return true;
}

// Keeps the default when the section or the value is missing.
std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  std::string result = defaultValue;
  InSection(section, false, [&] {
    if (ValueExists(ident)) result = TRegistry::ReadString(ident);
  });
  return result;
}

// Throws when the section key cannot be opened after it was created.
void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  if (!InSection(section, true, [&] { TRegistry::WriteString(ident, value); }))
    throw ERegistryException(Format("Failed to set data for '%s'", ident));
}

// An integer may be stored as a DWORD or as text. Text such as "0x1F" is rewritten to "$1F" before
// StrToIntDef, while "0x" on its own is left as is, and text that does not parse gives the
// default.
int32_t TRegIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                 int32_t defaultValue) {
  int32_t result = defaultValue;
  InSection(section, false, [&] {
    if (!ValueExists(ident)) return;
    if (GetDataType(ident) == rdInteger) {
      result = TRegistry::ReadInteger(ident);
      return;
    }
    std::string text = TRegistry::ReadString(ident);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
      text = "$" + text.substr(2);
    result = StrToIntDef(text, defaultValue);
  });
  return result;
}

// Stored as text, unlike TRegistryIniFile::WriteInteger, which stores a DWORD.
void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident,
                               int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident,
                           bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

// Stored as the text "1" or "0", which ReadBool reads back through ReadInteger's text parse.
void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

// The list is cleared first so a missing section leaves it empty.
void TRegIniFile::ReadSection(const std::string& section, TStrings* strings) {
  strings->Clear();
  InSection(section, false, [&] { GetValueNames(strings); });
}

// Sections are the subkeys of the current key, which is the file's key opened by the constructor.
void TRegIniFile::ReadSections(TStrings* strings) { GetKeyNames(strings); }

// Builds "name=value" lines, reading each value again through ReadString, which reopens the
// section for every name.
void TRegIniFile::ReadSectionValues(const std::string& section, TStrings* strings) {
  TStringList names;
  ReadSection(section, &names);
  TStringsUpdate update(strings);
  if (update.Gone()) return;
  strings->Clear();
  for (int i = 0; i < names.Count(); ++i)
    strings->Add(names.Strings(i) + "=" + ReadString(section, names.Strings(i), ""));
}

// Removes the section's subkey together with all of its values.
void TRegIniFile::EraseSection(const std::string& section) { TRegistry::DeleteKey(section); }

// A missing section or value is ignored.
void TRegIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  InSection(section, false, [&] { DeleteValue(ident); });
}

// TRegistryIniFile ---------------------------------------------------------------------------

TRegistryIniFile::TRegistryIniFile(const std::string& fileName, uint32_t access)
    : TCustomIniFile(fileName), regIniFile_(fileName, access) {}

std::string TRegistryIniFile::ReadString(const std::string& section, const std::string& ident,
                                         const std::string& defaultValue) {
  return regIniFile_.ReadString(section, ident, defaultValue);
}

void TRegistryIniFile::WriteString(const std::string& section, const std::string& ident,
                                   const std::string& value) {
  regIniFile_.WriteString(section, ident, value);
}

int32_t TRegistryIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                      int32_t defaultValue) {
  return regIniFile_.ReadInteger(section, ident, defaultValue);
}

// Stores a DWORD directly, so ReadInteger finds rdInteger and reads it back without parsing.
void TRegistryIniFile::WriteInteger(const std::string& section, const std::string& ident,
                                    int32_t value) {
  if (!regIniFile_.InSection(section, true, [&] { regIniFile_.TRegistry::WriteInteger(ident, value); }))
    throw ERegistryException(Format("Failed to set data for '%s'", ident));
}

// A binary value is read as an 8-byte double, and any other type is read as text and handed to
// parse; the default is kept when the value is missing or parse fails.
template <class Parse>
double TRegistryIniFile::ReadDouble(const std::string& section, const std::string& ident,
                                    double defaultValue, Parse parse) {
  double result = defaultValue;
  regIniFile_.InSection(section, false, [&] {
    if (!regIniFile_.ValueExists(ident)) return;
    if (regIniFile_.GetDataType(ident) == rdBinary) {
      result = regIniFile_.ReadFloat(ident);
      return;
    }
    double parsed;
    if (parse(regIniFile_.TRegistry::ReadString(ident), parsed)) result = parsed;
  });
  return result;
}

double TRegistryIniFile::ReadFloat(const std::string& section, const std::string& ident,
                                   double defaultValue) {
  return ReadDouble(section, ident, defaultValue,
                    [](const std::string& text, double& value) { return TryStrToFloat(text, value); });
}

// Dates are held as doubles, so they share the binary-or-text path of ReadDouble and differ only
// in the text parser.
TDateTime TRegistryIniFile::ReadDate(const std::string& section, const std::string& ident,
                                     TDateTime defaultValue) {
  return ReadDouble(section, ident, defaultValue,
                    [](const std::string& text, double& value) { return ParseDate(text, value); });
}

TDateTime TRegistryIniFile::ReadDateTime(const std::string& section, const std::string& ident,
                                         TDateTime defaultValue) {
  return ReadDouble(section, ident, defaultValue, [](const std::string& text, double& value) {
    return ParseDateTime(text, value);
  });
}

TDateTime TRegistryIniFile::ReadTime(const std::string& section, const std::string& ident,
                                     TDateTime defaultValue) {
  return ReadDouble(section, ident, defaultValue,
                    [](const std::string& text, double& value) { return ParseTime(text, value); });
}

// Floats and every kind of date are stored as REG_BINARY so that ReadDouble reads them back
// directly.
void TRegistryIniFile::WriteFloat(const std::string& section, const std::string& ident,
                                  double value) {
  if (!regIniFile_.InSection(section, true, [&] { regIniFile_.WriteFloat(ident, value); }))
    throw ERegistryException(Format("Failed to set data for '%s'", ident));
}

void TRegistryIniFile::WriteDate(const std::string& section, const std::string& ident,
                                 TDateTime value) {
  WriteFloat(section, ident, value);
}

void TRegistryIniFile::WriteDateTime(const std::string& section, const std::string& ident,
                                     TDateTime value) {
  WriteFloat(section, ident, value);
}

void TRegistryIniFile::WriteTime(const std::string& section, const std::string& ident,
                                 TDateTime value) {
  WriteFloat(section, ident, value);
}

// Non-string values are read as raw bytes; string values and missing values fall back to the base
// class.
int32_t TRegistryIniFile::ReadBinaryStream(const std::string& section, const std::string& ident,
                                           TStream* value) {
  std::string data;
  bool binary = false;
  regIniFile_.InSection(section, false, [&] {
    TRegDataType type = regIniFile_.GetDataType(ident);
    if (!regIniFile_.ValueExists(ident) || type == rdString || type == rdExpandString) return;
    binary = true;
    // The buffer is sized from GetDataSize, with -1 clamped to 0, and then trimmed to the number
    // of bytes ReadBinaryData actually copied.
    data.resize(static_cast<size_t>(std::max(regIniFile_.GetDataSize(ident), 0)));
    data.resize(static_cast<size_t>(
        regIniFile_.ReadBinaryData(ident, data.data(), static_cast<int32_t>(data.size()))));
  });
  // Text is the hex form that INI files use.
  if (!binary) return TCustomIniFile::ReadBinaryStream(section, ident, value);
  return StoreBytes(value, data);
}

void TRegistryIniFile::WriteBinaryStream(const std::string& section, const std::string& ident,
                                         TStream* value) {
  // The stream's bytes are taken before the section is opened, so the write itself happens inside
  // InSection.
  std::string data = TakeBytes(value, ident);
  if (!regIniFile_.InSection(section, true, [&] {
        regIniFile_.WriteBinaryData(ident, data.data(), static_cast<int32_t>(data.size()));
      }))
    throw ERegistryException(Format("Failed to set data for '%s'", ident));
}

void TRegistryIniFile::ReadSection(const std::string& section, TStrings* strings) {
  regIniFile_.ReadSection(section, strings);
}

void TRegistryIniFile::ReadSections(TStrings* strings) { regIniFile_.ReadSections(strings); }

void TRegistryIniFile::ReadSectionValues(const std::string& section, TStrings* strings) {
  regIniFile_.ReadSectionValues(section, strings);
}

void TRegistryIniFile::EraseSection(const std::string& section) {
  regIniFile_.EraseSection(section);
}

void TRegistryIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  regIniFile_.DeleteKey(section, ident);
}

}  // namespace vcl
