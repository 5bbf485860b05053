/*
 * Defines every action a session step can run, one function each, and the weighted table Actions()
 * that the runner draws from. Each action takes the session and the step's own generator, draws
 * its numbers from it and calls the components through the session's slots: `s.view->` throws
 * TComponentGone once a handler has freed the component, while testing `s.view` as a pointer lets
 * an action stop quietly. Actions that leave work open (a transition, a text edit, a polyline
 * drag) end it before returning. FreeComponent deletes a component, the session's free watch nulls
 * its slot, and MakeMissing builds it again.
 */
#include "tests/session/session_actions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/transitions/transition_player.h"
#include "imaging/vect/text_control.h"
#include "imaging/view/layer.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/win.h"

namespace session {

namespace {

using imaging::TImageView;

// The numbers a step draws are drawn one declaration at a time, never two in one call's
// arguments, whose order the compiler chooses: a replay must draw them in one order. The order
// kept is the one the runs recorded before drew them in, the last argument first.

const TPictureFile* PickPicture(TSession& s, TStepRandom& r) {
  // With no pictures nothing is drawn, so the callers skip the load and the step draws one number
  // fewer; the picture list is the same for every seed, so replays still agree.
  if (s.pictures.empty()) return nullptr;
  return &s.pictures[r.Below(int32_t(s.pictures.size()))];
}

// A load of a damaged file may fail with the library's exception; any other failure is a fault.
void Load(TSession& s, TImageView* view, const TPictureFile& file) {
  try {
    // The load goes through the view's own IO object, so the picture replaces the one the view
    // shows.
    view->GetIO()->LoadFromFile(file.name);
  } catch (const vcl::Exception& e) {
    // Only files marked damaged may fail; a failure of a whole file names the file's label in the
    // fault.
    if (!file.damaged) s.Fault("the load of " + file.label + " failed: " + e.Message());
  }
}

// A press, moves and a release of the left button, sent to the window one after another as the
// platform would deliver them; the steps end early when a handler frees the window.
void Drag(HWND wnd, TStepRandom& r, int32_t width, int32_t height) {
  // The four coordinates are drawn before the window is tested, so a step draws the same numbers
  // whether or not the window still lives; the max of 1 keeps each bound positive for a window of
  // zero size.
  const int32_t x1 = r.Below(std::max(1, width)), y1 = r.Below(std::max(1, height));
  const int32_t x2 = r.Below(std::max(1, width)), y2 = r.Below(std::max(1, height));
  if (!IsWindow(wnd)) return;
  // A move without buttons first, so the press lands where the pointer already is.
  SendMessageW(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(x1, y1));
  SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x1, y1));
  // Four moves divide the way into quarters: from x1 = 0 to x2 = 100 they go to 25, 50, 75 and
  // 100. Each is sent only while the window exists, since a handler may destroy it.
  for (int32_t i = 1; i <= 4 && IsWindow(wnd); ++i)
    SendMessageW(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4));
  // The release carries no button flag, as the platform's release of the left button does.
  if (IsWindow(wnd)) SendMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x2, y2));
}

// A number below 0x1000000, so at most 24 bits of colour.
uint32_t SomeColour(TStepRandom& r) { return uint32_t(r.Below(0x1000000)); }

// ---- the image view ----

void ViewLoad(TSession& s, TStepRandom& r) {
  if (const TPictureFile* file = PickPicture(s, r)) Load(s, s.view, *file);
}

void ViewZoom(TSession& s, TStepRandom& r) { s.view->SetZoom(r.Zoom()); }

void ViewFit(TSession& s, TStepRandom&) { s.view->Fit(); }

void ViewScroll(TSession& s, TStepRandom& r) {
  int32_t maxX = 0, maxY = 0;
  s.view->GetMaxViewXY(maxX, maxY);
  // y is drawn before x, the last argument first. The bound is the maximum plus one, so the
  // farthest position can be reached; with nothing to scroll both are 0.
  const int32_t y = r.Below(maxY + 1), x = r.Below(maxX + 1);
  s.view->SetViewXY(x, y);
}

