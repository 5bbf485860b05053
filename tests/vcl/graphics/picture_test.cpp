// TPicture and the picture-format registry; pictures, fonts, pens and brushes in form data.
#include <gtest/gtest.h>

#include <memory>

#include "tests/vcl/graphics/graphics_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/classes/component.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/classes/filer.h"
#include "vcl/graphics/icon.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/graphics/metafile.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

using namespace vcl;
using graphics_test::BytesOf;
using graphics_test::MakeBitmap;
using graphics_test::Pixel;
using graphics_test::Rows;

namespace {

// Graphic classes of the tests' own, all reading BMP files.
class TTestGraphic : public TBitmap {
  // TTestGraphic is a BMP reader that also reports load progress, so the tests can check that a
  // picture passes on its graphic's progress events.
  VCL_GRAPHIC_CLASS(TTestGraphic, TBitmap)
  // Reports its progress the way format readers do.
  void LoadFromStream(TStream* stream) override {
    // It reports psStarting at 0% with an empty rectangle before reading anything. The progress
    // test receives this as stage 0 with the message "Loading".
    Progress(this, psStarting, 0, false, Rect(0, 0, 0, 0), "Loading");
    TBitmap::LoadFromStream(stream);
    // Width and Height are read after the base load, so the final rectangle covers the image just
    // read. The progress test receives this as stage 2 at 100% with an empty message.
    Progress(this, psEnding, 100, true, Rect(0, 0, Width(), Height()), "");
  }
};
// A descendant of TTestGraphic. Unregistering TTestGraphic also drops the extensions registered to
// this class, as the lookup cases show.
class TTestChild : public TTestGraphic {
  VCL_GRAPHIC_CLASS(TTestChild, TTestGraphic)
};
// A second, unrelated class. The lookup cases use it to check that the latest registration wins
// and that an earlier registration returns when the later class is removed.
class TOtherGraphic : public TBitmap {
  VCL_GRAPHIC_CLASS(TOtherGraphic, TBitmap)
};

// Leaves the registry as the platform set it up.
class PictureRegistry : public ::testing::Test {
 protected:
  // Removing both test classes also removes TTestChild's registrations. RulesOfTheLookup calls
  // this between cases, and gtest calls it again at the end, so unregistering a class that holds
  // no formats must be harmless.
  void TearDown() override {
    TPicture::UnregisterGraphicClass(TTestGraphic::GraphicClass());
    TPicture::UnregisterGraphicClass(TOtherGraphic::GraphicClass());
  }
  // The class of the graphic the picture loads a BMP file of that name with, or the error.
  std::string LoadAs(const std::string& name) {
    // The file always holds a real BMP, whatever its extension. Every test class reads BMP, so the
    // result depends only on which class the extension picks.
    MakeBitmap(2, 2, pf24bit, clRed)->SaveToFile(dir.File(name));
    TPicture picture;
    try {
      picture.LoadFromFile(dir.File(name));
    } catch (const EInvalidGraphic& e) {
      // An unknown extension fails as EInvalidGraphic. Returning its message lets each case
      // compare errors and class names as plain text.
      return e.Message();
    }
    return picture.Graphic()->ClassName();
  }

