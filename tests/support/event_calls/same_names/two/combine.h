// Handler members of class types of their own, published as events: a method pointer with a
// call operator (a plain callable, callable anywhere), and classes derived from the slot,
// directly and through another class (events, fired through the helpers only).
#include "vcl/runtime/events.h"

namespace two {

class TCombineEvent {
 public:
  using Code = void (*)(void* self, int f, int& b);
  void operator()(int f, int& b) const { code_(self_, f, b); }

 private:
  Code code_ = nullptr;
  void* self_ = nullptr;
};

class TSlotCombineEvent : public vcl::TEventSlot<void(int f, int& b)> {};

class TNamedCombineEvent final : public TSlotCombineEvent {};

struct TCombiningBitmap {
  TCombineEvent OnPixelCombine;
  TSlotCombineEvent OnSlotCombine;
  TNamedCombineEvent OnNamedCombine;
};

inline void Publish(TPublished& published) { published.Event("OnPixelCombine", &TCombiningBitmap::OnPixelCombine); }

}  // namespace two
