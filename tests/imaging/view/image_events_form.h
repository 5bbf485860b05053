// The form of the image family's registry event tests: the common methods, and one published
// method per signature of the thumbnail grid's and the image view's own events, each doing what
// the running case's plan says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "tests/support/registry_events.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"

namespace imaging {
class TIETransitionEffects;
}

class TImageEventsForm : public registry_events::TRegistryEventsForm {
  VCL_CLASS(TImageEventsForm, registry_events::TRegistryEventsForm)
 public:
  explicit TImageEventsForm(vcl::TComponent* owner);
  ~TImageEventsForm() override;

  // The grid's.
  void Index(vcl::TObject*, int32_t) { registry_events::Heard(); }
  void IndexAndIndex(vcl::TObject*, int32_t, int32_t) { registry_events::Heard(); }
  void BitmapByID(vcl::TObject*, int32_t, vcl::TBitmap*&) { registry_events::Heard(); }
  void PictureByID(vcl::TObject*, int32_t, imaging::TIEBitmap*&) { registry_events::Heard(); }
  void DrawOnCanvas(vcl::TObject*, int32_t, int32_t, int32_t, vcl::TCanvas*) { registry_events::Heard(); }
  void DrawOnBitmap(vcl::TObject*, int32_t, int32_t, int32_t, vcl::TBitmap*, vcl::TRect&) { registry_events::Heard(); }
  void DrawImageRect(vcl::TObject*, int32_t, int32_t, int32_t, const vcl::TRect&, vcl::TCanvas*) {
    registry_events::Heard();
  }
  void WrongImage(vcl::TObject*, imaging::TIEBitmap*, int32_t, bool&) { registry_events::Heard(); }
  // The view's.
  void IndexAndValue(vcl::TObject*, int32_t, double) { registry_events::Heard(); }
  void SpecialKey(vcl::TObject*, WORD&, vcl::TShiftState, bool&) { registry_events::Heard(); }
  void VirtualKey(vcl::TObject*, DWORD, DWORD, bool) { registry_events::Heard(); }
  void SaveUndo(vcl::TObject*, imaging::TIEUndoSource) { registry_events::Heard(); }
  void Zoom(vcl::TObject*, double&) { registry_events::Heard(); }
  void DrawPolygon(vcl::TObject*, int32_t, int32_t, vcl::TCanvas*, int32_t, int32_t) { registry_events::Heard(); }
  void DrawCanvas(vcl::TObject*, vcl::TCanvas*, vcl::TRect) { registry_events::Heard(); }
  void DrawBackground(vcl::TObject*, vcl::TCanvas*, vcl::TRect, bool&) { registry_events::Heard(); }
  void DrawLayerBox(vcl::TObject*, vcl::TBitmap*, int32_t) { registry_events::Heard(); }
  void DrawLayerGrip(vcl::TObject*, vcl::TBitmap*, int32_t, int32_t, vcl::TRect) { registry_events::Heard(); }
  void TransitionPaint(vcl::TObject*, vcl::TBitmap*, imaging::TIETransitionEffects*, int32_t) {
    registry_events::Heard();
  }
  // The I/O objects'. The program shows its own previews: no dialog opens.
  void OwnPreviews(vcl::TObject*, bool& handled) {
    handled = true;
    registry_events::Heard();
  }

  static std::vector<std::string> MethodNames();
};