void ViewSelectRectangle(TSession& s, TStepRandom& r) {
  const int32_t w = s.view->ClientWidth(), h = s.view->ClientHeight();
  // Drawn in the reverse of the call's order: op, then y2, x2, y1, x1.
  const int32_t op = r.Below(2), y2 = r.Below(h), x2 = r.Below(w), y1 = r.Below(h), x1 = r.Below(w);
  s.view->Select(x1, y1, x2, y2, op);
}

void ViewMagicWand(TSession& s, TStepRandom& r) {
  s.view->SetMagicWandTolerance(r.Below(60));
  const bool add = r.Chance(30);
  const int32_t y = r.Below(s.view->ClientHeight()), x = r.Below(s.view->ClientWidth());
  s.view->SelectMagicWand(x, y, add);
}

void ViewMoveSelection(TSession& s, TStepRandom& r) {
  const int32_t dy = r.Between(-20, 20), dx = r.Between(-20, 20);
  s.view->MoveSelectionBy(dx, dy);
}

void ViewPushSelection(TSession& s, TStepRandom&) { s.view->PushSelection(); }

void ViewPopSelection(TSession& s, TStepRandom& r) {
  // An empty stack ends the step before anything is drawn.
  if (s.view->SelectionStackCount() == 0) return;
  const int32_t mode = r.Below(2);
  // The mode is drawn in its own declaration first; the chance is the only draw in the call's
  // arguments, so their order cannot change it.
  s.view->PopSelection(r.Chance(70), mode);
}

void ViewClearSelection(TSession& s, TStepRandom&) { s.view->ClearSelection(); }

void ViewSelectionOptions(TSession& s, TStepRandom& r) { s.view->SetSelectionOptions(r.Below(0x400)); }

void ViewAddLayer(TSession& s, TStepRandom& r) {
  const int32_t index = s.view->AddLayer();
  // A handler of the addition may have freed the view, or removed the new layer.
  if (!s.view || index >= s.view->LayersCount()) return;
  imaging::TIELayer* layer = s.view->GetLayer(index);
  imaging::TIEBitmap* bitmap = layer ? layer->Bitmap() : nullptr;
  if (!bitmap) return;
  // Height before width, the last argument first; the bitmap is then filled with a drawn colour.
  const int32_t height = r.Between(8, 300), width = r.Between(8, 400);
  bitmap->Allocate(width, height, imaging::ie24RGB);
  bitmap->Fill(double(SomeColour(r)));
  layer->PosX = r.Between(-100, 300);
  layer->PosY = r.Between(-100, 300);
  // Most layers stay fully opaque at 255; the rest get a drawn transparency from 40 upward.
  layer->Transparency = r.Chance(70) ? 255 : r.Between(40, 255);
  if (r.Chance(30)) {
    layer->Magnify = true;
    // A drawn 15 to 40 divided by ten: 25 gives a magnifier zoom of 2.5.
    layer->MagnifyZoom = r.Between(15, 40) / 10.0;
    layer->MagnifyShape = uint8_t(r.Below(2));
    layer->MagnifySource = uint8_t(r.Below(2));
  }
  // The layer's fields were set directly, so the view is asked to repaint.
  s.view->Update();
}

void ViewRemoveLayer(TSession& s, TStepRandom& r) { s.view->RemoveLayer(r.Below(s.view->LayersCount())); }

void ViewMoveLayer(TSession& s, TStepRandom& r) {
  // GetLayer may answer null for the drawn index; the layer is then left alone.
  imaging::TIELayer* layer = s.view->GetLayer(r.Below(s.view->LayersCount()));
  if (!layer) return;
  layer->PosX += r.Between(-40, 40);
  layer->PosY += r.Between(-40, 40);
  s.view->Update();
}

void ViewCurrentLayer(TSession& s, TStepRandom& r) { s.view->SetLayersCurrent(r.Below(s.view->LayersCount())); }

void ViewFlattenLayers(TSession& s, TStepRandom&) { s.view->FlattenLayers(); }

