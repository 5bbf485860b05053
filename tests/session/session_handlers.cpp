#include "tests/session/session_handlers.h"

#include "imaging/model/ie_bitmap.h"

namespace session {

namespace {

enum THandlerKind : size_t {
  hkViewRemovesLayer,
  hkViewClearsPicture,
  hkViewReplacesPicture,
  hkViewFreedBySelection,
  hkNavigatorFreedByZoom,
  hkNavigatorUnlinks,
  hkVectRemovesObjectsOnNew,
  hkVectRemovesObjectsOnSelect,
  hkVectRemovesObjectsOnChange,
  hkVectFreedByTextEdit,
  hkGridClearsOnSelect,
  hkGridDeletesDeselected,
  hkGridFreedByViewChange,
};

// One edit at a time per row: an edit that raises its own event does not edit again.
bool g_insideHandlerEdit[32] = {};

bool On(TSession& s, size_t row) { return s.handlersOn.count(row) != 0; }

template <typename Edit>
void Guarded(TSession& s, size_t row, const Edit& edit) {
  if (!On(s, row) || g_insideHandlerEdit[row]) return;
  g_insideHandlerEdit[row] = true;
  edit();
  g_insideHandlerEdit[row] = false;
}

}  // namespace

const std::vector<THandlerRow>& HandlerRows() {
  static const std::vector<THandlerRow> rows = {
      {"the view's OnImageChange removes the current layer", nullptr},
      {"the view's OnImageChange clears the picture", nullptr},
      {"the view's OnViewChange replaces the picture", nullptr},
      {"the view's OnSelectionChange frees the view", nullptr},
      {"the view's OnZoomIn frees the navigator", nullptr},
      {"the navigator's OnViewChange unlinks it from the view", nullptr},
      {"the vector view's OnNewObject removes every object", nullptr},
      {"the vector view's OnSelectObject removes every object", nullptr},
      {"the vector view's OnVectorialChanged removes every object", nullptr},
      {"the vector view's OnActivateTextEdit frees the vector view", nullptr},
      {"the grid's OnImageSelect clears the grid", nullptr},
      {"the grid's OnImageDeselect deletes the image", nullptr},
      {"the grid's OnViewChange frees the grid", nullptr},
  };
  return rows;
}

void InstallHandlers(TSession& session) {
  TSession* s = &session;
  if (imaging::TImageView* view = s->view) {
    view->OnImageChange = [s](vcl::TObject*) {
      Guarded(*s, hkViewRemovesLayer, [s] {
        if (s->view && s->view->LayersCount() > 1) s->view->RemoveLayer(s->view->LayersCurrent());
      });
      Guarded(*s, hkViewClearsPicture, [s] {
        if (s->view) s->view->ClearImage();
      });
    };
    view->OnViewChange = [s](vcl::TObject*, int32_t) {
      Guarded(*s, hkViewReplacesPicture, [s] {
        if (!s->view || !s->view->GetIEBitmap()) return;
        imaging::TIEBitmap* bitmap = s->view->GetIEBitmap();
        bitmap->Allocate(48, 36, imaging::ie24RGB);
        bitmap->Fill(0x3080C0);
        s->view->Update();
      });
    };
    view->OnSelectionChange = [s](vcl::TObject*) {
      Guarded(*s, hkViewFreedBySelection, [s] { delete s->view; });
    };
    view->OnZoomIn = [s](vcl::TObject*, double&) {
      Guarded(*s, hkNavigatorFreedByZoom, [s] { delete s->navigator; });
    };
  }
  if (imaging::TImageView* navigator = s->navigator) {
    navigator->OnViewChange = [s](vcl::TObject*, int32_t) {
      Guarded(*s, hkNavigatorUnlinks, [s] {
        if (s->view && s->navigatorLinked) s->view->SetNavigator(nullptr, 0);
        s->navigatorLinked = false;
      });
    };
  }
  if (imaging::TImageVect* vect = s->vect) {
    vect->OnNewObject = [s](vcl::TObject*, int32_t) {
      Guarded(*s, hkVectRemovesObjectsOnNew, [s] {
        if (s->vect) s->vect->RemoveAllObjects();
      });
    };
    vect->OnSelectObject = [s](vcl::TObject*) {
      Guarded(*s, hkVectRemovesObjectsOnSelect, [s] {
        if (s->vect) s->vect->RemoveAllObjects();
      });
    };
    vect->OnVectorialChanged = [s](vcl::TObject*) {
      Guarded(*s, hkVectRemovesObjectsOnChange, [s] {
        if (s->vect) s->vect->RemoveAllObjects();
      });
    };
    vect->OnActivateTextEdit = [s](vcl::TObject*) {
      Guarded(*s, hkVectFreedByTextEdit, [s] { delete s->vect; });
    };
  }
  if (imaging::TImageMView* grid = s->grid) {
    grid->OnImageSelect = [s](vcl::TObject*, int32_t) {
      Guarded(*s, hkGridClearsOnSelect, [s] {
        if (s->grid) s->grid->Clear();
      });
    };
    grid->OnImageDeselect = [s](vcl::TObject*, int32_t index) {
      Guarded(*s, hkGridDeletesDeselected, [s, index] {
        if (s->grid) s->grid->DeleteImage(index);
      });
    };
    grid->OnViewChange = [s](vcl::TObject*, int32_t) {
      Guarded(*s, hkGridFreedByViewChange, [s] { delete s->grid; });
    };
  }
}

}  // namespace session
