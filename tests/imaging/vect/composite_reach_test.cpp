// Objects drawn through the compositing buffers (soft shadows, blend operations, transparent
// texts, and every object when antialiasing comes from drawing at twice the size): the buffers
// cover what the object reaches, not the whole picture, and give the same pixels as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "imaging/base/gdiplus_binding.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/image_vect_draw.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "vcl/graphics/bitmap.h"

using namespace imaging;
using namespace vect_test;

namespace {

// A picture whose every pixel differs from its neighbours, so that a blend, a shadow or an
// antialiased edge placed one pixel off changes the checksum.
void PaintPattern(TIEBitmap* bitmap) {
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->Scanline(y));
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 7 + y * 3);
      row[3 * x + 1] = static_cast<uint8_t>(x * 5 ^ y * 11);
      row[3 * x + 2] = static_cast<uint8_t>(200 + ((x + y) & 31));
    }
  }
}

uint64_t Checksum(const uint8_t* row, int32_t bytes, uint64_t h) {
  for (int32_t i = 0; i < bytes; ++i) h = (h ^ row[i]) * 0x100000001B3ull;
  return h;
}

uint64_t ChecksumOf(TIEBitmap* bitmap) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    h = Checksum(static_cast<const uint8_t*>(bitmap->Scanline(y)), bitmap->Width() * 3, h);
  return h;
}

uint64_t ChecksumOf(vcl::TBitmap* bitmap) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    h = Checksum(static_cast<const uint8_t*>(bitmap->ScanLine(y)), bitmap->Width() * 3, h);
  return h;
}

LOGFONTA Font(int32_t height, int32_t escapement) {
  LOGFONTA f{};
  f.lfHeight = height;
  f.lfEscapement = f.lfOrientation = escapement;
  f.lfWeight = FW_BOLD;
  std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", "Arial");
  return f;
}

struct ObjectCase {
  const char* name;
  std::function<void(TIEVectorObject&)> setup;
  // The checksums the drawing gave with buffers the size of the whole picture: into a bitmap
  // without and with antialiasing, and on the view at 50 %, 100 % and 250 %.
  uint64_t sums[5];
};

TIEVectorObject Base(TImageVect* view) {
  TIEVectorObject r = view->Template();
  r.PenColor = 0x2040C0, r.PenWidth = 3, r.PenStyle = vcl::psSolid;
  r.BrushColor = 0x30A050, r.BrushStyle = vcl::bsSolid;
  r.Transparency = 255, r.BlendOp = 0;
  r.X1 = 60, r.Y1 = 50, r.X2 = 170, r.Y2 = 120;
  return r;
}

void Shadow(TIEVectorObject& r, int32_t dx, int32_t dy, double radius) {
  r.SoftShadow.Enabled = 1, r.SoftShadow.OffsetX = dx, r.SoftShadow.OffsetY = dy;
  r.SoftShadow.Radius = radius, r.SoftShadow.Intensity = 70, r.SoftShadow.ShadowR = 40;
}

