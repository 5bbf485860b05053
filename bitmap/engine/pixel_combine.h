// TPixelCombineEvent: the combiner a TBitmap32 carries for dmCustom drawing. It is an event of
// the application like any other (a vcl::TEventSlot, fired only through the helpers of
// vcl/runtime/events.h), that holds a method pointer (code plus object): two events compare
// equal when they name the same function (and object), so the transfer code can recognise a
// blend mode and run its row kernel instead of calling the combiner per pixel. A combiner that
// is a method carries its object's life flag where the object has one: a combiner that frees
// its own object (or the form it belongs to) is not called again.
#pragma once

#include <utility>

#include "bitmap/engine/colour32.h"
#include "vcl/runtime/events.h"

namespace bitmap {

// The signature of a combiner: combines F into B with the master alpha M.
using TPixelCombineSignature = void(TColor32 F, TColor32& B, TColor32 M);

class TPixelCombineEvent : public vcl::TEventSlot<TPixelCombineSignature> {
 public:
  // The code part: receives the object part as `self`.
  using Code = void (*)(void* self, TColor32 f, TColor32& b, TColor32 master);

  // Unassigned.
  TPixelCombineEvent() = default;

  // A combiner that is a free function (no object): TPixelCombineEvent::Of<&BlendMultiply>().
  template <void (*Function)(TColor32, TColor32&, TColor32)>
  static TPixelCombineEvent Of() {
    return FromParts(CodeOf<Function>(), nullptr);
  }
  // A member function of `self`: TPixelCombineEvent::Of<&TMyFilter::Combine>(filter); watched
  // through self->AliveFlag() where T has one.
  template <auto Method, class T>
  static TPixelCombineEvent Of(T* self) {
    vcl::TAliveFlag owner;
    if constexpr (requires { self->AliveFlag(); })
      if (self) owner = self->AliveFlag();
    return FromParts(&MethodThunk<T, Method>, self, std::move(owner));
  }
  // From its two parts: `code` is called with `self` first; `owner` is the life flag of the
  // object `self` stands for (none: nothing to watch).
  static TPixelCombineEvent FromParts(Code code, void* self, vcl::TAliveFlag owner = nullptr) {
    TPixelCombineEvent event;
    if (code) static_cast<vcl::TEventSlot<TPixelCombineSignature>&>(event) = TParts{code, self, std::move(owner)};
    return event;
  }
  // The code part of a free function's combiner, for tables made before any event.
  template <void (*Function)(TColor32, TColor32&, TColor32)>
  static constexpr Code CodeOf() {
    return &FunctionThunk<Function>;
  }

  bool Assigned() const { return static_cast<bool>(*this); }
  // The parts; nullptr for an unassigned event.
  Code CodePart() const {
    const TParts* parts = target<TParts>();
    return parts ? parts->code : nullptr;
  }
  void* Data() const {
    const TParts* parts = target<TParts>();
    return parts ? parts->self : nullptr;
  }

  friend bool operator==(const TPixelCombineEvent& a, const TPixelCombineEvent& b) {
    return a.CodePart() == b.CodePart() && a.Data() == b.Data();
  }

  // The callable the event holds: a batch of calls may reach its parts through the copy it is
  // handed and call the code straight, one indirect call a pixel.
  struct TParts {
    Code code;
    void* self;
    vcl::TAliveFlag owner;  // the life flag of the object `self` stands for; none when unwatched
    void operator()(TColor32 f, TColor32& b, TColor32 master) const { code(self, f, b, master); }
    bool OwnerLives() const { return !owner || *owner; }
  };

 private:

  template <void (*Function)(TColor32, TColor32&, TColor32)>
  static void FunctionThunk(void*, TColor32 f, TColor32& b, TColor32 master) {
    Function(f, b, master);
  }
  template <class T, auto Method>
  static void MethodThunk(void* self, TColor32 f, TColor32& b, TColor32 master) {
    (static_cast<T*>(self)->*Method)(f, b, master);
  }
};

}  // namespace bitmap