void ViewLayersSync(TSession& s, TStepRandom& r) {
  s.view->SetLayersSync(r.Chance(50));
  s.view->Update();
}

void ViewProcess(TSession& s, TStepRandom& r) {
  imaging::TImageProc* proc = s.view->GetProc();
  imaging::TIEBitmap* bitmap = s.view->GetIEBitmap();
  // Pictures narrower or lower than 2 pixels are skipped before any undo is saved.
  if (!proc || !bitmap || bitmap->Width() < 2 || bitmap->Height() < 2) return;
  proc->SaveUndo(imaging::ieusImage);
  // The undo's handlers may have freed the view (the step then ends here), or replaced its
  // picture: what the processing works on is asked for again.
  proc = s.view->GetProc();
  bitmap = s.view->GetIEBitmap();
  if (!proc || !bitmap) return;
  // One draw picks among five processings; rotation and fill draw one number more.
  switch (r.Below(5)) {
    case 0:
      proc->ConvertToGray();
      break;
    case 1:
      // A drawn 1 to 3 times 90 degrees: a quarter, half or three-quarter turn.
      proc->Rotate(imaging::TIEDegrees(90.0 * r.Between(1, 3)), false, imaging::rqShear, 0);
      break;
    case 2:
      // Halves each side, never below 1: 5 x 3 becomes 2 x 1.
      proc->Resample(std::max(1, bitmap->Width() / 2), std::max(1, bitmap->Height() / 2), imaging::rfFastLinear);
      break;
    case 3:
      proc->Fill(vcl::TColor(SomeColour(r)));
      break;
    default:
      // Keeps the top-left quarter of the picture, at least one pixel each way.
      proc->CropRect(vcl::TRect{0, 0, std::max(1, bitmap->Width() / 2), std::max(1, bitmap->Height() / 2)});
      break;
  }
}

void ViewUndo(TSession& s, TStepRandom& r) {
  imaging::TImageProc* proc = s.view->GetProc();
  // The Undo's argument is drawn only when there is something to undo.
  if (proc && proc->CanUndo()) proc->Undo(r.Chance(50));
}

void ViewRedo(TSession& s, TStepRandom&) {
  imaging::TImageProc* proc = s.view->GetProc();
  if (proc && proc->RedoCount() > 0) proc->Redo();
}

// A run from one pattern to another of the view's size, let finish or cut short at a drawn
// moment; either way the step ends with no run going, so the next step finds one state.
void ViewTransition(TSession& s, TStepRandom& r) {
  // The view is asked to make its transition player; a player of another kind ends the step with
  // nothing drawn.
  s.view->EnsureTransitions();
  auto* player = dynamic_cast<imaging::TIETransitionEffects*>(s.view->Transitions());
  if (!player) return;
  vcl::TBitmap source, target;
  // Both patterns take the view's client size, at least 1 x 1, and a drawn colour each, source
  // first.
  for (vcl::TBitmap* b : {&source, &target}) {
    b->SetPixelFormat(vcl::pf24bit);
    b->SetSize(std::max(1, s.view->ClientWidth()), std::max(1, s.view->ClientHeight()));
    b->Canvas()->Brush()->SetColor(vcl::TColor(SomeColour(r)));
    b->Canvas()->FillRect(vcl::TRect{0, 0, b->Width(), b->Height()});
  }
  player->SetDuration(r.Between(50, 400));
  player->SetFinalFrame(true);
  // The effect is drawn from 1 up to the one before iettPanZoom; a start that fails ends the step.
  if (!player->Start(&source, &target, r.Between(1, imaging::iettPanZoom - 1))) return;
  const bool cutShort = r.Chance(40);
  // The deadline is drawn even when the run is not cut short, so the step always draws the same
  // count of numbers.
  const uint32_t until = GetTickCount() + uint32_t(r.Between(0, 200));
  // The loop tests the slot as a pointer: a handler run by ProcessMessages may free the view, and
  // the loop then ends without throwing.
  while (s.view && s.view->Transitions() && s.view->Transitions()->Running()) {
    // The signed difference keeps the comparison right when the tick count wraps around.
    if (cutShort && int32_t(GetTickCount() - until) >= 0) {
      s.view->Transitions()->Stop();
      break;
    }
    vcl::Application->ProcessMessages();
    ::Sleep(1);
  }
}

