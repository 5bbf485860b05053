/*
 * Stores entries oldest first in a vector and turns a position (0 = newest) into index Count - 1 -
 * position for At, CaptionAt and DeleteAt. Push trims to limit - 1 before appending, so at most
 * limit entries remain.
 */
#include "imaging/proc/undo_stack.h"

#include <algorithm>

#include "imaging/model/ie_bitmap.h"

namespace imaging {

TIEUndoEntry::TIEUndoEntry() = default;
TIEUndoEntry::~TIEUndoEntry() = default;
TIEUndoEntry::TIEUndoEntry(TIEUndoEntry&&) noexcept = default;
TIEUndoEntry& TIEUndoEntry::operator=(TIEUndoEntry&&) noexcept = default;

void TIEUndoStack::Push(TIEUndoEntry entry, int32_t limit) {
  // A negative limit would otherwise ask to delete from an empty list.
  Trim(std::max(limit, 1) - 1);
  entries_.push_back(std::move(entry));
}

void TIEUndoStack::Trim(int32_t limit) {
  // A limit of 3 on five entries gives an excess of 2, so indices 0 and 1 go.
  const int32_t excess = Count() - std::max(limit, 0);
  if (excess > 0) entries_.erase(entries_.begin(), entries_.begin() + excess);
}

TIEUndoEntry* TIEUndoStack::At(int32_t position) {
  if (position < 0 || position >= Count()) return nullptr;
  // With four entries, position 0 is index 3.
  return &entries_[Count() - 1 - position];
}

std::string TIEUndoStack::CaptionAt(int32_t position) const {
  if (position < 0 || position >= Count()) return {};
  return entries_[Count() - 1 - position].Caption;
}

TIEUndoSource TIEUndoStack::KindAtIndex(int32_t index) const {
  // No TIEUndoSource value is 0, since they start at 1.
  if (index < 0 || index >= Count()) return TIEUndoSource(0);
  return entries_[index].Kind;
}

void TIEUndoStack::DeleteAt(int32_t position) {
  if (position < 0 || position >= Count()) return;
  entries_.erase(entries_.begin() + (Count() - 1 - position));
}

}  // namespace imaging
