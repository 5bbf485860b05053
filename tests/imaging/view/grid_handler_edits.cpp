#include "tests/imaging/view/grid_handler_edits.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/io/image_io.h"
#include "imaging/io/media_file.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/thumbnail_grid_io.h"
#include "tests/imaging/view/grid_fixture.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using grid_fixture::Colour;
using grid_fixture::SolidBitmap;
using grid_fixture::StoredCentreColour;
using handler_edits::TEditCase;

namespace grid_handler_edits {

namespace {

constexpr uint32_t kReplacedGridColour = 0x2080C0;
constexpr uint32_t kNoGridPicture = 0xFFFFFFFF;
constexpr int32_t kFirstGridID = 100;

// One image of the grid as a handler left it: its ID and the colour of its picture, if it has
// one (read without asking for a picture it has not).
struct TGridImage {
  int32_t id;
  uint32_t colour;
  bool operator==(const TGridImage&) const = default;
};

std::vector<TGridImage> GridImages(TImageMView* grid) {
  std::vector<TGridImage> images;
  for (int32_t i = 0; i < grid->ImageCount(); ++i)
    images.push_back({grid->GetImageID(i), grid->IsImageLoaded(i) ? StoredCentreColour(grid, i) : kNoGridPicture});
  return images;
}

std::string Describe(const std::vector<TGridImage>& images) {
  std::string text;
  for (const TGridImage& image : images) {
    char entry[32];
    snprintf(entry, sizeof entry, " %d:%06X", image.id, image.colour);
    text += entry;
  }
  return "[" + text + " ]";
}

// `images` with every image the handler left in its place and order, and those added after it
// (`added` of them) anywhere.
bool KeepsWhatTheHandlerLeft(const std::vector<TGridImage>& left, const std::vector<TGridImage>& images, size_t added) {
  if (images.size() != left.size() + added) return false;
  size_t found = 0;
  for (const TGridImage& image : images)
    if (found < left.size() && image == left[found]) ++found;
  return found == left.size();
}

// Makes the edit as a user's handler would, on the image it was handed, and checks it took.
void EditTheGrid(TImageMView* grid, const std::string& edit, int32_t index) {
  const int32_t count = grid->ImageCount();
  if (edit == "clear the images") {
    grid->Clear();
    EXPECT_EQ(grid->ImageCount(), 0) << edit;
  } else if (edit == "delete the image") {
    grid->DeleteImage(index);
    EXPECT_EQ(grid->ImageCount(), count - 1) << edit;
  } else if (edit == "replace the picture") {
    auto picture = SolidBitmap(36, 24, kReplacedGridColour);
    grid->SetImageEx(index, picture.get());
    EXPECT_EQ(StoredCentreColour(grid, index), kReplacedGridColour) << edit;
  } else {
    ADD_FAILURE() << "the grid's handler-edit driver makes no edit \"" << edit << "\": teach it, or fix the table";
  }
}

// The grid's images asked for by their ID, or filled, with IDs from kFirstGridID.
void FillGrid(TImageMView* grid, int32_t count, bool withPictures) {
  grid->SetThreadPoolSize(0);
  grid->SetGridWidth(4);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = grid->AppendImage();
    grid->SetImageID(index, kFirstGridID + index);
    if (withPictures) {
      auto picture = SolidBitmap(40, 30, Colour(index));
      grid->SetImageEx(index, picture.get());
    }
  }
  grid->Update();
  grid_fixture::Pump();
}

// An acquisition source as the acquisition library makes one for an I/O object: it reports its
// progress through the object and hands each image it acquired over to it.
class TGridEditAcquisitionSource : public vcl::TObject {
 public:
  explicit TGridEditAcquisitionSource(TImageIO& io) : io_(io) {}
  bool Report(int32_t percent) { return io_.WiaProgress(percent); }
  void Hand(TIEBitmap* bitmap) {
    TIOParamsVals* params = nullptr;
    io_.DoAcquireBitmap(bitmap, params);
  }

