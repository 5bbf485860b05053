// Layer files through the I/O object: recognised by content before anything else claims them
// (layers coded as JPEG included), loaded flattened into a bare bitmap, into an attached view as
// layers, and shown by the thumbnail grid; and PSD layers exchanged with an attached view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/base/startup.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/layer.h"
#include "imaging/view/view_io_formats.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;

namespace {

constexpr uint32_t kFormatRed = 0x0000C8;    // TColor: blue, green, red from the top byte down
constexpr uint32_t kFormatBlue = 0xC80000;

// Two layers: a 40 x 30 red background and a 20 x 10 blue layer at (5, 6), each coded with
// the given codec (3: JPEG, 8: PNG).
void BuildTwoLayers(TImageView* view) {
  view->GetIEBitmap()->Allocate(40, 30, ie24RGB);
  view->GetIEBitmap()->Fill(kFormatRed);
  view->Update();
  view->AddLayer();
  TIELayer* top = view->CurrentLayer();
  top->Bitmap()->Allocate(20, 10, ie24RGB);
  top->Bitmap()->Fill(kFormatBlue);
  top->PosX = 5;
  top->PosY = 6;
  view->Update();
}

bool ViewIoNear(TRGB pixel, uint8_t r, uint8_t g, uint8_t b) {
  return std::abs(pixel.r - r) <= 12 && std::abs(pixel.g - g) <= 12 && std::abs(pixel.b - b) <= 12;
}

class LayersFileTest : public view_fixture::ViewWindow {
 protected:
  void SetUp() override {
    view_fixture::ViewWindow::SetUp();
    IEStaticInitialize();  // the view registers its formats with the I/O library
  }
  void TearDown() override {
    IEStaticFinalize();
    view_fixture::ViewWindow::TearDown();
  }
  // The layers saved with the codec, as a file.
  std::u16string LayersFile(int32_t codec) {
    TImageView source(nullptr);
    source.SetLegacyBitmap(false);
    BuildTwoLayers(&source);
    vcl::TMemoryStream stream;
    source.SaveLayersToStream(&stream, codec);
    const std::string name = "layers" + std::to_string(codec) + ".lyr";
    test_files::WriteFileBytes(folder.UnixFile(name), test_files::StreamBytes(&stream));
    return vcl::AnsiToUtf16(folder.File(name));
  }
  TestTempFolder folder;
};

TEST_F(LayersFileTest, LoadedByContentAsTheLayersComposed) {
  for (int32_t codec : {3, 8}) {
    SCOPED_TRACE(codec);
    const std::u16string name = LayersFile(codec);
    TImageIO io(nullptr);
    EXPECT_EQ(io.FindFileFormat(name, false), 26);
    io.LoadFromFileAuto(name);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FileType, 26);
    TIEBitmap* picture = io.IEBitmap();
    ASSERT_EQ(picture->Width(), 40);
    ASSERT_EQ(picture->Height(), 30);
    // Both layers are there: the second is not dropped.
    EXPECT_TRUE(ViewIoNear(picture->GetPixel24(1, 1), 0xC8, 0, 0));
    EXPECT_TRUE(ViewIoNear(picture->GetPixel24(15, 10), 0, 0, 0xC8));

    // By content from a stream, the same.
    vcl::TFileStream file(vcl::Utf16ToAnsi(name), vcl::fmOpenRead);
    TImageIO byStream(nullptr);
    EXPECT_EQ(byStream.FindStreamFormat(&file), 26);
    byStream.LoadFromStream(&file);
    ASSERT_FALSE(byStream.Aborting());
    EXPECT_EQ(byStream.Params().FileType, 26);
    EXPECT_TRUE(ViewIoNear(byStream.IEBitmap()->GetPixel24(15, 10), 0, 0, 0xC8));
  }
}

TEST_F(LayersFileTest, AnAttachedViewTakesTheLayersThemselves) {
  const std::u16string name = LayersFile(8);
  MakeView();
  TImageIO* io = view->GetIO();
  io->LoadFromFileAuto(name);
  ASSERT_FALSE(io->Aborting());
  EXPECT_EQ(io->Params().FileType, 26);
  ASSERT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->GetLayer(1)->PosX, 5);
  EXPECT_EQ(view->GetLayer(1)->Bitmap()->Width(), 20);
}