  TestTempFolder dir;
};

// The platform filter starts with an "All" entry joining every mask, then lists one entry per
// extension in registration order. Each lookup case must restore exactly this text.
const char* const kPlatformFilter =
    "All (*.bmp;*.ico;*.emf;*.wmf;*.jpg;*.jpeg)|*.bmp;*.ico;*.emf;*.wmf;*.jpg;*.jpeg|"
    "Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|"
    "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg";

TEST_F(PictureRegistry, PlatformFormatsAtStartUp) {
  // TBitmap owns one format, so its filter has no "All" entry. TMetafile owns two, so its filter
  // gets one.
  EXPECT_EQ(GraphicFilter(TGraphic::GraphicClass()), kPlatformFilter);
  EXPECT_EQ(GraphicFilter(TBitmap::GraphicClass()), "Bitmaps (*.bmp)|*.bmp");
  EXPECT_EQ(GraphicFilter(TMetafile::GraphicClass()),
            "All (*.emf;*.wmf)|*.emf;*.wmf|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
  // The mask of a class joins the extensions of that class and of every descendant.
  EXPECT_EQ(GraphicFileMask(TGraphic::GraphicClass()), "*.bmp;*.ico;*.emf;*.wmf;*.jpg;*.jpeg");
  // These expectations fit the latest extension registered for the exact class: "wmf" after "emf",
  // and "jpeg" after "jpg". TGraphic registers none of its own, so it gets an empty string.
  EXPECT_EQ(GraphicFileExtension(TMetafile::GraphicClass()), "wmf");
  EXPECT_EQ(GraphicFileExtension(TJPEGImage::GraphicClass()), "jpeg");
  EXPECT_EQ(GraphicFileExtension(TGraphic::GraphicClass()), "");
}

TEST_F(PictureRegistry, RulesOfTheLookup) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, TGraphicClass>> register_;
    TGraphicClass unregister;
    const char* file;
    const char* expected;
  };
  // For example, "an earlier class shows again" registers TOtherGraphic and then TTestChild for
  // "tst". Removing TTestGraphic drops the child, so the older TOtherGraphic entry answers again.
  // With no extension at all, the message shows just "(.)".
  const Case cases[] = {
      {"platform class, any case", {}, nullptr, "a.BmP", "TBitmap"},
      {"a new extension", {{"tst", TTestGraphic::GraphicClass()}}, nullptr, "a.tst", "TTestGraphic"},
      {"registered in capitals", {{"TST", TTestGraphic::GraphicClass()}}, nullptr, "a.tSt", "TTestGraphic"},
      {"the latest wins",
       {{"tst", TTestGraphic::GraphicClass()}, {"tst", TOtherGraphic::GraphicClass()}}, nullptr, "a.tst",
       "TOtherGraphic"},
      {"a platform extension taken over", {{"bmp", TTestGraphic::GraphicClass()}}, nullptr, "a.bmp", "TTestGraphic"},
      {"given back when the class goes",
       {{"bmp", TTestGraphic::GraphicClass()}}, TTestGraphic::GraphicClass(), "a.bmp", "TBitmap"},
      {"descendants go with their class",
       {{"tst", TTestChild::GraphicClass()}}, TTestGraphic::GraphicClass(), "a.tst",
       "Unknown picture file extension (.tst)"},
      {"an earlier class shows again",
       {{"tst", TOtherGraphic::GraphicClass()}, {"tst", TTestChild::GraphicClass()}}, TTestGraphic::GraphicClass(),
       "a.tst", "TOtherGraphic"},
      {"unknown, its case kept", {}, nullptr, "a.XYZ", "Unknown picture file extension (.XYZ)"},
      {"no extension", {}, nullptr, "noextension", "Unknown picture file extension (.)"},
  };
  for (const Case& k : cases) {
    for (auto& [extension, graphicClass] : k.register_)
      TPicture::RegisterFileFormat(extension, "Test pictures", graphicClass);
    // The unregister step runs after the registrations, so a case can check what the registry
    // gives back.
    if (k.unregister) TPicture::UnregisterGraphicClass(k.unregister);
    EXPECT_EQ(LoadAs(k.file), k.expected) << k.name;
    // TearDown is called here to reset the registry between cases. The filter check after it
    // proves that even a taken-over "bmp" is handed back to TBitmap.
    TearDown();
    EXPECT_EQ(GraphicFilter(TGraphic::GraphicClass()), kPlatformFilter) << k.name;
  }
}

TEST_F(PictureRegistry, FiltersOfRegisteredClasses) {
  TPicture::RegisterFileFormat("tst", "Test pictures", TTestGraphic::GraphicClass());
  TPicture::RegisterFileFormat("tsc", "Child pictures", TTestChild::GraphicClass());
  // This format's description comes from a resource number rather than a string. The expected
  // filter below shows the text it produces.
  TPicture::RegisterFileFormatRes("tsr", 4711, TTestGraphic::GraphicClass());
  EXPECT_EQ(GraphicFilter(TTestChild::GraphicClass()), "Child pictures (*.tsc)|*.tsc");
  // A class's filter includes its descendants' formats, in registration order. The child's own
  // filter lists only "tsc".
  EXPECT_EQ(GraphicFilter(TTestGraphic::GraphicClass()),
            "All (*.tst;*.tsc;*.tsr)|*.tst;*.tsc;*.tsr|Test pictures (*.tst)|*.tst|Child pictures (*.tsc)|*.tsc|"
            "Pictures from a resource (*.tsr)|*.tsr");
  // "tsr" is the latest extension registered for TTestGraphic itself; "tsc" belongs to the child.
  EXPECT_EQ(GraphicFileExtension(TTestGraphic::GraphicClass()), "tsr");
  EXPECT_EQ(GraphicFileMask(TBitmap::GraphicClass()), "*.bmp;*.tst;*.tsc;*.tsr");
}

