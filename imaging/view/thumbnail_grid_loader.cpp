#include "imaging/view/thumbnail_grid_loader.h"

#include <algorithm>

#include "imaging/base/text_helpers.h"
#include "imaging/codecs/ico/shell_icons.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/file_formats.h"
#include "imaging/view/thumbnail_grid_io.h"
#include "imaging/view/thumbnail_grid_store.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/gdiobjects.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace imaging {

bool IsMetafileName(const std::u16string& name) {
  const std::u16string ext = ExtractFileExtLowerW(name, true);
  return ext == u".emf" || ext == u".wmf";
}

void ApplyGridReaderSettings(TImageIO* io, const TIEMLoaderSettings& settings) {
  TIOParamsVals& params = io->Params();
  if (settings.storeType == ietThumb) {
    params.JPEGLoadScale = 0;
    params.Width = settings.thumbWidth;
    params.Height = settings.thumbHeight;
    params.JPEGDCTMethod = 1;
    const bool exif = settings.thumbWidth <= 200 && settings.thumbHeight <= 200 && settings.loadEXIFThumbnails;
    params.SetLoadEXIFThumbnail(exif);
    params.SetRAWLoadEXIFThumbnail(exif);
  } else {
    params.JPEGLoadScale = 1;
  }
  params.SetEnableAdjustOrientation(settings.adjustOrientation);
}

bool SameGridThumbnailSettings(const TIEMLoaderSettings& a, const TIEMLoaderSettings& b) {
  return a.storeType == b.storeType && a.thumbWidth == b.thumbWidth && a.thumbHeight == b.thumbHeight &&
         a.stretchSmallImages == b.stretchSmallImages && a.filter == b.filter;
}

bool SameGridDisplaySettings(const TIEMLoaderSettings& a, const TIEMLoaderSettings& b) {
  const TIEMSoftShadow &s = a.shadow, &z = b.shadow;
  return a.displayFilter == b.displayFilter && a.roundness == b.roundness && a.cacheDisplays == b.cacheDisplays &&
         a.stretchSmallImages == b.stretchSmallImages && s.Enabled == z.Enabled && s.Radius == z.Radius &&
         s.OffsetX == z.OffsetX && s.OffsetY == z.OffsetY && s.Intensity == z.Intensity &&
         s.ShadowColor.r == z.ShadowColor.r && s.ShadowColor.g == z.ShadowColor.g &&
         s.ShadowColor.b == z.ShadowColor.b;
}

namespace {

// How soon a paint or a finished job's result that found the lock taken tries again.
constexpr UINT kLockRetryMilliseconds = 10;

// The reason of a failed read whose reader told none (a picture file's reader only aborts).
const char* const kGridReadFailure = "could not be read";

// The size the image has in its file: a reduced JPEG decode reports its reduced size.
void NominalSize(TIOParamsVals& params, int32_t& width, int32_t& height) {
  width = params.Width;
  height = params.Height;
  if (params.JPEGLoadScaleDenominator > 1 && params.StoredWidth > 0 && params.StoredHeight > 0) {
    width = params.StoredWidth;
    height = params.StoredHeight;
  }
}

}  // namespace

// ---- the load workers ----

TIEMLoadWorker::TIEMLoadWorker(TImageMView* grid)
    : vcl::TThread(false), grid_(grid), event_(std::make_unique<vcl::TEvent>(false, false)) {}

TIEMLoadWorker::~TIEMLoadWorker() = default;

void TIEMLoadWorker::Signal() { event_->SetEvent(); }

bool TIEMLoadWorker::WakeIfIdle() {
  if (!idle_.exchange(false)) return false;
  event_->SetEvent();
  return true;
}

void TIEMLoadWorker::Execute() {
  while (!Terminated()) {
    TIEMLoadJob* job = nullptr;
    size_t alsoStartable = 0;
    idle_ = true;
    try {
      job = grid_->TakeLoadJob(alsoStartable);
    } catch (...) {
      // A job that could not be made is retried when the image is asked for again.
    }
    if (!job) {
      event_->WaitFor();
      continue;
    }
    idle_ = false;
    // Idle workers are woken for what may start besides this job (when looked-ahead images
    // were held back, this is the first job after the shown ones). Not under the grid's lock:
    // a job that has started never waits for it before it is done.
    if (alsoStartable > 0) grid_->WakeLoadWorkers(alsoStartable, false);
    job->Run();
    try {
      grid_->StoreJobImage(job);
    } catch (...) {
      // Not stored here: the user-interface thread stores it with the rest of the result.
    }
    // A stored image lives in the grid's list now, and a cancelled one is wanted no more: the
    // job's own pixels go here, where freeing a large picture (a temporary file's worth) holds
    // up no click, rather than with the job on the user-interface thread.
    if (job->Stored() || job->Cancelled()) job->ReleasePixels();
    grid_->JobFinished(job, this);
  }
}

