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

namespace two {

// Published members of class types that are no slot, named otherwise than On...: one published
// by its member, one through a getter and a setter whose member the scan cannot name, so the
// getter's type is the event's.
class TBlendEvent {
 public:
  void operator()(int f, int& b) const;
};

class TMixEvent {
 public:
  void operator()(int f, int& b) const;
};

struct TMixingBitmap {
  TBlendEvent BeforeBlend;
  const TMixEvent& GetOnMix() const { return mix_; }
  void SetOnMix(const TMixEvent& event) { mix_ = event; }
  TMixEvent mix_;
};

inline void PublishMixing(TPublished& published) {
  published.Event("BeforeBlend", &TMixingBitmap::BeforeBlend)
      .Event("OnMix", &TMixingBitmap::GetOnMix, &TMixingBitmap::SetOnMix);
}

}  // namespace two
