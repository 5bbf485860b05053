// The command bar's buttons wrapped into more rows when the bar is narrower than their row. The
// form data lays them out in one row for 96 dpi; at a larger text size on a narrow screen the
// scaled row is wider than the window can be (at 144 dpi on a 1024-pixel screen the zoom buttons
// lay past the window's right edge, out of reach). Groups that belong together (a label and its
// buttons) move as one; the bar grows by a row's height for each row it gains, and the view below
// it gives up that height.
#ifndef MERGEON_APP_TOOL_BAR_WRAP_H
#define MERGEON_APP_TOOL_BAR_WRAP_H

#include <vector>

#include "vcl/controls/controls.h"

namespace app {

class TToolBarWrap {
 public:
  using TGroup = std::vector<vcl::TControl*>;
  // Takes the bar's height and the groups' places, as laid out now, as the designed ones.
  void Record(vcl::TControl* bar, const std::vector<TGroup>& groups);
  // Lays the groups out for a bar of this client width: in their designed places wherever they
  // fit in one row.
  void Fit(int barWidth);

 private:
  struct TDesigned {
    vcl::TControl* control;
    int left, top;
  };
  // A group's controls and the designed left and right edges of all of them together.
  struct TDesignedGroup {
    std::vector<TDesigned> members;
    int left, right;
  };
  vcl::TControl* bar_ = nullptr;
  std::vector<TDesignedGroup> groups_;
  int designedHeight_ = 0;
  // The first group's left edge, where every row starts, and a row's height: the buttons' height
  // and the gap above them.
  int rowStart_ = 0;
  int rowPitch_ = 0;
  // The room the designed row leaves right of its last group.
  int rightMargin_ = 0;
};

}  // namespace app

#endif