TEST_F(LayersFileTest, DamagedLayerDataFailTheLoad) {
  const std::u16string name = LayersFile(8);
  test_files::Bytes bytes = test_files::ReadFileBytes(folder.UnixFile("layers8.lyr"));
  bytes.resize(bytes.size() / 2);
  test_files::WriteFileBytes(folder.UnixFile("cut.lyr"), bytes);
  TImageIO io(nullptr);
  int32_t finished = 0;
  io.OnFinishWork = [&](vcl::TObject*) { ++finished; };
  io.LoadFromFile(vcl::AnsiToUtf16(folder.File("cut.lyr")));
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(io.IEBitmap()->IsEmpty());
}

TEST_F(LayersFileTest, PSDLayersGoIntoAndComeFromAnAttachedView) {
  MakeView();
  BuildTwoLayers(view);
  TImageIO* io = view->GetIO();
  const std::u16string name = vcl::AnsiToUtf16(folder.File("layers.psd"));
  io->SaveToFile(name);
  ASSERT_FALSE(io->Aborting());

  // Without layer import: the merged image.
  TImageIO plain(nullptr);
  plain.LoadFromFile(name);
  ASSERT_FALSE(plain.Aborting());
  EXPECT_EQ(plain.IEBitmap()->Width(), 40);
  EXPECT_TRUE(ViewIoNear(plain.IEBitmap()->GetPixel24(15, 10), 0, 0, 0xC8));

  // Imported, replacing the view's layers.
  view->ClearLayers();
  view->GetIEBitmap()->Allocate(5, 5, ie24RGB);
  io->Params().PSDImportLayers = true;
  io->Params().PSDReplaceViewLayers = true;
  io->LoadFromFile(name);
  ASSERT_FALSE(io->Aborting());
  EXPECT_EQ(io->Params().FileType, 24);
  ASSERT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->GetLayer(0)->Bitmap()->Width(), 40);
  EXPECT_EQ(view->GetLayer(1)->PosX, 5);
  EXPECT_EQ(view->GetLayer(1)->PosY, 6);
  EXPECT_EQ(view->GetLayer(1)->Bitmap()->Width(), 20);

  // Imported again, added after the view's own.
  io->Params().PSDReplaceViewLayers = false;
  io->LoadFromFile(name);
  ASSERT_FALSE(io->Aborting());
  EXPECT_EQ(view->LayersCount(), 4);
}

