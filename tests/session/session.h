// A seeded random session of the image library's components on one form: an image view with
// layers (magnifiers among them), selections, undo and transitions; a second view as its
// navigator, linked and unlinked; a vector view with objects and text; a thumbnail grid whose
// loader threads read pictures from files. Each step is drawn from a generator seeded by the
// run's seed and the step's number alone, so a run replays to any step exactly, and steps can be
// dropped from a replay without changing the others.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/vect/image_vect.h"
#include "imaging/view/image_view.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/support/session_pictures.h"
#include "tests/support/step_random.h"
#include "vcl/controls/forms.h"

namespace session {

// Thrown by the session's own code when an action reaches for a component that a handler freed
// during the action: the step ends there. It is thrown only between the library's calls, never
// through them, and it is no std::exception, so that nothing but the step's runner takes it.
struct TComponentGone {};

// A component of the session's form: a plain pointer, null once the component is freed, whose
// use through `->` after that ends the step (TComponentGone) instead of reading freed memory.
// Handlers, which run inside the library's calls, test it with `get()` and never throw.
template <class T>
class TComponentSlot {
 public:
  TComponentSlot& operator=(T* component) {
    component_ = component;
    return *this;
  }
  T* operator->() const {
    if (component_ == nullptr) throw TComponentGone{};
    return component_;
  }
  operator T*() const { return component_; }
  T* get() const { return component_; }

 private:
  T* component_ = nullptr;
};

// Everything on the form, and what the run has learned so far.
struct TSession {
  TSession() = default;
  // Frees the form first, every handler off: its own events (a hide, a destroy) fire as it goes,
  // while what the handlers read of the session is still whole.
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  uint64_t seed = 0;
  int64_t step = 0;
  std::string action;  // the action of the step running

  // Tells the session when a component it holds is freed; it outlives the form.
  std::unique_ptr<vcl::TComponent> freeWatch;
  std::unique_ptr<vcl::TForm> form;
  TComponentSlot<imaging::TImageView> view;
  TComponentSlot<imaging::TImageView> navigator;
  TComponentSlot<imaging::TImageVect> vect;
  TComponentSlot<imaging::TImageMView> grid;
  uint8_t navigatorOptions = 0;
  bool navigatorLinked = false;

  std::vector<TPictureFile> pictures;
  // The handlers switched on: the row of the handler table (an event of a component) and what
  // its handler does (an index into HandlerActions).
  std::map<size_t, size_t> handlersOn;
  // Faults the run met: each names the seed and step.
  std::vector<std::string> faults;

  // Makes the form and the components missing from it (a handler may have freed one), shows it
  // and lays the components out, every handler off meanwhile.
  void MakeMissing();
  void LayOut();
  // The image views that live: the view, the navigator and the vector view.
  std::vector<imaging::TImageView*> Views() const;
  // Frees every component and the form.
  void FreeAll();
  // Runs the message loop and the grid's finished loads until the grid has no job left, no
  // picture waits to be stored and no transition runs: nothing the next step finds then depends
  // on the threads' timing.
  void Settle();
  // Records a fault of this step.
  void Fault(const std::string& what);
  // "seed S step K (action)", for every message of the run.
  std::string Where() const;
};

}  // namespace session
