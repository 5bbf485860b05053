// TImageProc: saving and restoring undo and redo snapshots.
#include <algorithm>
#include <limits>

#include "imaging/proc/image_proc.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

// A layer record starts with its int32 length (the whole record) and its 16-byte identifier.
constexpr int64_t kLayerRecordHeader = 4 + 16;

}  // namespace

std::optional<TIELayerId> TImageProc::CurrentLayerId() {
  TIEProcSingleImageView* single = SingleImageView();
  if (!single) return std::nullopt;
  const int32_t current = single->CurrentLayer();
  if (current < 0 || current >= single->GetLayerCount()) return std::nullopt;
  return single->GetLayerId(current);
}

bool TImageProc::ImageSnapshot(TIEBitmap* bitmap, std::optional<TIELayerId> layer, TIEUndoEntry& entry) {
  if (bitmap->Width() < 2 || bitmap->Height() < 2) return false;
  auto copy = std::make_unique<TIEBitmap>();
  // Snapshots stay where UndoLocation says at any size: a threshold of 0 keeps a file-held copy
  // in its file, and the largest keeps a memory-held one in memory (with 0, allocation would
  // move it to the temporary file as larger than the threshold).
  copy->SetMemoryThreshold(undoLocation_ == ieMemory ? std::numeric_limits<int64_t>::max() : 0);
  copy->SetLocation(undoLocation_);
  copy->Assign(bitmap);
  entry.Kind = ieusImage;
  entry.Image = std::move(copy);
  entry.Layer = layer;
  return true;
}

bool TImageProc::TakeSnapshot(TIEUndoSource source, TIEUndoEntry& entry) {
  entry.Kind = source;
  TIEProcSingleImageView* single = SingleImageView();
  TIEProcVectorView* vector = VectorView();
  switch (source) {
    case ieusImage:
      return ImageSnapshot(workingBitmap_, CurrentLayerId(), entry);
    case ieusSelection:
      if (!single) return false;
      entry.Stream = std::make_unique<vcl::TMemoryStream>();
      single->SaveSelectionToStream(entry.Stream.get());
      break;
    case ieusObjects:
      if (!vector) return false;
      entry.Stream = std::make_unique<vcl::TMemoryStream>();
      vector->SaveObjectsToStream(entry.Stream.get());
      break;
    case ieusLayers:
    case ieusLayersWithImage: {
      if (!single) return false;
      entry.Stream = std::make_unique<vcl::TMemoryStream>();
      const int32_t current = single->CurrentLayer();
      for (int32_t i = 0; i < single->GetLayerCount(); ++i)
        single->SaveLayerToStream(i, entry.Stream.get(), source == ieusLayersWithImage && i == current);
      break;
    }
    case ieusObjectsAndLayers:
      entry.Stream = std::make_unique<vcl::TMemoryStream>();
      if (vector)
        vector->SaveLayersAndObjectsToStream(entry.Stream.get(), -1);
      else if (single)
        single->SaveLayersToStream(entry.Stream.get(), -2);
      else
        return false;
      break;
    default:
      return false;
  }
  return true;
}

// The entry is captioned before the event: its handler may edit the stack or free this object.
bool TImageProc::SaveSnapshot(TIEUndoStack& stack, TIEUndoSource source, bool fireEvent, const std::string& caption,
                              bool trim) {
  if (undoLimit_ <= 0) return false;
  if (source == ieusImage && !PrepareWorkingBitmap({})) return false;
  TIEUndoEntry entry;
  const bool pushed = TakeSnapshot(source, entry);
  if (pushed) {
    entry.Caption = caption;
    if (trim)
      stack.Push(std::move(entry), undoLimit_);
    else
      stack.PushUntrimmed(std::move(entry));
  }
  if (fireEvent) vcl::FireEvent(OnSaveUndo, this, source);  // it may free this: nothing of it is read after
  return pushed;
}

void TImageProc::SaveUndo(TIEUndoSource source) { SaveSnapshot(undo_, source, true); }

void TImageProc::SaveRedo(TIEUndoSource source) { SaveSnapshot(redo_, source, false); }

void TImageProc::SaveUndoUntrimmed(TIEUndoSource source) { SaveSnapshot(undo_, source, true, {}, false); }

void TImageProc::TrimUndo() { undo_.Trim(undoLimit_); }

void TImageProc::SaveUndoCaptioned(const std::string& caption, TIEUndoSource source) {
  if (!PrepareWorkingBitmap({}) || workingBitmap_->Width() < 2 || workingBitmap_->Height() < 2) return;
  SaveSnapshot(undo_, source, true, caption);
}

bool TImageProc::SaveOperationUndo(const std::string& caption) {
  if (!autoUndo_) return true;
  const std::shared_ptr<const bool> alive = alive_;
  SaveUndoCaptioned(caption, ieusImage);
  return *alive;
}

