// Undo snapshots taken at a press and withdrawn when nothing changed, in the view's own list
// and in the processing undo; objects through the real clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/proc/image_proc.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/vect_startup.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "vcl/runtime/exceptions.h"

using namespace imaging;
using namespace vect_test;

namespace {

using VectUndo = VectWindow;
using VectClipboard = VectWindow;

TEST_F(VectUndo, SnapshotsFollowAutoUndoAndTheLimit) {
  MakeView();
  view->SetMouseInteractVt(vmDrawBox);
  Drag(10, 10, 40, 40);
  EXPECT_EQ(view->ObjUndoCount(), 0);  // ObjAutoUndo is off by default
  EXPECT_FALSE(view->UndoSavedAtPress());

  view->SetObjAutoUndo(true);
  Drag(50, 50, 80, 80);
  const std::vector<uint8_t> two = SavedObjects(view);
  Drag(90, 20, 120, 60);
  // Limit 1: the state before the last change only.
  ASSERT_EQ(view->ObjUndoCount(), 1);
  ASSERT_TRUE(view->ObjUndo());
  EXPECT_EQ(SavedObjects(view), two);
  EXPECT_FALSE(view->ObjUndo());

  view->SetObjUndoLimit(3);
  Drag(90, 20, 120, 60);
  Drag(130, 20, 150, 60);
  ASSERT_EQ(view->ObjUndoCount(), 2);
  view->ObjUndo();
  view->ObjUndo();
  EXPECT_EQ(SavedObjects(view), two);

  // Limit 0: nothing is stored, but the press still notes that it asked for a snapshot.
  view->SetObjUndoLimit(0);
  SendMessageA(view->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 90));
  EXPECT_TRUE(view->UndoSavedAtPress());
  SendMessageA(view->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(40, 120));
  EXPECT_EQ(view->ObjUndoCount(), 0);
}

TEST_F(VectUndo, APressThatChangesNothingWithdrawsItsSnapshot) {
  MakeView();
  view->SetObjAutoUndo(true);
  view->SetObjUndoLimit(5);
  view->SetMouseInteractVt(vmDrawBox);
  Drag(10, 10, 40, 40);
  ASSERT_EQ(view->ObjUndoCount(), 1);
  view->SetMouseInteractVt(vmSelectObjects);
  Click(150, 120);  // empty space
  Click(10, 17);    // on the box's edge: only selects
  ASSERT_EQ(view->SelObjectsCount(), 1);
  EXPECT_EQ(view->ObjUndoCount(), 1);
  Drag(10, 17, 40, 50);  // moves the box
  EXPECT_NE(view->GetObjectRecord(0)->X1, 10);
  EXPECT_EQ(view->ObjUndoCount(), 2);
}

