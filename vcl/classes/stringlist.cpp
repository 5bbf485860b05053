/*
 * Implements TStrings' shared operations (adding, moving, searching, name=value access, text and
 * delimited conversion, loading and saving) only through its virtual primitives Get, GetCount,
 * Insert, Delete, GetObject and PutObject, together with TStringList, a vector-backed
 * implementation of those primitives. Every TStringList edit calls Changing() first and Changed()
 * afterwards; when Changing() returns false the edit is dropped. Multi-step edits run inside a
 * TStringsUpdate, which pairs BeginUpdate with EndUpdate. While updateCount_ is above zero both
 * events stay silent, and the outermost pair fires them once. Life flags, shared pointers to a
 * bool that drops when the list is destroyed, let code that has just run a handler check whether
 * the list still exists before touching its members.
 */
#include "vcl/classes/stringlist.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/lists.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace vcl {

namespace {

// Formats passed to Error with one int; the messages without %d are passed 0.
constexpr const char* kIndexError = "List index out of bounds (%d)";
constexpr const char* kSortedListError = "Operation not allowed on sorted list";
constexpr const char* kDuplicateError = "String list does not allow duplicates";
constexpr const char* kCapacityError = "List capacity out of bounds (%d)";
// Text appends this after every string, the last one included, so {"a","b"} becomes "a\r\nb\r\n",
// and SetText reads that back as two strings.
constexpr const char* kLineBreak = "\r\n";

// Blanks and control characters: they end an unquoted item of delimited text.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads a quoted item starting at text[pos] (a quote character): doubled quotes stand for one,
// the item ends at the closing quote or at the end of the text. Leaves pos after the item.
std::string ExtractQuoted(const std::string& text, size_t& pos, char quote) {
  std::string result;
  ++pos;
  while (pos < text.size()) {
    char c = text[pos++];
    if (c == quote) {
      // A doubled quote stands for one literal quote, so for the text "a""b",c the item is a"b and
      // pos is left at the comma.
      if (pos < text.size() && text[pos] == quote) {
        ++pos;
      } else {
        break;
      }
    }
    result += c;
  }
  return result;
}

}  // namespace

// --- TStrings --------------------------------------------------------------------------------

void TStrings::Error(const char* format, int data) { throw EStringListError(Format(format, data)); }

// Inserts at the current end through the subclass's Insert and reports that index.
int TStrings::Add(const std::string& s) {
  int index = GetCount();
  Insert(index, s);
  return index;
}

