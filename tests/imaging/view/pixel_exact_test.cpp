// What every client pixel of a view shows, computed here from the zoom alone: the zoomed
// columns of each bitmap column, the snapped origin, the layers' positions. The drawn picture,
// ClientToBitmapX/Y and the layer mapping must all agree with it, with one layer (drawn through
// the view's tables) and with several (drawn by their rectangles), near 100 % too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "tests/imaging/view/view_fixture.h"

using namespace imaging;
using view_fixture::ViewWindow;

namespace {

using PixelExact = ViewWindow;

constexpr vcl::TColor kPixelExactBackground = 0x102030;  // B 0x10, G 0x20, R 0x30
constexpr uint32_t kPixelExactBackgroundPixel = 0x302010;

uint32_t PixelExactAt(TIEBitmap* bitmap, int32_t x, int32_t y) {
  const auto* p = static_cast<const uint8_t*>(bitmap->Scanline(y)) + x * 3;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Every pixel of every layer tells its layer and its own column and row.
uint32_t PixelCode(int32_t layer, int32_t x, int32_t y) {
  return uint32_t(x & 255) | uint32_t(y & 255) << 8 | uint32_t(layer << 6 | (x >> 8) << 3 | (y >> 8)) << 16;
}

void FillWithCodes(TIEBitmap* bitmap, int32_t layer) {
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    auto* p = static_cast<uint8_t*>(bitmap->Scanline(y));
    for (int32_t x = 0; x < bitmap->Width(); ++x, p += 3) {
      const uint32_t v = PixelCode(layer, x, y);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
    }
  }
}

struct PlacedLayer {
  int32_t x, y, w, h;
  bool visible;
};

// One axis of the zoom: the bitmap column of each zoomed column (the first one that lands on
// it) and the first zoomed column of each bitmap column, by the zoom's definition.
struct ZoomAxis {
  std::vector<int32_t> bitmapOf, zoomedOf;
  ZoomAxis(int32_t image, double zoom, int32_t zoomedLength) {
    const int32_t last = image - 1;
    bitmapOf.assign(size_t(zoomedLength), -1);
    if (zoom > 100) {
      zoomedOf.assign(size_t(image) + 1, -1);
      for (int32_t z = 0; z < zoomedLength; ++z) {
        const auto b = int32_t(std::trunc(z * 100.0 / zoom));
        bitmapOf[z] = std::min(b, last);
        if (b <= image && zoomedOf[b] < 0) zoomedOf[b] = z;
      }
    } else {
      zoomedOf.assign(size_t(image) + 1, 0);
      for (int32_t b = 0; b <= image; ++b) {
        const auto z = int32_t(std::trunc(b * zoom / 100.0));
        zoomedOf[b] = z;
        if (z < zoomedLength && bitmapOf[z] < 0) bitmapOf[z] = std::min(b, last);
      }
    }
  }
  // The origin moves to the first zoomed column of the bitmap column it falls in.
  int32_t Snap(int32_t origin, int32_t zoomedWidth) const {
    if (origin <= 0) return 0;
    if (origin >= zoomedWidth || origin >= int32_t(bitmapOf.size())) return origin;
    return zoomedOf[bitmapOf[origin]];
  }
};

// The bitmap column client column c shows, -1 outside the drawn area.
int32_t ModelColumn(const ZoomAxis& axis, int32_t snapped, int32_t offset, int32_t drawn, int32_t c) {
  if (c < offset || c >= offset + drawn) return -1;
  const int32_t z = snapped + c - offset;
  return z < int32_t(axis.bitmapOf.size()) ? axis.bitmapOf[z] : -1;
}

}  // namespace

