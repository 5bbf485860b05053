// A change or progress handler may free what it is told about: a canvas (with the bitmap that
// owns it), a bitmap, a picture (with its graphic), an image list, or a font, pen or brush. The
// step that fired it then ends without touching the freed object; on the poisoned and the
// guarded heap a touch would show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/vcl/graphics/graphics_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/icon.h"
#include "vcl/graphics/imagelist.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/guarded_heap.h"
#include "vcl/runtime/streams.h"

using namespace vcl;
using graphics_test::MakeBitmap;

namespace {

// A graphic that reports its progress before and after reading, as the format readers do.
class TProgressReportingGraphic : public TBitmap {
  VCL_GRAPHIC_CLASS(TProgressReportingGraphic, TBitmap)
  void LoadFromStream(TStream* stream) override {
    Progress(this, psStarting, 0, false, Rect(0, 0, 0, 0), "Loading");
    TBitmap::LoadFromStream(stream);
    Progress(this, psEnding, 100, true, Rect(0, 0, Width(), Height()), "");
  }
};

// A bitmap on the heap, for a handler to free.
TBitmap* NewBitmap() { return MakeBitmap(4, 4, pf24bit).release(); }

// A handler that frees the object it is handed, counting its calls.
template <class T>
std::function<void(TObject*)> Freeing(int& calls) {
  return [&calls](TObject* sender) {
    ++calls;
    delete static_cast<T*>(sender);
  };
}

// Frees the bitmap that owns the canvas it is handed.
std::function<void(TObject*)> FreeingTheBitmap(TBitmap* bitmap, int& calls) {
  return [bitmap, &calls](TObject*) {
    ++calls;
    delete bitmap;
  };
}

}  // namespace