TIEMLoadJob* TImageMView::TakeLoadJob(size_t& alsoStartable) {
  TGridLockScope hold(lock_);
  CleanupJobs();
  PruneQueue();
  const TIEMLoaderSettings& settings = loaderSettings_;
  if (StartableJobs() == 0) return nullptr;
  TIEMImageRecord* record = queue_.front();
  auto job = std::make_unique<TIEMLoadJob>(this, record, record->fileName, record->background, settings);
  jobs_.push_back(job.get());
  queue_.pop_front();
  alsoStartable = StartableJobs();
  return job.release();
}

size_t TImageMView::StartableJobs() {
  TGridLockScope hold(lock_);
  const auto running = std::count_if(jobs_.begin(), jobs_.end(), [](TIEMLoadJob* job) { return !job->Done(); });
  if (queue_.empty() || running >= loaderSettings_.poolSize) return 0;
  // A looked-ahead image waits while a shown one loads: it would take the processors from the
  // image the user waits for, for one that may never be scrolled to.
  if (!IsShownRecord(queue_.front()) && std::any_of(jobs_.begin(), jobs_.end(), [this](TIEMLoadJob* job) {
        return !job->Done() && job->Record() && IsShownRecord(job->Record());
      }))
    return 0;
  return std::min(queue_.size(), static_cast<size_t>(loaderSettings_.poolSize - running));
}

void TImageMView::SignalLoadWorkers(bool makeMissing) { WakeLoadWorkers(StartableJobs(), makeMissing); }

void TImageMView::WakeLoadWorkers(size_t startable, bool makeMissing) {
  TGridLockScope hold(workersLock_);
  // Workers are made on the user-interface thread only, up to the pool's size; they stay.
  if (makeMissing && !destroying_) {
    while (static_cast<int32_t>(workers_.size()) < threadPoolSize_)
      workers_.push_back(vcl::NewThread<TIEMLoadWorker>(this));
  }
  for (TIEMLoadWorker* worker : workers_) {
    if (startable == 0) break;
    if (worker->WakeIfIdle()) --startable;
  }
}

void TImageMView::StopLoadWorkers() {
  std::vector<TIEMLoadWorker*> workers;
  {
    TGridLockScope hold(workersLock_);
    workers.swap(workers_);
  }
  for (TIEMLoadWorker* worker : workers) {
    worker->Terminate();
    worker->Signal();
  }
  for (TIEMLoadWorker* worker : workers) {
    worker->WaitFor();
    delete worker;
  }
}

// ---- one load job ----

TIEMLoadJob::TIEMLoadJob(TImageMView* grid, TIEMImageRecord* record, const std::u16string& fileName,
                         vcl::TColor background, const TIEMLoaderSettings& settings)
    : grid_(grid),
      record_(record),
      fileName_(fileName),
      settings_(settings),
      bitmap_(std::make_unique<TIEBitmap>()),
      background_(background) {}

std::atomic<TIEMLoadJob::TFinishProbe> TIEMLoadJob::FinishProbe{nullptr};
std::atomic<TIEMLoadJob::TStartProbe> TIEMLoadJob::StartProbe{nullptr};
std::atomic<TIEMLoadJob::TStartProbe> TIEMLoadJob::ReducedProbe{nullptr};

TIEMLoadJob::~TIEMLoadJob() {
  if (TFinishProbe probe = FinishProbe.load()) probe(this, true);
  // The job is done (the grid waits for it); the I/O object lets go of the bitmap first.
  io_.reset();
}

