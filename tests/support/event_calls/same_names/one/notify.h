// A plain callable that shares its name with an event of another folder.
#include <functional>

namespace one {

using TNotifyEvent = std::function<void(int sender)>;

struct TMap {
  TNotifyEvent OnChange;
};

}  // namespace one
