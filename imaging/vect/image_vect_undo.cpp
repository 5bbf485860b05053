// TImageVect: snapshots of all objects taken at the start of an interaction and withdrawn
// when it changed nothing, kept in the view's own list or in the processing undo. The press's
// snapshot drops no older entry: only a release that finds a change trims the list to its
// limit, so that a click that changes nothing leaves the list as it was before the press. What
// the release calls a change is objects that differ from the press's: a click on a box may
// report a move of nothing.
#include <cstring>

#include "imaging/proc/image_proc.h"
#include "imaging/proc/proc_view.h"
#include "imaging/vect/image_vect.h"

namespace imaging {

namespace {

// The objects as the processing object saves and restores them for its undo.
class TVectProcAccess : public TIEProcVectorView {
 public:
  explicit TVectProcAccess(TImageVect& view) : view_(view) {}
  void SaveObjectsToStream(vcl::TStream* stream) override { view_.SaveObjectsToStream(stream); }
  void LoadObjectsFromStream(vcl::TStream* stream) override { view_.LoadObjectsFromStream(stream); }
  void SaveLayersAndObjectsToStream(vcl::TStream* stream, int32_t imageCode) override {
    view_.SaveLayersAndObjectsToStream(stream, imageCode);
  }
  void LoadLayersAndObjectsFromStream(vcl::TStream* stream) override { view_.LoadLayersAndObjectsFromStream(stream); }

 private:
  TImageVect& view_;
};

}  // namespace

TIEProcVectorView* TImageVect::VectorView() {
  if (!vectorAccess_) vectorAccess_ = std::make_unique<TVectProcAccess>(*this);
  return vectorAccess_.get();
}

// A list whose limit is 0 gets no snapshot: the release then has nothing to trim or withdraw
// there, and no older entry of it to take for the press's. A snapshot an earlier press left
// pending (a creation of several presses ended by a new mode) is settled first.
void TImageVect::SaveUndoAtPress() {
  SettlePendingPressSnapshot();
  undoSavedAtPress_ = objAutoUndo_;
  pressSnapshotIn_ = TPressSnapshotList::None;
  objectsAtPress_.reset();
  if (!objAutoUndo_) return;
  const bool separated = undoMode_ == ieumSeparated;
  if ((separated ? undoLimit_ : GetProc()->UndoLimit()) > 0) {
    pressSnapshotIn_ = separated ? TPressSnapshotList::Own : TPressSnapshotList::Shared;
    objectsAtPress_ = std::make_unique<vcl::TMemoryStream>();
    SaveObjectsToStream(objectsAtPress_.get());
  }
  if (separated)
    PushObjUndo(false);
  else
    GetProc()->SaveUndoUntrimmed(ieusObjects);
}

// For a change that is certain (removing every object): the snapshot is kept at once, and no
// release is left to settle it.
void TImageVect::SaveUndoForChange() {
  const std::shared_ptr<const bool> alive = AliveFlag();
  // A handler inside a gesture removes the objects: the press's snapshot, of what has not changed
  // since, is settled first, or it would be a second copy of this one and push an older entry out.
  SaveUndoAtPress();
  if (!*alive) return;
  TrimUndoOfPress(pressSnapshotIn_);
  pressSnapshotIn_ = TPressSnapshotList::None;
  objectsAtPress_.reset();
}

void TImageVect::SaveObjUndo() { PushObjUndo(true); }

// The event comes last: its handler may free this view.
void TImageVect::PushObjUndo(bool trim) {
  if (undoLimit_ <= 0) return;
  auto snapshot = std::make_unique<vcl::TMemoryStream>();
  SaveObjectsToStream(snapshot.get());
  if (trim) TrimObjUndo(undoLimit_ - 1);
  objUndo_.push_back(std::move(snapshot));
  vcl::FireEvent(OnSaveUndo, this, ieusObjects);
}

void TImageVect::TrimObjUndo(int32_t limit) {
  const int32_t excess = static_cast<int32_t>(objUndo_.size()) - std::max(limit, 0);
  if (excess > 0) objUndo_.erase(objUndo_.begin(), objUndo_.begin() + excess);
}

void TImageVect::TrimUndoOfPress(TPressSnapshotList list) {
  if (list == TPressSnapshotList::Own)
    TrimObjUndo(undoLimit_);
  else if (list == TPressSnapshotList::Shared)
    GetProc()->TrimUndo();
}

void TImageVect::DropLastObjUndo() {
  if (!objUndo_.empty()) objUndo_.pop_back();
}

// A press's snapshot goes with the list: the release has nothing of it to withdraw.
void TImageVect::ClearObjUndo() {
  objUndo_.clear();
  if (pressSnapshotIn_ == TPressSnapshotList::Own) pressSnapshotIn_ = TPressSnapshotList::None;
}

// An undo from inside a gesture takes back the last change, not the snapshot of a press that has
// changed nothing yet.
bool TImageVect::ObjUndo() {
  SettlePendingPressSnapshot();
  if (objUndo_.empty()) return false;
  std::unique_ptr<vcl::TMemoryStream> snapshot = std::move(objUndo_.back());
  objUndo_.pop_back();
  snapshot->SetPosition(0);
  return LoadObjectsFromStream(snapshot.get());
}

bool TImageVect::ObjectsDifferFrom(vcl::TMemoryStream* before) {
  if (!before) return true;
  vcl::TMemoryStream now;
  SaveObjectsToStream(&now);
  return now.Size() != before->Size() || std::memcmp(now.Memory(), before->Memory(), size_t(now.Size())) != 0;
}

void TImageVect::WithdrawUndoAtRelease() { SettlePressSnapshot(true); }

void TImageVect::SettlePendingPressSnapshot() { SettlePressSnapshot(false); }

void TImageVect::SettlePressSnapshot(bool atRelease) {
  const bool saved = undoSavedAtPress_;
  const TPressSnapshotList list = pressSnapshotIn_;
  undoSavedAtPress_ = false;
  pressSnapshotIn_ = TPressSnapshotList::None;
  const std::unique_ptr<vcl::TMemoryStream> atPress = std::move(objectsAtPress_);
  if (!saved || list == TPressSnapshotList::None) return;
  // At the release, an editor it opened changes the objects later: its snapshot stays. Inside a
  // gesture the objects alone tell (a drag moves them before it says so).
  const bool changed = atRelease ? changed_ && (IsTextEditing() || ObjectsDifferFrom(atPress.get()))
                                 : ObjectsDifferFrom(atPress.get());
  if (changed || !objAutoUndo_) {
    // The snapshot stays: now the oldest entries past the limit go.
    TrimUndoOfPress(list);
    return;
  }
  if (list == TPressSnapshotList::Own) {
    DropLastObjUndo();
    return;
  }
  // The newest vector snapshot goes, even when image snapshots are newer.
  TImageProc* proc = GetProc();
  const int32_t count = proc->UndoCount();
  for (int32_t position = 0; position < count; ++position)
    if (proc->GetUndoKindAt(count - 1 - position) == ieusObjects) {
      proc->DeleteUndoAt(position);
      return;
    }
}

}  // namespace imaging