// The event is signalled just before the worker marks the job done, its last touch of the job:
// the wait ends only with the mark, so that whoever frees the job next never frees it under
// the worker.
void TIEMLoadJob::WaitUntilDone() {
  if (done_) return;
  if (GetCurrentThreadId() != vcl::MainThreadID) {
    doneEvent_.WaitFor();
    AwaitDoneMark();
    return;
  }
  HANDLE handles[2] = {doneEvent_.Handle(), vcl::SyncEvent()};
  while (!done_) {
    const DWORD result = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
    if (result == WAIT_OBJECT_0) {
      AwaitDoneMark();
      break;
    }
    if (result == WAIT_FAILED) break;
    if (result == WAIT_OBJECT_0 + 1) {
      try {
        vcl::CheckSynchronize();
      } catch (...) {
        // A queued call's failure is not the job's; the wait goes on.
      }
    } else {
      // Lets messages sent by other threads' windows through without taking posted ones.
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
  }
}

// Once signalled the job is marked done within a few instructions (or a test's widened window).
void TIEMLoadJob::AwaitDoneMark() {
  while (!done_) SwitchToThread();
}

void TIEMLoadJob::Cancel() {
  record_ = nullptr;
  cancelled_ = true;
  TGridLockScope hold(ioLock_);
  if (io_) io_->SetAborting(true);
}

void TIEMLoadJob::ReleasePixels() {
  bitmap_->FreeImage(true);
  thumbnail_.reset();
}

void TIEMLoadJob::Run() {
  if (TStartProbe probe = StartProbe.load()) probe(this);
  try {
    // The reader is made here rather than by the loader thread, which holds the grid's lock
    // while it starts jobs.
    {
      TGridLockScope hold(ioLock_);
      if (!cancelled_) {
        io_ = std::make_unique<TImageIO>(nullptr);
        io_->SetAttachedIEBitmap(bitmap_.get());
        io_->SetBackground(background_);
        ApplyGridReaderSettings(io_.get(), settings_);
      }
    }
    if (io_ && !cancelled_) {
      if (IsMetafileName(fileName_))
        io_->ImportMetafileFromFile(fileName_, settings_.thumbWidth, -1, true);
      else
        io_->LoadFromFileAuto(fileName_);
    }
    failed_ = cancelled_ || !io_ || io_->Aborting();
  } catch (...) {
    failed_ = true;
  }
  if (!failed_ && !cancelled_) {
    try {
      thumbnail_ = MakeGridThumbnail(bitmap_.get(), settings_.storeType, settings_.thumbWidth,
                                     settings_.thumbHeight, settings_.stretchSmallImages, settings_.filter);
    } catch (...) {
      // Stored whole; the grid reduces it when it stores it.
      thumbnail_.reset();
    }
  }
}

// ---- the grid's side ----

TIEMLoaderSettings TImageMView::CurrentLoaderSettings() const {
  TIEMLoaderSettings s;
  s.storeType = storeType_;
  s.thumbWidth = thumbWidth_;
  s.thumbHeight = thumbHeight_;
  s.stretchSmallImages = stretchSmallImages_;
  s.filter = thumbResampleFilter_;
  s.loadEXIFThumbnails = enableLoadEXIFThumbnails_;
  s.adjustOrientation = enableAdjustOrientation_;
  s.poolSize = threadPoolSize_;
  s.maintainInvisible = maintainInvisibleImages_;
  s.displayFilter = thumbDisplayFilter_;
  s.roundness = thumbnailRoundness_;
  s.shadow = softShadow_;
  s.cacheDisplays = enableImageCaching_;
  return s;
}

bool TImageMView::IsWanted(TIEMImageRecord* record) const {
  return wanted_.count(record) != 0 ||
         std::find(lookAheadList_.begin(), lookAheadList_.end(), record) != lookAheadList_.end();
}

bool TImageMView::IsShownRecord(TIEMImageRecord* record) const {
  // Looked-ahead records are wanted too while the painter asks for them.
  return wanted_.count(record) != 0 &&
         std::find(lookAheadList_.begin(), lookAheadList_.end(), record) == lookAheadList_.end();
}

void TImageMView::PruneQueue() {
  TGridLockScope hold(lock_);
  if (loaderSettings_.maintainInvisible == -1) return;
  std::erase_if(queue_, [this](TIEMImageRecord* record) { return !IsWanted(record); });
}

void TImageMView::CleanupJobs() {
  TGridLockScope hold(lock_);
  for (TIEMLoadJob* job : jobs_)
    if (job->Record() && !job->Done() && !IsWanted(job->Record())) job->Cancel();
}

bool TImageMView::HasImageSource(int32_t index) {
  const TIEMImageRecord* record = Record(index);
  if (!record) return false;
  return (record->ID >= 0 && (OnImageIDRequest || OnImageIDRequestEx)) || !record->fileName.empty();
}

int32_t TImageMView::QueueIndexOf(int32_t index) {
  TGridLockScope hold(lock_);
  TIEMImageRecord* record = Record(index);
  if (!record) return -1;
  auto it = std::find(queue_.begin(), queue_.end(), record);
  return it == queue_.end() ? -1 : static_cast<int32_t>(it - queue_.begin());
}

int32_t TImageMView::JobCount() {
  TGridLockScope hold(lock_);
  return static_cast<int32_t>(jobs_.size());
}

bool TImageMView::IsInLookAhead(int32_t index) {
  TGridLockScope hold(lock_);
  TIEMImageRecord* record = Record(index);
  return record && std::find(lookAheadList_.begin(), lookAheadList_.end(), record) != lookAheadList_.end();
}

bool TImageMView::RequestLoad(int32_t index, int32_t position) {
  TIEMImageRecord* record = Record(index);
  if (!record) return false;
  // Frames of one file share an I/O object: they are always read synchronously.
  if (record->fileName.find(u"::") != std::u16string::npos) return false;
  bool result = false;
  {
    TGridLockScope hold(lock_);
    // The loader thread reads its settings here, not when it starts a job: a job reads by the
    // settings of the last request before its start (and keeps them, see StoreJobResult).
    loaderSettings_ = CurrentLoaderSettings();
    if (record->image || record->pending) {
      result = true;
    } else {
      wanted_.insert(record);
      PruneQueue();
      // A position past the end appends (rather than going before the last queued image): the
      // painter asks cell by cell with the number of cells drawn so far, so the first cell
      // asked for must stay first, not be pushed back behind every later one.
      if (position > -1) position = std::min(position, static_cast<int32_t>(queue_.size()));
      auto queued = std::find(queue_.begin(), queue_.end(), record);
      if (queued != queue_.end()) {
        if (position > -1) {
          queue_.erase(queued);
          queue_.insert(queue_.begin() + std::min<size_t>(position, queue_.size()), record);
        }
        result = true;
      } else if (std::any_of(jobs_.begin(), jobs_.end(),
                             [record](TIEMLoadJob* job) { return job->Record() == record; })) {
        // Running, or finished and waiting to be stored: not to be read a second time.
        result = true;
      } else {
        CleanupJobs();
        if (record->ID >= 0 && (OnImageIDRequest || OnImageIDRequestEx)) {
          result = false;  // images by ID are asked for synchronously
        } else if (!record->fileName.empty()) {
          if (position < 0)
            queue_.push_back(record);
          else
            queue_.insert(queue_.begin() + std::min<size_t>(position, queue_.size()), record);
          result = true;
        }
      }
    }
  }
  SignalLoadWorkers(true);
  return result;
}

void TImageMView::CancelRecordLoad(TIEMImageRecord* record) {
  TGridLockScope hold(lock_);
  std::erase(queue_, record);
  std::erase(lookAheadList_, record);
  for (TIEMLoadJob* job : jobs_)
    if (job->Record() == record) job->Cancel();
  for (TIEMLoadJob* job : handingOver_)
    if (job->Record() == record) job->Cancel();
}

void TImageMView::CancelImageLoad(int32_t index) {
  if (TIEMImageRecord* record = Record(index)) CancelRecordLoad(record);
}

// Unlike a wait of at most a second, this waits for every running job to end: a job
// still reading after the wait would store into (or read) a grid that may be freed next.
void TImageMView::StopLoading() {
  std::vector<TIEMLoadJob*> jobs;
  {
    TGridLockScope hold(lock_);
    lookAheadList_.clear();
    queue_.clear();
    for (TIEMLoadJob* job : jobs_)
      if (job->Record()) job->Cancel();
    for (TIEMLoadJob* job : handingOver_)
      if (job->Record()) job->Cancel();
    jobs = jobs_;
  }
  // Every job ends before anything it uses can go, however long its reader takes to notice
  // the cancellation. Finished jobs are freed only after the waits (the waits run the calls
  // queued for this thread).
  const bool wasProcessing = processingJobs_;
  processingJobs_ = true;
  for (TIEMLoadJob* job : jobs) job->WaitUntilDone();
  processingJobs_ = wasProcessing;
  if (!wasProcessing) ProcessFinishedJobs();
}

void TImageMView::JobFinished(TIEMLoadJob* job, TIEMLoadWorker* worker) {
  // No lock is taken here: a handler of the grid that waits for its jobs while holding the
  // lock cannot stall them. Once marked done the job belongs to the grid, which may free it at
  // once: the mark is the worker's last touch of the job, after the signal.
  job->doneEvent_.SetEvent();
  if (TIEMLoadJob::TFinishProbe probe = TIEMLoadJob::FinishProbe.load()) probe(job, false);
  job->done_ = true;
  // No worker is woken: this one takes the next job as soon as it returns.
  // The result is stored on the user-interface thread: the application's events, the
  // companion and the bitmap-change handlers all run there, and the grid is repainted once
  // the image is in. The call belongs to the worker, which outlives every job. One call waits
  // at a time: the queued calls all run in one turn of the message loop, so one per job would
  // hand every finished job over at once again.
  if (handOverQueued_.exchange(true)) return;
  TImageMView* grid = this;
  vcl::TThread::Queue(worker, [grid] {
    grid->handOverQueued_ = false;
    try {
      grid->HandOverFinishedJobs(kFinishedJobsPerTurn);
    } catch (...) {
    }
  });
}

void TImageMView::ProcessFinishedJobs() { HandOverFinishedJobs(SIZE_MAX); }

void TImageMView::HandOverFinishedJobs(size_t most) {
  if (processingJobs_) {
    processAgain_ = true;
    return;
  }
  // Taken without waiting and held throughout, so that no worker's store comes in between.
  if (!lock_.TryEnter()) {
    RetryWhenUnlocked(false, true);
    return;
  }
  // A failed image's handler may free the grid (its destructor frees the jobs left): the
  // hand-over then ends at once, touching neither the grid nor the job.
  const vcl::TAliveFlag alive = AliveFlag();
  TGridLockRelease release(lock_, alive);
  processingJobs_ = true;
  bool moreFinished = false;
  try {
    do {
      processAgain_ = false;
      // The finished jobs wait in a list of the grid's own, where a deletion of their record
      // (or a Clear) made by an event of an earlier job's result still cancels them.
      {
        TGridLockScope hold(lock_);
        for (TIEMLoadJob* job : jobs_)
          if (job->Done() && handingOver_.size() < most) handingOver_.push_back(job);
        std::erase_if(jobs_, [this](TIEMLoadJob* job) {
          return std::find(handingOver_.begin(), handingOver_.end(), job) != handingOver_.end();
        });
      }
      most -= handingOver_.size();
      while (!handingOver_.empty()) {
        TIEMLoadJob* job = handingOver_.front();
        job->WaitUntilDone();
        try {
          if (!destroying_ && !StoreJobResult(job)) return;
        } catch (...) {
          // The image is asked for again on the next paint.
        }
        if (!*alive) return;
        handingOver_.erase(handingOver_.begin());
        delete job;
      }
    } while (processAgain_ && most > 0);
    TGridLockScope hold(lock_);
    moreFinished = std::any_of(jobs_.begin(), jobs_.end(), [](TIEMLoadJob* job) { return job->Done(); });
  } catch (...) {
  }
  processingJobs_ = false;
  // The rest follow on a later turn, after the input and the paint waiting meanwhile.
  if (moreFinished) RetryWhenUnlocked(false, true);
}

// A whole picture takes half a second and more to store, and as long again to reduce for its
// cell's picture at the first paint: both are done here, on the worker, from the image in
// memory, so that the thread a user clicks in does neither (the rest of the result, which runs
// the application's events, follows there). The image is stored by the grid's settings of now:
// when they changed since the job started, or the record was given an image meanwhile, it is
// reduced here as storing it on the grid would reduce it. Only a failed read, and an image that
// replaces one lent out (the selected one's bitmap, say, which that thread may be drawing), are
// left to the user-interface thread.
// The lock is taken without blocking: a caller that holds it while it waits for the jobs
// (stopping them, say) cancels them, and the job then gives up instead of waiting for that
// caller.
bool TImageMView::EnterLockForJob(TIEMLoadJob* job) {
  while (!lock_.TryEnter()) {
    if (job->Cancelled()) return false;
    Sleep(1);
  }
  return true;
}

TIEMCellSize TImageMView::CellForWorker(const TIEMImageRecord* record, const TIEMLoaderSettings& settings) const {
  if (!settings.cacheDisplays) return {};
  if (record->cellWidth > 0) return {record->cellWidth, record->cellHeight, record->cellImageHeight, false};
  return {lastCellWidth_, lastCellHeight_, lastCellImageHeight_, true};
}

void TImageMView::PutWorkerDisplay(TIEMImageRecord* record, int32_t index, TIEBitmap* display,
                                   const vcl::TRect& imageRect, const TIEMCellSize& cell,
                                   const TIEMLoaderSettings& settings, int32_t storedWidth, int32_t storedHeight) {
  if (!SameGridDisplaySettings(loaderSettings_, settings)) return;
  const bool sameCell =
      record->cellWidth == cell.w && record->cellHeight == cell.h && record->cellImageHeight == cell.availH;
  if (!sameCell && !(cell.guessed && record->cellWidth == 0)) return;
  ClearImageCache(index);
  record->cacheImage = cacheList_->AddImage(display);
  if (record->cacheImage) {
    cacheList_->SetImageOrigWidth(record->cacheImage, storedWidth);
    cacheList_->SetImageOrigHeight(record->cacheImage, storedHeight);
    record->imageRect = imageRect;
    record->cacheForGuessedCell = !sameCell;
    record->guessedCellWidth = cell.w;
    record->guessedCellHeight = cell.h;
    record->guessedCellImageHeight = cell.availH;
  }
}

bool TImageMView::HoldsLentOutImage(TIEMImageRecord* record) {
  return record->image && ((selectedBitmap_ && Record(selectedImage_) == record) ||
                           imageList_->FindLockedIndex(record->image) >= 0);
}

void TImageMView::StoreJobImage(TIEMLoadJob* job) {
  if (job->Failed() || !job->IO()) return;
  // A paint may take up other thumbnail settings (a store type, a thumbnail size) while the
  // picture is reduced outside the lock: it is reduced again by them here rather than left to
  // the user-interface thread, which then shrank and stored the picture itself. A few tries at
  // most, for settings changed again and again.
  for (int32_t round = 0; round < kJobStoreTries; ++round)
    if (TryStoreJobImage(job)) return;
}

bool TImageMView::TryStoreJobImage(TIEMLoadJob* job) {
  TIEMLoaderSettings settings;
  TIEMCellSize cell;
  bool replaces = false;
  if (!EnterLockForJob(job)) return true;
  {
    TGridLockRelease release(lock_);
    TIEMImageRecord* record = job->Record();
    // A grid that goes cancels every job first.
    if (!record || job->Cancelled() || HoldsLentOutImage(record)) return true;
    settings = loaderSettings_;
    replaces = record->image != nullptr;
    cell = CellForWorker(record, settings);
  }
  // The image to store and the cell's picture, made outside the lock.
  const bool sameThumbnail = SameGridThumbnailSettings(settings, job->settings_);
  TIEBitmap* source = job->Thumbnail() && sameThumbnail ? job->Thumbnail() : job->Bitmap();
  TIEBitmap* stored = source;
  std::unique_ptr<TIEBitmap> reduced;
  if (!sameThumbnail || replaces) {
    reduced = MakeSetImageThumbnail(source, settings.storeType, settings.thumbWidth, settings.thumbHeight,
                                    settings.stretchSmallImages, settings.filter);
    if (reduced) stored = reduced.get();
  }
  std::unique_ptr<TIEBitmap> display;
  vcl::TRect imageRect{0, 0, 0, 0};
  if (cell.w > 0 && cell.availH > 0) {
    int32_t o = 0, t = 0;
    CellDisplaySize(stored->Width(), stored->Height(), cell.w, cell.availH, settings.stretchSmallImages, o, t);
    if (o > 0 && t > 0) display = MakeCellDisplay(stored, o, t, cell.w, cell.h, settings, nullptr, imageRect);
  }
  if (TIEMLoadJob::TStartProbe probe = TIEMLoadJob::ReducedProbe.load()) probe(job);
  if (!EnterLockForJob(job)) return true;
  TGridLockRelease release(lock_);
  TIEMImageRecord* record = job->Record();
  if (!record || job->Cancelled() || HoldsLentOutImage(record) || (record->image != nullptr) != replaces) return true;
  if (!SameGridThumbnailSettings(loaderSettings_, settings)) return false;
  const int32_t index = IndexOfRecord(record);
  if (index < 0) return true;
  PutRecordImage(record, index, stored, source->Width(), source->Height());
  if (!record->image) return true;
  job->storedSettings_ = settings;
  job->stored_ = true;
  // The picture goes with it only for the cell it was made for (or, for a cell never drawn, to
  // be checked by its first paint).
  if (display) PutWorkerDisplay(record, index, display.get(), imageRect, cell, settings, stored->Width(), stored->Height());
  return true;
}

void TImageMView::RetryWhenUnlocked(bool paint, bool finishedJobs) {
  retryPaint_ = retryPaint_ || paint;
  retryFinishedJobs_ = retryFinishedJobs_ || finishedJobs;
  if (HandleAllocated()) ::SetTimer(Handle(), kLockRetryTimer, kLockRetryMilliseconds, nullptr);
}

void TImageMView::LockRetryTimerFired() {
  if (HandleAllocated()) ::KillTimer(Handle(), kLockRetryTimer);
  const bool paint = retryPaint_, finishedJobs = retryFinishedJobs_;
  retryPaint_ = retryFinishedJobs_ = false;
  try {
    if (finishedJobs) HandOverFinishedJobs(kFinishedJobsPerTurn);
  } catch (...) {
  }
  if (paint) Invalidate();
}

bool TImageMView::StoreJobResult(TIEMLoadJob* job) {
  const vcl::TAliveFlag alive = AliveFlag();
  TGridLockScope hold(lock_, alive);
  TIEMImageRecord* record = job->Record();
  // A cancelled job stores nothing, not even a placeholder.
  if (!record || job->Cancelled() || !job->IO()) return true;
  int32_t index = IndexOfRecord(record);
  if (index < 0) return true;
  // The application's events below may edit the list: a deletion of the record cancels the
  // job (its record's memory may hold a record made since), a move changes its index.
  auto findRecordAgain = [&] {
    index = job->Cancelled() ? -1 : IndexOfRecord(record);
    return index >= 0;
  };
  record->failure = job->Failed() ? kGridReadFailure : std::string();
  if (job->Failed()) {
    DoWrongImage(job->Bitmap(), index);
    if (!*alive) return false;
    if (!findRecordAgain()) return true;
  } else if (TIOParamsVals* params = GetMIO()->GetParams(index)) {
    params->Assign(job->IO()->Params());
  }
  record->background = job->IO()->GetBackground();
  // The job made its thumbnail by the settings of its start. When the store type or the cell
  // changed while it read, the image as read is reduced by the present settings, as a thumbnail
  // made now would be: by the worker, which stored it (see StoreJobImage), or here when the
  // settings changed again since. (The reader's own settings, such as a JPEG decoded at a
  // reduced scale, stay those of the start: the image is not read again.)
  const TIEMLoaderSettings present = CurrentLoaderSettings();
  if (job->Stored() && SameGridThumbnailSettings(present, job->StoredSettings())) {
    ImageStored(index);
  } else if (job->Stored()) {
    // Stored by settings that changed since, and the job's pixels are gone: the image is read
    // again by the present ones when its cell is painted.
    if (index == selectedImage_ && selectedBitmap_) {
      imageList_->ReleaseBitmap(selectedBitmap_, false);
      selectedBitmap_ = nullptr;
    }
    if (record->image) imageList_->DeleteImage(record->image);
    record->image = nullptr;
    ClearImageCache(index);
    ImageStored(index);
  } else {
    const bool sameThumbnail = SameGridThumbnailSettings(present, job->settings_);
    TIEBitmap* source = job->Thumbnail() && sameThumbnail ? job->Thumbnail() : job->Bitmap();
    // A large picture is counted by SetImageEx when it stores it here rather than on its worker.
    if (!job->Failed() && !IsLargeProgramPicture(source->Width(), source->Height()))
      userInterfaceImagePixels_ += int64_t(source->Width()) * source->Height();
    SetImageEx(index, source);
  }
  if (!*alive) return false;
  if (!findRecordAgain()) return true;
  if (!job->Failed()) {
    int32_t width, height;
    NominalSize(job->IO()->Params(), width, height);
    SetImageOriginalWidth(index, width);
    SetImageOriginalHeight(index, height);
  }
  Invalidate();
  return true;
}

int32_t TImageMView::ReadingRecordIndex(size_t slot) const {
  const TIEMImageRecord* record = readingRecords_[slot];
  return record ? IndexOfRecord(record) : -1;
}

std::string TImageMView::GetImageFailure(int32_t index) const {
  const TIEMImageRecord* record = Record(index);
  return record ? record->failure : std::string();
}

bool TImageMView::StoreReadImage(size_t slot, TImageIO* io, TIEBitmap* bitmap, bool aborted,
                                 const std::string& failure) {
  int32_t index = ReadingRecordIndex(slot);
  if (index < 0) return true;
  readingRecords_[slot]->failure = !aborted ? std::string() : failure.empty() ? kGridReadFailure : failure;
  if (aborted) {
    // The failed-image event may free the grid, and its reader with it.
    const vcl::TAliveFlag alive = AliveFlag();
    DoWrongImage(bitmap, index);
    if (!*alive) return false;
    index = ReadingRecordIndex(slot);
    if (index < 0) return true;
  } else if (TIOParamsVals* params = GetMIO()->GetParams(index)) {
    params->Assign(io->Params());
  }
  readingRecords_[slot]->background = io->GetBackground();
  SetImageEx(index, bitmap);
  index = ReadingRecordIndex(slot);
  if (!aborted && index >= 0) {
    int32_t width, height;
    NominalSize(io->Params(), width, height);
    SetImageOriginalWidth(index, width);
    SetImageOriginalHeight(index, height);
  }
  return !aborted || index < 0;
}

bool TImageMView::LoadImage(int32_t index) {
  // Every event below may free the grid (its form closed, say): the read then ends at once,
  // leaving the grid's lock and slots alone, and answers that nothing was read.
  const vcl::TAliveFlag alive = AliveFlag();
  TGridLockScope hold(lock_, alive);
  TIEMImageRecord* record = Record(index);
  if (!record) return false;
  // Every event below may edit the list: the record is found again after each, by its slot.
  const size_t slot = readingRecords_.size();
  readingRecords_.push_back(record);
  vcl::TScopeExit leaveSlot([this, slot, alive] {
    if (*alive) readingRecords_.resize(slot);
  });
  bool result = true;
  if (record->ID >= 0 && OnImageIDRequest) {
    vcl::TBitmap* bitmap = nullptr;
    if (!vcl::FireEventWatching(OnImageIDRequest, {alive}, this, record->ID, bitmap)) return false;
    index = ReadingRecordIndex(slot);
    if (index >= 0) SetImage(index, bitmap);
  } else if (record->ID >= 0 && OnImageIDRequestEx) {
    TIEBitmap* bitmap = nullptr;
    if (!vcl::FireEventWatching(OnImageIDRequestEx, {alive}, this, record->ID, bitmap)) return false;
    index = ReadingRecordIndex(slot);
    if (index >= 0) SetImageEx(index, bitmap);
  } else if (!record->fileName.empty()) {
    const std::u16string name = record->fileName;
    int32_t frame = 0;
    const bool isFrame = name.find(u"::") != std::u16string::npos;
    TImageIO* io = isFrame ? GetFrameIO(name, frame) : io_;
    TIEBitmap bitmap;
    io->SetBackground(record->background);
    io->SetAttachedIEBitmap(&bitmap);
    io->OnProgress = OnIOProgress;
    ApplyGridReaderSettings(io, CurrentLoaderSettings());
    if (mio_) io->SetAutoAdjustDPI(mio_->AutoAdjustDPI());
    bool aborted = false;
    std::string failure;
    try {
      if (isFrame) {
        int32_t delay = 0;
        LoadFrame(io, frame, delay, failure);
        // The load's events may have deleted the record: its delay goes only where it still is.
        if (ReadingRecordIndex(slot) >= 0) readingRecords_[slot]->delayTime = delay;
      } else if (IsMetafileName(name)) {
        io->ImportMetafileFromFile(name, thumbWidth_, -1, true);
      } else {
        io->LoadFromFileAuto(name);
      }
      if (!*alive) return false;  // the reader went with the grid
      aborted = io->Aborting();
    } catch (...) {
      if (!*alive) return false;
      aborted = true;
    }
    result = StoreReadImage(slot, io, &bitmap, aborted, failure);
    if (!*alive) return false;
    io->SetAttachedIEBitmap(nullptr);
  }
  return result;
}

TImageIO* TImageMView::GetFrameIO(const std::u16string& name, int32_t& frame) {
  const size_t split = name.find(u"::");
  const std::u16string file = name.substr(0, split);
  frame = 0;
  if (split != std::u16string::npos) {
    const std::u16string number = name.substr(split + 2);
    int32_t value = 0;
    bool valid = !number.empty() && number.size() <= 9;
    for (char16_t c : number) {
      if (c < u'0' || c > u'9') {
        valid = false;
        break;
      }
      value = value * 10 + (c - u'0');
    }
    frame = valid ? value : 0;
  }
  for (auto& io : frameIOs_)
    if (io->Params().FileName == file) return io.get();
  auto io = std::make_unique<TImageIO>(nullptr);
  io->Params().FileName = file;
  frameIOs_.push_back(std::move(io));
  return frameIOs_.back().get();
}

void TImageMView::LoadFrame(TImageIO* io, int32_t frame, int32_t& delay, std::string& failure) {
  delay = 0;
  failure.clear();
  const std::u16string file = io->Params().FileName;
  TIEFileFormatInfo* info = FindFileFormatByExtension(vcl::Utf16ToAnsi(ExtractFileExtLowerW(file, false)));
  const int32_t type = info ? info->FileType : 0;
  if (info && type != 0 && type != 15 && type != 22 && type != 23) {
    io->Params().SetImageIndex(frame);
    io->LoadFromFileAuto(file);
    io->Params().FileName = file;
    if (type == 2) delay = io->Params().GIFDelayTime * 10;
  } else {
    // A file that did not open fails each read for the reason it did not.
    std::string openFailure;
    if (!io->IsMediaFileOpen() && io->OpenMediaFile(file) <= 0) openFailure = io->MediaFileFailure();
    io->LoadMediaFrame(frame);
    failure = io->MediaFileFailure();
    if (!failure.empty() && !openFailure.empty()) failure = openFailure;
    io->Params().FileName = file;
    // Already milliseconds (the GIF delay above is in hundredths).
    delay = io->Params().MediaFileFrameDelayTime;
  }
}

void TImageMView::FreeFrameIOs() { frameIOs_.clear(); }

void TImageMView::DoWrongImage(TIEBitmap* bitmap, int32_t index) {
  bool handled = false;
  if (OnWrongImage) {
    bitmap->Allocate(thumbWidth_, thumbHeight_, ie24RGB);
    bitmap->Fill(0xFFFFFF);
    // A handler that frees the grid ends the placeholder with it (the callers find it gone).
    if (!vcl::FireEventWatching(OnWrongImage, {AliveFlag()}, this, bitmap, index, handled)) return;
  }
  if (handled) return;
  if (useFileIconOnError_) {
    bitmap->Allocate(32, 32, ie24RGB);
    bitmap->Fill(0xFFFFFF);
    GetFileIconBitmap(vcl::Utf16ToAnsi(GetImageFileName(index)), bitmap);
    return;
  }
  // A grey-shadowed blue question mark on white.
  vcl::TBitmap dib;
  dib.SetPixelFormat(vcl::pf24bit);
  dib.SetWidth(thumbWidth_);
  dib.SetHeight(thumbHeight_);
  vcl::TCanvas* canvas = dib.Canvas();
  canvas->Brush()->SetColor(0xFFFFFF);
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->FillRect(vcl::TRect{0, 0, thumbWidth_, thumbHeight_});
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(thumbHeight_);
  canvas->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
  canvas->Brush()->SetStyle(vcl::bsClear);
  const int32_t tw = canvas->TextWidth("?"), th = canvas->TextHeight("?");
  const int32_t x = (thumbWidth_ - tw) / 2, y = (thumbHeight_ - th) / 2;
  canvas->Font()->SetColor(0x808080);
  canvas->TextOut(x + 3, y + 3, "?");
  canvas->Font()->SetColor(0xFF0000);
  canvas->TextOut(x, y, "?");
  bitmap->RemoveAlphaChannel(false, 0);
  bitmap->CopyFromVclBitmap(&dib);
}

}  // namespace imaging
