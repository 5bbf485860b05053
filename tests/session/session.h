// A seeded random session of the image library's components on one form: an image view with
// layers (magnifiers among them), selections, undo and transitions; a second view as its
// navigator, linked and unlinked; a vector view with objects and text; a thumbnail grid whose
// loader threads read pictures from files. Each step is drawn from a generator seeded by the
// run's seed and the step's number alone, so a run replays to any step exactly, and steps can be
// dropped from a replay without changing the others.
#pragma once

#include <cstdint>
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

// Everything on the form, and what the run has learned so far.
struct TSession {
  uint64_t seed = 0;
  int64_t step = 0;
  std::string action;  // the action of the step running

  // Tells the session when a component it holds is freed; it outlives the form.
  std::unique_ptr<vcl::TComponent> freeWatch;
  std::unique_ptr<vcl::TForm> form;
  imaging::TImageView* view = nullptr;
  imaging::TImageView* navigator = nullptr;
  imaging::TImageVect* vect = nullptr;
  imaging::TImageMView* grid = nullptr;
  uint8_t navigatorOptions = 0;
  bool navigatorLinked = false;

  std::vector<TPictureFile> pictures;
  // The handlers switched on (indexes into the handler table).
  std::set<size_t> handlersOn;
  // Faults the run met: each names the seed and step.
  std::vector<std::string> faults;

  // Makes the form and the components missing from it (a handler may have freed one), shows it
  // and lays the components out.
  void MakeMissing();
  void LayOut();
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