// At the limit, a click that changes nothing (on empty space, or one that only selects a box)
// keeps every entry: the press's snapshot drops no older one until the release finds a change.
// So does a click whose select handler chooses the mode at the press, which ends the gesture
// before its release.
TEST_F(VectUndo, AClickThatChangesNothingKeepsEveryEntryAtTheLimit) {
  struct TCase {
    const char* name;
    TIEVUndoMode mode;
    int32_t limit;
    bool imageEditFirst;  // the shared list's entry is an image fill
    POINT click;
    bool handlerChoosesTheMode = false;
  };
  const TCase cases[] = {
      {"own list, limit 1, empty space", ieumSeparated, 1, false, {150, 120}},
      {"own list, limit 1, on the box", ieumSeparated, 1, false, {10, 17}},
      {"own list, limit 3, empty space", ieumSeparated, 3, false, {150, 120}},
      {"own list, limit 3, on the box", ieumSeparated, 3, false, {10, 17}},
      {"shared list, limit 1, a fill before", ieumShared, 1, true, {150, 120}},
      {"shared list, limit 1, a fill before, on the box", ieumShared, 1, true, {10, 17}},
      {"shared list, limit 2, empty space", ieumShared, 2, false, {150, 120}},
      {"own list, limit 1, a handler chooses the mode", ieumSeparated, 1, false, {10, 17}, true},
      {"own list, limit 3, a handler chooses the mode", ieumSeparated, 3, false, {10, 17}, true},
      {"shared list, limit 1, a fill before, a handler chooses the mode", ieumShared, 1, true, {10, 17}, true},
      {"shared list, limit 2, a handler chooses the mode", ieumShared, 2, false, {10, 17}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeView();
    view->SetObjAutoUndo(true);
    view->SetObjUndoMode(c.mode);
    view->SetObjUndoLimit(c.limit);
    TImageProc* proc = view->GetProc();
    proc->SetUndoLimit(c.limit);
    view->SetMouseInteractVt(vmDrawBox);
    // Overlapping boxes: a click on their edge reports a move of nothing.
    for (int i = 0; i < c.limit + 1; ++i) Drag(10, 10 + 3 * i, 40, 40 + 3 * i);
    if (c.imageEditFirst) {
      ASSERT_TRUE(proc->AutoUndo());
      proc->FillRGB(TRGB{0, 0, 255});
    }
    auto entries = [&] { return c.mode == ieumSeparated ? view->ObjUndoCount() : proc->UndoCount(); };
    ASSERT_EQ(entries(), c.limit);
    const TIEUndoSource oldestKind = proc->UndoCount() > 0 ? proc->GetUndoKindAt(0) : TIEUndoSource(0);
    const std::vector<uint8_t> objects = SavedObjects(view);
    view->SetMouseInteractVt(vmSelectObjects);
    int32_t chosen = 0;
    if (c.handlerChoosesTheMode) {
      view->UnSelAllObjects();
      view->OnUserSelectObject = [&](vcl::TObject*, int32_t) {
        view->SetMouseInteractVt(vmSelectObjects);
        ++chosen;
      };
    }
    Click(c.click.x, c.click.y);
    view->OnUserSelectObject = nullptr;
    EXPECT_EQ(chosen > 0, c.handlerChoosesTheMode) << "the box is selected at the press";
    EXPECT_EQ(SavedObjects(view), objects);
    EXPECT_EQ(entries(), c.limit);
    if (proc->UndoCount() > 0) {
      EXPECT_EQ(proc->GetUndoKindAt(0), oldestKind);
    }
    // A change after it still keeps the list at its limit.
    Drag(10, 17, 40, 60);
    EXPECT_EQ(entries(), c.limit);
  }
}

// A list whose limit was lowered to 0 takes no snapshot, so a press neither trims it nor
// withdraws one of its older entries.
TEST_F(VectUndo, AListWhoseLimitIsZeroKeepsItsEntriesThroughClicksAndChanges) {
  for (TIEVUndoMode mode : {ieumSeparated, ieumShared}) {
    SCOPED_TRACE(mode == ieumSeparated ? "own list" : "shared list");
    MakeView();
    view->SetObjAutoUndo(true);
    view->SetObjUndoMode(mode);
    view->SetObjUndoLimit(3);
    TImageProc* proc = view->GetProc();
    proc->SetUndoLimit(3);
    view->SetMouseInteractVt(vmDrawBox);
    Drag(10, 10, 40, 40);
    Drag(60, 10, 90, 40);
    auto entries = [&] { return mode == ieumSeparated ? view->ObjUndoCount() : proc->UndoCount(); };
    ASSERT_EQ(entries(), 2);
    view->SetObjUndoLimit(0);
    proc->SetUndoLimit(0);
    view->SetMouseInteractVt(vmSelectObjects);
    Click(150, 120);
    EXPECT_EQ(entries(), 2);
    Drag(10, 17, 40, 60);
    EXPECT_EQ(entries(), 2);
  }
}

TEST_F(VectUndo, SharedModeWithdrawsTheNewestVectorEntryOnly) {
  MakeView();
  view->SetObjAutoUndo(true);
  view->SetObjUndoMode(ieumShared);
  TImageProc* proc = view->GetProc();
  proc->SetUndoLimit(10);
  view->SetMouseInteractVt(vmDrawBox);
  Drag(10, 10, 40, 40);
  ASSERT_EQ(proc->UndoCount(), 1);
  EXPECT_EQ(proc->GetUndoKindAt(0), ieusObjects);
  proc->SaveUndo(ieusImage);  // an image entry newer than the vector one
  view->SetMouseInteractVt(vmSelectObjects);
  Click(150, 120);
  // The click's own snapshot went; the image entry and the first vector entry stay.
  ASSERT_EQ(proc->UndoCount(), 2);
  EXPECT_EQ(proc->GetUndoKindAt(0), ieusObjects);
  EXPECT_EQ(proc->GetUndoKindAt(1), ieusImage);
  EXPECT_EQ(view->ObjUndoCount(), 0);

  // The processing undo restores the objects through the stream.
  const int32_t before = view->ObjectsCount();
  view->SetMouseInteractVt(vmDrawBox);
  Drag(60, 60, 90, 90);
  ASSERT_EQ(view->ObjectsCount(), before + 1);
  proc->Undo(false);
  EXPECT_EQ(view->ObjectsCount(), before);
}

// A polyline that the program ends between its presses by choosing another mode keeps the
// snapshot its first press took, and the next press trims the list to its limit.
TEST_F(VectUndo, APolylineEndedByANewModeKeepsItsSnapshotWithinTheLimit) {
  for (TIEVUndoMode mode : {ieumSeparated, ieumShared}) {
    SCOPED_TRACE(mode == ieumSeparated ? "own list" : "shared list");
    MakeView();
    view->SetObjAutoUndo(true);
    view->SetObjUndoMode(mode);
    view->SetObjUndoLimit(1);
    TImageProc* proc = view->GetProc();
    proc->SetUndoLimit(1);
    auto entries = [&] { return mode == ieumSeparated ? view->ObjUndoCount() : proc->UndoCount(); };
    view->SetMouseInteractVt(vmDrawBox);
    Drag(10, 10, 40, 40);
    ASSERT_EQ(entries(), 1);
    view->SetMouseInteractVt(vmDrawPolyline);
    Click(20, 100);
    Click(60, 120);
    view->SetMouseInteractVt(vmSelectObjects);
    ASSERT_EQ(view->ObjectsCount(), 2);
    Click(180, 140);  // empty space: changes nothing
    EXPECT_EQ(entries(), 1);
    if (mode == ieumSeparated) {
      view->ObjUndo();
    } else {
      proc->Undo(false);
      proc->ClearOneUndo();
    }
    EXPECT_EQ(view->ObjectsCount(), 1) << "the undo takes the polyline off";
  }
}

// A creation of several presses keeps the snapshot its first press took: a box, then a
// polyline ended with a double click, come off one undo at a time, in either undo list.
TEST_F(VectUndo, APolylineAfterABoxIsUndoneAloneInBothModes) {
  for (TIEVUndoMode mode : {ieumSeparated, ieumShared}) {
    SCOPED_TRACE(mode == ieumSeparated ? "separated" : "shared");
    MakeView();
    view->SetObjAutoUndo(true);
    view->SetObjUndoMode(mode);
    view->SetObjUndoLimit(10);
    TImageProc* proc = view->GetProc();
    proc->SetUndoLimit(10);
    auto undoSteps = [&] { return mode == ieumSeparated ? view->ObjUndoCount() : proc->UndoCount(); };
    auto undo = [&] {
      if (mode == ieumSeparated) {
        view->ObjUndo();
      } else {
        // The processing undo restores an entry and leaves it: the caller takes it off.
        proc->Undo(false);
        proc->ClearOneUndo();
      }
    };

    view->SetMouseInteractVt(vmDrawBox);
    Drag(10, 10, 40, 40);
    view->SetMouseInteractVt(vmDrawPolyline);
    Click(60, 20);
    Click(120, 20);
    DoubleClick(120, 90);
    ASSERT_EQ(view->ObjectsCount(), 2);
    ASSERT_EQ(undoSteps(), 2);

    undo();
    ASSERT_EQ(view->ObjectsCount(), 1);
    EXPECT_EQ(view->GetObjectRecord(view->DrawingOrder()[0])->Kind, vkBox);
    undo();
    EXPECT_EQ(view->ObjectsCount(), 0);
    EXPECT_EQ(undoSteps(), 0);
  }
}

TEST_F(VectClipboard, CopiedObjectsPasteIntoAnotherViewIdentically) {
  MakeView();
  AddObjectsOfEveryKind(view);
  for (int32_t i = 0; i < view->ObjectsCount(); ++i) view->SelObject(i);
  view->CopyObjectsToClipboard();
  ASSERT_TRUE(IsClipboardFormatAvailable(ClipboardFormatVect()));
  char name[64] = {};
  GetClipboardFormatNameA(ClipboardFormatVect(), name, sizeof(name));
  EXPECT_STREQ(name, "IMAGING VECT");

  TImageVect* source = view;
  auto keep = std::move(form);
  MakeView();
  view->Template().Kind = vkBox;
  view->AddNewObject();  // pasted objects come after what the view holds
  ASSERT_TRUE(view->PasteObjectsFromClipboard());
  ASSERT_EQ(view->ObjectsCount(), source->ObjectsCount() + 1);
  EXPECT_EQ(view->SelObjectsCount(), source->ObjectsCount());
  for (int32_t i = 0; i < source->ObjectsCount(); ++i)
    ExpectSameObject(*source->GetObjectRecord(i), *view->GetObjectRecord(i + 1), "object " + std::to_string(i));
  EXPECT_EQ(PixelAt(view->GetObjBitmap(5), 2, 2), PixelAt(source->GetObjBitmap(4), 2, 2));
  keep.reset();
}

TEST_F(VectClipboard, ADamagedBlockIsRefusedAndAddsNothing) {
  MakeView();
  AddObjectsOfEveryKind(view);
  view->SelObject(3);
  view->CopyObjectsToClipboard();
  // Another program puts a cut block under the same format name.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE block = GetClipboardData(ClipboardFormatVect());
  std::vector<uint8_t> bytes(GlobalSize(block));
  std::memcpy(bytes.data(), GlobalLock(block), bytes.size());
  GlobalUnlock(block);
  const std::vector<std::vector<uint8_t>> damaged = {
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2), std::vector<uint8_t>{'I', 'E'}};
  CloseClipboard();
  for (const auto& data : damaged) {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, data.size());
    std::memcpy(GlobalLock(copy), data.data(), data.size());
    GlobalUnlock(copy);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(ClipboardFormatVect(), copy);
    CloseClipboard();
    const int32_t count = view->ObjectsCount();
    EXPECT_THROW(view->PasteObjectsFromClipboard(), vcl::Exception);
    EXPECT_EQ(view->ObjectsCount(), count);
  }
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(view->PasteObjectsFromClipboard());
}

}  // namespace