// The modes a drag is made in, some of them flags joined so that one drag both selects and moves
// or resizes layers.
const int32_t kViewMouseModes[] = {
    imaging::miZoom, imaging::miScroll, imaging::miSelect, imaging::miSelectCircle, imaging::miSelectZoom,
    imaging::miSelectMagicWand, imaging::miMoveLayers | imaging::miResizeLayers, imaging::miRotateLayers,
    imaging::miSelect | imaging::miMoveLayers,
};

void ViewDrag(TSession& s, TStepRandom& r) {
  s.view->SetMouseInteract(kViewMouseModes[r.Below(int32_t(std::size(kViewMouseModes)))]);
  Drag(s.view->Handle(), r, s.view->ClientWidth(), s.view->ClientHeight());
}

// ---- the navigator ----

void NavigatorLink(TSession& s, TStepRandom& r) {
  // Without a navigator the step ends before drawing its options.
  if (!s.navigator) return;
  s.navigatorOptions = uint8_t(r.Below(4));
  s.view->SetNavigator(s.navigator, s.navigatorOptions);
  // Linked is taken from what the view reports after the call, since a handler may have freed
  // either component or refused the link.
  s.navigatorLinked = s.view && s.navigator && s.view->Navigator() == s.navigator;
}

void NavigatorUnlink(TSession& s, TStepRandom&) {
  s.view->SetNavigator(nullptr, 0);
  s.navigatorLinked = false;
}

void NavigatorDrag(TSession& s, TStepRandom& r) {
  if (s.navigator) Drag(s.navigator->Handle(), r, s.navigator->ClientWidth(), s.navigator->ClientHeight());
}

// ---- the vector view ----

void VectLoad(TSession& s, TStepRandom& r) {
  if (const TPictureFile* file = PickPicture(s, r)) Load(s, s.vect, *file);
}

void VectZoom(TSession& s, TStepRandom& r) { s.vect->SetZoom(r.Zoom()); }

const uint8_t kObjectKinds[] = {
    imaging::vkLine,     imaging::vkBox,   imaging::vkEllipse, imaging::vkArc,  imaging::vkText,
    imaging::vkRuler,    imaging::vkPolyline, imaging::vkAngle, imaging::vkMemo, imaging::vkLineLabel,
};

void VectAddObject(TSession& s, TStepRandom& r) {
  imaging::TIEVectorObject record = s.vect->Template();
  record.Kind = kObjectKinds[r.Below(int32_t(std::size(kObjectKinds)))];
  // The bounds come from the vector view's picture, or 100 when it has none; the same guard is
  // asked twice, once for each side.
  const int32_t w = std::max(1, s.vect->GetIEBitmap() ? s.vect->GetIEBitmap()->Width() : 100);
  const int32_t h = std::max(1, s.vect->GetIEBitmap() ? s.vect->GetIEBitmap()->Height() : 100);
  record.X1 = r.Below(w);
  record.Y1 = r.Below(h);
  record.X2 = r.Below(w);
  record.Y2 = r.Below(h);
  record.PenColor = vcl::TColor(SomeColour(r));
  record.BrushColor = vcl::TColor(SomeColour(r));
  record.PenWidth = r.Between(1, 6);
  // The text is set for every kind; only the text kinds show it.
  record.Text = "Text " + std::to_string(r.Below(1000));
  if (record.Kind == imaging::vkPolyline) {
    // A polyline's points lie in a 1000 x 1000 base rectangle, each coordinate drawn from 0 to
    // 1000. The two draws sit in one braced list, which the language evaluates left to right, so
    // their order is fixed.
    record.BaseRect = RECT{0, 0, 1000, 1000};
    for (int32_t i = r.Between(2, 6); i > 0; --i) record.Points.push_back(POINT{r.Below(1001), r.Below(1001)});
  }
  s.vect->AddNewObject(record);
}

