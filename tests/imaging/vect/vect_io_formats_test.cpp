// Vector-object files and files of layers and objects through the I/O object: recognised by
// content, loaded flattened (the objects drawn) into a bare bitmap, and into an attached vector
// view as objects and layers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/base/startup.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/layer.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;

namespace {

// A filled blue box.
TIEVectorObject BlueBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  TIEVectorObject box;
  box.Kind = vkBox;
  box.X1 = x1, box.Y1 = y1, box.X2 = x2, box.Y2 = y2;
  box.PenColor = 0xC80000;
  box.BrushColor = 0xC80000;
  box.BrushStyle = vcl::bsSolid;
  box.PenWidth = 1;
  return box;
}

// A filled blue box from (10, 5) to (30, 25).
void AddBlueBox(TImageVect* vect) { vect->AddNewObject(BlueBox(10, 5, 30, 25)); }

// The vector view's picture made red, of width x height.
void FillRedPicture(TImageVect& vect, int32_t width, int32_t height) {
  vect.SetLegacyBitmap(false);
  vect.GetIEBitmap()->Allocate(width, height, ie24RGB);
  vect.GetIEBitmap()->Fill(0x0000C8);
  vect.Update();
}

class VectFilesTest : public vect_test::VectWindow {
 protected:
  void SetUp() override {
    vect_test::VectWindow::SetUp();
    IEStaticInitialize();  // the vector layer registers its formats with the I/O library
  }
  void TearDown() override {
    IEStaticFinalize();
    vect_test::VectWindow::TearDown();
  }
  std::u16string Write(const std::string& name, vcl::TMemoryStream& stream) {
    test_files::WriteFileBytes(folder.UnixFile(name), test_files::StreamBytes(&stream));
    return vcl::AnsiToUtf16(folder.File(name));
  }
  // The objects alone.
  std::u16string ObjectsFile() {
    TImageVect source(nullptr);
    source.SetLegacyBitmap(false);
    AddBlueBox(&source);
    vcl::TMemoryStream stream;
    source.SaveObjectsToStream(&stream);
    return Write("objects.iev", stream);
  }
  // A red 60 x 40 image with the box over it, its layer coded as JPEG.
  std::u16string LayersAndObjectsFile() {
    TImageVect source(nullptr);
    FillRedPicture(source, 60, 40);
    AddBlueBox(&source);
    vcl::TMemoryStream stream;
    source.SaveLayersAndObjectsToStream(&stream, 3);
    return Write("both.all", stream);
  }
  TestTempFolder folder;
};

bool IsBlue(TRGB p) { return p.b > 150 && p.r < 40 && p.g < 40; }
bool IsRed(TRGB p) { return p.r > 150 && p.b < 40 && p.g < 40; }
bool IsWhite(TRGB p) { return p.r > 240 && p.g > 240 && p.b > 240; }

