// A plain callable that shares its name with an event of another folder.
#include <functional>

namespace one {

using TNotifyEvent = std::function<void(int sender)>;
using TResizeEvent =
    std::function<void(int sender, int width, int height)>;

struct TMap {
  TNotifyEvent OnChange;
  TResizeEvent OnResize;
};

}  // namespace one