const int32_t kVectMouseModes[] = {
    imaging::vmMeasureArea, imaging::vmMeasurePerimeter, imaging::vmDrawLine,    imaging::vmDrawBox,
    imaging::vmDrawEllipse, imaging::vmDrawText,         imaging::vmSelectObjects, imaging::vmMeasureLength,
    imaging::vmDrawRuler,   imaging::vmDrawPolyline,     imaging::vmDrawAngle,   imaging::vmDrawMemo,
    imaging::vmDrawLineLabel,
};

void VectDrag(TSession& s, TStepRandom& r) {
  s.vect->SetMouseInteractVt(kVectMouseModes[r.Below(int32_t(std::size(kVectMouseModes)))]);
  Drag(s.vect->Handle(), r, s.vect->ClientWidth(), s.vect->ClientHeight());
  // A polyline or an angle waits for more points; ending it keeps the next step's state whole.
  if (s.vect) s.vect->CancelInteraction();
}

bool Tracing() {
  // The environment is read on each call; tracing is on for any value that is not empty and does
  // not start with '0'.
  const char* trace = std::getenv("MERGEON_SESSION_TRACE");
  return trace && *trace && *trace != '0';
}

// What sizes the editor's drawing: the zoom, the object in client pixels and its font, told
// before the editor opens (whose opening may fail), and the editor's size once it is open.
void TraceTextEdit(TSession& s, int32_t hobj) {
  const imaging::TIEVectorObject* record = s.vect->GetObjectRecord(hobj);
  // A handle whose record is gone is not traced.
  if (!record) return;
  const RECT box = s.vect->ObjectClientRect(*record);
  std::printf("session: %s: text edit of a %s at zoom %.1f %%, object (%d, %d)-(%d, %d), in the client "
              "(%d, %d)-(%d, %d), font height %d, view %d x %d\n",
              s.Where().c_str(), record->Kind == imaging::vkMemo ? "memo" : "text", s.vect->ZoomX(), record->X1,
              record->Y1, record->X2, record->Y2, int(box.left), int(box.top), int(box.right), int(box.bottom),
              record->Font ? int(record->Font->lfHeight) : 0, s.vect->ClientWidth(), s.vect->ClientHeight());
  std::fflush(stdout);
}

void TraceEditorSize(TSession& s, HWND editor) {
  RECT shown{0, 0, 0, 0};
  if (editor) GetClientRect(editor, &shown);
  std::printf("session: %s: the editor is %d x %d\n", s.Where().c_str(), int(shown.right), int(shown.bottom));
  std::fflush(stdout);
}

// Text typed into a text object's editor by posted keys, then the edit ended.
void VectTypeText(TSession& s, TStepRandom& r) {
  // The last text or memo object in index order is the one edited; with none, the step ends.
  int32_t text = -1;
  for (int32_t i = 0; i < s.vect->ObjectsCount(); ++i) {
    const int32_t hobj = s.vect->GetObjFromIndex(i);
    const imaging::TIEVectorObject* record = s.vect->GetObjectRecord(hobj);
    if (record && (record->Kind == imaging::vkText || record->Kind == imaging::vkMemo)) text = hobj;
  }
  if (text < 0) return;
  if (Tracing()) TraceTextEdit(s, text);
  s.vect->ActivateTextEdit(text);
  // The activation's handlers may have freed the vector view.
  if (!s.vect) return;
  HWND editor = nullptr;
  if (s.vect->TextEditor() && s.vect->TextEditor()->HandleAllocated()) editor = s.vect->TextEditor()->Handle();
  // When both editors have a window, the memo editor's window is the one typed into.
  if (s.vect->MemoEditor() && s.vect->MemoEditor()->HandleAllocated()) editor = s.vect->MemoEditor()->Handle();
  if (Tracing()) TraceEditorSize(s, editor);
  if (editor) {
    for (int32_t i = r.Between(1, 12); i > 0; --i) {
      const int32_t pick = r.Below(30);
      // Picks 0 to 25 are the letters 'a' to 'z' (3 gives 'd'), 26 is backspace, 27 the left
      // arrow, and 28 and 29 both return.
      const WPARAM key = pick < 26 ? WPARAM('a' + pick) : pick == 26 ? VK_BACK : pick == 27 ? VK_LEFT : VK_RETURN;
      if (pick < 26) {
        PostMessageW(editor, WM_CHAR, key, 1);
      } else {
        PostMessageW(editor, WM_KEYDOWN, key, 1);
        // The key-up's parameter sets bits 30 and 31, the previous-state and transition flags a
        // real release carries.
        PostMessageW(editor, WM_KEYUP, key, 1 | (3u << 30));
      }
    }
    // Posted keys wait in the queue; this one pass of the message loop delivers them to the editor
    // before the edit ends.
    vcl::Application->ProcessMessages();
  }
  if (s.vect) s.vect->DeactivateTextEdit();
}