 private:
  TImageIO& io_;
};

enum class TAcquisitionStep { SourceProgress, Acquire, AfterAcquire, CompanionProgress, FinishProgress, Finish };

// A grid of three images, its companion placing acquisitions at 1: the source reports, hands
// two images over with the companion's own report between, and the companion finishes. The
// handler of the row's event makes the edit at its first call; the acquisition goes on over
// what it left: every image it left stays in its place, the images handed over after it are
// added, and the source is not told to stop.
void RunAcquisition(const TGridMaker& makeGrid, TAcquisitionStep at, const std::string& edit) {
  TImageMView* grid = makeGrid();
  FillGrid(grid, 3, true);
  TImageMIO* mio = grid->GetMIO();
  mio->SetAcquisitionIndex(1);
  TAcquisitionStep step = TAcquisitionStep::SourceProgress;
  bool edited = false;
  std::vector<TGridImage> left;
  size_t handedAfter = 0;
  auto editAt = [&](TAcquisitionStep event, int32_t index) {
    if (edited || event != at) return;
    edited = true;
    EditTheGrid(grid, edit, std::min(index, grid->ImageCount() - 1));
    left = GridImages(grid);
  };
  mio->OnAcquireBitmap = [&](vcl::TObject*, TIEBitmap*, bool&) {
    editAt(TAcquisitionStep::Acquire, 1);
    // The image being handed over still goes in, after the edit.
    if (edited) ++handedAfter;
  };
  mio->OnAfterAcquireBitmap = [&](vcl::TObject*, int32_t i) { editAt(TAcquisitionStep::AfterAcquire, i); };
  mio->OnProgress = [&](vcl::TObject*, int32_t) { editAt(step, 0); };
  mio->OnFinishWork = [&](vcl::TObject*) { editAt(TAcquisitionStep::Finish, 0); };
  auto* source = dynamic_cast<TGridEditAcquisitionSource*>(mio->GetWia());
  ASSERT_NE(source, nullptr);

  EXPECT_TRUE(source->Report(30)) << "the source is told to stop";
  auto first = SolidBitmap(30, 20, Colour(21));
  auto second = SolidBitmap(30, 20, Colour(22));
  step = TAcquisitionStep::Acquire;
  source->Hand(first.get());
  step = TAcquisitionStep::CompanionProgress;
  EXPECT_TRUE(mio->WiaProgress(60)) << "the acquisition is told to stop";
  step = TAcquisitionStep::Acquire;
  source->Hand(second.get());
  step = TAcquisitionStep::FinishProgress;
  mio->DoFinishWork();

  ASSERT_TRUE(edited) << "the event did not come";
  const std::vector<TGridImage> now = GridImages(grid);
  EXPECT_TRUE(KeepsWhatTheHandlerLeft(left, now, handedAfter))
      << "left " << Describe(left) << ", now " << Describe(now) << ", " << handedAfter << " handed over after";
  mio->OnAcquireBitmap = nullptr;
  mio->OnAfterAcquireBitmap = nullptr;
  mio->OnProgress = nullptr;
  mio->OnFinishWork = nullptr;
  // The grid paints what it holds, whole.
  grid->Invalidate();
  grid_fixture::Pump();
  EXPECT_EQ(GridImages(grid), now);
}

// The handlers that read their picture by ID answer with one of the ID's colour, kept until the
// grid is gone; the image asked for whose picture the handler replaced is answered with none.
struct TIDAnswers {
  std::vector<std::unique_ptr<TIEBitmap>> pictures;
  std::vector<std::unique_ptr<vcl::TBitmap>> platformPictures;