// Uses the index Add returns, not the count, because an overriding Add (a sorted list) may place
// the string elsewhere.
int TStrings::AddObject(const std::string& s, TObject* object) {
  int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::AddStrings(TStrings* strings) {
  // The count is taken first, so that adding a list to itself doubles it once.
  int count = strings->Count();
  // The whole copy is one update, so change handlers see a single change rather than one per
  // string.
  TStringsUpdate update(this);
  if (update.Gone()) return;
  for (int i = 0; i < count; ++i) AddObject(strings->Get(i), strings->GetObject(i));
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// The first string and object are saved before index1 is overwritten; the base Put keeps index1's
// old object, and the PutObject calls that follow overwrite it.
void TStrings::Exchange(int index1, int index2) {
  TStringsUpdate update(this);
  if (update.Gone()) return;
  std::string s = Get(index1);
  TObject* object = GetObject(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, s);
  PutObject(index2, object);
}

// newIndex counts in the list after the deletion: for a,b,c, Move(0,2) deletes a to get b,c and
// inserts at 2, giving b,c,a.
void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // Both indexes are checked (the current one by Get) before anything is deleted.
  if (newIndex < 0 || newIndex >= GetCount()) Error(kIndexError, newIndex);
  TStringsUpdate update(this);
  if (update.Gone()) return;
  std::string s = Get(curIndex);
  TObject* object = GetObject(curIndex);
  Delete(curIndex);
  InsertObject(newIndex, s, object);
}

// A linear scan returning the first match; by default CompareStrings ignores case, so "ABC" finds
// "abc".
int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0, count = GetCount(); i < count; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

// Only the part before the first separator is compared, so "a=b=c" has the name "a"; strings
// without a separator never match.
int TStrings::IndexOfName(const std::string& name) const {
  for (int i = 0, count = GetCount(); i < count; ++i) {
    std::string s = Get(i);
    size_t at = s.find(nameValueSeparator_);
    if (at != std::string::npos && CompareStrings(s.substr(0, at), name) == 0) return i;
  }
  return -1;
}

// Matches by pointer identity; nullptr finds the first string without an object.
int TStrings::IndexOfObject(TObject* object) const {
  for (int i = 0, count = GetCount(); i < count; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

// Compares with != (exact bytes) rather than CompareStrings, and ignores the objects.
bool TStrings::Equals(TStrings* strings) const {
  int count = GetCount();
  if (count != strings->GetCount()) return false;
  for (int i = 0; i < count; ++i)
    if (Get(i) != strings->Get(i)) return false;
  return true;
}

std::vector<std::string> TStrings::AllStrings() const {
  std::vector<std::string> strings;
  const int count = GetCount();
  strings.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) strings.push_back(Get(i));
  return strings;
}

// Rebuilt through Add, so a sorted TStringList reorders the strings and applies Duplicates, and
// the result may differ from `strings`.
void TStrings::SetAllStrings(const std::vector<std::string>& strings) {
  TStringsUpdate update(this);
  if (update.Gone()) return;
  Clear();
  for (const std::string& s : strings) Add(s);
}

void TStrings::Assign(TPersistent* source) {
  auto* strings = dynamic_cast<TStrings*>(source);
  if (!strings) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning a list to itself would clear it before copying.
  if (strings == this) return;
  TStringsUpdate update(this);
  if (update.Gone()) return;
  Clear();
  // The separators are copied before AddStrings, and the objects are copied as pointers through
  // AddObject.
  nameValueSeparator_ = strings->nameValueSeparator_;
  quoteChar_ = strings->quoteChar_;
  delimiter_ = strings->delimiter_;
  AddStrings(strings);
}

// Only the outermost call announces the update; nested calls just count.
void TStrings::BeginUpdate() {
  if (updateCount_ == 0) {
    // The change this announces may be answered by freeing the list.
    const std::shared_ptr<const bool> alive = HandlersLifeFlag();
    SetUpdateState(true);
    // The handler freed the list, so updateCount_ belongs to a destroyed object and must not be
    // written.
    if (alive && !*alive) return;
  }
  ++updateCount_;
}

// Only the call that brings the count back to zero announces the end of the update.
void TStrings::EndUpdate() {
  // An unpaired EndUpdate is ignored rather than leaving the count below zero, which would
  // silence every later change.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) SetUpdateState(false);
}

// Records how many exceptions are in flight when constructed, so the destructor can tell whether
// it is running during unwinding.
TStringsUpdate::TStringsUpdate(TStrings* strings)
    : strings_(strings), alive_(strings->HandlersLifeFlag()), exceptions_(std::uncaught_exceptions()) {
  strings_->BeginUpdate();
}

TStringsUpdate::~TStringsUpdate() noexcept(false) {
  // The list was freed during the scope; touching it would use a destroyed object.
  if (Gone()) return;
  // On a normal exit an exception from EndUpdate (from an OnChange handler) propagates, which is
  // why the destructor is noexcept(false).
  if (std::uncaught_exceptions() == exceptions_) {
    strings_->EndUpdate();
    return;
  }
  // Unwinding already: a second exception would end the program.
  try {
    strings_->EndUpdate();
  } catch (...) {
  }
}

std::string TStrings::Text() const {
  // From all the strings at once: a list that cuts each one out of all of them (a memo's lines
  // out of its text) would cut them all again for every line.
  std::string text;
  for (const std::string& line : AllStrings()) {
    text += line;
    text += kLineBreak;
  }
  return text;
}

// Splits at CR, LF or CR LF: "a\r\nb" gives a,b and "a\n\nb" gives a,"",b. A trailing break adds
// no empty string.
void TStrings::SetText(const std::string& text) {
  TStringsUpdate update(this);
  if (update.Gone()) return;
  Clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    Add(text.substr(pos, end - pos));
    pos = end;
    // CR followed by LF counts as one break, but LF followed by CR counts as two: "\n\r" yields
    // two empty strings.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
}

std::string TStrings::CommaText() const { return JoinDelimited(',', '"'); }

void TStrings::SetCommaText(const std::string& text) { SplitDelimited(text, ',', '"'); }

std::string TStrings::DelimitedText() const { return JoinDelimited(delimiter_, quoteChar_); }

void TStrings::SetDelimitedText(const std::string& text) { SplitDelimited(text, delimiter_, quoteChar_); }

// An empty list gives "". An empty string among others is written bare, so {"a",""} gives "a,",
// which SplitDelimited reads back as a,"".
std::string TStrings::JoinDelimited(char delimiter, char quote) const {
  int count = GetCount();
  // A single empty string must not read back as an empty list.
  if (count == 1 && Get(0).empty()) return std::string(2, quote);
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string s = Get(i);
    bool quoted = false;
    // Any blank or control character, quote or delimiter forces quoting through AnsiQuotedStr,
    // which doubles embedded quotes: a b becomes "a b".
    for (char c : s)
      if (IsBlank(c) || c == quote || c == delimiter) {
        quoted = true;
        break;
      }
    if (i > 0) text += delimiter;
    text += quoted ? AnsiQuotedStr(s, quote) : s;
  }
  return text;
}

// Blanks outside quotes also separate items: "a b,c" gives a, b and c. Consecutive delimiters give
// an empty item: "a,,b" gives a,"",b.
void TStrings::SplitDelimited(const std::string& text, char delimiter, char quote) {
  auto skipBlanks = [&text](size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  };
  TStringsUpdate update(this);
  if (update.Gone()) return;
  Clear();
  size_t pos = 0;
  skipBlanks(pos);
  while (pos < text.size()) {
    if (text[pos] == quote) {
      // Text that directly follows a closing quote is not joined to the item: "a"b gives the two
      // items a and b.
      Add(ExtractQuoted(text, pos, quote));
    } else {
      size_t start = pos;
      while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != delimiter) ++pos;
      Add(text.substr(start, pos - start));
    }
    skipBlanks(pos);
    if (pos < text.size() && text[pos] == delimiter) {
      // A delimiter at the very end stands before one more, empty, item.
      if (pos + 1 == text.size()) Add("");
      ++pos;
      skipBlanks(pos);
    }
  }
}

