// The transition player as the views see it. The player lives in the transitions library, which
// stands above the views (its effects draw on them): a view makes its player through the factory
// that library installs at its start-up, owns it, and reaches it through this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "vcl/graphics/gdiobjects.h"
#include "vcl/runtime/events.h"
#include "vcl/runtime/guarded_heap.h"

namespace vcl {
class TBitmap;
}

namespace imaging {

class TIEView;
class TIETransitionEffects;

// (Sender, step) at the start of every frame.
using TIETransitionStepEvent = vcl::TEventSlot<void(vcl::TObject* sender, int32_t step)>;
// (Sender, the bitmap just shown, the player, the step it shows) after every frame.
using TIEOnTransitionPaint = vcl::TEventSlot<void(vcl::TObject* sender, vcl::TBitmap* bitmap,
                                                  TIETransitionEffects* transition, int32_t step)>;

class TIEViewTransitions {
 public:
  // A step or paint handler may free the player: a guarded test run makes a use of a freed
  // one fault.
  VCL_GUARDED_ALLOCATION
  virtual ~TIEViewTransitions() = default;

  // Ends a run: the view gets its paint lock back, then OnTransitionStop. Nothing while idle.
  virtual void Stop() = 0;
  virtual bool Running() const = 0;

  vcl::TNotifyEvent OnTransitionStop;
  TIETransitionStepEvent OnTransitionStep;
  const TIEOnTransitionPaint& OnTransitionPaint() const { return onPaint_; }
  void SetOnTransitionPaint(TIEOnTransitionPaint event) { onPaint_ = std::move(event); }

 protected:
  TIEOnTransitionPaint onPaint_;
};

// Makes a player bound to `view` (its Sender and the window it shows frames on).
using TIETransitionsFactory = std::unique_ptr<TIEViewTransitions> (*)(TIEView* view);

// Installs the factory the views make their players with; nil removes it.
void IESetTransitionsFactory(TIETransitionsFactory factory);
// A new player for `view`, or nil while no factory is installed (the transitions library is not
// linked into the program, or its start-up has not run).
std::unique_ptr<TIEViewTransitions> IECreateTransitions(TIEView* view);

}  // namespace imaging