  TIEBitmap* Picture(int32_t id) {
    pictures.push_back(SolidBitmap(40, 30, Colour(id - kFirstGridID)));
    return pictures.back().get();
  }
  vcl::TBitmap* PlatformPicture(int32_t id) {
    auto bitmap = std::make_unique<vcl::TBitmap>();
    bitmap->SetPixelFormat(vcl::pf24bit);
    bitmap->SetSize(40, 30);
    const uint32_t colour = Colour(id - kFirstGridID);
    bitmap->Canvas()->Brush()->SetColor(static_cast<vcl::TColor>(RGB(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF)));
    bitmap->Canvas()->FillRect(vcl::TRect{0, 0, 40, 30});
    platformPictures.push_back(std::move(bitmap));
    return platformPictures.back().get();
  }
};

int32_t IndexOfID(TImageMView* grid, int32_t id) {
  for (int32_t i = 0; i < grid->ImageCount(); ++i)
    if (grid->GetImageID(i) == id) return i;
  return -1;
}

// Images asked for by their ID while the grid paints: the handler makes the edit at the
// request numbered `editAt`, on the image asked for. The paint goes on over what it left: the
// images it left keep their pictures, and those without one have their own answer, or none yet.
void RunIDRequests(const TGridMaker& makeGrid, bool ex, const std::string& edit, int32_t editAt) {
  TImageMView* grid = makeGrid();
  TIDAnswers answers;
  bool edited = false;
  int32_t requests = 0;
  std::vector<TGridImage> left;
  auto answer = [&](int32_t id, bool& answered) {
    answered = true;
    if (edited || ++requests < editAt) return;
    edited = true;
    const int32_t index = IndexOfID(grid, id);
    EditTheGrid(grid, edit, index);
    left = GridImages(grid);
    answered = edit != "replace the picture";
  };
  if (ex)
    grid->OnImageIDRequestEx = [&](vcl::TObject*, int32_t id, TIEBitmap*& bitmap) {
      bool answered = false;
      answer(id, answered);
      if (answered) bitmap = answers.Picture(id);
    };
  else
    grid->OnImageIDRequest = [&](vcl::TObject*, int32_t id, vcl::TBitmap*& bitmap) {
      bool answered = false;
      answer(id, answered);
      if (answered) bitmap = answers.PlatformPicture(id);
    };
  FillGrid(grid, 8, false);
  grid->Invalidate();
  ::UpdateWindow(grid->Handle());
  // The grid's loader threads ask for the images through the main thread's queue: under load
  // the first request may come after several turns of the loop.
  grid_fixture::PumpUntil([&] { return edited; });
  grid_fixture::Pump();
  ASSERT_TRUE(edited) << requests << " images were asked for";
  const std::vector<TGridImage> now = GridImages(grid);
  ASSERT_EQ(now.size(), left.size()) << "left " << Describe(left) << ", now " << Describe(now);
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_EQ(now[i].id, left[i].id) << i;
    if (left[i].colour != kNoGridPicture) {
      EXPECT_EQ(now[i].colour, left[i].colour) << "the picture the handler left, image " << i;
    } else if (now[i].colour != kNoGridPicture) {
      EXPECT_EQ(now[i].colour, Colour(now[i].id - kFirstGridID)) << "an answer landed on another image, " << i;
    }
  }
  grid->OnImageIDRequest = nullptr;
  grid->OnImageIDRequestEx = nullptr;
}

enum class TGridEvent { Select, Deselect, ViewChange };

// Clicks that select and deselect (a multiple selection: a click, ctrl-clicks adding and
// removing, a plain click replacing it), arrow keys that move the selection, and scrolls by the
// wheel, the scroll bar and the keys. The handler of the row's event makes the edit at its
// call numbered `editAt`, on the image it was handed; the rest of the user's actions go on over
// what it left: the images stay as it left them, and the selection names only images that exist.
void RunUserActions(const TGridMaker& makeGrid, TGridEvent event, const std::string& edit, int32_t editAt) {
  TImageMView* grid = makeGrid();
  FillGrid(grid, 40, true);  // 10 rows of 4 in a client 400 high: it scrolls
  grid->SetEnableMultiSelect(true);
  grid->SetMouseInteract(mmiScroll | mmiSelect);
  bool edited = false;
  int32_t calls = 0;
  std::vector<TGridImage> left;
  auto editHere = [&](int32_t index) {
    if (edited || ++calls < editAt) return;
    edited = true;
    EditTheGrid(grid, edit, std::clamp(index, 0, grid->ImageCount() - 1));
    left = GridImages(grid);
  };
  if (event == TGridEvent::Select) grid->OnImageSelect = [&](vcl::TObject*, int32_t i) { editHere(i); };
  if (event == TGridEvent::Deselect) grid->OnImageDeselect = [&](vcl::TObject*, int32_t i) { editHere(i); };
  if (event == TGridEvent::ViewChange) grid->OnViewChange = [&](vcl::TObject*, int32_t) { editHere(1); };
  const HWND window = grid->Handle();
  auto centre = [&](int32_t i) {
    return MAKELPARAM(grid->GetImageX(i) - grid->ViewX() + 50, grid->GetImageY(i) - grid->ViewY() + 50);
  };
  auto click = [&](int32_t i, WPARAM keys) {
    if (i >= grid->ImageCount()) return;
    const LPARAM at = centre(i);
    ::SendMessageW(window, WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
    ::SendMessageW(window, WM_LBUTTONUP, keys, at);
    grid_fixture::Pump();
  };
  click(2, 0);
  click(5, MK_CONTROL);
  click(5, MK_CONTROL);
  click(6, 0);
  for (WORD key : {VK_RIGHT, VK_DOWN}) {
    ::SendMessageW(window, WM_KEYDOWN, key, 0);
    grid_fixture::Pump();
  }
  POINT p{10, 10};
  ::ClientToScreen(window, &p);
  ::SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(p.x, p.y));
  ::SendMessageW(window, WM_VSCROLL, SB_LINEDOWN, 0);
  ::SendMessageW(window, WM_KEYDOWN, VK_NEXT, 0);
  grid_fixture::Pump();
  ASSERT_TRUE(edited) << "the event came " << calls << " times";
  EXPECT_EQ(GridImages(grid), left) << "left " << Describe(left) << ", now " << Describe(GridImages(grid));
  EXPECT_LT(grid->SelectedImage(), grid->ImageCount());
  for (int32_t i = 0; i < grid->MultiSelectedImagesCount(); ++i) {
    EXPECT_GE(grid->MultiSelectedImages(i), 0);
    EXPECT_LT(grid->MultiSelectedImages(i), grid->ImageCount());
  }
  grid->OnImageSelect = nullptr;
  grid->OnImageDeselect = nullptr;
  grid->OnViewChange = nullptr;
  // The grid paints what it holds, whole, and the selected image can be read.
  grid->Invalidate();
  grid_fixture::Pump();
  if (grid->SelectedImage() >= 0) {
    EXPECT_NE(grid->GetIEBitmap(), nullptr);
  }
  EXPECT_EQ(GridImages(grid), left);
}

