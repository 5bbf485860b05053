// The events of the vector layer and of the view under it that a test gives a handler, to free
// the layer, its form or its objects from inside the layer's work.
#pragma once

#include <functional>

#include "imaging/vect/image_vect.h"

namespace vect_test {

enum class LayerEvent {
  ViewChanging,
  ViewChange,
  ImageChange,
  VectorialChanged,
  SelectObject,
  NewObject,
  ObjectMoveResize,
  UserSelectObject,
  UserDeselectObject,
  ObjectClick,
  ObjectDblClick,
  ObjectOver,
  DragLenEnd,
  MeasureHint,
  ActivateTextEdit,
  DeactivateTextEdit,
  TextKeyDown,
  TextEditCursorMoved,
  BeforeDrawObject,
  AfterDrawObject,
  PresentMeasure,
  SaveUndo,
};

// Gives the layer's event a handler that runs `edit` (and replaces what it had).
void HookLayerEvent(imaging::TImageVect* layer, LayerEvent event, const std::function<void()>& edit);

}  // namespace vect_test
