// An application's event and the one way to fire it.
//
// A handler the program assigns may free its sender, the item it was handed, or the view or form
// that owns the sender; the event it was read from goes with them. So a handler is never called
// where it is stored: TEventSlot is assigned, copied, moved and tested for emptiness like the
// callable it holds, but its call is open only to the helpers below, which call a copy and tell
// which of the objects the caller watches across the call still live. A call through a
// parameter, a reference member, a copy chosen by ?:, a handler saved under another name, a copy
// in a record or a lambda holding the event does not build.
//
// This header includes no platform header: the check of the rule compiles against it alone.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

#include "vcl/runtime/life_flag.h"

namespace vcl {

// False once the object it belongs to is destroyed (TComponent::AliveFlag and the like).
using TAliveFlag = std::shared_ptr<const bool>;

template <class Sig>
class TEventSlot;

// The only door to an event's call and to the callable it holds: the helpers below and the
// type registry (which binds published methods by name) go through it, nothing else.
struct TEventDoor;

template <class R, class... A>
class TEventSlot<R(A...)> {
 public:
  using TFunction = std::function<R(A...)>;

  TEventSlot() = default;
  TEventSlot(std::nullptr_t) {}
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TEventSlot> && std::is_constructible_v<TFunction, F &&>)
  TEventSlot(F&& handler) : function_(std::forward<F>(handler)) {}
  TEventSlot& operator=(std::nullptr_t) {
    function_ = nullptr;
    return *this;
  }

  explicit operator bool() const { return static_cast<bool>(function_); }
  friend bool operator==(const TEventSlot& event, std::nullptr_t) { return !event; }

  // The handler's own object, when it is of type T (nullptr otherwise).
  template <class T>
  T* target() {
    return function_.template target<T>();
  }
  template <class T>
  const T* target() const {
    return function_.template target<T>();
  }

 private:
  friend struct TEventDoor;
  TFunction function_;
};

struct TEventDoor {
  template <class R, class... A>
  static std::function<R(A...)>& Function(TEventSlot<R(A...)>& event) {
    return event.function_;
  }
  template <class R, class... A>
  static const std::function<R(A...)>& Function(const TEventSlot<R(A...)>& event) {
    return event.function_;
  }
};

// Which of the watched objects still live after a handler ran, in the order they were given.
class TLiving {
 public:
  static constexpr std::size_t kMost = 8;
  TLiving() = default;
  explicit TLiving(std::initializer_list<TAliveFlag> watched) {
    std::size_t i = 0;
    for (const TAliveFlag& flag : watched) {
      if (i < kMost && (!flag || *flag)) lives_.set(i);
      gone_ |= flag && !*flag;
      ++i;
    }
  }
  // Every watched object is still there: the caller's next step may touch them.
  bool All() const { return !gone_; }
  explicit operator bool() const { return All(); }
  // The i-th watched object is still there.
  bool Lives(std::size_t i) const { return i < kMost && lives_.test(i); }

 private:
  std::bitset<kMost> lives_;
  bool gone_ = false;
};

// Calls a copy of `event` with `args` when it is assigned; answers what the handler returned
// (a value-initialised R when nothing was assigned). The copy outlives the call, so a handler
// that frees the event's owner still returns into itself; the caller keeps its own flags.
template <class R, class... A, class... Args>
R FireEvent(const TEventSlot<R(A...)>& event, Args&&... args) {
  const std::function<R(A...)> handler = TEventDoor::Function(event);
  if (!handler) {
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
  return handler(std::forward<Args>(args)...);
}

// For a handler called once per item of a batch (a combiner, a pixel at a time), where a copy a
// call would cost more than the work: makes one copy of `event` and hands it to `makeCall`,
// which answers the call of one item by its index (it may reach into the copy once, for a
// quicker call); then calls items 0 to count - 1, asking `lives()` before the first and after
// each. A handler may free what the batch or its caller holds (the handler's own object among
// them, which may have gone before this batch): once `lives()` is false the handler is not
// called again. `lives()` reads life flags (TLifeFlag), so it is asked again only once one has
// fallen somewhere in the process since the last time: a call costs one load more, not one a
// flag. Answers whether everything watched lived through the batch (true when the event is
// unassigned), so that the caller's next line ends its work.
template <class R, class... A, class MakeCall, class Lives>
[[nodiscard]] bool FireEventBatch(const TEventSlot<R(A...)>& event, std::ptrdiff_t count, MakeCall&& makeCall,
                                  Lives&& lives) {
  const std::function<R(A...)> handler = TEventDoor::Function(event);
  if (!handler) return true;
  auto call = std::forward<MakeCall>(makeCall)(handler);
  uint64_t fallen = LifeFlagsFallen();
  if (!lives()) return false;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    call(i);
    if (const uint64_t now = LifeFlagsFallen(); now != fallen) {
      fallen = now;
      if (!lives()) return false;
    }
  }
  return true;
}

// The same, watching `watched` across the call (the sender, and what the handler may free with
// it: the item handed, the owner that forwards its handler, the form): answers which still
// live, so that the caller's next line ends the step when one has gone.
template <class R, class... A, class... Args>
  requires std::is_void_v<R>
[[nodiscard]] TLiving FireEventWatching(const TEventSlot<R(A...)>& event, std::initializer_list<TAliveFlag> watched, Args&&... args) {
  FireEvent(event, std::forward<Args>(args)...);
  return TLiving(watched);
}

}  // namespace vcl
