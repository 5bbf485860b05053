#include "imaging/view/image_view.h"

namespace imaging {

void TImageView::EnsureTransitions() {
  if (!transitions_) transitions_ = IECreateTransitions(this);
}

vcl::TNotifyEvent TImageView::GetOnTransitionStop() const {
  return transitions_ ? transitions_->OnTransitionStop : nullptr;
}

void TImageView::SetOnTransitionStop(vcl::TNotifyEvent event) {
  EnsureTransitions();
  if (transitions_) transitions_->OnTransitionStop = std::move(event);
}

TIETransitionStepEvent TImageView::GetOnTransitionStep() const {
  return transitions_ ? transitions_->OnTransitionStep : nullptr;
}

void TImageView::SetOnTransitionStep(TIETransitionStepEvent event) {
  EnsureTransitions();
  if (transitions_) transitions_->OnTransitionStep = std::move(event);
}

TIEOnTransitionPaint TImageView::GetOnTransitionPaint() const {
  return transitions_ ? transitions_->OnTransitionPaint() : nullptr;
}

void TImageView::SetOnTransitionPaint(TIEOnTransitionPaint event) {
  EnsureTransitions();
  if (transitions_) transitions_->SetOnTransitionPaint(std::move(event));
}

}  // namespace imaging