TEST_F(PictureRegistry, LoadingForwardsProgressAndAFailureKeepsTheGraphic) {
  TPicture::RegisterFileFormat("tst", "Test pictures", TTestGraphic::GraphicClass());
  MakeBitmap(3, 2, pf24bit, clRed)->SaveToFile(dir.File("a.tst"));
  TPicture picture;
  std::vector<std::string> progress;
  int changes = 0;
  // The sender is the graphic, not the picture, so the class name reported is TTestGraphic.
  picture.OnProgress = [&](TObject* sender, TProgressStage stage, uint8_t percent, bool, const TRect&,
                           const std::string& msg) {
    progress.push_back(std::string(static_cast<TObject*>(sender)->ClassName()) + " " + std::to_string(stage) + " " +
                       std::to_string(percent) + " " + msg);
  };
  picture.OnChange = [&](TObject*) { ++changes; };
  picture.LoadFromFile(dir.File("a.tst"));
  EXPECT_EQ(progress, (std::vector<std::string>{"TTestGraphic 0 0 Loading", "TTestGraphic 2 100 "}));
  // Progress events do not fire OnChange; a single load fires it exactly once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picture.Width(), 3);

  // The file is a BMP signature followed by too few bytes, so reading fails as EInvalidGraphic. A
  // missing file fails earlier, as EFOpenError. Neither failure replaces the graphic already held.
  graphics_test::WriteUnixFile(dir.UnixFile("bad.bmp"), {'B', 'M', 1, 2, 3});
  TGraphic* before = picture.Graphic();
  EXPECT_THROW(picture.LoadFromFile(dir.File("bad.bmp")), EInvalidGraphic);
  EXPECT_THROW(picture.LoadFromFile(dir.File("missing.bmp")), EFOpenError);
  EXPECT_EQ(picture.Graphic(), before);
  EXPECT_EQ(picture.Width(), 3);

  // The TTestGraphic is saved as BMP and reloaded as TBitmap by its extension. Pixel gives red as
  // 0x0000FF, the same order in which the blue form-data bitmap reads 0xFF0000.
  picture.SaveToFile(dir.File("b.bmp"));
  TPicture again;
  again.LoadFromFile(dir.File("b.bmp"));
  EXPECT_EQ(Pixel(*again.Bitmap(), 2, 1), 0x0000FFu);
}

// The graphic made for the file's extension is given to the caller before it reads the file,
// so its settings decide how it loads: here a JPEG picture decoded at half its size, keeping no
// copy of its file (saved, it is its pixels compressed again).
TEST_F(PictureRegistry, TheGraphicMadeForAFileIsPreparedBeforeItReadsIt) {
  auto source = MakeBitmap(8, 6, pf24bit, clRed);
  TJPEGImage writer;
  writer.Assign(source.get());
  writer.SaveToFile(dir.File("a.jpg"));
  TPicture picture;
  std::vector<std::string> prepared;
  // This overload takes the path converted to UTF-16 and calls the callback once, on the empty
  // graphic, before reading. Settings made there therefore apply to the decode.
  picture.LoadFromFile(AnsiToUtf16(dir.File("a.jpg")), [&](TGraphic& graphic) {
    prepared.push_back(std::string(graphic.ClassName()) + (graphic.Empty() ? " empty" : " loaded"));
    auto& jpeg = dynamic_cast<TJPEGImage&>(graphic);
    jpeg.SetScale(jsHalf);
    jpeg.SetKeepsFile(false);
  });
  EXPECT_EQ(prepared, std::vector<std::string>{"TJPEGImage empty"});
  // Half scale decodes the 8×6 source as 4×3.
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(picture.Height(), 3);
  picture.SaveToFile(dir.File("b.jpg"));
  TPicture again;
  again.LoadFromFile(dir.File("b.jpg"));
  // The reloaded width is 4, not 8, which shows the save recompressed the decoded pixels rather
  // than copying the original file.
  EXPECT_EQ(again.Width(), 4);
}