std::string TStrings::Names(int index) const {
  std::string s = Get(index);
  size_t at = s.find(nameValueSeparator_);
  return at == std::string::npos ? std::string() : s.substr(0, at);
}

// Returns "" both when no string has that name and when its value is empty.
std::string TStrings::Values(const std::string& name) const {
  int index = IndexOfName(name);
  return index >= 0 ? ValueFromIndex(index) : std::string();
}

// An empty value deletes the named string (SetValues("k","") removes "k=v"); otherwise the string
// is rebuilt as name, separator and value, replacing the first match or being added.
void TStrings::SetValues(const std::string& name, const std::string& value) {
  int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string s = name + nameValueSeparator_ + value;
  if (index < 0)
    Add(s);
  else
    Put(index, s);
}

// A negative index, as IndexOfName returns for a missing name, gives "" instead of raising; any
// other index is checked by Get.
std::string TStrings::ValueFromIndex(int index) const {
  if (index < 0) return {};
  std::string s = Get(index);
  size_t at = s.find(nameValueSeparator_);
  // A string without a separator has a name and no value.
  return at == std::string::npos ? std::string() : s.substr(at + 1);
}

// A negative index adds a string with an empty name: with '=' and value "x" it adds "=x".
void TStrings::SetValueFromIndex(int index, const std::string& value) {
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  if (index < 0) {
    Add(std::string(1, nameValueSeparator_) + value);
    return;
  }
  Put(index, Names(index) + nameValueSeparator_ + value);
}

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

// Reads from the current position to the end. More than INT32_MAX bytes raises EReadError, because
// Read takes an int32 count.
void TStrings::LoadFromStream(TStream* stream) {
  int64_t size = stream->Size() - stream->Position();
  std::string text;
  if (size > 0) {
    if (size > INT32_MAX) throw EReadError("Stream read error");
    text.resize(static_cast<size_t>(size));
    // Shrinks the text to the bytes actually read; a negative result from Read counts as zero.
    text.resize(static_cast<size_t>(std::max(0, stream->Read(text.data(), static_cast<int32_t>(size)))));
  }
  SetText(text);
}