TEST_F(PixelExact, EveryClientPixelShowsTheBitmapPixelTheZoomNames) {
  constexpr int32_t kWidth = 517, kHeight = 389;
  struct Stack {
    const char* name;
    std::vector<PlacedLayer> above;  // the layers over layer 0, at their own size
  };
  const Stack stacks[] = {
      {"one layer", {}},
      // The hidden layer must change nothing; the others end inside layer 0.
      {"three layers and a hidden one", {{40, 30, 100, 80, true}, {301, 207, 150, 120, true}, {0, 0, 60, 60, false}}},
  };
  const double zooms[] = {33, 50, 95, 99, 99.5, 99.8, 100, 100.2, 100.5, 101, 133, 150, 317};
  struct Scroll {
    double fx, fy;  // the origin as a fraction of its largest value
  };
  const Scroll scrolls[] = {{0, 0}, {0.37, 0.61}, {0.5, 0.13}, {1, 1}};

  for (const Stack& stack : stacks) {
    MakeView();
    view->SetBackground(kPixelExactBackground);
    view->GetIEBitmap()->Allocate(kWidth, kHeight, ie24RGB);
    FillWithCodes(view->GetIEBitmap(), 0);
    std::vector<PlacedLayer> placed = {{0, 0, kWidth, kHeight, true}};
    for (const PlacedLayer& p : stack.above) {
      view->AddLayer();
      view->GetIEBitmap()->Allocate(p.w, p.h, ie24RGB);
      FillWithCodes(view->GetIEBitmap(), int32_t(placed.size()));
      view->CurrentLayer()->PosX = p.x;
      view->CurrentLayer()->PosY = p.y;
      view->CurrentLayer()->Visible = p.visible;
      placed.push_back(p);
    }
    view->SetLayersCurrent(0);
    view->Update();

    for (double zoom : zooms) {
      for (const Scroll& scroll : scrolls) {
        view->SetZoom(zoom);
        int32_t maxX = 0, maxY = 0;
        view->GetMaxViewXY(maxX, maxY);
        view->SetViewXY(int32_t(maxX * scroll.fx), int32_t(maxY * scroll.fy));
        SCOPED_TRACE(testing::Message() << stack.name << " at " << zoom << "% from " << view->ViewX() << ","
                                        << view->ViewY());
        const int32_t zoomedW = int32_t(std::nearbyint(kWidth * zoom / 100));
        const int32_t zoomedH = int32_t(std::nearbyint(kHeight * zoom / 100));
        const ZoomAxis ax(kWidth, zoom, zoomedW + view->GetViewWidth() + 2);
        const ZoomAxis ay(kHeight, zoom, zoomedH + view->GetViewHeight() + 2);
        const int32_t sx = ax.Snap(view->ViewX(), zoomedW), sy = ay.Snap(view->ViewY(), zoomedH);
        const int32_t ox = view->OffsetX(), oy = view->OffsetY();
        const int32_t dw = view->ViewDestWidth(), dh = view->ViewDestHeight();
        ASSERT_GT(dw, 0);
        ASSERT_GT(dh, 0);

        auto shown = std::make_unique<TIEBitmap>(view->GetViewWidth(), view->GetViewHeight(), ie24RGB);
        view->PaintToBackBuffer(shown.get(), nullptr, false, true, nullptr);
        int32_t faults = 0;
        auto fault = [&](const testing::Message& what) {
          if (faults++ < 4) ADD_FAILURE() << what;
        };
        for (int32_t y = 0; y < shown->Height(); ++y) {
          const int32_t by = ModelColumn(ay, sy, oy, dh, y);
          for (int32_t x = 0; x < shown->Width(); ++x) {
            const int32_t bx = ModelColumn(ax, sx, ox, dw, x);
            uint32_t expected = kPixelExactBackgroundPixel;
            if (bx >= 0 && by >= 0) {
              for (size_t i = placed.size(); i-- > 0;) {
                const PlacedLayer& p = placed[i];
                if (p.visible && bx >= p.x && bx < p.x + p.w && by >= p.y && by < p.y + p.h) {
                  expected = PixelCode(int32_t(i), bx - p.x, by - p.y);
                  break;
                }
              }
            }
            const uint32_t got = PixelExactAt(shown.get(), x, y);
            if (got != expected)
              fault(testing::Message() << "client " << x << "," << y << " shows " << std::hex << got << " not "
                                       << expected << std::dec << " (bitmap " << bx << "," << by << ")");
          }
        }
        // The mapping names the same pixels, and so does layer 0's own mapping.
        TIELayer* base = view->GetLayer(0);
        for (int32_t x = ox; x < ox + dw && x < view->GetViewWidth(); ++x) {
          const int32_t bx = ModelColumn(ax, sx, ox, dw, x);
          if (view->ClientToBitmapX(x) != bx)
            fault(testing::Message() << "ClientToBitmapX(" << x << ") = " << view->ClientToBitmapX(x) << " not " << bx);
          if (base->ClientToLayerX(x) != bx)
            fault(testing::Message() << "ClientToLayerX(" << x << ") = " << base->ClientToLayerX(x) << " not " << bx);
        }
        for (int32_t y = oy; y < oy + dh && y < view->GetViewHeight(); ++y) {
          const int32_t by = ModelColumn(ay, sy, oy, dh, y);
          if (view->ClientToBitmapY(y) != by)
            fault(testing::Message() << "ClientToBitmapY(" << y << ") = " << view->ClientToBitmapY(y) << " not " << by);
          if (base->ClientToLayerY(y) != by)
            fault(testing::Message() << "ClientToLayerY(" << y << ") = " << base->ClientToLayerY(y) << " not " << by);
        }
        // At 100 % a moved layer's own mapping is the image's, less its position.
        if (zoom == 100) {
          for (size_t i = 1; i < placed.size(); ++i) {
            TIELayer* layer = view->GetLayer(int32_t(i));
            for (int32_t x = ox; x < ox + dw; ++x)
              if (layer->ClientToLayerX(x) != ModelColumn(ax, sx, ox, dw, x) - placed[i].x)
                fault(testing::Message() << "layer " << i << " ClientToLayerX(" << x << ") = " << layer->ClientToLayerX(x));
            for (int32_t y = oy; y < oy + dh; ++y)
              if (layer->ClientToLayerY(y) != ModelColumn(ay, sy, oy, dh, y) - placed[i].y)
                fault(testing::Message() << "layer " << i << " ClientToLayerY(" << y << ") = " << layer->ClientToLayerY(y));
          }
        }
        EXPECT_EQ(0, faults);
      }
    }
  }
}
