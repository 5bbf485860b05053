// Whether the object that holds this still exists, for code that calls a handler which may free
// the object: the caller keeps Get() across the call and touches the object again only while it
// holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vcl {

// How many objects watched through a life flag have gone in the process so far. A loop that
// calls a handler per item (a combiner, a pixel at a time) keeps the count it started with and
// reads its own flags only once the count has moved: one load a call instead of one a flag.
inline std::atomic<uint64_t> lifeFlagsFallen{0};
inline uint64_t LifeFlagsFallen() { return lifeFlagsFallen.load(std::memory_order_relaxed); }

class TLifeFlag {
 public:
  TLifeFlag() = default;
  // A copied object has a life of its own.
  TLifeFlag(const TLifeFlag&) {}
  TLifeFlag& operator=(const TLifeFlag&) { return *this; }
  ~TLifeFlag() { Fall(); }

  // Made when first asked for: most objects never run a handler that frees them.
  std::shared_ptr<const bool> Get() {
    if (!alive_) alive_ = std::make_shared<bool>(true);
    return alive_;
  }
  // The holder's destructor calls this first, so that what runs while it dies sees it gone.
  void Fall() {
    if (!alive_ || !*alive_) return;
    *alive_ = false;
    lifeFlagsFallen.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  std::shared_ptr<bool> alive_;
};

}  // namespace vcl
