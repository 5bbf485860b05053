// A seeded random session of the image library's components on one form: an image view with
// layers (magnifiers among them), selections, undo and transitions; a second view as its
// navigator, linked and unlinked; a vector view with objects and text; a thumbnail grid whose
// loader threads read pictures from files. Each step is drawn from a generator seeded by the
// run's seed and the step's number alone, so a run replays to any step exactly, and steps can be
// dropped from a replay without changing the others.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imaging/vect/image_vect.h"
#include "imaging/view/image_view.h"
#include "imaging/view/thumbnail_grid.h"
#include "vcl/controls/forms.h"

namespace session {

// A picture file the steps load: made with ImageMagick, some of them damaged on purpose.
struct TPictureFile {
  std::u16string name;  // as the program opens it
  std::string label;    // format and size, for the record
  bool damaged = false;
};

// The step's own generator: numbers drawn here depend on the seed and the step alone.
class TStepRandom {
 public:
  TStepRandom(uint64_t seed, uint64_t stream);
  // 0 .. n-1; 0 for n <= 0.
  int32_t Below(int32_t n);
  // lo .. hi, both included.
  int32_t Between(int32_t lo, int32_t hi);
  bool Chance(int32_t percent) { return Below(100) < percent; }
  // A zoom from 1 % to 6400 %, spread evenly over its logarithm.
  double Zoom();

 private:
  std::mt19937_64 engine_;
};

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
