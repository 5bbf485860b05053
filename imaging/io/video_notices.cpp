/*
 * Keeps a locked map from each graph's notice sender to its notifier, so the view can turn a
 * posted lParam back into a live graph without reading its memory.
 */
#include "imaging/io/video_notices.h"

#include <map>
#include <mutex>

namespace imaging {

namespace {

// The graphs alive, by the lParam their notices carry. Graphs come and go on any thread.
struct TNoticeSenders {
  std::mutex lock;
  std::map<intptr_t, TIEVideoNotifier*> live;
};

TNoticeSenders& NoticeSenders() {
  // Never freed, so the map still exists while static graphs are destroyed at exit.
  static TNoticeSenders* senders = new TNoticeSenders();  // outlives every static graph
  return *senders;
}

}  // namespace

TIEVideoNotifier::~TIEVideoNotifier() {
  *alive_ = false;
  if (!sender_) return;
  TNoticeSenders& senders = NoticeSenders();
  const std::lock_guard<std::mutex> guard(senders.lock);
  senders.live.erase(reinterpret_cast<intptr_t>(sender_));
}

void TIEVideoNotifier::SetNoticeSender(const vcl::TObject* sender) {
  TNoticeSenders& senders = NoticeSenders();
  const std::lock_guard<std::mutex> guard(senders.lock);
  // The old key goes first, so a changed sender leaves no entry behind.
  if (sender_) senders.live.erase(reinterpret_cast<intptr_t>(sender_));
  sender_ = sender;
  if (sender_) senders.live[reinterpret_cast<intptr_t>(sender_)] = this;
}

TIEVideoNotifier* TIEVideoNotifier::OfNotice(intptr_t lParam) {
  // The lookup compares the lParam as a number only, so a stale one simply misses.
  if (!lParam) return nullptr;
  TNoticeSenders& senders = NoticeSenders();
  const std::lock_guard<std::mutex> guard(senders.lock);
  const auto found = senders.live.find(lParam);
  return found == senders.live.end() ? nullptr : found->second;
}

}  // namespace imaging
