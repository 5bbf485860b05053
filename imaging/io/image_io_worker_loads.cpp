// The pictures of the loads run on workers: the ticket a call takes of the target when it is
// made, the hand-over of what the worker read, and its landing on the user-interface thread.
#include <algorithm>
#include <utility>

#include "imaging/io/image_io.h"
#include "imaging/io/io_thread.h"
#include "imaging/io/io_workers.h"
#include "imaging/io/worker_loads.h"
#include "imaging/model/ie_bitmap.h"

namespace imaging {

TImageIO::TTargetState TImageIO::TargetState() const {
  return TTargetState{targetSwitches_, ieBitmap_, ieBitmap_ ? ieBitmap_->StorageChanges() : 0};
}

std::shared_ptr<TImageIO::TTargetTicket> TImageIO::TakeTicket() {
  auto ticket = std::make_shared<TTargetTicket>();
  ticket->state = TargetState();
  if (ieBitmap_) {
    ticket->memoryThreshold = ieBitmap_->MemoryThreshold();
    ticket->convertTo1BitMethod = ieBitmap_->ConvertTo1BitMethod();
  }
  ticket->viewAttached = attachedImage_ != nullptr;
  std::erase_if(tickets_, [](const std::weak_ptr<TTargetTicket>& t) { return t.expired(); });
  tickets_.push_back(ticket);
  return ticket;
}

std::shared_ptr<TImageIO::TTargetTicket> TImageIO::WorkerTicket() {
  const uint32_t current = GetCurrentThreadId();
  std::shared_ptr<TTargetTicket> ticket;
  EnterCriticalSection(&workers_->lock);
  for (TIEIOThread* worker : workers_->list)
    if (worker->ThreadID() == current) ticket = worker->Ticket();
  LeaveCriticalSection(&workers_->lock);
  return ticket;
}

void TImageIO::HandOverLoad(std::unique_ptr<TWorkerLoad> owned) {
  std::shared_ptr<TWorkerLoad> load = std::move(owned);
  EnterCriticalSection(&workers_->lock);
  workers_->loads.push_back(load);
  LeaveCriticalSection(&workers_->lock);
  // Queued before the call's finish-work, and after its reports.
  RunOnUIThread([load](TImageIO& io) { io.ApplyWorkerLoad(load, true); });
}

bool TImageIO::IsLastCall(const TTargetTicket& ticket) {
  EnterCriticalSection(&workers_->lock);
  const bool last =
      std::all_of(workers_->list.begin(), workers_->list.end(),
                  [&](TIEIOThread* worker) { return worker->Ticket().get() == &ticket; }) &&
      std::all_of(workers_->loads.begin(), workers_->loads.end(),
                  [&](const std::shared_ptr<TWorkerLoad>& load) { return load->ticket.get() == &ticket; });
  LeaveCriticalSection(&workers_->lock);
  return last;
}

void TImageIO::CommitPicture(TIEBitmap* picture) {
  TIEBitmap* target = ieBitmap_;
  if (target->Location() == ieTBitmap || target->MemoryExternal()) {
    // The pixels stay in the platform bitmap or memory the target shows.
    target->RemoveAlphaChannel(false, 0);
    target->Assign(picture);
  } else {
    picture->MoveContentTo(target);
  }
}

bool TImageIO::ApplyWorkerLoad(const std::shared_ptr<TWorkerLoad>& load, bool notify) {
  // Taken once: by its queued call or by a wait for the workers, whichever comes first.
  EnterCriticalSection(&workers_->lock);
  auto& loads = workers_->loads;
  const auto found = std::find(loads.begin(), loads.end(), load);
  const bool waiting = found != loads.end();
  if (waiting) loads.erase(found);
  LeaveCriticalSection(&workers_->lock);
  if (!waiting) return true;
  TTargetTicket& ticket = *load->ticket;
  // The target changed since the call was made: what changed it stays. The flag and the
  // parameters are the last call's: a later call running now has its own.
  auto refuse = [&] {
    if (IsLastCall(ticket)) {
      SetAborting(true);
      if (load->paramsBefore) params_->Assign(*load->paramsBefore);
    }
    return true;
  };
  // The view's part runs its handlers: not while the object is going.
  if (!ieBitmap_ || TargetState() != ticket.state || (load->intoView && !notify)) return refuse();
  const TTargetState before = ticket.state;
  if (load->intoView) {
    const std::shared_ptr<TUIRelay> relay = relay_;
    const bool taken = load->intoView(*this);
    if (relay->io.load() != this) return false;
    if (!taken) return refuse();
  } else {
    CommitPicture(load->picture.get());
    load->picture.reset();
  }
  // The later calls were made on the target this picture replaced: they find it in the one left.
  const TTargetState after = TargetState();
  for (const std::weak_ptr<TTargetTicket>& weak : tickets_)
    if (const std::shared_ptr<TTargetTicket> later = weak.lock())
      if (later->state == before) later->state = after;
  if (!notify) {
    // The object is going: the view repaints from its bitmap when it gets to it.
    if (attachedImage_ && attachedImage_->HasParentWindow()) PostMessageW(attachedImage_->ViewHandle(), IEM_UPDATE, 0, 0);
    return true;
  }
  if (load->updatesDPI && !UpdateViewDPI(load->dpiX, load->dpiY)) return false;
  return UpdateAttached();
}

bool TImageIO::ApplyWaitingLoads(bool notify) {
  for (;;) {
    EnterCriticalSection(&workers_->lock);
    const std::shared_ptr<TWorkerLoad> next = workers_->loads.empty() ? nullptr : workers_->loads.front();
    LeaveCriticalSection(&workers_->lock);
    if (!next) return true;
    if (!ApplyWorkerLoad(next, notify)) return false;
  }
}

void TImageIO::ReportWorkerProgress(vcl::TObject* sender, int32_t per, const std::shared_ptr<TTargetTicket>& ticket) {
  // A call whose target changed has ended at that report: only its finish's report follows.
  if (ticket && ticket->targetChanged.load() && per < 100) return;
  const std::shared_ptr<TUIRelay> relay = relay_;
  if (attachedImage_ && attachedImage_->HasParentWindow())
    SendMessageW(attachedImage_->ViewHandle(), IEM_PROGRESS, static_cast<WPARAM>(per), 0);
  else
    vcl::FireEvent(OnProgress, sender, per);
  // Read only while the object lives.
  if (ticket && ticket->loading.load() && relay->io.load() == this && TargetState() != ticket->state)
    ticket->targetChanged.store(true);
}

void TImageIO::ReportWorkerFinish() {
  if (attachedImage_ && attachedImage_->HasParentWindow())
    SendMessageW(attachedImage_->ViewHandle(), IEM_FINISHWORK, 0, 0);
  else
    vcl::FireEvent(OnFinishWork, this);
}

}  // namespace imaging