TEST(Picture, HoldsCopiesAndForcesTypes) {
  TPicture picture;
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);
  auto bitmap = MakeBitmap(4, 3, pf24bit, clBlue);
  // SetGraphic stores a copy, so the picture's graphic is a different object with the same pixels.
  picture.SetGraphic(bitmap.get());
  ASSERT_NE(picture.Graphic(), bitmap.get());
  EXPECT_EQ(picture.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(Rows(*picture.Bitmap()), Rows(*bitmap));

  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  picture.Bitmap()->Canvas()->SetPixels(0, 0, clRed);  // drawing on the graphic changes the picture
  EXPECT_EQ(changes, 1);

  TMetafile* metafile = picture.Metafile();  // another class replaces the bitmap
  EXPECT_EQ(picture.Graphic(), metafile);
  // The metafile that replaces the bitmap starts empty; the bitmap's pixels are not carried over.
  EXPECT_TRUE(metafile->Empty());

  TPicture other;
  // Assign accepts a graphic or another picture. Assigning a picture into a TBitmap copies the
  // picture's graphic.
  other.Assign(bitmap.get());
  picture.Assign(&other);
  EXPECT_EQ(picture.Width(), 4);
  TBitmap out;
  out.Assign(&picture);
  EXPECT_EQ(Rows(out), Rows(*bitmap));
  // Assigning null clears the graphic.
  picture.Assign(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
}

TEST(Picture, DataIsTheClassNameThenTheGraphic) {
  TPicture picture;
  picture.SetGraphic(MakeBitmap(2, 2, pf24bit, clRed).get());
  TMemoryStream data;
  picture.WriteData(&data);
  std::vector<uint8_t> bytes = BytesOf(data);
  ASSERT_GT(bytes.size(), 14u);
  // The class name comes first, as a length byte (7) followed by "TBitmap", taking 8 bytes.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "\x07TBitmap");
  EXPECT_EQ(bytes[12], 'B');  // after the bitmap's byte count: the BMP file
  EXPECT_EQ(bytes[13], 'M');

  data.SetPosition(0);
  TPicture read;
  read.ReadData(&data);
  EXPECT_EQ(Pixel(*read.Bitmap(), 1, 1), 0x0000FFu);

  // A class this program does not know leaves the picture alone.
  TMemoryStream unknown;
  // The length byte 8 covers "TUnknown", and no graphic data follows. Reading this name leaves the
  // bitmap already held in place.
  unknown.WriteBuffer("\x08TUnknown", 9);
  unknown.SetPosition(0);
  read.ReadData(&unknown);
  EXPECT_EQ(read.Graphic()->ClassName(), "TBitmap");
}

// A component with the graphics objects as published properties.
class TGraphicsHolder : public TComponent {
  VCL_CLASS(TGraphicsHolder, TComponent)
  explicit TGraphicsHolder(TComponent* owner);
  ~TGraphicsHolder() override;
  TFont* Font() { return &font_; }
  // Each setter copies into the embedded object instead of replacing it, so reading form data
  // fills objects the holder owns.
  void SetFont(TFont* value) { font_.Assign(value); }
  TPen* Pen() { return &pen_; }
  void SetPen(TPen* value) { pen_.Assign(value); }
  TBrush* Brush() { return &brush_; }
  void SetBrush(TBrush* value) { brush_.Assign(value); }
  TPicture* Picture() { return &picture_; }
  void SetPicture(TPicture* value) { picture_.Assign(value); }
  TBitmap* Glyph() { return &glyph_; }
  void SetGlyph(TBitmap* value) { glyph_.Assign(value); }

 private:
  // These objects are held by value. The getters return their addresses, which are never null.
  TFont font_;
  TPen pen_;
  TBrush brush_;
  TPicture picture_;
  TBitmap glyph_;
};

TGraphicsHolder::TGraphicsHolder(TComponent* owner) : TComponent(owner) {}
TGraphicsHolder::~TGraphicsHolder() = default;

VCL_PUBLISHED(TGraphicsHolder, p) {
  p.Object("Brush", &TGraphicsHolder::Brush, &TGraphicsHolder::SetBrush)
      .Object("Font", &TGraphicsHolder::Font, &TGraphicsHolder::SetFont)
      .Object("Glyph", &TGraphicsHolder::Glyph, &TGraphicsHolder::SetGlyph)
      .Object("Pen", &TGraphicsHolder::Pen, &TGraphicsHolder::SetPen)
      .Object("Picture", &TGraphicsHolder::Picture, &TGraphicsHolder::SetPicture);
}

// The inner scope ends the writer's life before DataString is taken.
std::string WriteText(TComponent* root) {
  TStringStream stream;
  {
    TWriter writer(&stream);
    writer.WriteRootComponent(root);
  }
  return stream.DataString();
}

void ReadText(const std::string& text, TComponent* root) {
  TStringStream stream(text);
  TReader reader(&stream);
  reader.ReadRootComponent(root);
}

TEST(GraphicsFormData, FontPenBrushAndPicturesAreWrittenAndRead) {
  TGraphicsHolder holder(nullptr);
  holder.SetName("Holder");
  holder.Font()->SetName("Arial");
  holder.Font()->SetHeight(-15);
  holder.Font()->SetStyle({fsBold, fsItalic});
  // Charset, pen mode and brush style are expected in the text by their constant names, not as
  // numbers.
  holder.Font()->SetCharset(RUSSIAN_CHARSET);
  holder.Font()->SetColor(clRed);
  holder.Pen()->SetMode(pmNot);
  holder.Pen()->SetWidth(3);
  holder.Brush()->SetStyle(bsClear);
  holder.Picture()->SetGraphic(MakeBitmap(2, 2, pf24bit, clBlue).get());
  // The glyph is 8-bit, so the round trip can check that the pixel format survives the text form.
  holder.Glyph()->Assign(MakeBitmap(3, 1, pf8bit, clLime).get());

  std::string text = WriteText(&holder);
  for (const char* line : {"Brush.Style = bsClear", "Font.Charset = RUSSIAN_CHARSET", "Font.Color = clRed",
                           "Font.Height = -15", "Font.Name = 'Arial'", "Font.Style = [fsBold, fsItalic]",
                           "Pen.Mode = pmNot", "Pen.Width = 3", "Picture.Data = {", "Glyph.Data = {"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("Font.Size"), std::string::npos);  // the size is not stored
  EXPECT_EQ(text.find("Pen.Color"), std::string::npos);  // defaults are not stored
  // The hex of Picture.Data starts with the same length-prefixed class name that WriteData puts
  // first.
  EXPECT_NE(text.find("Picture.Data = {\r\n    07544269746D6170"), std::string::npos) << text;

  TGraphicsHolder read(nullptr);
  ReadText(text, &read);
  EXPECT_EQ(read.Font()->Name(), "Arial");
  EXPECT_EQ(read.Font()->Height(), -15);
  EXPECT_EQ(read.Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(read.Font()->Charset(), RUSSIAN_CHARSET);
  EXPECT_EQ(read.Font()->Color(), clRed);
  EXPECT_EQ(read.Pen()->Mode(), pmNot);
  EXPECT_EQ(read.Pen()->Width(), 3);
  EXPECT_EQ(read.Brush()->Style(), bsClear);
  ASSERT_NE(read.Picture()->Graphic(), nullptr);
  // The picture comes back as a bitmap, and its blue pixel reads 0xFF0000.
  EXPECT_EQ(Pixel(*read.Picture()->Bitmap(), 1, 1), 0xFF0000u);
  EXPECT_EQ(read.Glyph()->PixelFormat(), pf8bit);
  EXPECT_EQ(Rows(*read.Glyph()), Rows(*holder.Glyph()));

  // Nothing to store for an empty picture and glyph.
  TGraphicsHolder empty(nullptr);
  empty.SetName("Empty");
  std::string plain = WriteText(&empty);
  // A holder with an empty picture and glyph writes no Data property at all.
  EXPECT_EQ(plain.find("Data"), std::string::npos) << plain;
}

}  // namespace