const std::vector<ObjectCase>& Cases() {
  static const std::vector<ObjectCase> cases = {
      {"box", [](TIEVectorObject& r) { r.Kind = vkBox; },
       {0x4920201232BBD2CDull, 0x07C0C389D7629DE0ull, 0xA6A0FA364993F823ull,
        0x324C777B13410CD5ull, 0xA71D6935BE9FEFE3ull}},
      {"box blended", [](TIEVectorObject& r) { r.Kind = vkBox, r.BlendOp = 3; },
       {0x0BDECC1A03EE5514ull, 0xBB3259F69C39F90Eull, 0xE742F7E5B116E53Eull,
        0xC41559330DFFD074ull, 0xC3B72EB48C6834B8ull}},
      {"box shadowed", [](TIEVectorObject& r) { r.Kind = vkBox, Shadow(r, 6, 5, 3); },
       {0x744271C5664FE68Dull, 0x86CEEF83F49DDD77ull, 0x43208D3C4FEC2B98ull,
        0x9A3EC4D27CD9E6A5ull, 0x6375944F82790C7Bull}},
      {"box box-blurred shadow up left", [](TIEVectorObject& r) { r.Kind = vkBox, Shadow(r, -9, -7, 0); },
       {0xF7F98B8BD631C0EFull, 0x7DD496D99A96DBC8ull, 0x7CD051F1190B3548ull,
        0xA091FA73CD764F57ull, 0xA71D6935BE9FEFE3ull}},
      {"ellipse transparent shadowed",
       [](TIEVectorObject& r) { r.Kind = vkEllipse, r.Transparency = 150, Shadow(r, 4, 8, 5); },
       {0xABE546B60BC1CA06ull, 0x1BA8E4667C50E5A2ull, 0xFAEC94F7C554E244ull,
        0xB489EE7BB78EAE4Eull, 0x17B60C7E0015DE65ull}},
      {"line with arrows",
       [](TIEVectorObject& r) {
         r.Kind = vkLine, r.StartShape = 1, r.EndShape = 2, r.ShapeWidth = 14, r.ShapeLength = 18;
         r.X1 = 30, r.Y1 = 140, r.X2 = 200, r.Y2 = 20, r.BlendOp = 5;
       },
       {0xC003C8B931A705C5ull, 0x0AFE58F9C27B1AAEull, 0xE60A593D36967B05ull,
        0x2AE8900E9A384CEDull, 0xF0EF5161DB473735ull}},
      {"text transparent",
       [](TIEVectorObject& r) {
         r.Kind = vkText, r.Text = "Reach", r.Font = Font(-28, 0), r.Transparency = 170, r.PenColor = 0x102080;
       },
       {0xFC3573C0133FAE72ull, 0x68831777D425A7D2ull, 0x64454A3511AC2880ull,
        0xEE17DF229A159AD2ull, 0xF2ACB9331A059FCDull}},
      {"text rotated shadowed",
       [](TIEVectorObject& r) {
         r.Kind = vkText, r.Text = "Turned", r.Font = Font(-24, 300), r.PenStyle = vcl::psClear;
         Shadow(r, 3, 3, 2);
       },
       {0x026B28C5858C50FAull, 0xFC38505BF832B651ull, 0x41A2868C5D8AF229ull,
        0x12E5B1B884985062ull, 0x63C01AD86C77D54Eull}},
      {"polyline closed blended",
       [](TIEVectorObject& r) {
         r.Kind = vkPolyline, r.Closed = 1, r.BlendOp = 3, r.PenWidth = 5;
         r.Points = {{0, 0}, {140, 15}, {80, 110}, {15, 80}};
         r.BaseRect = RECT{0, 0, 140, 110};
         r.X1 = 40, r.Y1 = 30, r.X2 = 180, r.Y2 = 140;
       },
       {0x86FF6200B4BBC0C7ull, 0xC48046FFB17C584Full, 0x48A2647AADF982DCull,
        0xE040336033BF05F7ull, 0x5CED857FFBCC5CF0ull}},
      {"labelled line past its end",
       [](TIEVectorObject& r) {
         r.Kind = vkLineLabel, r.Text = "far label", r.Font = Font(-20, 0), r.LabelBorder = 2;
         r.LabelBrushColor = 0xE0F0FF, r.LabelBrushStyle = vcl::bsSolid, r.BlendOp = 3;
         r.X1 = 40, r.Y1 = 40, r.X2 = 90, r.Y2 = 70, r.EndShape = 1, r.ShapeWidth = 10, r.ShapeLength = 12;
       },
       {0x7249CC3FF20FEC02ull, 0xCD6D5CBCE18E5090ull, 0x1B7E17F5360629DDull,
        0x1ED80B5BE6FC1812ull, 0x37E41803C8D0AE15ull}},
      {"curved text shadowed",
       [](TIEVectorObject& r) {
         r.Kind = vkText, r.Text = "around", r.Font = Font(-22, 0), r.PenStyle = vcl::psClear;
         r.CurvePoints = {{-0.2, 0.9}, {0.5, -0.3}, {1.3, 0.8}}, r.CurveCharAngle = -10;
         Shadow(r, 4, 4, 2);
       },
       {0x6BE73C70BB596D3Bull, 0x23B1C6D876497C4Aull, 0x3CC54C78C11E0241ull,
        0x520467AD502F95B2ull, 0x68D6216C92449A3Bull}},
      {"box partly outside",
       [](TIEVectorObject& r) { r.Kind = vkBox, r.X1 = -40, r.Y1 = 150, r.X2 = 90, r.Y2 = 260, Shadow(r, 7, -6, 4); },
       {0xEE6E91FB2C1454D0ull, 0xDCB88C776C79152Dull, 0x4C9E4A391EECF3C6ull,
        0xE56582B0905EB250ull, 0x37E41803C8D0AE15ull}},
      {"ellipse past the right",
       [](TIEVectorObject& r) { r.Kind = vkEllipse, r.X1 = 200, r.Y1 = -30, r.X2 = 330, r.Y2 = 90, r.BlendOp = 4; },
       {0x84B493422AA1D536ull, 0x89F38A1123180CB4ull, 0x3B9DEEFA18DD36B2ull,
        0xADF0A29AA4E47C97ull, 0x37E41803C8D0AE15ull}},
  };
  return cases;
}

class CompositeReach : public VectWindow {
 protected:
  void SetUp() override {
    VectWindow::SetUp();
    gdiplus_ = IsGDIPlusLoaded();
    UnloadGDIPlus();  // the program never loads it: antialiasing is drawn at twice the size
  }
  void TearDown() override {
    if (gdiplus_) LoadGDIPlus();
    VectWindow::TearDown();
  }

