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
//   SelectionRepaint: a repaint of a 1600 x 1200 picture with a selection's outline shown, at
//     100 % to 6400 %, one layer and two (the peer: pixman composing and scaling the mask, the
//     outline marked from it; see SelectionScene).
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

// ---- a repaint with a selection shown ----

// A 1600 x 1200 picture with a selection of its middle (800 x 600), in a view of the same size as
// the one above, at zooms up to 6400 %: one layer at (0, 0) (the view's own tables draw it), and
// two layers of the picture's size without LayersSync (each layer drawn by its own rectangle,
// which at 6400 % spans 102,400 x 76,800 pixels). The repaint composes the window and draws the
// selection's outline over it. The peer does the same work with pixman: it composes the
// layers scaled to the zoom (nearest) into an image of the view's size, scales the selection
// mask into an 8-bit image of the view's size, and marks every selected pixel with a clear
// neighbour in the target (the outline).
constexpr int kSelectionImageWidth = 1600, kSelectionImageHeight = 1200;
constexpr int kSelectionZooms[] = {100, 400, 1600, 6400};
const RECT kSelected{400, 300, 1200, 900};

struct SelectionScene {
  std::unique_ptr<vcl::TForm> forms[2];
  TImageView* views[2] = {};  // one layer; two layers

  SelectionScene() {
    for (int k = 0; k < 2; ++k) {
      forms[k] = std::make_unique<vcl::TForm>(nullptr);
      forms[k]->SetBorderStyle(vcl::bsNone);
      forms[k]->SetBounds(0, 0, kViewWidth, kViewHeight);
      TImageView* view = new TImageView(forms[k].get());
      view->SetParent(forms[k].get());
      view->SetBorderStyle(vcl::bsNone);
      view->SetScrollBars(vcl::ssNone);
      view->SetBounds(0, 0, kViewWidth, kViewHeight);
      forms[k]->Show();
      view->SetBackground(0x404040);
      view->SetSelectionBase(iesbBitmap);
      TIEBitmap* base = view->GetIEBitmap();
      base->Allocate(kSelectionImageWidth, kSelectionImageHeight, ie24RGB);
      base->Fill(double(0x3060C0));
      if (k == 1) {
        view->AddLayer();
        view->GetIEBitmap()->Fill(double(0xC06030));
        view->CurrentLayer()->Transparency = kSecondLayerTransparency;
      }
      view->Update();
      view->Select(kSelected.left, kSelected.top, kSelected.right, kSelected.bottom, 0);
      views[k] = view;
    }
  }
};

SelectionScene& TheSelectionScene() {
  static SelectionScene scene;
  return scene;
}

// The view's centre on the selection's top-left corner, so that the outline crosses the window.
void PlaceOnSelection(TImageView* view, int zoom) {
  view->SetZoom(zoom);
  view->SetViewXY(int(std::lround(kSelected.left * zoom / 100.0)) - kViewWidth / 2,
                  int(std::lround(kSelected.top * zoom / 100.0)) - kViewHeight / 2);
}

struct SelectionRepaintRow {
  int layers, zoom;
  void Run() {
    TImageView* view = TheSelectionScene().views[layers - 1];
    if (view->Zoom() != zoom) {
      PlaceOnSelection(view, zoom);
      view->Paint();
    }
    view->InvalidateImageRect(vcl::TRect{0, 0, kViewWidth, kViewHeight});
    view->Paint();
    GdiFlush();
  }
};

struct PixmanSelection {
  std::vector<uint32_t> layerPixels[2];
  pixman_image_t* layerImages[2] = {};
  std::vector<uint8_t> maskPixels;
  pixman_image_t* mask = nullptr;
  std::vector<uint32_t> targetPixels;
  pixman_image_t* target = nullptr;
  std::vector<uint8_t> zoomedMaskPixels;
  pixman_image_t* zoomedMask = nullptr;
  const int maskStride = (kSelectionImageWidth + 3) & ~3;
  const int zoomedStride = (kViewWidth + 3) & ~3;

