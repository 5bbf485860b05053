// Handler types reached under other names: an alias of each folder's TNotifyEvent, a
// qualified member type, a member that is a plain callable of its own, and a handler published
// under a name that is not On....
#include <functional>

#include "tests/support/event_calls/same_names/one/notify.h"
#include "tests/support/event_calls/same_names/two/notify.h"

namespace two {

using TChangeEvent = one::TNotifyEvent;
using TPressEvent = two::TNotifyEvent;
using THookEvent = std::function<void(int sender, bool& handled)>;
using TSortCompare = std::function<int(int left, int right)>;

struct TPanel {
  TChangeEvent OnEdit;
  TPressEvent OnPress;
  two::TNotifyEvent OnEnter;
  std::function<void()> OnRaw;
  THookEvent BeforeMessage;  // published below: a handler by another name
  TSortCompare Compare;      // not published: a callable, not a handler
};

inline void Publish(TPublished& published) { published.Event("BeforeMessage", &TPanel::BeforeMessage); }

}  // namespace two