// A load into an attached view runs the view's handlers at each of its steps (a layer cleared,
// added or made current, the update that shows it, the refresh after the load): one that frees
// the view, its form (and with it the I/O object) or an I/O object of its own ends the load at
// that step, touching nothing that went. An I/O object left without its view reports the load
// failed, unless the view went only in the refresh after the layers were all in.
TEST_F(LayersFileTest, AViewOrIOObjectFreedByTheViewsHandlersMidLoadEndsTheLoad) {
  const std::u16string layersName = LayersFile(8);
  // PSD files of the two layers, the second with its first layer off the corner, which the
  // import puts over a background layer of its own.
  auto psdFile = [&](const char* name, int32_t firstX) {
    TImageView source(nullptr);
    source.SetLegacyBitmap(false);
    BuildTwoLayers(&source);
    source.GetLayer(0)->PosX = firstX;
    const std::u16string file = vcl::AnsiToUtf16(folder.File(name));
    source.GetIO()->SaveToFile(file);
    EXPECT_FALSE(source.GetIO()->Aborting());
    return file;
  };
  const std::u16string psdName = psdFile("layers.psd", 0), offPsdName = psdFile("off.psd", 3);
  const struct {
    const char* name;
    const std::u16string* file;
    bool psdLayers, replace;
    int32_t layersAfter;
  } loads[] = {
      {"layers file", &layersName, false, false, 2},
      {"PSD layers replacing the view's", &psdName, true, true, 2},
      {"PSD layers added to the view's", &psdName, true, false, 3},
      {"PSD layers off the corner", &offPsdName, true, true, 3},
  };
  enum class Event { viewChanging, viewChange, imageChange };
  const char* const eventNames[] = {"changing", "change", "image change"};
  enum class Freed { view, form, io };
  const char* const freedNames[] = {"the view freed", "the form freed", "the I/O object freed"};
  for (const auto& load : loads) {
    for (const bool ownIO : {true, false}) {
      for (const Event event : {Event::viewChanging, Event::viewChange, Event::imageChange}) {
        // Every call of the event in the load gets its turn to free: a load that frees nothing
        // counts them.
        int32_t calls = 0;
        for (int32_t freeAt = 0; freeAt == 0 || freeAt <= calls; ++freeAt) {
          for (const Freed freed : {Freed::view, Freed::form, Freed::io}) {
            // The view's own I/O object goes only with the view.
            if ((freeAt == 0 && freed != Freed::view) || (ownIO && freed == Freed::io)) continue;
            SCOPED_TRACE(std::string(load.name) + (ownIO ? ", the view's I/O object" : ", an I/O object of the form") +
                         ", " + eventNames[static_cast<int>(event)] + " " + std::to_string(freeAt) + ", " +
                         freedNames[static_cast<int>(freed)]);
            MakeView();
            view->SetAutoFit(true);
            SetImage(30, 20, 0);
            TImageIO* io = ownIO ? view->GetIO() : new TImageIO(form.get());
            if (!ownIO) io->SetAttachedImage(view);
            const std::shared_ptr<const bool> ioAlive = io->AliveFlag();
            io->Params().PSDImportLayers = load.psdLayers;
            io->Params().PSDReplaceViewLayers = load.replace;
            int32_t heard = 0, finishes = 0;
            io->OnFinishWork = [&](vcl::TObject*) { ++finishes; };
            auto tell = [&](Event fired) {
              if (fired != event || ++heard != freeAt) return;
              if (freed == Freed::io)
                delete io;
              else
                FreeTheViewOrItsForm(freed == Freed::form);
            };
            view->OnViewChanging = [&](vcl::TObject*, int32_t, double) { tell(Event::viewChanging); };
            view->OnViewChange = [&](vcl::TObject*, int32_t) { tell(Event::viewChange); };
            view->OnImageChange = [&](vcl::TObject*) { tell(Event::imageChange); };
            io->LoadFromFile(*load.file);
            Pump();
            if (freeAt == 0) {
              // The count, and a load that went through.
              ASSERT_FALSE(io->Aborting());
              ASSERT_EQ(view->LayersCount(), load.layersAfter);
              calls = heard;
              ASSERT_GT(calls, 0);
              view->OnViewChanging = nullptr;
              view->OnViewChange = nullptr;
              view->OnImageChange = nullptr;
              form.reset();
              view = nullptr;
              continue;
            }
            EXPECT_EQ(view == nullptr, freed != Freed::io);
            EXPECT_EQ(form == nullptr, freed == Freed::form);
            EXPECT_EQ(*ioAlive, !ownIO && freed == Freed::view);
            if (view) {
              // Left with what the import had put in when the I/O object went.
              EXPECT_GE(view->LayersCount(), 1);
              view->OnViewChanging = nullptr;
              view->OnViewChange = nullptr;
              view->OnImageChange = nullptr;
            }
            if (!*ioAlive) continue;
            EXPECT_EQ(finishes, 1);
            EXPECT_EQ(io->AttachedImageComponent(), nullptr);
            // The first change comes while the layers go in: the load is no load then. The image
            // change is the refresh after a load that went through.
            if (event == Event::imageChange) {
              EXPECT_FALSE(io->Aborting());
            } else if (freeAt == 1) {
              EXPECT_TRUE(io->Aborting());
            }
          }
        }
      }
    }
  }
}

