// Repaint speed of the image view: a 4096 x 4096 view of three layers of one size (one half
// transparent, one multiplied and masked by a fourth, hidden mask layer) in a 1920 x 1080
// client (or the screen's size where it is smaller) at 33 %, 100 % and 300 %.
//   ViewRepaint: everything composed again and copied to the window.
//   ViewScrollByLine: the view scrolled by one line and painted (the composed pixels move,
//     only the line that came into view is composed).
//   ViewCopy: a paint with nothing to compose (the back buffer copied to the window).
// The peer doing the same work: pixman composing the same three layers, each scaled to the
// zoom (nearest), into an image of the view's size: the bottom layer copied, the second over it
// at the same opacity, the third multiplied through the mask layer. Beside it, as a yardstick
// of a copy of one picture, the platform's StretchBlt of the flattened picture (COLORONCOLOR
// and HALFTONE) into a DIB section of the view's size at the same zoom.
// All rows take turns (bench/interleaved_runs.h), each the median of kViewRounds rounds, with
// the processor time beside the wall clock. Rates are megapixels of view per second (wall
// clock); ratio = ours / peer.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/imaging_view_bench.exe [ROW-NAME-PART]
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/interleaved_runs.h"
#include "imaging/model/blend_operations.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "imaging/view/layer.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/parallel_bands.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

constexpr int kImage = 4096;
// The view is 1920 x 1080 where the screen has room for it, else the screen's size: a window
// part off the screen is not composed (the platform asks only for what it shows), and the rate
// counts the pixels composed.
const int kViewWidth = std::min(1920, GetSystemMetrics(SM_CXSCREEN));
const int kViewHeight = std::min(1080, GetSystemMetrics(SM_CYSCREEN));
constexpr int kZooms[] = {33, 100, 300};
constexpr int kViewRounds = 7;
constexpr uint8_t kSecondLayerTransparency = 140;

void Pattern(TIEBitmap* bitmap, uint32_t seed, int kind) {
  uint32_t state = seed;
  for (int y = 0; y < kImage; ++y) {
    auto* p = static_cast<uint8_t*>(bitmap->GetScanline(y));
    for (int x = 0; x < kImage; ++x, p += 3) {
      const int grain = int(bench::Noise(state) & 15);
      switch (kind) {
        case 0:
          p[0] = uint8_t(x >> 4);
          p[1] = uint8_t((y >> 4) + grain);
          p[2] = uint8_t(128 + 127 * std::sin(x * 0.01 + y * 0.003));
          break;
        case 1:
          p[0] = p[1] = p[2] = ((x / 64 + y / 64) & 1) ? 230 : uint8_t(40 + grain);
          break;
        case 2:
          p[0] = uint8_t(255 - (y >> 4));
          p[1] = uint8_t(grain * 8);
          p[2] = uint8_t(x >> 4);
          break;
        default:  // the mask: a soft ramp
          p[0] = p[1] = p[2] = uint8_t((x + y) >> 5);
      }
    }
  }
}

struct Scene {
  std::unique_ptr<vcl::TForm> form;
  TImageView* view = nullptr;  // owned by the form
  TIEBitmap flat{kImage, kImage, ie24RGB};
  HDC flatDC = nullptr;
  HBITMAP flatBitmap = nullptr;

