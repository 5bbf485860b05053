// A flag of the thumbnail grid set for a scope and given its old value back on every way out,
// unless a handler run inside the scope freed the grid.
#pragma once

#include <memory>

#include "vcl/classes/component.h"

namespace imaging {

class TGridFlagScope {
 public:
  TGridFlagScope(vcl::TComponent& grid, bool& flag, bool value) : alive_(grid.AliveFlag()), flag_(flag), old_(flag) {
    flag_ = value;
  }
  ~TGridFlagScope() {
    if (*alive_) flag_ = old_;
  }
  TGridFlagScope(const TGridFlagScope&) = delete;
  TGridFlagScope& operator=(const TGridFlagScope&) = delete;

 private:
  std::shared_ptr<const bool> alive_;
  bool& flag_;
  bool old_;
};

}  // namespace imaging
