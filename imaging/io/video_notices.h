// The two notices a video graph posts to the attached view's window from its streaming
// threads, and what the view asks of the graph that sent them (lParam is the graph as a
// vcl::TObject). The acquisition library implements the graph; the view knows only this.
#pragma once

#include <cstdint>
#include <memory>

#include "vcl/runtime/win.h"

namespace vcl {
class TObject;
}

namespace imaging {

constexpr UINT IEM_DSHOW_NEWFRAME = 0x1F59;  // a sample has arrived
constexpr UINT IEM_DSHOW_EVENT = 0x1F5A;     // the graph has an event to tell

class TIEVideoNotifier {
 public:
  TIEVideoNotifier() = default;
  TIEVideoNotifier(const TIEVideoNotifier&) = delete;
  TIEVideoNotifier& operator=(const TIEVideoNotifier&) = delete;
  virtual ~TIEVideoNotifier();
  // The graph a notice names, found without reading the lParam's memory: nil for a notice that
  // names none, or whose graph has been destroyed since it was posted (a notice may wait in
  // the queue of a window the graph no longer posts to, past the graph's end).
  static TIEVideoNotifier* OfNotice(intptr_t lParam);
  // Turns false when the graph is destroyed. The receiver's handlers may free the graph's
  // owner: the receiver keeps the flag across them and speaks to the graph only while it holds.
  std::shared_ptr<const bool> NotifierAlive() const { return alive_; }
  virtual bool Connected() const = 0;
  // While cleared, no new-frame notice is posted.
  virtual void SetFrameNotices(bool enabled) = 0;
  // The receiver has handled the new-frame notice in flight: the next sample may post one.
  virtual void FrameNoticeHandled() = 0;

 protected:
  // Names the object the graph's notices carry as their lParam; called once by the graph's
  // constructor.
  void SetNoticeSender(const vcl::TObject* sender);

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  const vcl::TObject* sender_ = nullptr;
};

}  // namespace imaging
