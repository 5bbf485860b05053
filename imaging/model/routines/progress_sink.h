// Where a long routine reports its progress: a copy of the application's handler, its sender,
// and the flags of what that handler may free. A handler may free its sender, or the view or
// form that owns the sender and the picture; the routine asks after each report whether to go
// on, and its caller ends the operation without touching the sender once it has gone.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/base/defs.h"

namespace imaging {

class TProgressSink {
 public:
  using TAliveFlag = std::shared_ptr<const bool>;

  // No handler: reports nothing, and the sender and picture count as living.
  TProgressSink() = default;
  // `senderAlive`: false once the sender (or an owner freed with it) is gone; empty when the
  // sender cannot go. `pictureAlive`: false once the picture worked on is gone; empty when the
  // picture belongs to the caller, who keeps it.
  TProgressSink(const TIEProgressEvent& event, vcl::TObject* sender, TAliveFlag senderAlive = {},
                TAliveFlag pictureAlive = {})
      : event_(event), sender_(sender), senderAlive_(std::move(senderAlive)), pictureAlive_(std::move(pictureAlive)) {}
  TProgressSink(const TProgressSink&) = delete;
  TProgressSink& operator=(const TProgressSink&) = delete;

  // Whether a report would reach a handler.
  bool Assigned() const { return event_ && Live(); }
  // The sender, what goes with it and the picture are still there: a routine that builds a new
  // picture goes on, and its caller after it.
  bool Live() const { return (!senderAlive_ || *senderAlive_) && PictureLive(); }
  // The picture is still there: a routine that writes it in place finishes its rows (quietly,
  // once the sender has gone), so that the caller's picture is never left half done.
  bool PictureLive() const { return !pictureAlive_ || *pictureAlive_; }

  // Calls the handler with `per` while all live; answers Live() afterwards.
  bool Report(int32_t per) {
    if (!Assigned()) return Live();
    vcl::FireEvent(event_, sender_, per);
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
  double perRow_ = 0;
};

}  // namespace imaging
