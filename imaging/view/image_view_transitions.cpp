/*
 * Creates the view's transition player on demand and keeps its three events (stop, step, paint) in
 * held fields while no player exists. Each setter first tries to create the player and stores the
 * event there, or in the held field when creation yields no player. Each getter creates the player
 * only when some event is already held, and otherwise reads the held field. When a player is made,
 * every held event moves into it, so each event lives in one place at a time.
 */
#include "imaging/view/image_view.h"

namespace imaging {

void TImageView::EnsureTransitions() const {
  if (transitions_) return;
  // A view is itself the player's Sender and window; making the player changes nothing a
  // caller of the const getters sees but that the events now live there.
  transitions_ = IECreateTransitions(const_cast<TImageView*>(this));
  // Creation may yield no player: the events then stay held, and every getter and setter falls
  // back to the held fields.
  if (!transitions_) return;
  transitions_->OnTransitionStop = std::move(heldTransitionStop_);
  transitions_->OnTransitionStep = std::move(heldTransitionStep_);
  transitions_->SetOnTransitionPaint(std::move(heldTransitionPaint_));
  // A moved-from function is left valid but unspecified, so the held fields are emptied explicitly
  // and Transitions() sees nothing left to hand over.
  heldTransitionStop_ = nullptr;
  heldTransitionStep_ = nullptr;
  heldTransitionPaint_ = nullptr;
}

TIEViewTransitions* TImageView::Transitions() const {
  if (!transitions_ && (heldTransitionStop_ || heldTransitionStep_ || heldTransitionPaint_)) EnsureTransitions();
  return transitions_.get();
}

vcl::TNotifyEvent TImageView::GetOnTransitionStop() const {
  TIEViewTransitions* player = Transitions();
  return player ? player->OnTransitionStop : heldTransitionStop_;
}

void TImageView::SetOnTransitionStop(vcl::TNotifyEvent event) {
  EnsureTransitions();
  if (transitions_)
    transitions_->OnTransitionStop = std::move(event);
  else
    heldTransitionStop_ = std::move(event);
}

TIETransitionStepEvent TImageView::GetOnTransitionStep() const {
  TIEViewTransitions* player = Transitions();
  return player ? player->OnTransitionStep : heldTransitionStep_;
}

void TImageView::SetOnTransitionStep(TIETransitionStepEvent event) {
  EnsureTransitions();
  if (transitions_)
    transitions_->OnTransitionStep = std::move(event);
  else
    heldTransitionStep_ = std::move(event);
}

TIEOnTransitionPaint TImageView::GetOnTransitionPaint() const {
  TIEViewTransitions* player = Transitions();
  return player ? player->OnTransitionPaint() : heldTransitionPaint_;
}

void TImageView::SetOnTransitionPaint(TIEOnTransitionPaint event) {
  EnsureTransitions();
  if (transitions_)
    transitions_->SetOnTransitionPaint(std::move(event));
  else
    heldTransitionPaint_ = std::move(event);
}

}  // namespace imaging
