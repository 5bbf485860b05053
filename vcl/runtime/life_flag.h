// Whether the object that holds this still exists, for code that calls a handler which may free
// the object: the caller keeps Get() across the call and touches the object again only while it
// holds.
#pragma once

#include <memory>

namespace vcl {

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
    if (alive_) *alive_ = false;
  }

 private:
  std::shared_ptr<bool> alive_;
};

}  // namespace vcl
