// The thumbnail grid's background loading: the grid's load workers, threads made once that
// start load jobs while the pool has room and run them, and the load job, which reads one
// record's file with an I/O object of its own and reduces the image to the thumbnail size.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/view/thumbnail_grid.h"
#include "vcl/runtime/threads.h"

namespace imaging {

class TImageIO;

// The thumbnail of `source` for a cell of cellWidth x cellHeight, or nil when the source is
// to be stored as it is (whole images, or already of the thumbnail's size). The source is
// never changed.
std::unique_ptr<TIEBitmap> MakeGridThumbnail(TIEBitmap* source, TIEStoreType storeType, int32_t cellWidth,
                                             int32_t cellHeight, bool stretchSmall, TResampleFilter filter);

// As MakeGridThumbnail, but a source that is not 24-bit is resampled as it is: the reduction of
// an image set on the grid, which a finished load's image takes when the settings changed
// since its start.
std::unique_ptr<TIEBitmap> MakeSetImageThumbnail(TIEBitmap* source, TIEStoreType storeType, int32_t cellWidth,
                                                 int32_t cellHeight, bool stretchSmall, TResampleFilter filter);

// The size o x t of the picture of a d x f image in a cell w wide with availH left for it.
void CellDisplaySize(int32_t d, int32_t f, int32_t w, int32_t availH, bool stretchSmall, int32_t& o, int32_t& t);

// The picture a cell of w x h draws of `source` at o x t: resampled by the display filter, its
// corners rounded, its shadow added as the settings say; imageRect: where the image lies in it.
// sender: the progress sender of the resampling, or nil.
std::unique_ptr<TIEBitmap> MakeCellDisplay(TIEBitmap* source, int32_t o, int32_t t, int32_t w, int32_t h,
                                           const TIEMLoaderSettings& settings, vcl::TObject* sender,
                                           vcl::TRect& imageRect);

// Whether a thumbnail, and a cell's picture, made by one set of settings are those another set
// would make.
bool SameGridThumbnailSettings(const TIEMLoaderSettings& a, const TIEMLoaderSettings& b);
bool SameGridDisplaySettings(const TIEMLoaderSettings& a, const TIEMLoaderSettings& b);

// Whether a file is read as a metafile (by its extension).
bool IsMetafileName(const std::u16string& name);

class TIEMLoadJob;

// Sleeps on its event whenever no job can start. The grid wakes idle workers, as many as jobs
// may start, when it queues an image and when the pool grows, and every worker when it goes;
// a worker whose job ends takes the next one itself. Waking every worker for every image asked
// for cost the painting thread a server call per worker and cell, and the woken workers took
// the processors from it only to find nothing to start. A worker lives as long as its grid:
// starting a thread for each image cost more than reading a small one.
class TIEMLoadWorker : public vcl::TThread {
  VCL_CLASS(TIEMLoadWorker, vcl::TThread)
  explicit TIEMLoadWorker(TImageMView* grid);
  ~TIEMLoadWorker() override;
  void Signal();
  // Signals the worker when it is idle (and counts it busy from now); true when it was.
  bool WakeIfIdle();

 protected:
  void Execute() override;

 private:
  TImageMView* grid_;
  std::unique_ptr<vcl::TEvent> event_;
  // Set before the worker looks for a job, so that a job queued after its look finds it idle.
  std::atomic<bool> idle_{false};
};

// One image's load, run on a load worker; the grid frees it once it is done and stored.
class TIEMLoadJob {
 public:
  TIEMLoadJob(TImageMView* grid, TIEMImageRecord* record, const std::u16string& fileName, vcl::TColor background,
              const TIEMLoaderSettings& settings);
  ~TIEMLoadJob();
  TIEMLoadJob(const TIEMLoadJob&) = delete;
  TIEMLoadJob& operator=(const TIEMLoadJob&) = delete;

  // Reads the file and makes the thumbnail, on the worker's thread; then marks the job done.
  void Run();
  // Returns once the job is done; on the user-interface thread it runs the calls other
  // threads queue for it meanwhile, as a wait for a thread does.
  void WaitUntilDone();

  // The record the job loads for; nil once cancelled. Read and written under the grid's lock.
  TIEMImageRecord* Record() const { return record_; }
  // Under the grid's lock: the job stores nothing, and its reader is asked to stop.
  void Cancel();
  bool Cancelled() const { return cancelled_; }
  // Set as the worker's last touch of the job; from then on only the grid touches it.
  bool Done() const { return done_; }
  // The reader failed (or was stopped).
  bool Failed() const { return failed_; }
  // The image was put in its record's place by the worker.
  bool Stored() const { return stored_; }
  // The settings the worker stored the image by (those of the grid then), once Stored().
  const TIEMLoaderSettings& StoredSettings() const { return storedSettings_; }
  // For tests: called on the worker between the job's signal and its mark as done (freeing
  // false), and as the job is freed (freeing true), so that a test can widen the moment
  // between the two and see whether the job is freed within it.
  using TFinishProbe = void (*)(TIEMLoadJob* job, bool freeing);
  static std::atomic<TFinishProbe> FinishProbe;
  // For tests: called on the worker as the job starts, before it reads, so that a test can hold
  // a job there (a load that is certainly still running) for as long as it needs.
  using TStartProbe = void (*)(TIEMLoadJob* job);
  static std::atomic<TStartProbe> StartProbe;
  // For tests: called on the worker once it has reduced the job's picture for storing, outside
  // the grid's lock and before it takes the lock again to store it, so that a test can change
  // the grid's settings just then.
  static std::atomic<TStartProbe> ReducedProbe;
  const std::u16string& FileName() const { return fileName_; }
  // Made on the job's thread; nil when it could not be made (or the job was cancelled first).
  TImageIO* IO() const { return io_.get(); }
  TIEBitmap* Bitmap() const { return bitmap_.get(); }
  // The thumbnail made on the job's thread; nil when the bitmap is stored as it is.
  TIEBitmap* Thumbnail() const { return thumbnail_.get(); }
  // On the worker, once the result needs no pixels of the job's own (stored, or cancelled):
  // empties the bitmap (its reader keeps its parameters) and drops the thumbnail.
  void ReleasePixels();

 private:
  friend class TImageMView;
  void AwaitDoneMark();
  TImageMView* grid_;
  TIEMImageRecord* record_;
  std::u16string fileName_;
  TIEMLoaderSettings settings_;
  TIEMLoaderSettings storedSettings_;
  std::unique_ptr<TIEBitmap> bitmap_;
  std::unique_ptr<TIEBitmap> thumbnail_;
  std::unique_ptr<TImageIO> io_;
  vcl::TColor background_;
  // Guards io_ between its creation on the job's thread and a cancellation.
  vcl::TCriticalSection ioLock_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> stored_{false};
  vcl::TEvent doneEvent_;  // manual reset, set just before done_
  bool failed_ = false;
};

}  // namespace imaging