std::string KeyOf(const TEditCase& c) { return c.row.Key(); }

}  // namespace

void DriveAcquisition(const TGridMaker& makeGrid, const TEditCase& c) {
  const std::string key = KeyOf(c);
  TAcquisitionStep at;
  if (key == "imaging/view/thumbnail_grid_io.cpp TImageMIO::DoAcquireBitmap OnAcquireBitmap")
    at = TAcquisitionStep::Acquire;
  else if (key == "imaging/view/thumbnail_grid_io.cpp TImageMIO::DoAcquireBitmap OnAfterAcquireBitmap")
    at = TAcquisitionStep::AfterAcquire;
  else if (key == "imaging/view/thumbnail_grid_io.cpp TImageMIO::DoFinishWork OnFinishWork")
    at = TAcquisitionStep::Finish;
  else if (key == "imaging/view/thumbnail_grid_io.cpp TImageMIO::DoFinishWork OnProgress")
    at = TAcquisitionStep::FinishProgress;
  else if (key == "imaging/view/thumbnail_grid_io.cpp TImageMIO::GetWia OnProgress")
    at = TAcquisitionStep::SourceProgress;
  else if (key == "imaging/view/thumbnail_grid_io.cpp TImageMIO::WiaProgress OnProgress")
    at = TAcquisitionStep::CompanionProgress;
  else
    return ADD_FAILURE() << "the grid's acquisition driver does not reach " << key;
  // The acquisition library is not linked here: the source is one of this test's making, made
  // where the library's would be.
  const auto factory = IEAcquisitionFactories.Wia;
  IEAcquisitionFactories.Wia = [](TImageIO& io) {
    return std::unique_ptr<vcl::TObject>(new TGridEditAcquisitionSource(io));
  };
  RunAcquisition(makeGrid, at, c.edit);
  IEAcquisitionFactories.Wia = factory;
}

void DriveGridEvents(const TGridMaker& makeGrid, const TEditCase& c) {
  const std::string key = KeyOf(c);
  // The edit at the first call, and at a later one, over a grid some calls went through.
  for (int32_t editAt : {1, 3}) {
    SCOPED_TRACE("the edit at call " + std::to_string(editAt));
    if (key == "imaging/view/thumbnail_grid_loader.cpp TImageMView::LoadImage OnImageIDRequest")
      RunIDRequests(makeGrid, false, c.edit, editAt);
    else if (key == "imaging/view/thumbnail_grid_loader.cpp TImageMView::LoadImage OnImageIDRequestEx")
      RunIDRequests(makeGrid, true, c.edit, editAt);
    else if (key == "imaging/view/thumbnail_grid_selection.cpp TImageMView::ImageSelect OnImageSelect")
      RunUserActions(makeGrid, TGridEvent::Select, c.edit, editAt);
    else if (key == "imaging/view/thumbnail_grid_selection.cpp TImageMView::ImageDeselect OnImageDeselect")
      RunUserActions(makeGrid, TGridEvent::Deselect, c.edit, editAt);
    else if (key == "imaging/view/thumbnail_grid_selection.cpp TImageMView::ViewChange OnViewChange")
      RunUserActions(makeGrid, TGridEvent::ViewChange, c.edit, editAt);
    else
      return ADD_FAILURE() << "the grid's event driver does not reach " << key;
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace grid_handler_edits
