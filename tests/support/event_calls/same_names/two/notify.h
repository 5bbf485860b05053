// An event of the same name as one/notify.h's plain callable, scanned after it.
#include "vcl/runtime/events.h"

namespace two {

using TNotifyEvent = vcl::TEventSlot<void(int sender)>;

struct TButton {
  TNotifyEvent OnClick;
};

}  // namespace two
