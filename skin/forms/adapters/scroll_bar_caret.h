// TacScrollBarCarets: the scroll bar controls of a skinned form without the platform's focus
// caret. The platform shows a focused scroll bar control by a grey caret the size of its thumb,
// blinking over the thumb by inverting the pixels there: over the skin's colours it is a
// black-and-white checker that comes and goes. Under the skin a focused bar keeps no caret; the
// form's control adapter watches each bar it finds while the skin lasts.
#pragma once

#include <memory>
#include <vector>

#include "vcl/controls/window_proc_chain.h"

namespace vcl {
class TScrollBar;
}

namespace skin {

class TacScrollBarCarets {
 public:
  // From now on the bar drops the caret the platform gives it with the focus; a bar that has
  // the focus now loses its caret at once. A bar watched already is left as it is.
  void Watch(vcl::TScrollBar* bar);

 private:
  struct Watched {
    vcl::TScrollBar* bar;
    std::shared_ptr<const bool> alive;
    vcl::TWindowProcLink link;
  };
  std::vector<Watched> watched_;
};

}  // namespace skin