TEST_F(VectFilesTest, FilesOfObjectsAndOfLayersWithObjectsLoadFlattenedByContent) {
  struct Case {
    const char* name;
    std::u16string file;
    int32_t fileType;
    int32_t width, height;
    bool redUnder;
  } cases[] = {{"objects", ObjectsFile(), 25, 31, 26, false}, {"both", LayersAndObjectsFile(), 27, 60, 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImageIO io(nullptr);
    EXPECT_EQ(io.FindFileFormat(c.file, false), c.fileType);
    io.LoadFromFileAuto(c.file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FileType, c.fileType);
    TIEBitmap* picture = io.IEBitmap();
    EXPECT_EQ(picture->Width(), c.width);
    EXPECT_EQ(picture->Height(), c.height);
    EXPECT_TRUE(IsBlue(picture->GetPixel24(20, 15)));
    EXPECT_TRUE(c.redUnder ? IsRed(picture->GetPixel24(2, 2)) : IsWhite(picture->GetPixel24(2, 2)));

    vcl::TFileStream file(vcl::Utf16ToAnsi(c.file), vcl::fmOpenRead);
    TImageIO byStream(nullptr);
    byStream.LoadFromStream(&file);
    ASSERT_FALSE(byStream.Aborting());
    EXPECT_EQ(byStream.Params().FileType, c.fileType);
    EXPECT_TRUE(IsBlue(byStream.IEBitmap()->GetPixel24(20, 15)));
  }
}

TEST_F(VectFilesTest, ObjectsFarAwayAreNoPictureToDrawOn) {
  TImageVect source(nullptr);
  source.SetLegacyBitmap(false);
  AddBlueBox(&source);
  source.GetObjectRecord(-2)->X2 = 20000000;
  vcl::TMemoryStream stream;
  source.SaveObjectsToStream(&stream);
  for (bool intoView : {false, true}) {
    SCOPED_TRACE(intoView);
    stream.SetPosition(0);
    if (intoView) MakeView();
    TImageIO own(nullptr);
    TImageIO* io = intoView ? view->GetIO() : &own;
    io->LoadFromStream(&stream);
    EXPECT_TRUE(io->Aborting());
    if (intoView) {
      EXPECT_EQ(view->ObjectsCount(), 0);
    }
  }
}

TEST_F(VectFilesTest, DamagedFilesFailCleanly) {
  ObjectsFile();
  LayersAndObjectsFile();
  unsigned seed = 60;
  for (const char* name : {"objects.iev", "both.all"}) {
    fuzz::Fuzz(name, test_files::ReadFileBytes(folder.UnixFile(name)), seed++, [&](uint8_t* data, int32_t size) {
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

// Found by the deep fuzz run: the file's single layer, 60 x 40 pixels, placed or shown so that
// the layers' box grew to millions of pixels of empty background, which were composed and had
// the objects drawn over them through buffers of four times the picture (2.6 s and 346 MiB
// each). The picture is now held to what the layers' pixels fill.
TEST_F(VectFilesTest, ALayerStretchedOrMovedFarIsNoPictureToCompose) {
  struct Case {
    const char* what;
    int32_t posX, posY, width;
  } cases[] = {
      {"shown 32,768 pixels wide", -256, 255, 32768},
      {"moved 32,768 rows down", 0, 32768, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImageVect source(nullptr);
    FillRedPicture(source, 60, 40);
    AddBlueBox(&source);
    TIELayer* layer = source.GetLayer(0);
    layer->PosX = c.posX, layer->PosY = c.posY, layer->Width = c.width;
    vcl::TMemoryStream stream;
    source.SaveLayersAndObjectsToStream(&stream, 3);
    stream.SetPosition(0);
    TImageIO io(nullptr);
    io.LoadFromStream(&stream);
    EXPECT_TRUE(io.Aborting());
    EXPECT_NE(vcl::LastDecodeCounters().Refusal.find("composed layers"), std::string::npos);
  }
}

// A 60 x 40 picture whose layer is shown 34,000 pixels wide (inside the layers' bound), its box,
// and `boxes` boxes stretched over the whole layer, soft-shadowed with `radius` or not.
test_files::Bytes StretchedBoxesFile(int32_t boxes, bool shadowed, double radius) {
  TImageVect source(nullptr);
  FillRedPicture(source, 60, 40);
  AddBlueBox(&source);
  source.GetLayer(0)->Width = 34000;
  for (int32_t i = 0; i < boxes; ++i) {
    TIEVectorObject box = BlueBox(0, 0, 34000, 40);
    box.SoftShadow.Enabled = shadowed ? 1 : 0;
    box.SoftShadow.Radius = radius;
    box.SoftShadow.OffsetX = box.SoftShadow.OffsetY = 3;
    source.AddNewObject(box);
  }
  vcl::TMemoryStream stream;
  source.SaveLayersAndObjectsToStream(&stream, 3);
  return test_files::StreamBytes(&stream);
}

// Boxes stretched over a layer 34,000 pixels wide in a file of under a kilobyte: each shadowed
// one took 2.5-3 s to draw while its charge let the drawing go on for minutes, and past the
// drawing's ceiling the objects left out still made an "ok" load. Drawing is charged at its
// measured cost and held to what the file's bytes and picture pay for; a load that leaves
// objects out fails with the budget's message.
TEST_F(VectFilesTest, ObjectsStretchedOverAWideLayerDrawWithinTheirFilesBoundOrFail) {
  struct Case {
    const char* what;
    int32_t boxes;
    bool shadowed;
    double radius;
    bool loads;
  } cases[] = {
      {"no stretched box", 0, false, 0, true},
      {"1 shadowed box, radius 100", 1, true, 100, false},
      {"1 shadowed box, radius 1000", 1, true, 1000, false},
      {"5 shadowed boxes, radius 1000", 5, true, 1000, false},
      {"300 plain boxes", 300, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test_files::Bytes file = StretchedBoxesFile(c.boxes, c.shadowed, c.radius);
    ASSERT_LT(file.size(), 2000u);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(file.data(), int32_t(file.size()));
    stream.SetPosition(0);
    TImageIO io(nullptr);
    io.LoadFromStream(&stream);
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    // The drawing's ceiling is a small multiple of the picture's 1.36 million pixels and the
    // file's bytes.
    EXPECT_LE(counters.WorkLimit, (uint64_t{1} << 28) + 256 * uint64_t(34000 * 40) + 2048 * uint64_t(file.size()));
    if (c.loads) {
      ASSERT_FALSE(io.Aborting()) << counters.Refusal;
      EXPECT_EQ(io.IEBitmap()->Width(), 34000);
      continue;
    }
    EXPECT_TRUE(io.Aborting());
    EXPECT_NE(counters.Refusal.find("steps"), std::string::npos) << counters.Refusal;
  }
}

// A file the library's writer makes at an ordinary size, its objects soft-shadowed, draws whole.
TEST_F(VectFilesTest, ShadowedObjectsOfAnOrdinaryFileDrawWhole) {
  TImageVect source(nullptr);
  FillRedPicture(source, 800, 600);
  for (int32_t i = 0; i < 8; ++i) {
    TIEVectorObject box = BlueBox(20 + i * 70, 20 + i * 50, 220 + i * 70, 170 + i * 50);
    box.SoftShadow.Enabled = 1;
    box.SoftShadow.Radius = 5;
    box.SoftShadow.OffsetX = box.SoftShadow.OffsetY = 4;
    source.AddNewObject(box);
  }
  vcl::TMemoryStream stream;
  source.SaveLayersAndObjectsToStream(&stream, 3);
  stream.SetPosition(0);
  TImageIO io(nullptr);
  io.LoadFromStream(&stream);
  ASSERT_FALSE(io.Aborting()) << vcl::LastDecodeCounters().Refusal;
  EXPECT_TRUE(IsBlue(io.IEBitmap()->GetPixel24(690, 500)));  // the last box, drawn
}

// A damaged file gave a small box a pen millions of pixels wide: it is drawn into the flattened
// picture at once (the drawing took minutes, past the fuzz watchdog).
TEST_F(VectFilesTest, AnAbsurdPenWidthDrawsInBoundedTime) {
  const std::string hex =
      "4945565242000000000000000000f03f0100000000000000789c636480002e206605623920960462260618e0"
      "7080b15218d0c0090606090606461883ff3f421c005c540395";
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  vcl::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  stream.SetPosition(0);
  TImageIO io(nullptr);
  io.LoadFromStream(&stream);
  if (!io.Aborting()) {
    EXPECT_FALSE(io.IEBitmap()->IsEmpty());
  }
}

TEST_F(VectFilesTest, AnAttachedVectorViewTakesTheObjectsAndLayers) {
  const std::u16string objects = ObjectsFile();
  const std::u16string both = LayersAndObjectsFile();
  MakeView();
  TImageIO* io = view->GetIO();
  io->LoadFromFileAuto(objects);
  ASSERT_FALSE(io->Aborting());
  EXPECT_EQ(io->Params().FileType, 25);
  EXPECT_EQ(view->ObjectsCount(), 1);
  // The picture under the objects is white, transparent and just large enough.
  EXPECT_EQ(view->GetIEBitmap()->Width(), 31);
  ASSERT_TRUE(view->GetIEBitmap()->HasAlphaChannel());
  EXPECT_EQ(view->GetIEBitmap()->GetAlphaAt(2, 2), 0);

  io->LoadFromFileAuto(both);
  ASSERT_FALSE(io->Aborting());
  EXPECT_EQ(io->Params().FileType, 27);
  EXPECT_EQ(view->ObjectsCount(), 1);
  EXPECT_EQ(view->GetIEBitmap()->Width(), 60);
  EXPECT_TRUE(IsRed(view->GetIEBitmap()->GetPixel24(2, 2)));
}

}  // namespace