  // The five drawings of the case: into a 240 x 180 picture without and with antialiasing, and
  // the view's back buffer at three zooms and a scroll position.
  std::vector<uint64_t> Draw(const ObjectCase& c) {
    view->RemoveAllObjects();
    TIEVectorObject r = Base(view);
    c.setup(r);
    view->AddNewObject(r);
    std::vector<uint64_t> sums;
    for (bool antialias : {false, true}) {
      TIEBitmap picture(240, 180, ie24RGB);
      picture.SetLocation(ieTBitmap);
      PaintPattern(&picture);
      view->DrawObjectsToBitmap(&picture, antialias);
      sums.push_back(ChecksumOf(&picture));
    }
    view->SetObjAntialias(true);
    for (double zoom : {50.0, 100.0, 250.0}) {
      view->SetZoom(zoom);
      view->SetViewXY(zoom > 200 ? 240 : 0, zoom > 200 ? 150 : 0);
      view->Update();
      Pump();
      view->Repaint();
      vcl::TBitmap* back = view->GetBackBuffer();
      sums.push_back(back ? ChecksumOf(back) : 0);
    }
    return sums;
  }

  bool gdiplus_ = false;
};

TEST_F(CompositeReach, EachObjectGivesThePixelsItGaveThroughBuffersOfTheWholePicture) {
  MakeView(240, 180);
  PaintPattern(view->GetIEBitmap());
  view->Update();
  std::string table;
  for (const ObjectCase& c : Cases()) {
    const std::vector<uint64_t> sums = Draw(c);
    char line[256];
    std::snprintf(line, sizeof line, "%s: {0x%016llXull, 0x%016llXull, 0x%016llXull, 0x%016llXull, 0x%016llXull}\n",
                  c.name, (unsigned long long)sums[0], (unsigned long long)sums[1], (unsigned long long)sums[2],
                  (unsigned long long)sums[3], (unsigned long long)sums[4]);
    table += line;
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sums[i], c.sums[i]) << c.name << ", drawing " << i;
  }
  // The table as this drawing gives it, for a change that means to alter the pixels.
  if (HasFailure()) std::printf("%s", table.c_str());
}

TEST_F(CompositeReach, ABoxOverALargePictureTakesBuffersOfItsOwnReach) {
  MakeView(200, 150);
  struct SizeCase {
    int32_t width, height;
    bool antialias;
  };
  for (SizeCase s : {SizeCase{2400, 1800, true}, SizeCase{2400, 1800, false}, SizeCase{4096, 4096, true}}) {
    view->RemoveAllObjects();
    TIEVectorObject r = Base(view);
    r.Kind = vkBox, r.X1 = 1000, r.Y1 = 900, r.X2 = 1100, r.Y2 = 980;
    Shadow(r, 5, 5, 3);
    view->AddNewObject(r);
    TIEBitmap picture(s.width, s.height, ie24RGB);
    picture.SetLocation(ieTBitmap);
    picture.Fill(0xFFFFFF);
    const uint64_t before = CompositeBufferBytes();
    view->DrawObjectsToBitmap(&picture, s.antialias);
    const uint64_t spent = CompositeBufferBytes() - before;
    // Two 24-bit buffers and an alpha channel over the box (twice each side when antialiased)
    // and at most 64 pixels round it for its pen, its shadow and what the scaling reads.
    const uint64_t factor = s.antialias ? 2 : 1;
    const uint64_t reach = (100 * factor + 128) * (80 * factor + 128) * 7;
    EXPECT_GT(spent, 0u) << s.width << " x " << s.height;
    EXPECT_LE(spent, reach) << s.width << " x " << s.height << (s.antialias ? " antialiased" : "");
  }
}

// The paint budget counts what each composited object fills: forty small boxes over a large
// picture are all drawn (counted as filling the whole picture each, those past about the
// twentieth were left out).
TEST_F(CompositeReach, ManySmallObjectsOverALargePictureAreAllDrawn) {
  MakeView(200, 150);
  constexpr int32_t kBoxes = 40;
  for (int32_t i = 0; i < kBoxes; ++i) {
    TIEVectorObject r = Base(view);
    r.Kind = vkBox, r.X1 = 50 * i + 10, r.Y1 = 900, r.X2 = 50 * i + 40, r.Y2 = 930;
    view->AddNewObject(r);
  }
  TIEBitmap picture(2400, 1800, ie24RGB);
  picture.SetLocation(ieTBitmap);
  picture.Fill(0xFFFFFF);
  view->DrawObjectsToBitmap(&picture, true);
  for (int32_t i = 0; i < kBoxes; ++i)
    EXPECT_EQ(PixelAt(&picture, 50 * i + 25, 915), 0x50A030u) << "box " << i;
}

}  // namespace