void TStrings::SaveToFile(const std::string& fileName) {
  // Through a temporary file: a save that fails halfway (a full disk) leaves the old file whole,
  // settings written through an INI file among them.
  WriteFileSafely(AnsiToUtf16(fileName), [this](TStream* file) { SaveToStream(file); });
}

void TStrings::SaveToStream(TStream* stream) {
  std::string text = Text();
  // WriteBuffer takes an int32 count, so longer text raises EWriteError.
  if (text.size() > INT32_MAX) throw EWriteError("Stream write error");
  stream->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

// Delete then InsertObject at the same index, carrying the old object over to the new string.
void TStrings::Put(int index, const std::string& s) {
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

int TStrings::CompareStrings(const std::string& s1, const std::string& s2) const {
  // CompareText compares without regard to case.
  return CompareText(s1, s2);
}

// --- TStringList -----------------------------------------------------------------------------

TStringList::~TStringList() {
  // Drops the life flag first, so a TStringsUpdate or BeginUpdate still holding it sees the list
  // as gone. The handlers are then cleared and the owned objects deleted, and no Changing or
  // Changed is called.
  life_.Fall();
  OnChange = nullptr;
  OnChanging = nullptr;
  if (ownsObjects_)
    for (Item& item : items_) delete std::exchange(item.object, nullptr);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) Error(kIndexError, index);
}

void TStringList::Changed() {
  // Silent inside an update; EndUpdate calls this after the count has returned to zero, so the
  // final announcement does fire.
  if (UpdateCount() == 0) FireEvent(OnChange, this);
}

bool TStringList::Changing() {
  if (UpdateCount() != 0 || !OnChanging) return true;
  // Fires OnChanging while watching this list's own life flag, so a handler that frees the list
  // makes the edit stop before it touches any member.
  return FireEventWatching(OnChanging, {life_.Get()}, this).All();
}

std::shared_ptr<const bool> TStringList::HandlersLifeFlag() {
  // Without handlers no event can free the list, so nullptr lets callers skip the check.
  return OnChange || OnChanging ? life_.Get() : nullptr;
}

void TStringList::SetUpdateState(bool updating) {
  // The result of Changing is not needed here: BeginUpdate checks its own copy of the life flag
  // after this call.
  if (updating)
    Changing();
  else
    Changed();
}

int TStringList::CompareStrings(const std::string& s1, const std::string& s2) const {
  return caseSensitive_ ? CompareStr(s1, s2) : CompareText(s1, s2);
}

// Grows like TList: by 4 while small, by 16 up to 64, then by a quarter.
void TStringList::Grow() {
  // 0 grows to 4, 4 to 8, 8 to 12 (8 is not above 8), 12 to 28, 64 to 80 and 80 to 100.
  int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
  // Compares against MaxListSize - delta so that capacity_ + delta is never formed where it could
  // overflow.
  SetCapacity(capacity_ > MaxListSize - delta ? MaxListSize : capacity_ + delta);
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

// Unsorted lists append. Sorted lists insert at Find's index; with dupAccept a duplicate goes in
// at that index, ahead of the equal string found there.
int TStringList::AddObject(const std::string& s, TObject* object) {
  int index;
  if (!sorted_) {
    index = GetCount();
  } else if (Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) Error(kDuplicateError, 0);
  }
  // InsertItem is called directly because InsertObject refuses sorted lists.
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  if (sorted_) Error(kSortedListError, 0);
  // index == Count is allowed and appends.
  if (index < 0 || index > GetCount()) Error(kIndexError, index);
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  // A false result means the handler freed the list, so nothing here may run.
  if (!Changing()) return;
  // capacity_ is grown in TList-sized steps ahead of the vector so that Capacity reports the same
  // growth pattern.
  if (GetCount() == capacity_) Grow();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

void TStringList::Delete(int index) {
  // The index is checked before Changing, so a bad index raises without firing OnChanging.
  CheckIndex(index);
  if (!Changing()) return;
  TObject* object = items_[index].object;
  items_.erase(items_.begin() + index);
  // The owned object is deleted only after its item is erased, so the list no longer holds the
  // pointer while the object's destructor runs.
  if (ownsObjects_) delete object;
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list fires no events.
  if (items_.empty()) return;
  if (!Changing()) return;
  std::vector<Item> old;
  // Swapping with an empty vector releases the storage as well as the items, which is why
  // capacity_ returns to 0.
  old.swap(items_);
  capacity_ = 0;
  if (ownsObjects_)
    for (Item& item : old) delete item.object;
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  if (!Changing()) return;
  std::swap(items_[index1], items_[index2]);
  Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // Checked before anything changes: moving an item out of its sorted place is refused.
  if (sorted_) Error(kSortedListError, 0);
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  if (!Changing()) return;
  // The item is erased and then inserted at newIndex in the shortened vector, which matches the
  // order used by the base Move.
  Item item = std::move(items_[curIndex]);
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, std::move(item));
  Changed();
}

int TStringList::IndexOf(const std::string& s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

// A lower-bound binary search that needs the list ordered by CompareStrings; in the shown code it
// is used only when sorted_ is set. With dupAccept it runs to the first string not below s.
// Otherwise it stops at the first match it probes: for a,b,b,c and "b" it probes index 1, matches
// and returns 1.
bool TStringList::Find(const std::string& s, int& index) const {
  bool found = false;
  int low = 0, high = GetCount() - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    int c = CompareStrings(items_[mid].string, s);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // Setting low to mid with high at mid - 1 ends the loop, leaving low at the match.
        if (duplicates_ != dupAccept) low = mid;
      }
    }
  }
  index = low;
  return found;
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int index1, int index2) {
    return list->CompareStrings(list->items_[index1].string, list->items_[index2].string);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  // A sorted list is taken as already ordered, and a list of fewer than two strings needs no
  // sorting.
  if (sorted_ || GetCount() < 2) return;
  if (!Changing()) return;
  // Sort the indexes (the compare function reads the list as it stands), then reorder.
  TList order;
  order.SetCount(GetCount());
  // The indexes are stored as integers in TList's void* slots and converted back for the compare
  // function.
  for (int i = 0; i < GetCount(); ++i) order.SetItems(i, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  order.Sort([this, &compare](void* a, void* b) {
    return compare(this, static_cast<int>(reinterpret_cast<intptr_t>(a)),
                   static_cast<int>(reinterpret_cast<intptr_t>(b)));
  });
  std::vector<Item> sorted;
  // Reserving items_'s capacity keeps the reserved storage the same after the swap.
  sorted.reserve(items_.capacity());
  for (int i = 0; i < order.Count(); ++i)
    sorted.push_back(std::move(items_[static_cast<int>(reinterpret_cast<intptr_t>(order.Items(i)))]));
  items_.swap(sorted);
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (value == sorted_) return;
  if (value) {
    // The sort's change handler may free the list.
    const std::shared_ptr<const bool> alive = HandlersLifeFlag();
    // Sort runs before sorted_ is set because CustomSort skips a list already marked sorted.
    Sort();
    if (alive && !*alive) return;
  }
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  caseSensitive_ = value;
  if (sorted_) {
    // Sort leaves a sorted list alone; under the new comparison it must be ordered again.
    const std::shared_ptr<const bool> alive = HandlersLifeFlag();
    // Cleared so that Sort's early return for sorted lists does not skip the reordering.
    sorted_ = false;
    Sort();
    // If the handler freed the list, sorted_ belongs to a destroyed object.
    if (alive && !*alive) return;
    sorted_ = true;
  }
}

void TStringList::SetCapacity(int newCapacity) {
  // Grow reads capacity_ to decide when InsertItem grows the list.
  if (newCapacity < GetCount() || newCapacity > MaxListSize) Error(kCapacityError, newCapacity);
  // Shrinking lowers only capacity_; the vector keeps its reserved memory.
  if (newCapacity > capacity_) items_.reserve(newCapacity);
  capacity_ = newCapacity;
}

std::string TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[index].string;
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[index].object;
}

void TStringList::Put(int index, const std::string& s) {
  // Replacing a string in place could break the order that Find relies on; PutObject stays allowed
  // because objects do not affect order.
  if (sorted_) Error(kSortedListError, 0);
  CheckIndex(index);
  if (!Changing()) return;
  items_[index].string = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  if (!Changing()) return;
  items_[index].object = object;
  Changed();
}

}  // namespace vcl
