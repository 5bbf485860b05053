#include "app/tool_bar_wrap.h"

#include <algorithm>

namespace app {

namespace {

int GroupLeft(const std::vector<vcl::TControl*>& group) {
  int left = group.front()->Left();
  for (vcl::TControl* control : group) left = std::min(left, control->Left());
  return left;
}

}  // namespace

void TToolBarWrap::Record(vcl::TControl* bar, const std::vector<TGroup>& groups) {
  bar_ = bar;
  designedHeight_ = bar->Height();
  groups_.clear();
  int bottom = 0, right = 0;
  for (const TGroup& group : groups) {
    std::vector<TDesigned> designed;
    for (vcl::TControl* control : group) {
      designed.push_back({control, control->Left(), control->Top()});
      bottom = std::max(bottom, control->Top() + control->Height());
      right = std::max(right, control->Left() + control->Width());
    }
    groups_.push_back(designed);
  }
  rowStart_ = groups.empty() ? 0 : GroupLeft(groups.front());
  rowPitch_ = bottom;
  rightMargin_ = std::max(0, bar->ClientWidth() - right);
}

void TToolBarWrap::Fit(int barWidth) {
  if (!bar_) return;
  int row = 0;
  // How far left of its designed place the current row's groups lie.
  int shift = 0;
  for (const std::vector<TDesigned>& group : groups_) {
    int left = group.front().left, right = 0;
    for (const TDesigned& d : group) {
      left = std::min(left, d.left);
      right = std::max(right, d.left + d.control->Width());
    }
    // A group that would end past the bar's right edge starts a new row, unless it is the first
    // of its row already (a bar narrower than one group keeps it where it is).
    if (right - shift > barWidth - rightMargin_ && left - shift > rowStart_) {
      ++row;
      shift = left - rowStart_;
    }
    for (const TDesigned& d : group)
      d.control->SetBounds(d.left - shift, d.top + row * rowPitch_, d.control->Width(), d.control->Height());
  }
  const int height = designedHeight_ + row * rowPitch_;
  if (bar_->Height() != height) bar_->SetHeight(height);
}

}  // namespace app
