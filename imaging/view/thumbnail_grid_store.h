// The thumbnail grid's store worker: a program's large picture given by SetImageEx is copied on
// the caller's thread and stored by this worker. Storing twelve megapixels in the image list
// held the caller half a second, and reducing them for the cell held the first paint as long
// again. The picture is there for every later call all the same: a call that needs the stored
// image takes the store back (or waits for the worker's last step) before it goes on.
// The caller keeps its picture, so the copy stays on its thread; it runs in bands on the
// runtime's worker threads, as memory mapped anew costs a fault on every page written. The
// image the picture replaces is let go of by whoever ends the store, not by the caller:
// unmapping a whole picture's block cost the caller as much as the copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/view/thumbnail_grid.h"
#include "vcl/runtime/threads.h"

namespace imaging {

// Whether a picture of this size is large enough for the store worker: below it, storing it
// costs the caller less than the copy and the hand-over would.
bool IsLargeProgramPicture(int32_t width, int32_t height);

// A copy of the picture in memory of its own (its alpha channel included), its rows copied in
// bands on several threads; nil when the picture, or its copy, is not in memory (a picture kept
// in a file is mapped row by row, which two threads may not share).
std::unique_ptr<TIEBitmap> CopyProgramPicture(TIEBitmap* source);

// A program's picture given while the store worker held the grid's lock to put another in: the
// worker places it before it lets go, so that the caller need not wait for the lock.
struct TIEMHandedOverPicture {
  TIEMImageRecord* record;
  // Nil once a later picture for the same record overtook it.
  std::unique_ptr<TIEBitmap> picture;
  TIEMLoaderSettings settings;
  // The selected image's bitmap borrowed from the image the picture replaces, given back by the
  // worker under the grid's lock (nil for any other image).
  TIEBitmap* borrowed;
};

// Called by the store worker once it holds the grid's lock to put a picture in, so that a test
// can hold it there; none in a program.
void SetStoreInsertionHook(std::function<void()> hook);

// One program's picture on its way into its record's place. Its state moves on under its own
// lock; the record and the grid's lists are touched only under the grid's lock.
class TIEMPendingStore {
 public:
  enum class TState : uint8_t {
    waiting,    // queued for the worker
    preparing,  // the worker makes the thumbnail and the cell's picture (no grid lock)
    prepared,   // made; the worker waits for the grid's lock
    inserting,  // the worker holds the grid's lock and puts the image in
    finished,   // in its place, or given up
  };

  TIEMPendingStore(TIEMImageRecord* record, std::unique_ptr<TIEBitmap> picture, const TIEMLoaderSettings& settings,
                   const TIEMCellSize& cell);

  TIEMImageRecord* const record;
  // The program's picture, copied into memory of its own: the worker and the paint only read it.
  // Let go of by the one that drops the store while it waits (under stateLock).
  std::unique_ptr<TIEBitmap> picture;
  // The settings of the call, by which the picture is reduced.
  const TIEMLoaderSettings settings;
  // The cell the worker makes the picture for (none: width 0).
  const TIEMCellSize cell;
  // The record's image this picture replaces, still in the grid's image list: let go of by the
  // one that ends the store, under the grid's lock (the worker just before it stores the
  // picture, whose block it then takes).
  TIEVirtualImage* replaced = nullptr;
  // The size the image is noted as made from; the program may change it meanwhile (grid lock).
  int32_t origWidth = 0, origHeight = 0;
  // Made by the worker: the thumbnail (nil: the picture is stored as it is) and the cell's picture.
  std::unique_ptr<TIEBitmap> thumbnail;
  std::unique_ptr<TIEBitmap> display;
  vcl::TRect imageRect{0, 0, 0, 0};
  bool made = false;

  vcl::TCriticalSection stateLock;
  TState state = TState::waiting;
  // The user-interface thread puts the image in itself (the worker stops at its next step), or
  // the record no longer wants it (deleted, or given another image).
  bool takenBack = false, dropped = false;
  // Set once the worker has let go of the store.
  vcl::TEvent released{true, false};
  // The pictures handed to the worker while it put this one in, in the order given (under the
  // grid's hand-over lock).
  std::vector<TIEMHandedOverPicture> handedOver;
};

// Sleeps on its event until a store is queued; lives as long as its grid once made.
class TIEMStoreWorker : public vcl::TThread {
  VCL_CLASS(TIEMStoreWorker, vcl::TThread)
  explicit TIEMStoreWorker(TImageMView* grid);
  ~TIEMStoreWorker() override;
  void Add(std::shared_ptr<TIEMPendingStore> store);
  // Wakes the worker for its end (Terminate first).
  void Signal();

 protected:
  void Execute() override;

 private:
  std::shared_ptr<TIEMPendingStore> Take();
  TImageMView* grid_;
  vcl::TCriticalSection queueLock_;
  std::deque<std::shared_ptr<TIEMPendingStore>> queue_;
  vcl::TEvent event_{false, false};
};

}  // namespace imaging
