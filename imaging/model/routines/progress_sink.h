// Where a long routine reports its progress: a copy of the application's handler, its sender,
// and the flags of what that handler may free or change. A handler may free its sender, or the
// view or form that owns the sender and the picture; it may also change the picture (undo,
// resample, load, remove the layer it is). The routine asks after each report whether to go on,
// and its caller ends the operation without touching the sender once it has gone, and without
// touching the picture once the handler changed it.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/base/defs.h"
#include "imaging/model/ie_bitmap.h"

namespace imaging {

// What the keeper of a picture saw happen to it, counted so that a routine working on it can
// tell whether a handler changed it between two reports. Only the keeper writes it, on the
// thread that calls the handlers.
struct TPictureChanges {
  // Another bitmap object took the picture's place (another layer, a new picture): the one the
  // routine holds may have been freed.
  uint64_t Replacements = 0;
  // The same bitmap object got other pixels, size or format (undo, another operation).
  uint64_t Edits = 0;
};

class TProgressSink {
 public:
  using TAliveFlag = std::shared_ptr<const bool>;
  using TChangesCount = std::shared_ptr<const TPictureChanges>;

  // No handler: reports nothing, and the sender and picture count as living.
  TProgressSink() = default;
  // `senderAlive`: false once the sender (or an owner freed with it) is gone; empty when the
  // sender cannot go. `pictureAlive`: false once the picture worked on is gone; empty when the
  // picture belongs to the caller, who keeps it. `pictureChanges`: counted by the picture's
  // keeper from now on; empty when nothing but the routine changes the picture. `picture`: the
  // bitmap object a handler may give other pixels, size or format without its keeper counting
  // it (a load into it, an assignment); read only while it is PictureLive(). `areaHolds`: asked
  // after each report while the sender lives, false once a handler changed the area the routine
  // read besides the picture (the selection an operation keeps to).
  TProgressSink(const TIEProgressEvent& event, vcl::TObject* sender, TAliveFlag senderAlive = {},
                TAliveFlag pictureAlive = {}, TChangesCount pictureChanges = {}, const TIEBitmap* picture = nullptr,
                std::function<bool()> areaHolds = {})
      : event_(event),
        sender_(sender),
        senderAlive_(std::move(senderAlive)),
        pictureAlive_(std::move(pictureAlive)),
        changes_(std::move(pictureChanges)),
        found_(changes_ ? *changes_ : TPictureChanges{}),
        picture_(picture),
        areaHolds_(std::move(areaHolds)) {}
  TProgressSink(const TProgressSink&) = delete;
  TProgressSink& operator=(const TProgressSink&) = delete;

  // Whether a report would reach a handler.
  bool Assigned() const { return event_ && Live(); }
  // The sender and what goes with it are still there and the picture is as the routine found
  // it: a routine that builds a new picture from it goes on, and its caller after it.
  bool Live() const { return (!senderAlive_ || *senderAlive_) && PictureUnchanged(); }
  // The bitmap object the routine was handed is still the picture (neither freed nor replaced):
  // what the routine borrowed of it (locked rows, its access mode) may be given back.
  bool PictureLive() const {
    return (!pictureAlive_ || *pictureAlive_) && (!changes_ || changes_->Replacements == found_.Replacements);
  }
  // The picture is there and no handler changed it: a routine that writes it in place finishes
  // its rows (quietly, once the sender has gone), so that the caller's picture is never left
  // half done; once a handler changed it, the routine stops at that report, since the bounds and
  // format it read no longer hold, and the picture stays as the handler left it.
  bool PictureUnchanged() const {
    return PictureLive() && (!changes_ || changes_->Edits == found_.Edits) && !changedByHandler_;
  }

  // Calls the handler with `per` while all live; answers Live() afterwards. Only what changes
  // the picture's storage while the handler runs counts: the routine's own changes between its
  // reports do not.
  bool Report(int32_t per) {
    if (!Assigned()) return Live();
    const uint64_t storageBefore = picture_ ? picture_->StorageChanges() : 0;
    vcl::FireEvent(event_, sender_, per);
    if (picture_ && PictureLive() && picture_->StorageChanges() != storageBefore) changedByHandler_ = true;
    if (areaHolds_ && (!senderAlive_ || *senderAlive_) && PictureLive() && !areaHolds_()) changedByHandler_ = true;
    return Live();
  }
  // After `finishedRows` of `rows`: Trunc(finishedRows x 100 / (rows + 0.5)).
  bool Rows(int64_t finishedRows, int64_t rows) {
    if (!Assigned()) return Live();
    return Report(static_cast<int32_t>(std::trunc(finishedRows * 100.0 / (rows + 0.5))));
  }
  // The same share kept as one row's worth, for the conversions that count it so:
  // Trunc(finishedRows x (100 / (rows + 0.5))).
  void Start(int32_t rows) { perRow_ = 100.0 / (rows + 0.5); }
  bool RowsDone(int32_t finishedRows) {
    if (!Assigned()) return Live();
    return Report(static_cast<int32_t>(std::trunc(finishedRows * perRow_)));
  }

 private:
  TIEProgressEvent event_;
  vcl::TObject* sender_ = nullptr;
  TAliveFlag senderAlive_;
  TAliveFlag pictureAlive_;
  TChangesCount changes_;
  TPictureChanges found_;
  const TIEBitmap* picture_ = nullptr;
  std::function<bool()> areaHolds_;
  bool changedByHandler_ = false;
  double perRow_ = 0;
};

}  // namespace imaging