void TImageProc::SaveRedoCaptioned(const std::string& caption, TIEUndoSource source) {
  if (!PrepareWorkingBitmap({}) || workingBitmap_->Width() < 2 || workingBitmap_->Height() < 2) return;
  SaveSnapshot(redo_, source, false, caption);
}

bool TImageProc::UndoAt(int32_t position, bool saveRedo) { return Restore(undo_, position, saveRedo); }

bool TImageProc::RedoAt(int32_t position) { return Restore(redo_, position, false); }

// The bitmap an image entry goes back into: the layer it was taken of, wherever that layer lies
// now; nil when that layer is gone. An entry of no layer goes into the working bitmap.
TIEBitmap* TImageProc::BitmapOfUndoEntry(const TIEUndoEntry& entry) {
  TIEProcSingleImageView* single = SingleImageView();
  if (!single || !entry.Layer) return workingBitmap_;
  for (int32_t i = 0; i < single->GetLayerCount(); ++i)
    if (single->GetLayerId(i) == *entry.Layer) {
      if (TIEBitmap* bitmap = single->GetLayerBitmap(i)) return bitmap;
      return i == single->CurrentLayer() ? workingBitmap_ : nullptr;
    }
  return nullptr;
}

// An image entry goes back into its own layer, and the redo entry saved first holds that layer's
// present pixels, whichever layer is current: a redo then gives back what the undo took.
bool TImageProc::RestoreImage(TIEUndoStack& stack, int32_t position, bool saveRedo) {
  TIEUndoEntry* entry = stack.At(position);
  TIEBitmap* target = BitmapOfUndoEntry(*entry);
  // The layer was removed: another layer must not get its pixels.
  if (!target) return false;
  // The redo entry is pushed only once the picture is back: a snapshot that cannot be read (its
  // file cut short from outside) raises, and leaves the picture and both stacks as they were.
  TIEUndoEntry redo;
  const bool redoTaken = saveRedo && undoLimit_ > 0 && ImageSnapshot(target, entry->Layer, redo);
  NotePictureEdited();
  target->Assign(entry->Image.get());
  if (redoTaken) redo_.Push(std::move(redo), undoLimit_);
  NotifyImageChange();
  return true;
}

bool TImageProc::Restore(TIEUndoStack& stack, int32_t position, bool saveRedo) {
  if (!PrepareWorkingBitmap({})) return false;
  TIEUndoEntry* entry = stack.At(position);
  if (!entry) return false;
  const TIEUndoSource kind = entry->Kind;
  if (kind == ieusImage) return RestoreImage(stack, position, saveRedo);
  // Whatever a handler running now holds of the picture may be about to change.
  NotePictureEdited();
  if (saveRedo) {
    // Pushing onto the redo stack never touches the undo stack, so the entry stays valid.
    SaveRedo(kind);
    entry = stack.At(position);
    if (!entry) return false;
  }
  TIEProcSingleImageView* single = SingleImageView();
  TIEProcVectorView* vector = VectorView();
  if (entry->Stream) entry->Stream->SetPosition(0);
  switch (kind) {
    case ieusImage:
      break;
    case ieusSelection:
      if (single) single->LoadSelectionFromStream(entry->Stream.get(), 1);
      break;
    case ieusObjects:
      if (vector) vector->LoadObjectsFromStream(entry->Stream.get());
      break;
    case ieusLayers:
    case ieusLayersWithImage:
      if (single) {
        RestoreLayers(entry->Stream.get());
        attachedImage_->Update();
      }
      break;
    case ieusObjectsAndLayers:
      if (vector)
        vector->LoadLayersAndObjectsFromStream(entry->Stream.get());
      else if (single)
        single->LoadLayersFromStream(entry->Stream.get());
      break;
  }
  return true;
}

void TImageProc::RestoreLayers(vcl::TStream* stream) {
  TIEProcSingleImageView* single = SingleImageView();
  const int64_t size = stream->Size();
  while (stream->Position() < size) {
    const int64_t start = stream->Position();
    int32_t length = 0;
    TIELayerId id{};
    if (size - start < kLayerRecordHeader) break;
    stream->ReadBuffer(&length, sizeof length);
    stream->ReadBuffer(id.data(), id.size());
    // A record shorter than its own header, or longer than what is left, is corrupt: a loop
    // that seeks by it would never end or would run past the data.
    if (length < kLayerRecordHeader || length > size - start) break;
    int32_t match = -1;
    for (int32_t i = 0; i < single->GetLayerCount(); ++i) {
      if (single->GetLayerId(i) == id) {
        match = i;
        break;
      }
    }
    stream->SetPosition(start);
    if (match >= 0) single->LoadLayerFromStream(match, stream);
    // The next record starts where this one's length says, whatever the layer read.
    stream->SetPosition(start + length);
  }
}

}  // namespace imaging
