// The grid's I/O companion: parameter blocks in step with the images, and acquired images; an
// I/O object attached to the grid, saving its selected image.
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/io/image_io.h"
#include "imaging/io/media_file.h"
#include "imaging/params/io_params.h"
#include "imaging/view/image_view.h"
#include "imaging/view/thumbnail_grid_io.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using grid_fixture::Colour;
using grid_fixture::GridWindow;
using grid_fixture::SolidBitmap;
using grid_fixture::StoredCentreColour;

namespace {

class GridIO : public GridWindow {};

// An acquisition link of the I/O object's own making (the acquisition library is not linked
// here), whose device reports progress as a scanner's does.
class TReportingLink : public vcl::TObject {
 public:
  explicit TReportingLink(TImageIO& io) : io_(io) {}
  // The device's report; false when the acquisition is to end. The link may be gone after it.
  bool Report(int32_t percent) { return io_.WiaProgress(percent); }

 private:
  TImageIO& io_;
};

TEST_F(GridIO, BlocksFollowTheImages) {
  MakeGrid();
  AddImages(5);
  TImageMIO mio(nullptr);
  mio.SetAttachedMView(grid);
  ASSERT_EQ(mio.ParamsCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    mio.GetParams(i)->JPEGQuality = 10 + i;
    mio.GetParams(i)->Width = 100 + i;
  }
  grid->InsertImage(2);
  ASSERT_EQ(mio.ParamsCount(), 6);
  EXPECT_EQ(mio.GetParams(2)->JPEGQuality, 12);  // the compression settings of the block that was at 2
  EXPECT_EQ(mio.GetParams(2)->Width, 0);
  EXPECT_EQ(mio.GetParams(3)->Width, 102);
  grid->DeleteImage(0);
  ASSERT_EQ(mio.ParamsCount(), 5);
  EXPECT_EQ(mio.GetParams(0)->Width, 101);
  EXPECT_EQ(mio.GetParams(-1), nullptr);
  EXPECT_EQ(mio.GetParams(5), nullptr);
  mio.MoveParams(0, 99);  // past the end: to the end
  EXPECT_EQ(mio.GetParams(4)->Width, 101);
  mio.DeleteParams(99);
  EXPECT_EQ(mio.ParamsCount(), 5);
  EXPECT_THROW(mio.DeleteParams(-1), vcl::EListError);
  EXPECT_THROW(mio.SwapParams(0, 7), vcl::EListError);
}

TEST_F(GridIO, AcquiredImagesAreAppendedInOrder) {
  MakeGrid();
  TImageMIO* mio = grid->GetMIO();
  EXPECT_EQ(mio->AttachedMView(), grid);
  std::vector<int32_t> after;
  mio->OnAfterAcquireBitmap = [&](vcl::TObject*, int32_t i) { after.push_back(i); };
  for (int i = 0; i < 3; ++i) {
    auto acquired = SolidBitmap(30, 20, Colour(i));
    TIOParamsVals* params = nullptr;
    mio->DoAcquireBitmap(acquired.get(), params);
    EXPECT_EQ(params, mio->GetParams(i));
  }
  EXPECT_EQ(after, (std::vector<int32_t>{0, 1, 2}));
  ASSERT_EQ(grid->ImageCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(grid->GetImageDelayTime(i), 100);
    EXPECT_EQ(StoredCentreColour(grid, i), Colour(i));
  }
  // A handled acquisition leaves the grid alone.
  mio->OnAcquireBitmap = [](vcl::TObject*, TIEBitmap*, bool& handled) { handled = true; };
  auto ignored = SolidBitmap(5, 5, 0);
  TIOParamsVals* params = nullptr;
  mio->DoAcquireBitmap(ignored.get(), params);
  EXPECT_EQ(grid->ImageCount(), 3);
  EXPECT_EQ(params, nullptr);
}

TEST_F(GridIO, DestroyingTheGridDetachesTheCompanion) {
  MakeGrid();
  AddImages(2);
  TImageMIO mio(nullptr);
  mio.SetAttachedMView(grid);
  form.reset();
  EXPECT_EQ(mio.AttachedMView(), nullptr);
  EXPECT_EQ(mio.ParamsCount(), 2);
}

TEST_F(GridIO, AnotherKindOfViewIsRefusedWithoutLeavingAHandler) {
  MakeGrid();
  TImageView view(nullptr);
  TImageMIO mio(nullptr);
  EXPECT_THROW(mio.SetAttachedMView(&view), vcl::EInvalidCast);
  EXPECT_EQ(mio.AttachedMView(), nullptr);
  view.NotifyBitmapChange();  // no handler of the companion is left to fail
}

// The companion's events whose handler frees it (an acquisition's, the finishing report, the
// acquisition's progress) or clears the grid's images (the acquisition's): the work ends without
// touching the freed companion, an aborted acquisition is told so, and a cleared grid takes the
// image at a place it still has.
TEST_F(GridIO, AHandlerThatFreesTheCompanionOrClearsTheGridEndsItsWork) {
  enum class Event { Acquire, AfterAcquire, FinishProgress, FinishWork, AcquisitionProgress, LinkProgress };
  enum class Edit { FreeTheCompanion, ClearTheGrid };
  const struct {
    const char* name;
    Event event;
    Edit edit;
    int32_t imagesAfter;
  } rows[] = {
      {"acquisition frees the companion", Event::Acquire, Edit::FreeTheCompanion, 2},
      {"acquisition clears the grid", Event::Acquire, Edit::ClearTheGrid, 1},
      {"after the acquisition, frees the companion", Event::AfterAcquire, Edit::FreeTheCompanion, 3},
      {"finishing report frees the companion", Event::FinishProgress, Edit::FreeTheCompanion, 2},
      {"finishing event frees the companion", Event::FinishWork, Edit::FreeTheCompanion, 2},
      {"finishing event clears the grid", Event::FinishWork, Edit::ClearTheGrid, 0},
      {"acquisition progress frees the companion", Event::AcquisitionProgress, Edit::FreeTheCompanion, 2},
      {"the link's progress, forwarded, frees the companion", Event::LinkProgress, Edit::FreeTheCompanion, 2},
      {"the link's progress, forwarded, clears the grid", Event::LinkProgress, Edit::ClearTheGrid, 0},
  };
  const auto factory = IEAcquisitionFactories.Wia;
  IEAcquisitionFactories.Wia = [](TImageIO& io) { return std::unique_ptr<vcl::TObject>(new TReportingLink(io)); };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeGrid();
    AddImages(2);
    auto* mio = new TImageMIO(nullptr);
    mio->SetAttachedMView(grid);
    mio->SetAcquisitionIndex(2);
    int32_t eventsAfterEdit = 0;
    bool edited = false;
    auto editOnce = [&] {
      if (edited) {
        ++eventsAfterEdit;
        return;
      }
      edited = true;
      if (row.edit == Edit::FreeTheCompanion)
        delete mio;
      else
        grid->Clear();
    };
    mio->OnAcquireBitmap = [&](vcl::TObject*, TIEBitmap*, bool&) {
      if (row.event == Event::Acquire) editOnce();
    };
    mio->OnAfterAcquireBitmap = [&](vcl::TObject*, int32_t) {
      if (row.event == Event::AfterAcquire) editOnce();
      else if (edited && row.edit == Edit::FreeTheCompanion) ++eventsAfterEdit;
    };
    mio->OnProgress = [&](vcl::TObject*, int32_t) {
      if (row.event == Event::FinishProgress || row.event == Event::AcquisitionProgress ||
          row.event == Event::LinkProgress)
        editOnce();
    };
    mio->OnFinishWork = [&](vcl::TObject*) {
      if (row.event == Event::FinishWork) editOnce();
      else ++eventsAfterEdit;
    };
    switch (row.event) {
      case Event::Acquire:
      case Event::AfterAcquire: {
        auto acquired = SolidBitmap(30, 20, Colour(7));
        TIOParamsVals* params = nullptr;
        mio->DoAcquireBitmap(acquired.get(), params);
        if (row.edit == Edit::ClearTheGrid) {
          EXPECT_EQ(params, mio->GetParams(0));
          EXPECT_EQ(StoredCentreColour(grid, 0), Colour(7));
          EXPECT_EQ(mio->AcquisitionIndex(), 1);
        }
        break;
      }
      case Event::FinishProgress:
      case Event::FinishWork: mio->DoFinishWork(); break;
      case Event::AcquisitionProgress: EXPECT_FALSE(mio->WiaProgress(40)) << "the acquisition is aborted"; break;
      case Event::LinkProgress: {
        auto* link = dynamic_cast<TReportingLink*>(mio->GetWia());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Report(40), row.edit == Edit::ClearTheGrid) << "the acquisition ends with the companion";
        break;
      }
    }
    EXPECT_TRUE(edited);
    EXPECT_EQ(eventsAfterEdit, 0);
    EXPECT_EQ(grid->ImageCount(), row.imagesAfter);
    if (row.edit == Edit::ClearTheGrid) delete mio;
  }
  IEAcquisitionFactories.Wia = factory;
}

}  // namespace

