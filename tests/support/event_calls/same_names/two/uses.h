// Handler types reached under other names: an alias of each folder's TNotifyEvent, a
// qualified member type, and a member that is a plain callable of its own.
#include <functional>

#include "one/notify.h"
#include "two/notify.h"

namespace two {

using TChangeEvent = one::TNotifyEvent;
using TPressEvent = two::TNotifyEvent;

struct TPanel {
  TChangeEvent OnEdit;
  TPressEvent OnPress;
  two::TNotifyEvent OnEnter;
  std::function<void()> OnRaw;
};

}  // namespace two