  PixmanSelection() {
    const uint32_t colours[2] = {0xFF3060C0u, 0xFFC06030u};
    for (int i = 0; i < 2; ++i) {
      layerPixels[i].assign(size_t(kSelectionImageWidth) * kSelectionImageHeight, colours[i]);
      layerImages[i] = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSelectionImageWidth, kSelectionImageHeight,
                                                layerPixels[i].data(), kSelectionImageWidth * 4);
    }
    maskPixels.assign(size_t(maskStride) * kSelectionImageHeight, 0);
    for (int y = kSelected.top; y < kSelected.bottom; ++y)
      std::memset(maskPixels.data() + size_t(y) * maskStride + kSelected.left, 0xFF,
                  size_t(kSelected.right - kSelected.left));
    mask = pixman_image_create_bits(PIXMAN_a8, kSelectionImageWidth, kSelectionImageHeight,
                                    reinterpret_cast<uint32_t*>(maskPixels.data()), maskStride);
    targetPixels.resize(size_t(kViewWidth) * kViewHeight);
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kViewWidth, kViewHeight, targetPixels.data(), kViewWidth * 4);
    zoomedMaskPixels.resize(size_t(zoomedStride) * kViewHeight);
    zoomedMask = pixman_image_create_bits(PIXMAN_a8, kViewWidth, kViewHeight,
                                          reinterpret_cast<uint32_t*>(zoomedMaskPixels.data()), zoomedStride);
  }
  ~PixmanSelection() {
    for (pixman_image_t* image : layerImages) pixman_image_unref(image);
    pixman_image_unref(mask);
    pixman_image_unref(target);
    pixman_image_unref(zoomedMask);
  }
  void Run(int layers, int zoom) {
    const double z = zoom / 100.0;
    // The window's origin in zoomed pixels, as PlaceOnSelection puts the view.
    const int originX = int(std::lround(kSelected.left * z)) - kViewWidth / 2;
    const int originY = int(std::lround(kSelected.top * z)) - kViewHeight / 2;
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(1 / z), pixman_double_to_fixed(1 / z));
    const pixman_color_t opacity{0, 0, 0, uint16_t((255 - kSecondLayerTransparency) * 0x101)};
    pixman_image_t* second = pixman_image_create_solid_fill(&opacity);
    for (int i = 0; i < layers; ++i) {
      pixman_image_set_transform(layerImages[i], &scale);
      pixman_image_composite32(i == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, layerImages[i], i == 0 ? nullptr : second,
                               target, originX, originY, 0, 0, 0, 0, kViewWidth, kViewHeight);
    }
    pixman_image_unref(second);
    pixman_image_set_transform(mask, &scale);
    pixman_image_composite32(PIXMAN_OP_SRC, mask, nullptr, zoomedMask, originX, originY, 0, 0, 0, 0, kViewWidth,
                             kViewHeight);
    // The outline: selected pixels with a clear neighbour, in two colours along the diagonals.
    auto selected = [&](int x, int y) { return zoomedMaskPixels[size_t(y) * zoomedStride + x] != 0; };
    for (int y = 1; y + 1 < kViewHeight; ++y)
      for (int x = 1; x + 1 < kViewWidth; ++x) {
        if (!selected(x, y)) continue;
        bool border = false;
        for (int dy = -1; dy <= 1 && !border; ++dy)
          for (int dx = -1; dx <= 1 && !border; ++dx) border = !selected(x + dx, y + dy);
        if (border) targetPixels[size_t(y) * kViewWidth + x] = (x + y) % 8 < 4 ? 0xFFFFFFu : 0;
      }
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
  std::unique_ptr<PixmanSelection> pixmanSelection;
  std::vector<std::unique_ptr<SelectionRepaintRow>> selectionRows;
  for (int zoom : kSelectionZooms)
    for (int layers : {1, 2}) {
      const std::string suffix = std::to_string(layers) + (layers == 1 ? "Layer" : "Layers");
      const std::string ours = Name(("SelectionRepaint" + suffix).c_str(), zoom);
      const std::string peer = Name(("PixmanSelection" + suffix).c_str(), zoom);
      if (runs.Wanted(ours)) {
        TheSelectionScene();
        selectionRows.push_back(std::make_unique<SelectionRepaintRow>(SelectionRepaintRow{layers, zoom}));
        runs.Add(ours, [row = selectionRows.back().get()] { row->Run(); });
      }
      if (runs.Wanted(peer)) {
        if (!pixmanSelection) pixmanSelection = std::make_unique<PixmanSelection>();
        runs.Add(peer, [p = pixmanSelection.get(), layers, zoom] { p->Run(layers, zoom); });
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
  std::printf("\nA repaint of a %d x %d view with a selection's outline shown (the picture %d x %d, the selection its\n"
              "middle), one layer at (0, 0) and two layers drawn by their own rectangles, against pixman composing\n"
              "the same layers and scaling the selection mask to the view, and the outline marked from it; Mpix/s\n"
              "of view (wall clock), ratio = ours / peer\n",
              kViewWidth, kViewHeight, kSelectionImageWidth, kSelectionImageHeight);
  std::printf("%-6s %8s %8s %7s %8s %8s %7s\n", "zoom", "1 layer", "pixman", "ratio", "2 layers", "pixman", "ratio");
  for (int zoom : kSelectionZooms) {
    const double one = rate("SelectionRepaint1Layer", zoom), onePeer = rate("PixmanSelection1Layer", zoom);
    const double two = rate("SelectionRepaint2Layers", zoom), twoPeer = rate("PixmanSelection2Layers", zoom);
    if (one == 0 && two == 0) continue;  // filtered out
    std::printf("%-6s %8.0f %8.0f %7.2f %8.0f %8.0f %7.2f\n", (std::to_string(zoom) + "%").c_str(), one, onePeer,
                onePeer > 0 ? one / onePeer : 0.0, two, twoPeer, twoPeer > 0 ? two / twoPeer : 0.0);
  }
  TheScene().form.reset();
  if (!selectionRows.empty()) {
    TheSelectionScene().forms[0].reset();
    TheSelectionScene().forms[1].reset();
  }
  return 0;
}