// A save reads the selected image's bitmap, which the grid lends an attached I/O object, while
// its codec writes. A progress handler may let go of that bitmap (a new selection, the image
// deleted, the grid cleared or freed): the bitmap then lives on until the codec has returned,
// and the save completes with the picture it was writing. A handler that frees the form frees
// the I/O object too: the save ends aborted and leaves no file. A save after it reaches nothing
// the grid let go of.
TEST_F(GridIO, AProgressHandlerThatLetsGoOfTheSelectedImageLeavesTheSaveItsPicture) {
  enum class Edit { Deselect, SelectAnother, DeleteSelected, Clear, FreeGrid, FreeForm };
  const struct {
    const char* name;
    Edit edit;
  } edits[] = {{"deselects", Edit::Deselect},         {"selects another image", Edit::SelectAnother},
               {"deletes the image", Edit::DeleteSelected}, {"clears the grid", Edit::Clear},
               {"frees the grid", Edit::FreeGrid},      {"frees the form", Edit::FreeForm}};
  const struct {
    int32_t fileType;
    const char* file;
  } formats[] = {{5, "saved.bmp"}, {8, "saved.png"}, {3, "saved.jpg"}, {1, "saved.tif"}};
  for (const TIEStoreType storeType : {ietNormal, ietThumb}) {
    for (const auto& edit : edits) {
      for (const auto& format : formats) {
        for (const bool byName : {false, true}) {
          SCOPED_TRACE(std::string("the handler ") + edit.name + ", " + format.file +
                       (storeType == ietThumb ? ", thumbnails" : ", whole images") + (byName ? ", by name" : ", to a stream"));
          TestTempFolder folder;
          MakeGrid();
          grid->SetStoreType(storeType);
          AddImages(3, 300, 200);
          grid->SetSelectedImage(1);
          grid_fixture::Pump();
          TIEBitmap* selected = grid->GetIEBitmap();
          ASSERT_NE(selected, nullptr);
          const int32_t width = selected->Width(), height = selected->Height();
          ASSERT_EQ(width < 300, storeType == ietThumb);
          auto* io = new TImageIO(form.get());
          io->SetAttachedImage(grid);
          const std::shared_ptr<const bool> ioAlive = io->AliveFlag();
          int32_t reports = 0;
          io->OnProgress = [&](vcl::TObject*, int32_t) {
            if (++reports > 1) return;
            switch (edit.edit) {
              case Edit::Deselect: grid->Deselect(); break;
              case Edit::SelectAnother: grid->SetSelectedImage(2); break;
              case Edit::DeleteSelected: grid->DeleteImage(1); break;
              case Edit::Clear: grid->Clear(); break;
              case Edit::FreeGrid:
                delete grid;
                grid = nullptr;
                break;
              case Edit::FreeForm:
                form.reset();
                grid = nullptr;
                break;
            }
          };
          vcl::TMemoryStream stream;
          if (byName)
            io->SaveToFile(vcl::AnsiToUtf16(folder.File(format.file)));
          else
            io->SaveToStream(&stream, format.fileType);
          grid_fixture::Pump();
          ASSERT_GE(reports, 1);
          EXPECT_EQ(*ioAlive, edit.edit != Edit::FreeForm);
          if (!*ioAlive) {
            EXPECT_TRUE(std::filesystem::is_empty(folder.UnixPath())) << "neither the file nor its temporary";
            continue;
          }
          EXPECT_FALSE(io->Aborting());
          if (byName) {
            const test_files::Bytes written = test_files::ReadFileBytes(folder.UnixFile(format.file));
            stream.Write(written.data(), static_cast<int32_t>(written.size()));
          }
          TImageIO reader(nullptr);
          stream.SetPosition(0);
          reader.LoadFromStreamFormat(&stream, format.fileType);
          ASSERT_FALSE(reader.Aborting());
          EXPECT_EQ(reader.IEBitmap()->Width(), width);
          EXPECT_EQ(reader.IEBitmap()->Height(), height);
          const TRGB centre = reader.IEBitmap()->GetPixelRGB(width / 2, height / 2);
          const uint32_t expected = Colour(1);
          EXPECT_NEAR(centre.r, (expected >> 16) & 0xFF, 8);
          EXPECT_NEAR(centre.g, (expected >> 8) & 0xFF, 8);
          EXPECT_NEAR(centre.b, expected & 0xFF, 8);
          // Another save writes what the grid lends now, or fails for want of a picture.
          TIEBitmap* lentNow = grid ? grid->GetIEBitmap() : nullptr;
          vcl::TMemoryStream again;
          io->SaveToStream(&again, 5);
          if (lentNow) {
            EXPECT_EQ(io->IEBitmap(), lentNow);
            EXPECT_FALSE(io->Aborting());
            EXPECT_GT(again.Size(), int64_t{3} * lentNow->Width() * lentNow->Height());
          } else {
            EXPECT_TRUE(io->Aborting());
            EXPECT_EQ(again.Size(), 0);
          }
          delete io;
        }
      }
    }
  }
}