// The I/O object's own progress handler, run by the codec, may free the view the load goes
// into, or the form with both: the load ends failed (its picture had nowhere to go), and the
// object left without its view works on a bitmap of its own from then on.
TEST_F(LayersFileTest, AProgressHandlerThatFreesTheAttachedViewFailsTheLoad) {
  constexpr int32_t kBitmapFileType = 5, kPSDFileType = 24;
  for (const int32_t fileType : {kBitmapFileType, kPSDFileType}) {
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::to_string(fileType) + (freeTheForm ? ", the form freed" : ", the view freed"));
      MakeView();
      SetImage(40, 30, 0x102030);
      TImageIO* io = new TImageIO(form.get());
      io->SetAttachedImage(view);
      vcl::TMemoryStream encoded;
      io->SaveToStream(&encoded, fileType);
      ASSERT_FALSE(io->Aborting());
      encoded.SetPosition(0);
      const std::shared_ptr<const bool> ioAlive = io->AliveFlag();
      int32_t frees = 0, finishes = 0;
      io->OnProgress = [&](vcl::TObject*, int32_t) {
        if (++frees == 1) FreeTheViewOrItsForm(freeTheForm);
      };
      io->OnFinishWork = [&](vcl::TObject*) { ++finishes; };
      io->LoadFromStreamFormat(&encoded, fileType);
      Pump();
      ASSERT_GE(frees, 1);
      EXPECT_EQ(view, nullptr);
      EXPECT_EQ(*ioAlive, !freeTheForm);
      if (!*ioAlive) continue;
      EXPECT_TRUE(io->Aborting());
      EXPECT_EQ(finishes, 1);
      EXPECT_EQ(io->AttachedImageComponent(), nullptr);
      // A bitmap of its own, empty, and a load into it that goes through.
      ASSERT_NE(io->IEBitmap(), nullptr);
      EXPECT_TRUE(io->IEBitmap()->IsEmpty());
      io->OnProgress = nullptr;
      encoded.SetPosition(0);
      io->LoadFromStreamFormat(&encoded, fileType);
      EXPECT_FALSE(io->Aborting());
      EXPECT_EQ(io->IEBitmap()->Width(), 40);
    }
  }
}

// A save reads the picture of the view it is attached to while its codec writes. A progress
// handler may free the view: the picture it lent then lives on until the codec has returned, and
// the save completes with it. A handler that frees the form frees the I/O object too: the save
// ends aborted, and a save by name leaves the file that was there as it was.
TEST_F(LayersFileTest, AProgressHandlerThatFreesTheAttachedViewLeavesTheSaveItsPicture) {
  struct TSaveCase {
    int32_t fileType;
    const char* file;
  };
  constexpr TSaveCase kSaves[] = {{1, "saved.tif"}, {2, "saved.gif"}, {3, "saved.jpg"},  {4, "saved.pcx"},
                                  {5, "saved.bmp"}, {8, "saved.png"}, {11, "saved.tga"}, {12, "saved.ppm"},
                                  {13, "saved.jp2"}, {17, "saved.ps"}, {18, "saved.pdf"}, {24, "saved.psd"}};
  const std::vector<uint8_t> before = {'k', 'e', 'p', 't'};
  for (const bool legacyBitmap : {false, true}) {
    for (const TSaveCase& row : kSaves) {
      for (const bool freeTheForm : {false, true}) {
        for (const bool byName : {false, true}) {
          SCOPED_TRACE(std::string(row.file) + (legacyBitmap ? ", a platform bitmap" : "") +
                       (freeTheForm ? ", the form freed" : ", the view freed") + (byName ? ", by name" : ", to a stream"));
          MakeView();
          view->SetLegacyBitmap(legacyBitmap);
          SetImage(64, 48, 0.4);
          TImageIO* io = new TImageIO(form.get());
          io->SetAttachedImage(view);
          const std::string unixName = folder.UnixFile(row.file);
          test_files::WriteFileBytes(unixName, before);
          const std::shared_ptr<const bool> ioAlive = io->AliveFlag();
          int32_t reports = 0, finishes = 0;
          io->OnProgress = [&](vcl::TObject*, int32_t) {
            if (++reports == 1) FreeTheViewOrItsForm(freeTheForm);
          };
          io->OnFinishWork = [&](vcl::TObject*) { ++finishes; };
          vcl::TMemoryStream stream;
          if (byName)
            io->SaveToFile(vcl::AnsiToUtf16(folder.File(row.file)));
          else
            io->SaveToStream(&stream, row.fileType);
          Pump();
          ASSERT_GE(reports, 1);
          EXPECT_EQ(view, nullptr);
          EXPECT_EQ(*ioAlive, !freeTheForm);
          if (!*ioAlive) {
            EXPECT_EQ(reports, 1);
            EXPECT_EQ(test_files::ReadFileBytes(unixName), before);
            continue;
          }
          EXPECT_FALSE(io->Aborting());
          EXPECT_EQ(finishes, 1);
          EXPECT_EQ(io->AttachedImageComponent(), nullptr);
          // What was written is the whole picture, where the format can be read back.
          if (row.fileType == 17 || row.fileType == 18) continue;
          TImageIO reader(nullptr);
          if (byName) {
            reader.LoadFromFile(vcl::AnsiToUtf16(folder.File(row.file)));
          } else {
            stream.SetPosition(0);
            reader.LoadFromStreamFormat(&stream, row.fileType);
          }
          ASSERT_FALSE(reader.Aborting());
          EXPECT_EQ(reader.IEBitmap()->Width(), 64);
          EXPECT_EQ(reader.IEBitmap()->Height(), 48);
        }
      }
    }
  }
}