void VectSelectObject(TSession& s, TStepRandom& r) {
  // The chance is drawn before the count is tested, so it is drawn even when there are no objects.
  if (r.Chance(25) || s.vect->ObjectsCount() == 0) {
    s.vect->UnSelAllObjects();
    return;
  }
  s.vect->SelObject(s.vect->GetObjFromIndex(r.Below(s.vect->ObjectsCount())));
}

void VectSaveUndo(TSession& s, TStepRandom&) { s.vect->SaveObjUndo(); }

void VectUndo(TSession& s, TStepRandom&) {
  if (s.vect->ObjUndoCount() > 0) s.vect->ObjUndo();
}

void VectRemoveAll(TSession& s, TStepRandom&) { s.vect->RemoveAllObjects(); }

// ---- the grid ----

void GridAppend(TSession& s, TStepRandom& r) {
  // Each picture appended draws its own file; the loop also ends when a handler frees the grid.
  for (int32_t i = r.Between(1, 6); i > 0 && s.grid; --i)
    if (const TPictureFile* file = PickPicture(s, r)) s.grid->SetImageFileName(s.grid->AppendImage(), file->name);
}

void GridInsert(TSession& s, TStepRandom& r) {
  // The index may equal the count, so the new image can go at the end.
  const int32_t index = r.Below(s.grid->ImageCount() + 1);
  s.grid->InsertImage(index);
  // The file is drawn whether or not the grid lives, keeping the count of draws fixed; it is set
  // only on a grid that still exists.
  if (const TPictureFile* file = PickPicture(s, r); file && s.grid) s.grid->SetImageFileName(index, file->name);
}

void GridDelete(TSession& s, TStepRandom& r) {
  if (s.grid->ImageCount() > 0) s.grid->DeleteImage(r.Below(s.grid->ImageCount()));
}

void GridMove(TSession& s, TStepRandom& r) {
  const int32_t n = s.grid->ImageCount();
  if (n < 2) return;
  const bool move = r.Chance(50);
  // The choice of move or swap is drawn first, then second before first; the two may be equal.
  const int32_t second = r.Below(n), first = r.Below(n);
  if (move)
    s.grid->MoveImage(first, second);
  else
    s.grid->SwapImages(first, second);
}

void GridSelect(TSession& s, TStepRandom& r) {
  // The chance is drawn first, before the count is read.
  if (r.Chance(20) || s.grid->ImageCount() == 0)
    s.grid->Deselect();
  else
    s.grid->SetSelectedImage(r.Below(s.grid->ImageCount()));
}

void GridScroll(TSession& s, TStepRandom& r) {
  int32_t maxX = 0, maxY = 0;
  s.grid->GetMaxViewXY(maxX, maxY);
  const int32_t y = r.Below(maxY + 1), x = r.Below(maxX + 1);
  s.grid->SetViewXY(x, y);
}

