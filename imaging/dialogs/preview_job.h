// TPreviewJob: one preview of the parameters preview form, done on a worker thread so that the
// form keeps answering its user while a large picture is written and read back.
//
// The job owns everything its worker touches: its own copy of the options, of the picture (taken
// at the start, then freed once the writer is done with it), the encoded data and the result.
// The form may therefore close, or give up on the job, at any time: it cancels the job (the
// codecs see the aborting flag at their next row) and takes back the right to read its picture,
// which waits at most for the copy in progress. What the worker made is handed back on the
// user-interface thread, through the form's link, and dropped when the form is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/params/io_params.h"
#include "vcl/runtime/events.h"
#include "vcl/runtime/threads.h"

namespace imaging {

class TIEBitmap;
class TfIOPreviews;

// The form a job reports to; cleared (on the user-interface thread) when the form is destroyed.
struct TPreviewFormLink {
  TfIOPreviews* Form = nullptr;
};

class TPreviewJob {
 public:
  // `source` is the form's picture: it is read only until ReleaseSource.
  TPreviewJob(TIEBitmap* source, const TIOParamsVals& options, int32_t fileType, uint8_t bilevel);
  ~TPreviewJob();
  TPreviewJob(const TPreviewJob&) = delete;
  TPreviewJob& operator=(const TPreviewJob&) = delete;

  // Starts the worker. `done` runs on the user-interface thread once the worker has ended, also
  // after a cancel; `progress` (0..100, the writing then the reading) likewise, while it runs.
  void Start(std::shared_ptr<TPreviewJob> self, std::function<void(std::shared_ptr<TPreviewJob>)> done,
             std::function<void(int32_t percent)> progress);

  // Asks the worker to stop: its result will not be shown.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }
  // The form's picture may go: waits until the worker no longer reads it (at most the copy of
  // it in progress, which the cancel cuts short).
  void ReleaseSource();

  // Runs on the worker thread before the picture is written, with the options it is written
  // with (an observer of where and what previews encode).
  vcl::TEventSlot<void(const TIOParamsVals& options)> OnEncoding;

  // ---- the outcome, read on the user-interface thread once `done` runs ----
  const TIOParamsVals& Options() const { return options_; }
  int32_t FileType() const { return fileType_; }
  // Whether the writer made a file, and its size in bytes.
  bool Saved() const { return saved_; }
  int64_t EncodedSize() const { return encodedSize_; }
  // Whether the file was read back: then Result and ResultParams hold what came back.
  bool Loaded() const { return loaded_; }
  TIEBitmap* Result() const { return result_.get(); }
  const TIOParamsVals& ResultParams() const { return resultParams_; }

 private:
  class TWorker;
  void Run();
  // The copy of the form's picture the writer works on; nil when the job was cancelled first.
  std::unique_ptr<TIEBitmap> CopySource();
  void Report(int32_t percent);

  TIEBitmap* source_;
  vcl::TCriticalSection sourceLock_;
  bool sourceReleased_ = false;  // guarded by sourceLock_
  TIOParamsVals options_{nullptr};
  int32_t fileType_;
  uint8_t bilevel_;
  std::atomic<bool> cancelled_{false};
  std::atomic<int32_t> lastPercent_{-1};
  std::function<void(int32_t)> progress_;

  bool saved_ = false;
  int64_t encodedSize_ = 0;
  bool loaded_ = false;
  std::unique_ptr<TIEBitmap> result_;
  TIOParamsVals resultParams_{nullptr};
};

}  // namespace imaging