// The same when the handler removes the layer whose picture is being saved, or clears the
// layers: the view goes on with what it has left, the save with the picture it was writing.
TEST_F(LayersFileTest, AProgressHandlerThatRemovesTheSavedLayerLeavesTheSaveItsPicture) {
  for (const bool clearAll : {false, true}) {
    SCOPED_TRACE(clearAll ? "the layers cleared" : "the layer removed");
    MakeView();
    SetImage(40, 30, 0.2);
    view->SetLayersCurrent(view->AddLayer());
    view->GetIEBitmap()->Allocate(64, 48, imaging::ie24RGB);
    view->GetIEBitmap()->Fill(0.6);
    view->Update();
    TImageIO* io = new TImageIO(form.get());
    io->SetAttachedImage(view);
    int32_t reports = 0;
    io->OnProgress = [&](vcl::TObject*, int32_t) {
      if (++reports > 1) return;
      if (clearAll)
        view->ClearLayers();
      else
        view->RemoveLayer(1);
    };
    vcl::TMemoryStream stream;
    io->SaveToStream(&stream, 5);
    Pump();
    ASSERT_GE(reports, 1);
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(view->LayersCount(), 1);
    stream.SetPosition(0);
    TImageIO reader(nullptr);
    reader.LoadFromStreamFormat(&stream, 5);
    ASSERT_FALSE(reader.Aborting());
    EXPECT_EQ(reader.IEBitmap()->Width(), 64);
    EXPECT_EQ(reader.IEBitmap()->Height(), 48);
  }
}

