#include "app/tool_bar_wrap.h"

#include <algorithm>

namespace app {

void TToolBarWrap::Record(vcl::TControl* bar, const std::vector<TGroup>& groups) {
  bar_ = bar;
  designedHeight_ = bar->Height();
  groups_.clear();
  int bottom = 0, right = 0;
  for (const TGroup& group : groups) {
    TDesignedGroup designed{{}, group.front()->Left(), 0};
    for (vcl::TControl* control : group) {
      designed.members.push_back({control, control->Left(), control->Top()});
      designed.left = std::min(designed.left, control->Left());
      designed.right = std::max(designed.right, control->Left() + control->Width());
      bottom = std::max(bottom, control->Top() + control->Height());
    }
    right = std::max(right, designed.right);
    groups_.push_back(designed);
  }
  rowStart_ = groups_.empty() ? 0 : groups_.front().left;
  rowPitch_ = bottom;
  rightMargin_ = std::max(0, bar->ClientWidth() - right);
}

void TToolBarWrap::Fit(int barWidth) {
  if (!bar_) return;
  int row = 0;
  // How far left of its designed place the current row's groups lie.
  int shift = 0;
  for (const TDesignedGroup& group : groups_) {
    // A group that would end past the bar's right edge starts a new row, unless it is the first
    // of its row already (a bar narrower than one group keeps it where it is).
    if (group.right - shift > barWidth - rightMargin_ && group.left - shift > rowStart_) {
      ++row;
      shift = group.left - rowStart_;
    }
    for (const TDesigned& d : group.members)
      d.control->SetBounds(d.left - shift, d.top + row * rowPitch_, d.control->Width(), d.control->Height());
  }
  const int height = designedHeight_ + row * rowPitch_;
  if (bar_->Height() != height) bar_->SetHeight(height);
}

}  // namespace app
