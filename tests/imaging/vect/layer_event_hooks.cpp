/*
 * Attaches a test action to any one of the vector layer's events by wrapping it in a lambda that
 * has that event's own signature. Every wrapper drops the event's arguments and runs its own copy
 * of the action, so the handler stays valid after the caller's std::function goes away.
 */
#include "tests/imaging/vect/layer_event_hooks.h"

#include <cstdint>
#include <string>

namespace vect_test {

// Each call overwrites the one property the event names, so hooking the same event twice keeps
// only the later action; an event value outside the listed cases assigns nothing.
void HookLayerEvent(imaging::TImageVect* layer, LayerEvent event, const std::function<void()>& edit) {
  switch (event) {
    case LayerEvent::ViewChanging: layer->OnViewChanging = [edit](vcl::TObject*, int32_t, double) { edit(); }; break;
    case LayerEvent::ViewChange: layer->OnViewChange = [edit](vcl::TObject*, int32_t) { edit(); }; break;
    case LayerEvent::ImageChange: layer->OnImageChange = [edit](vcl::TObject*) { edit(); }; break;
    case LayerEvent::VectorialChanged: layer->OnVectorialChanged = [edit](vcl::TObject*) { edit(); }; break;
    case LayerEvent::SelectObject: layer->OnSelectObject = [edit](vcl::TObject*) { edit(); }; break;
    case LayerEvent::NewObject: layer->OnNewObject = [edit](vcl::TObject*, int32_t) { edit(); }; break;
    case LayerEvent::ObjectMoveResize:
      // The two reference arguments are left as the layer passed them, so the move or resize goes
      // on with the layer's own values.
      layer->OnObjectMoveResize = [edit](vcl::TObject*, int32_t, int32_t, int32_t&, int32_t&) { edit(); };
      break;
    case LayerEvent::UserSelectObject: layer->OnUserSelectObject = [edit](vcl::TObject*, int32_t) { edit(); }; break;
    case LayerEvent::UserDeselectObject:
      layer->OnUserDeselectObject = [edit](vcl::TObject*, int32_t) { edit(); };
      break;
    case LayerEvent::ObjectClick: layer->OnObjectClick = [edit](vcl::TObject*, int32_t) { edit(); }; break;
    case LayerEvent::ObjectDblClick: layer->OnObjectDblClick = [edit](vcl::TObject*, int32_t) { edit(); }; break;
    case LayerEvent::ObjectOver: layer->OnObjectOver = [edit](vcl::TObject*, int32_t) { edit(); }; break;
    case LayerEvent::DragLenEnd: layer->OnDragLenEnd = [edit](vcl::TObject*, double) { edit(); }; break;
    case LayerEvent::MeasureHint:
      layer->OnMeasureHint = [edit](vcl::TObject*, const std::string&, double) { edit(); };
      break;
    case LayerEvent::ActivateTextEdit: layer->OnActivateTextEdit = [edit](vcl::TObject*) { edit(); }; break;
    case LayerEvent::DeactivateTextEdit: layer->OnDeactivateTextEdit = [edit](vcl::TObject*) { edit(); }; break;
    case LayerEvent::TextKeyDown:
      // The key is neither changed nor cleared, so the layer's handling of the key goes on with it
      // after the action runs.
      layer->OnTextKeyDown = [edit](vcl::TObject*, WORD&, vcl::TShiftState) { edit(); };
      break;
    case LayerEvent::TextEditCursorMoved: layer->OnTextEditCursorMoved = [edit](vcl::TObject*) { edit(); }; break;
    case LayerEvent::BeforeDrawObject:
      // The bool reference is never written, which leaves the layer's own value for this object.
      layer->OnBeforeDrawObject = [edit](vcl::TObject*, int32_t, vcl::TBitmap*, vcl::TRect, bool, bool&) { edit(); };
      break;
    case LayerEvent::AfterDrawObject:
      layer->OnAfterDrawObject = [edit](vcl::TObject*, int32_t, vcl::TBitmap*, vcl::TRect, bool, bool&) { edit(); };
      break;
    case LayerEvent::PresentMeasure:
      layer->OnPresentMeasure = [edit](vcl::TObject*, std::string&, double, int32_t) { edit(); };
      break;
    case LayerEvent::SaveUndo: layer->OnSaveUndo = [edit](vcl::TObject*, imaging::TIEUndoSource) { edit(); }; break;
  }
}

}  // namespace vect_test