// The layers composed into one picture (on their own, flattened, or saved as PSD from an attached
// view) borrow the view's geometry and give it back by an update, whose changing and change
// events may free the view, or its form with it. The work ends there and touches nothing that
// went: the composition answers false, and a save writes nothing and fails, as a load into a
// view that went does; an I/O object freed with the view (its own, or one of the form) ends the
// save unheard, as when its own progress handler frees it.
TEST_F(LayersFileTest, AViewFreedWhileItsLayersAreComposedEndsTheWork) {
  enum class Work { Compose, Flatten, SaveFile, SaveStream };
  const struct {
    const char* name;
    Work work;
  } works[] = {{"composing the layers", Work::Compose},
               {"flattening the layers", Work::Flatten},
               {"saving the layers as a PSD file", Work::SaveFile},
               {"saving the layers as PSD into a stream", Work::SaveStream}};
  constexpr int32_t kPSDFileType = 24;
  int32_t saved = 0;  // each save has a file name of its own
  for (const auto& work : works) {
    const bool saves = work.work == Work::SaveFile || work.work == Work::SaveStream;
    for (const bool ownIO : {true, false}) {
      if (!saves && !ownIO) continue;
      for (const bool change : {false, true}) {
        for (const bool freeTheForm : {false, true}) {
          SCOPED_TRACE(std::string(work.name) + (ownIO ? ", the view's I/O object" : ", an I/O object of the form") +
                       (change ? ", the change" : ", the changing") +
                       (freeTheForm ? ", the form freed" : ", the view freed"));
          MakeView();
          // The update that gives the geometry back fits the picture again, and tells it.
          view->SetAutoFit(true);
          BuildTwoLayers(view);
          Pump();
          TImageIO* io = ownIO ? view->GetIO() : new TImageIO(form.get());
          if (!ownIO) io->SetAttachedImage(view);
          const std::shared_ptr<const bool> ioAlive = io->AliveFlag();
          int32_t heard = 0, finishes = 0;
          io->OnFinishWork = [&](vcl::TObject*) { ++finishes; };
          auto freeIt = [&] {
            if (++heard == 1) FreeTheViewOrItsForm(freeTheForm);
          };
          if (change)
            view->OnViewChange = [freeIt](vcl::TObject*, int32_t) { freeIt(); };
          else
            view->OnViewChanging = [freeIt](vcl::TObject*, int32_t, double) { freeIt(); };
          TImageView* const composing = view;
          const std::u16string name = vcl::AnsiToUtf16(folder.File("saved" + std::to_string(++saved) + ".psd"));
          vcl::TMemoryStream stream;
          switch (work.work) {
            case Work::Compose: {
              TIEBitmap flat(40, 30, ie24RGB);
              EXPECT_FALSE(composing->RenderLayersTo(&flat));
              break;
            }
            case Work::Flatten: composing->FlattenLayers(); break;
            case Work::SaveFile: io->SaveToFile(name); break;
            case Work::SaveStream: io->SaveToStream(&stream, kPSDFileType); break;
          }
          Pump();
          EXPECT_EQ(heard, 1);
          EXPECT_EQ(view, nullptr);
          EXPECT_EQ(form == nullptr, freeTheForm);
          if (!saves) continue;
          EXPECT_FALSE(vcl::FileExists(name));
          EXPECT_EQ(stream.Size(), 0);
          EXPECT_EQ(*ioAlive, !ownIO && !freeTheForm);
          if (!*ioAlive) {
            EXPECT_EQ(finishes, 0);
            continue;
          }
          EXPECT_TRUE(io->Aborting());
          EXPECT_EQ(finishes, 1);
          EXPECT_EQ(io->AttachedImageComponent(), nullptr);
        }
      }
    }
  }
}

TEST_F(LayersFileTest, ALayerFarAwayIsNoPictureToCompose) {
  // Found by the fuzz run: a position that would grow the composed picture to millions of
  // columns.
  TImageView source(nullptr);
  source.SetLegacyBitmap(false);
  BuildTwoLayers(&source);
  source.CurrentLayer()->PosX = -16777211;
  vcl::TMemoryStream stream;
  source.SaveLayersToStream(&stream, 8);
  stream.SetPosition(0);
  TImageIO io(nullptr);
  int32_t finished = 0;
  io.OnFinishWork = [&](vcl::TObject*) { ++finished; };
  io.LoadFromStream(&stream);
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(io.IEBitmap()->IsEmpty());
}

