#include "imaging/dialogs/preview_job.h"

#include <utility>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/runtime/streams.h"

namespace imaging {

// The thread of one job; it frees itself once the job has ended.
class TPreviewJob::TWorker : public vcl::TThread {
 public:
  TWorker(std::shared_ptr<TPreviewJob> job, std::function<void(std::shared_ptr<TPreviewJob>)> done)
      : vcl::TThread(true), job_(std::move(job)), done_(std::move(done)) {
    SetFreeOnTerminate(true);
  }

 protected:
  void Execute() override {
    try {
      job_->Run();
    } catch (...) {
      // A writer or reader that raised leaves the job without a result; nothing may leave the
      // thread.
    }
    // The job goes to the user-interface thread, where it is also freed: its last holder may
    // be the form, and its I/O objects were made for that thread's reports.
    vcl::TThread::Queue(nullptr, [job = std::move(job_), done = std::move(done_)]() mutable { done(std::move(job)); });
  }

 private:
  std::shared_ptr<TPreviewJob> job_;
  std::function<void(std::shared_ptr<TPreviewJob>)> done_;
};

TPreviewJob::TPreviewJob(TIEBitmap* source, const TIOParamsVals& options, int32_t fileType, uint8_t bilevel)
    : source_(source), fileType_(fileType), bilevel_(bilevel) {
  options_.Assign(options);
}

TPreviewJob::~TPreviewJob() = default;

void TPreviewJob::Start(std::shared_ptr<TPreviewJob> self, std::function<void(std::shared_ptr<TPreviewJob>)> done,
                        std::function<void(int32_t percent)> progress) {
  progress_ = std::move(progress);
  vcl::NewThread<TWorker>(std::move(self), std::move(done))->Start();
}

void TPreviewJob::ReleaseSource() {
  sourceLock_.Enter();
  sourceReleased_ = true;
  sourceLock_.Leave();
}

std::unique_ptr<TIEBitmap> TPreviewJob::CopySource() {
  sourceLock_.Enter();
  std::unique_ptr<TIEBitmap> copy;
  if (!sourceReleased_ && !cancelled_ && source_) {
    try {
      copy = std::make_unique<TIEBitmap>();
      copy->Assign(source_);
    } catch (...) {
      copy.reset();
    }
  }
  sourceLock_.Leave();
  return copy;
}

// Progress comes from the codecs on the worker thread, once a row: it goes to the form only
// when the whole per cent changed.
void TPreviewJob::Report(int32_t percent) {
  if (lastPercent_.exchange(percent) == percent || !progress_) return;
  vcl::TThread::Queue(nullptr, [progress = progress_, percent] { progress(percent); });
}

void TPreviewJob::Run() {
  std::unique_ptr<TIEBitmap> picture = CopySource();
  if (!picture) return;
  vcl::TMemoryStream encoded;
  {
    std::unique_ptr<TImageIO> writer = TImageIO::CreateFromBitmap(picture.get());
    writer->Params().Assign(options_);
    writer->SetBilevelConversion(bilevel_);
    TImageIO* writerIO = writer.get();
    writer->OnProgress = [this, writerIO](vcl::TObject*, int32_t per) {
      // A cancel reaches the writer through its aborting flag, which it reads every row.
      if (cancelled_) writerIO->SetAborting(true);
      Report(per / 2);
    };
    vcl::FireEvent(OnEncoding, options_);
    if (cancelled_) return;
    writer->SaveToStream(&encoded, fileType_);
    saved_ = !writer->Aborting() && !cancelled_ && encoded.Size() > 0;
    encodedSize_ = saved_ ? encoded.Size() : 0;
  }
  // The writer is done with the picture: the reading needs room for its result only.
  picture.reset();
  if (!saved_) return;

  result_ = std::make_unique<TIEBitmap>();
  std::unique_ptr<TImageIO> reader = TImageIO::CreateFromBitmap(result_.get());
  reader->SetBilevelConversion(bilevel_);
  TImageIO* readerIO = reader.get();
  reader->OnProgress = [this, readerIO](vcl::TObject*, int32_t per) {
    if (cancelled_) readerIO->SetAborting(true);
    Report(50 + per / 2);
  };
  encoded.SetPosition(0);
  try {
    reader->LoadFromStreamFormat(&encoded, fileType_);
    loaded_ = !reader->Aborting() && !cancelled_;
  } catch (const vcl::Exception&) {
    loaded_ = false;
  }
  if (loaded_)
    resultParams_.Assign(reader->Params());
  else
    result_.reset();
}

}  // namespace imaging