  Scene() {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBorderStyle(vcl::bsNone);
    form->SetBounds(0, 0, kViewWidth, kViewHeight);
    view = new TImageView(form.get());
    view->SetParent(form.get());
    view->SetBorderStyle(vcl::bsNone);
    view->SetScrollBars(vcl::ssNone);
    view->SetBounds(0, 0, kViewWidth, kViewHeight);
    form->Show();
    view->SetBackground(0x404040);
    view->SetLayersSync(true);
    view->GetIEBitmap()->Allocate(kImage, kImage, ie24RGB);
    Pattern(view->GetIEBitmap(), 1, 0);
    view->AddLayer();
    Pattern(view->GetIEBitmap(), 2, 1);
    view->CurrentLayer()->Transparency = kSecondLayerTransparency;
    view->AddLayer();
    Pattern(view->GetIEBitmap(), 3, 2);
    view->CurrentLayer()->Operation = ieopMultiply;
    view->AddLayer();
    Pattern(view->GetIEBitmap(), 4, 3);
    view->CurrentLayer()->IsMask = true;
    view->CurrentLayer()->Visible = false;
    view->Update();
    view->RenderLayersTo(&flat);

    // The flattened picture in a DIB section, as a program would hand it to StretchBlt.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kImage;
    info.bmiHeader.biHeight = kImage;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    flatDC = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    flatBitmap = CreateDIBSection(flatDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(flatDC, flatBitmap);
    const int stride = (kImage * 3 + 3) & ~3;
    for (int y = 0; y < kImage; ++y)
      std::memcpy(static_cast<uint8_t*>(bits) + size_t(kImage - 1 - y) * stride, flat.GetScanline(y),
                  size_t(kImage) * 3);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The view centred on the picture at the zoom.
void Place(TImageView* view, int zoom) {
  view->SetZoom(zoom);
  int32_t maxX, maxY;
  view->GetMaxViewXY(maxX, maxY);
  view->SetViewXY(maxX / 2, maxY / 2);
}

enum TPaintKind { pkRepaint, pkScrollByLine, pkCopy };

// One paint of the given kind, the view placed at the zoom first when it is elsewhere.
struct ViewRow {
  int zoom;
  TPaintKind kind;
  int32_t step = 1;
  void Run() {
    TImageView* view = TheScene().view;
    if (view->Zoom() != zoom) {
      Place(view, zoom);
      view->Paint();
    }
    switch (kind) {
      case pkRepaint:
        view->InvalidateImageRect(vcl::TRect{0, 0, kViewWidth, kViewHeight});
        view->Paint();
        break;
      case pkScrollByLine:
        // Back and forth by one line; the scroll paints at once.
        view->SetViewY(view->ViewY() + step);
        step = -step;
        break;
      case pkCopy:
        view->Paint();
        break;
    }
    GdiFlush();
  }
};

struct StretchBltRow {
  int zoom, mode;
  HDC dc = nullptr;
  HBITMAP target = nullptr;
  HGDIOBJ previous = nullptr;
  StretchBltRow(int z, int m) : zoom(z), mode(m) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kViewWidth;
    info.bmiHeader.biHeight = kViewHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    previous = SelectObject(dc, target);
    SetStretchBltMode(dc, mode);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
  ~StretchBltRow() {
    SelectObject(dc, previous);
    DeleteObject(target);
    DeleteDC(dc);
  }
  void Run() {
    const double z = zoom / 100.0;
    const int sw = std::min(kImage, int(kViewWidth / z)), sh = std::min(kImage, int(kViewHeight / z));
    const int dw = std::min(kViewWidth, int(std::lround(sw * z))), dh = std::min(kViewHeight, int(std::lround(sh * z)));
    StretchBlt(dc, (kViewWidth - dw) / 2, (kViewHeight - dh) / 2, dw, dh, TheScene().flatDC, (kImage - sw) / 2,
               (kImage - sh) / 2, sw, sh, SRCCOPY);
    GdiFlush();
  }
};

// The four layers as pixman images (32-bit copies made once, outside the timing) and a target
// of the view's size.
struct PixmanLayers {
  std::vector<uint32_t> pixels[4];
  pixman_image_t* layers[4] = {};
  std::vector<uint32_t> targetPixels;
  pixman_image_t* target = nullptr;
  PixmanLayers() {
    TImageView* view = TheScene().view;
    for (int i = 0; i < 4; ++i) {
      TIEBitmap* layer = view->GetLayer(i)->Bitmap();
      pixels[i].resize(size_t(kImage) * kImage);
      for (int y = 0; y < kImage; ++y) {
        const auto* p = static_cast<const uint8_t*>(layer->GetScanline(y));
        uint32_t* out = pixels[i].data() + size_t(y) * kImage;
        for (int x = 0; x < kImage; ++x, p += 3)
          // The mask's intensity is its alpha; the pictures are opaque.
          out[x] = i == 3 ? uint32_t(p[0]) << 24 : 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
      layers[i] = pixman_image_create_bits(i == 3 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kImage, kImage,
                                           pixels[i].data(), kImage * 4);
    }
    targetPixels.resize(size_t(kViewWidth) * kViewHeight);
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kViewWidth, kViewHeight, targetPixels.data(), kViewWidth * 4);
  }
  ~PixmanLayers() {
    for (pixman_image_t* layer : layers) pixman_image_unref(layer);
    pixman_image_unref(target);
  }
  // The view's centre at the zoom, every layer scaled alike.
  void Run(int zoom) {
    const double z = zoom / 100.0;
    const int sw = std::min(kImage, int(kViewWidth / z)), sh = std::min(kImage, int(kViewHeight / z));
    const int dw = std::min(kViewWidth, int(std::lround(sw * z))), dh = std::min(kViewHeight, int(std::lround(sh * z)));
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(1 / z), pixman_double_to_fixed(1 / z));
    for (pixman_image_t* layer : layers) pixman_image_set_transform(layer, &scale);
    const int x = (kViewWidth - dw) / 2, y = (kViewHeight - dh) / 2;
    const int srcX = int(((kImage - sw) / 2) * z), srcY = int(((kImage - sh) / 2) * z);
    const pixman_color_t opacity{0, 0, 0, uint16_t((255 - kSecondLayerTransparency) * 0x101)};
    pixman_image_t* second = pixman_image_create_solid_fill(&opacity);
    pixman_image_composite32(PIXMAN_OP_SRC, layers[0], nullptr, target, srcX, srcY, 0, 0, x, y, dw, dh);
    pixman_image_composite32(PIXMAN_OP_OVER, layers[1], second, target, srcX, srcY, 0, 0, x, y, dw, dh);
    pixman_image_composite32(PIXMAN_OP_MULTIPLY, layers[2], layers[3], target, srcX, srcY, srcX, srcY, x, y, dw, dh);
    pixman_image_unref(second);
  }
};

std::string Name(const char* who, int zoom) { return std::string(who) + "/" + std::to_string(zoom) + "%"; }

}  // namespace

int main(int argc, char** argv) {
  // The peers draw on one thread; ours then does too, so that each row compares equal work.
  vcl::SetParallelRowThreadLimit(1);
  TheScene();
  PixmanLayers pixman;
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  std::vector<std::unique_ptr<ViewRow>> views;
  std::vector<std::unique_ptr<StretchBltRow>> blts;
  for (int zoom : kZooms) {
    for (const auto& [kind, name] : {std::pair{pkRepaint, "ViewRepaint"}, std::pair{pkScrollByLine, "ViewScrollByLine"},
                                     std::pair{pkCopy, "ViewCopy"}}) {
      views.push_back(std::make_unique<ViewRow>(ViewRow{zoom, kind}));
      runs.Add(Name(name, zoom), [row = views.back().get()] { row->Run(); });
    }
    runs.Add(Name("PixmanLayers", zoom), [&pixman, zoom] { pixman.Run(zoom); });
    for (const auto& [mode, name] : {std::pair{COLORONCOLOR, "StretchBltColorOnColor"},
                                     std::pair{HALFTONE, "StretchBltHalftone"}}) {
      blts.push_back(std::make_unique<StretchBltRow>(zoom, mode));
      runs.Add(Name(name, zoom), [row = blts.back().get()] { row->Run(); });
    }
  }
  runs.Run(kViewRounds);
  runs.Print();

  auto rate = [&](const char* who, int zoom) {
    const double ms = runs.Medians(Name(who, zoom)).wallMs;
    return ms > 0 ? double(kViewWidth) * kViewHeight * 1e-3 / ms : 0.0;
  };
  std::printf("\nThree 4096 x 4096 layers (opacity, multiply, mask) into a %d x %d view (all of it on the screen, all\n"
              "of it composed) against pixman composing the same layers at the same zoom, and StretchBlt of the\n"
              "flattened picture into as many pixels; Mpix/s of view (wall clock, medians of %d interleaved rounds),\n"
              "ratio = ours / peer\n",
              kViewWidth, kViewHeight, kViewRounds);
  std::printf("%-6s %8s %8s %8s %8s %7s %13s %7s %9s %7s\n", "zoom", "repaint", "scroll", "copy", "pixman", "ratio",
              "COLORONCOLOR", "ratio", "HALFTONE", "ratio");
  for (int zoom : kZooms) {
    const double ours = rate("ViewRepaint", zoom), scroll = rate("ViewScrollByLine", zoom);
    const double copy = rate("ViewCopy", zoom), layers = rate("PixmanLayers", zoom);
    const double colour = rate("StretchBltColorOnColor", zoom), halftone = rate("StretchBltHalftone", zoom);
    if (ours == 0 || layers == 0) continue;  // filtered out
    std::printf("%-6s %8.0f %8.0f %8.0f %8.0f %7.2f %13.0f %7.2f %9.0f %7.2f\n", (std::to_string(zoom) + "%").c_str(),
                ours, scroll, copy, layers, ours / layers, colour, colour > 0 ? ours / colour : 0.0, halftone,
                halftone > 0 ? ours / halftone : 0.0);
  }
  TheScene().form.reset();
  return 0;
}