// The composed picture is the box of the layers, placed and sized by the file: its pixels must
// be ones the layers' own pixels fill (a layer counted at most over the area it is shown at),
// beyond the 4 MiB any decode may leave unfilled. The two layers of BuildTwoLayers hold 1,400
// pixels (4,200 bytes); a 30-row picture is allowed 4,198,504 bytes, rows of 139,948 bytes at
// most: 46,649 columns.
TEST_F(LayersFileTest, TheComposedPictureIsHeldToWhatTheLayersFill) {
  struct Case {
    const char* what;
    int32_t posX, width;  // the top layer's position and shown width (0: its own)
    int32_t composedWidth;  // 0: refused
    bool byTheBudget;       // refused by the budget's count, not by the widest picture
  } cases[] = {
      {"moved out as far as the empty columns allow", 46629, 0, 46649, false},
      {"moved out one column further", 46630, 0, 0, true},
      {"stretched as wide as the empty columns allow", 5, 46644, 46649, false},
      {"stretched one column wider", 5, 46645, 0, true},
      {"stretched past the widest picture", 5, 65531, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImageView source(nullptr);
    source.SetLegacyBitmap(false);
    BuildTwoLayers(&source);
    source.CurrentLayer()->PosX = c.posX;
    source.CurrentLayer()->Width = c.width;
    vcl::TMemoryStream stream;
    source.SaveLayersToStream(&stream, -1);
    stream.SetPosition(0);
    TImageIO io(nullptr);
    io.LoadFromStream(&stream);
    const vcl::TDecodeCounters& counted = vcl::LastDecodeCounters();
    if (c.composedWidth == 0) {
      EXPECT_TRUE(io.Aborting());
      EXPECT_EQ(counted.Refusal.empty(), !c.byTheBudget);
      continue;
    }
    ASSERT_FALSE(io.Aborting());
    EXPECT_TRUE(counted.Refusal.empty());
    EXPECT_EQ(counted.PeakBytes, ComposedPictureBytes(c.composedWidth, 30));
    EXPECT_EQ(io.IEBitmap()->Width(), c.composedWidth);
    EXPECT_EQ(io.IEBitmap()->Height(), 30);
  }
}

// A real picture is held to no area: a large background with a layer in its far corner.
TEST_F(LayersFileTest, ALargeBackgroundComposesWhole) {
  TImageView source(nullptr);
  source.SetLegacyBitmap(false);
  BuildTwoLayers(&source);
  source.SetLayersCurrent(0);
  source.GetIEBitmap()->Allocate(2400, 1800, ie24RGB);
  source.GetIEBitmap()->Fill(kFormatRed);
  source.GetLayer(1)->PosX = 2380;
  source.GetLayer(1)->PosY = 1790;
  source.Update();
  vcl::TMemoryStream stream;
  source.SaveLayersToStream(&stream, -1);
  stream.SetPosition(0);
  TImageIO io(nullptr);
  io.LoadFromStream(&stream);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.IEBitmap()->Width(), 2400);
  EXPECT_EQ(io.IEBitmap()->Height(), 1800);
  EXPECT_TRUE(ViewIoNear(io.IEBitmap()->GetPixel24(2390, 1795), 0, 0, 200));
}

TEST_F(LayersFileTest, DamagedLayerFilesFailCleanly) {
  for (int32_t codec : {8, 3}) {
    LayersFile(codec);
    const test_files::Bytes valid = test_files::ReadFileBytes(folder.UnixFile("layers" + std::to_string(codec) + ".lyr"));
    fuzz::Fuzz("layers file", valid, 40 + codec, [&](uint8_t* data, int32_t size) {
      fuzz::TGuardedStream stream(data, size);
      TImageIO io(nullptr);
      io.LoadFromStream(&stream);
      if (!io.Aborting()) {
        ASSERT_FALSE(io.IEBitmap()->IsEmpty());
        fuzz::NotePictureBytes(uint64_t(io.IEBitmap()->Width()) * uint64_t(io.IEBitmap()->Height()) * 4);
      }
    });
  }
}

class LayersInGridTest : public grid_fixture::GridWindow {};

TEST_F(LayersInGridTest, TheGridShowsALayersFileComposed) {
  IEStaticInitialize();
  TestTempFolder folder;
  {
    TImageView source(nullptr);
    source.SetLegacyBitmap(false);
    BuildTwoLayers(&source);
    // The top layer covers the centre.
    source.CurrentLayer()->PosX = 0;
    source.CurrentLayer()->PosY = 0;
    source.CurrentLayer()->Bitmap()->Allocate(40, 30, ie24RGB);
    source.CurrentLayer()->Bitmap()->Fill(kFormatBlue);
    vcl::TMemoryStream stream;
    source.SaveLayersToStream(&stream, 3);
    test_files::WriteFileBytes(folder.UnixFile("grid.lyr"), test_files::StreamBytes(&stream));
  }
  MakeGrid();
  grid->SetImageFileName(grid->AppendImage(), vcl::AnsiToUtf16(folder.File("grid.lyr")));
  EXPECT_TRUE(grid->LoadImage(0));
  const uint32_t centre = grid_fixture::StoredCentreColour(grid, 0);
  // Blue (0x0000C8 as 0x00RRGGBB), within what JPEG keeps.
  EXPECT_LE(centre >> 16 & 0xFF, 12u);
  EXPECT_GE(centre & 0xFF, 0xB0u);
  form.reset();
  IEStaticFinalize();
}

}  // namespace