void GridThumbnailSize(TSession& s, TStepRandom& r) {
  s.grid->SetThumbWidth(r.Between(30, 160));
  // The height is drawn only if the width's handlers left the grid, so a step whose grid was freed
  // draws one number fewer.
  if (s.grid) s.grid->SetThumbHeight(r.Between(30, 160));
}

void GridClear(TSession& s, TStepRandom&) { s.grid->Clear(); }

// ---- the form ----

void FormResize(TSession& s, TStepRandom& r) {
  // Height before width, the last argument first.
  const int32_t height = r.Between(400, 760), width = r.Between(500, 1200);
  s.form->SetBounds(20, 20, width, height);
  // The form's resize does not lay out the components itself; the session places them for the new
  // size.
  if (s.form) s.LayOut();
}

void FreeComponent(TSession& s, TStepRandom& r) {
  switch (r.Below(4)) {
    case 0:
      // Deleting through the slot uses its conversion to a pointer; the free watch then nulls the
      // slot, and a slot already null deletes nothing.
      delete s.view;
      break;
    case 1:
      delete s.navigator;
      break;
    case 2:
      delete s.vect;
      break;
    default:
      delete s.grid;
      break;
  }
  // Makes the freed component again on the same form, handlers off while it does.
  s.MakeMissing();
}

}  // namespace

const std::vector<TAction>& Actions() {
  // Built once on first call. A weight is the action's share of the draw: with nothing left out
  // the weights sum to 109, so loading a picture into the view, weight 6, is picked about 6 times
  // in 109 steps.
  static const std::vector<TAction> actions = {
      {"view: load a picture", 6, ViewLoad},
      {"view: zoom", 6, ViewZoom},
      {"view: fit", 1, ViewFit},
      {"view: scroll", 5, ViewScroll},
      {"view: select a rectangle", 5, ViewSelectRectangle},
      {"view: magic wand", 2, ViewMagicWand},
      {"view: move the selection", 3, ViewMoveSelection},
      {"view: push the selection", 2, ViewPushSelection},
      {"view: pop the selection", 2, ViewPopSelection},
      {"view: clear the selection", 2, ViewClearSelection},
      {"view: selection options", 1, ViewSelectionOptions},
      {"view: add a layer", 4, ViewAddLayer},
      {"view: remove a layer", 3, ViewRemoveLayer},
      {"view: move a layer", 3, ViewMoveLayer},
      {"view: make a layer current", 3, ViewCurrentLayer},
      {"view: flatten the layers", 1, ViewFlattenLayers},
      {"view: layers sync", 1, ViewLayersSync},
      {"view: process with undo", 4, ViewProcess},
      {"view: undo", 2, ViewUndo},
      {"view: redo", 1, ViewRedo},
      {"view: run a transition", 2, ViewTransition},
      {"view: drag in a mouse mode", 5, ViewDrag},
      {"navigator: link", 2, NavigatorLink},
      {"navigator: unlink", 1, NavigatorUnlink},
      {"navigator: drag", 1, NavigatorDrag},
      {"vector view: load a picture", 2, VectLoad},
      {"vector view: zoom", 2, VectZoom},
      {"vector view: add an object", 6, VectAddObject},
      {"vector view: drag in a vector mode", 4, VectDrag},
      {"vector view: type text", 2, VectTypeText},
      {"vector view: select objects", 2, VectSelectObject},
      {"vector view: save undo", 2, VectSaveUndo},
      {"vector view: undo", 2, VectUndo},
      {"vector view: remove every object", 1, VectRemoveAll},
      {"grid: append pictures", 4, GridAppend},
      {"grid: insert a picture", 1, GridInsert},
      {"grid: delete an image", 2, GridDelete},
      {"grid: move or swap images", 2, GridMove},
      {"grid: select", 2, GridSelect},
      {"grid: scroll", 2, GridScroll},
      {"grid: thumbnail size", 1, GridThumbnailSize},
      {"grid: clear", 1, GridClear},
      {"form: resize", 2, FormResize},
      {"form: free a component and make it again", 1, FreeComponent},
  };
  return actions;
}

}  // namespace session
