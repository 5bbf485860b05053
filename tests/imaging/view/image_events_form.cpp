/*
 * Sets up the image family's event-test form. The constructor passes the owner to the
 * registry-events base form, and MethodNames gives the names a test can look up. The published
 * table ties each of those twenty names to the member whose signature fits that event. The two
 * lists hold the same names, spelled the same, one for one.
 */
#include "tests/imaging/view/image_events_form.h"

TImageEventsForm::TImageEventsForm(vcl::TComponent* owner) : registry_events::TRegistryEventsForm(owner) {}
TImageEventsForm::~TImageEventsForm() = default;

// Adds the twenty image names to the base's common names through CommonMethodNamesAnd; a name
// added here also needs an entry in the table below.
std::vector<std::string> TImageEventsForm::MethodNames() {
  return CommonMethodNamesAnd({"Index", "IndexAndIndex", "BitmapByID", "PictureByID", "DrawOnCanvas", "DrawOnBitmap",
                               "DrawImageRect", "WrongImage", "IndexAndValue", "SpecialKey", "VirtualKey", "SaveUndo",
                               "Zoom", "DrawPolygon", "DrawCanvas", "DrawBackground", "DrawLayerBox", "DrawLayerGrip",
                               "TransitionPaint", "OwnPreviews"});
}

// Each bound member only calls registry_events::Heard, except OwnPreviews, which first sets
// handled to true.
VCL_PUBLISHED(TImageEventsForm, p) {
  p.Method("Index", &TImageEventsForm::Index)
      .Method("IndexAndIndex", &TImageEventsForm::IndexAndIndex)
      .Method("BitmapByID", &TImageEventsForm::BitmapByID)
      .Method("PictureByID", &TImageEventsForm::PictureByID)
      .Method("DrawOnCanvas", &TImageEventsForm::DrawOnCanvas)
      .Method("DrawOnBitmap", &TImageEventsForm::DrawOnBitmap)
      .Method("DrawImageRect", &TImageEventsForm::DrawImageRect)
      .Method("WrongImage", &TImageEventsForm::WrongImage)
      .Method("IndexAndValue", &TImageEventsForm::IndexAndValue)
      .Method("SpecialKey", &TImageEventsForm::SpecialKey)
      .Method("VirtualKey", &TImageEventsForm::VirtualKey)
      .Method("SaveUndo", &TImageEventsForm::SaveUndo)
      .Method("Zoom", &TImageEventsForm::Zoom)
      .Method("DrawPolygon", &TImageEventsForm::DrawPolygon)
      .Method("DrawCanvas", &TImageEventsForm::DrawCanvas)
      .Method("DrawBackground", &TImageEventsForm::DrawBackground)
      .Method("DrawLayerBox", &TImageEventsForm::DrawLayerBox)
      .Method("DrawLayerGrip", &TImageEventsForm::DrawLayerGrip)
      .Method("TransitionPaint", &TImageEventsForm::TransitionPaint)
      .Method("OwnPreviews", &TImageEventsForm::OwnPreviews);
}