TEST(GraphicsFreedByHandlers, TheStepThatFiredTheHandlerEnds) {
  TestTempFolder dir;
  TPicture::RegisterFileFormat("tpg", "Progress test pictures", TProgressReportingGraphic::GraphicClass());
  MakeBitmap(3, 2, pf24bit, clRed)->SaveToFile(dir.File("a.tpg"));
  std::unique_ptr<TBitmap> source = MakeBitmap(4, 4, pf24bit, clLime);

  struct Case {
    const char* name;
    std::function<void(int& calls)> run;
  };
  const Case cases[] = {
      {"the canvas's changing handler frees the bitmap in FillRect",
       [](int& calls) {
         TBitmap* bitmap = NewBitmap();
         bitmap->Canvas()->OnChanging = FreeingTheBitmap(bitmap, calls);
         bitmap->Canvas()->FillRect(Rect(0, 0, 2, 2));
       }},
      {"the canvas's change handler frees the bitmap in FillRect",
       [](int& calls) {
         TBitmap* bitmap = NewBitmap();
         bitmap->Canvas()->OnChange = FreeingTheBitmap(bitmap, calls);
         bitmap->Canvas()->FillRect(Rect(0, 0, 2, 2));
       }},
      {"the canvas's changing handler frees the bitmap in BrushCopy",
       [&source](int& calls) {
         TBitmap* bitmap = NewBitmap();
         bitmap->Canvas()->OnChanging = FreeingTheBitmap(bitmap, calls);
         bitmap->Canvas()->BrushCopy(Rect(0, 0, 4, 4), source.get(), Rect(0, 0, 4, 4), clLime);
       }},
      {"the canvas's change handler frees the bitmap in BrushCopy",
       [&source](int& calls) {
         TBitmap* bitmap = NewBitmap();
         bitmap->Canvas()->OnChange = FreeingTheBitmap(bitmap, calls);
         bitmap->Canvas()->BrushCopy(Rect(0, 0, 4, 4), source.get(), Rect(0, 0, 4, 4), clLime);
       }},
      {"the bitmap's change handler frees it in a drawing on its canvas",
       [](int& calls) {
         TBitmap* bitmap = NewBitmap();
         bitmap->OnChange = Freeing<TBitmap>(calls);
         bitmap->Canvas()->LineTo(3, 3);
       }},
      {"the bitmap's change handler frees it as another graphic is drawn into it",
       [](int& calls) {
         TBitmap* bitmap = NewBitmap();
         bitmap->OnChange = Freeing<TBitmap>(calls);
         TIcon icon;
         bitmap->Assign(&icon);
       }},
      {"the bitmap's change handler frees it as the clipboard's palette is taken",
       [](int& calls) {
         HDC screen = GetDC(nullptr);
         HBITMAP data = CreateCompatibleBitmap(screen, 4, 4);
         ReleaseDC(nullptr, screen);
         HPALETTE palette = CreateHalftonePalette(nullptr);
         TBitmap* bitmap = NewBitmap();
         bitmap->OnChange = Freeing<TBitmap>(calls);
         bitmap->LoadFromClipboardFormat(CF_BITMAP, data, palette);
         DeleteObject(palette);
         DeleteObject(data);
       }},
      {"the bitmap's change handler frees it as an image list sizes it",
       [&source](int& calls) {
         TImageList list(nullptr);
         list.SetWidth(4);
         list.SetHeight(4);
         list.Add(source.get(), nullptr);
         TBitmap* bitmap = new TBitmap;
         bitmap->OnChange = Freeing<TBitmap>(calls);
         EXPECT_FALSE(list.GetBitmap(0, bitmap));
       }},
      {"the image list's change handler frees it as it reads its images",
       [&source](int& calls) {
         TImageList images(nullptr);
         images.SetWidth(4);
         images.SetHeight(4);
         images.Add(source.get(), nullptr);
         TMemoryStream data;
         images.WriteData(&data);
         data.SetPosition(0);
         auto* list = new TImageList(nullptr);
         list->OnChange = Freeing<TImageList>(calls);
         list->ReadData(&data);
       }},
      {"the picture's change handler frees it as it takes a graphic of another class",
       [](int& calls) {
         auto* picture = new TPicture;
         picture->OnChange = Freeing<TPicture>(calls);
         EXPECT_EQ(picture->Bitmap(), nullptr);
       }},
      {"the picture's change handler frees it in a drawing on its bitmap",
       [](int& calls) {
         auto* picture = new TPicture;
         TCanvas* canvas = picture->Bitmap()->Canvas();
         picture->Bitmap()->SetSize(4, 4);
         picture->OnChange = Freeing<TPicture>(calls);
         canvas->FillRect(Rect(0, 0, 2, 2));
       }},
      // A font, pen or brush of the program's own, its GDI object made, freed by its own change
      // handler as an attribute changes, another is assigned, or it takes a handle: the old GDI
      // object is let go of without the freed object.
      {"the font's change handler frees it as its size is set",
       [](int& calls) {
         auto* font = new TFont;
         font->Handle();
         font->OnChange = Freeing<TFont>(calls);
         font->SetSize(20);
       }},
      {"the font's change handler frees it as another font is assigned",
       [](int& calls) {
         auto* font = new TFont;
         font->Handle();
         font->OnChange = Freeing<TFont>(calls);
         TFont bold;
         bold.SetStyle(TFontStyles{fsBold});
         font->Assign(&bold);
       }},
      {"the font's change handler frees it as it takes a font of its own",
       [](int& calls) {
         auto* font = new TFont;
         font->Handle();
         font->OnChange = Freeing<TFont>(calls);
         font->SetHandle(CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial"));
       }},
      {"the font's change handler frees it as it borrows a stock font",
       [](int& calls) {
         auto* font = new TFont;
         font->Handle();
         font->OnChange = Freeing<TFont>(calls);
         font->BorrowHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
       }},
      {"the pen's change handler frees it as its colour is set",
       [](int& calls) {
         auto* pen = new TPen;
         pen->Handle();
         pen->OnChange = Freeing<TPen>(calls);
         pen->SetColor(clRed);
       }},
      {"the pen's change handler frees it as it takes a pen of its own",
       [](int& calls) {
         auto* pen = new TPen;
         pen->Handle();
         pen->OnChange = Freeing<TPen>(calls);
         pen->SetHandle(CreatePen(PS_DASH, 1, RGB(0, 0, 255)));
       }},
      {"the brush's change handler frees it as its colour is set",
       [](int& calls) {
         auto* brush = new TBrush;
         brush->Handle();
         brush->OnChange = Freeing<TBrush>(calls);
         brush->SetColor(clRed);
       }},
      {"the brush's change handler frees it as it takes a brush of its own",
       [](int& calls) {
         auto* brush = new TBrush;
         brush->Handle();
         brush->OnChange = Freeing<TBrush>(calls);
         brush->SetHandle(CreateSolidBrush(RGB(0, 128, 0)));
       }},
      {"the brush's change handler frees it as it borrows a stock brush",
       [](int& calls) {
         auto* brush = new TBrush;
         brush->Handle();
         brush->OnChange = Freeing<TBrush>(calls);
         brush->BorrowHandle(static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
       }},
      {"the picture's progress handler frees it while it loads",
       [&dir](int& calls) {
         auto* picture = new TPicture;
         // Freed at the first report: the second must not reach it.
         picture->OnProgress = [&calls, picture](TObject*, TProgressStage, uint8_t, bool, const TRect&,
                                                 const std::string&) {
           ++calls;
           delete picture;
         };
         picture->LoadFromFile(dir.File("a.tpg"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    c.run(calls);
    EXPECT_EQ(calls, 1);
  }
  TPicture::UnregisterGraphicClass(TProgressReportingGraphic::GraphicClass());
}

// On the guarded heap (vcl_graphics_guarded_tests), canvases, graphics and pictures land on
// guarded pages: the handler-edit rows of that run would otherwise pass on the poisoned heap alone.
TEST(GuardedObjects, CanvasesGraphicsAndPicturesLiveOnGuardedPages) {
  if (!GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (vcl_graphics_guarded_tests)";
  auto bitmap = std::make_unique<TBitmap>();
  EXPECT_TRUE(IsGuardedAddress(bitmap.get()));
  EXPECT_TRUE(IsGuardedAddress(bitmap->Canvas()));
  auto picture = std::make_unique<TPicture>();
  EXPECT_TRUE(IsGuardedAddress(picture.get()));
  auto images = std::make_unique<TImageList>(nullptr);
  EXPECT_TRUE(IsGuardedAddress(images.get()));
}
