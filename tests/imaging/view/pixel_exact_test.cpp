// What every client pixel of a view shows, computed here from the zoom alone: the zoomed
// columns of each bitmap column, the snapped origin, the layers' positions. The drawn picture,
// ClientToBitmapX/Y and every layer's own mapping (which the mouse reads) must all agree with
// it, with one layer (drawn through the view's tables) and with several (drawn by their
// rectangles), moved, cropped, ending a column before the image does, near 100 % too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "tests/imaging/view/mouse_fixture.h"
#include "tests/imaging/view/view_fixture.h"

using namespace imaging;
using view_fixture::MouseView;
using view_fixture::ViewWindow;

namespace {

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
  bool cropped = false;  // shown only over layer 0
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

// The layer, column and row a pixel code names.
struct CodedPixel {
  int32_t layer, x, y;
};

CodedPixel DecodePixel(uint32_t code) {
  const uint32_t high = code >> 16;
  return {int32_t(high >> 6), int32_t((code & 255) | ((high >> 3) & 7) << 8),
          int32_t(((code >> 8) & 255) | (high & 7) << 8)};
}

// Layer 0 of w x h and the given layers over it at their own size, every pixel coded; the
// layer `current` is made current.
void BuildCodedStack(TImageView* view, int32_t w, int32_t h, const std::vector<PlacedLayer>& above,
                     int32_t current) {
  view->SetBackground(kPixelExactBackground);
  view->GetIEBitmap()->Allocate(w, h, ie24RGB);
  FillWithCodes(view->GetIEBitmap(), 0);
  int32_t index = 1;
  for (const PlacedLayer& p : above) {
    view->AddLayer();
    view->GetIEBitmap()->Allocate(p.w, p.h, ie24RGB);
    FillWithCodes(view->GetIEBitmap(), index++);
    view->CurrentLayer()->PosX = p.x;
    view->CurrentLayer()->PosY = p.y;
    view->CurrentLayer()->Visible = p.visible;
    view->CurrentLayer()->Cropped = p.cropped;
  }
  view->SetLayersCurrent(current);
  view->Update();
}

std::unique_ptr<TIEBitmap> ComposeCoded(TImageView* view) {
  auto shown = std::make_unique<TIEBitmap>(view->GetViewWidth(), view->GetViewHeight(), ie24RGB);
  view->PaintToBackBuffer(shown.get(), nullptr, false, true, nullptr);
  return shown;
}

// Composes the view as it stands and compares every client pixel, ClientToBitmapX/Y and each
// layer's mapping both ways with the model of an image of w x h; returns the faults (the
// first few are reported).
int32_t CountMappingFaults(TImageView* view, int32_t w, int32_t h, const std::vector<PlacedLayer>& placed) {
  const double zoom = view->Zoom();
  const int32_t zoomedW = int32_t(std::nearbyint(w * zoom / 100));
  const int32_t zoomedH = int32_t(std::nearbyint(h * zoom / 100));
  const ZoomAxis ax(w, zoom, zoomedW + view->GetViewWidth() + 2);
  const ZoomAxis ay(h, zoom, zoomedH + view->GetViewHeight() + 2);
  const int32_t sx = ax.Snap(view->ViewX(), zoomedW), sy = ay.Snap(view->ViewY(), zoomedH);
  const int32_t ox = view->OffsetX(), oy = view->OffsetY();
  const int32_t dw = view->ViewDestWidth(), dh = view->ViewDestHeight();
  EXPECT_GT(dw, 0);
  EXPECT_GT(dh, 0);
  int32_t faults = 0;
  auto fault = [&](const testing::Message& what) {
    if (faults++ < 4) ADD_FAILURE() << what;
  };

  auto shown = ComposeCoded(view);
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
        fault(testing::Message() << "client " << x << "," << y << " shows " << std::hex << got << " not " << expected
                                 << std::dec << " (bitmap " << bx << "," << by << ")");
    }
  }
  const int32_t right = std::min(ox + dw, view->GetViewWidth()), bottom = std::min(oy + dh, view->GetViewHeight());
  for (int32_t x = ox; x < right; ++x)
    if (view->ClientToBitmapX(x) != ModelColumn(ax, sx, ox, dw, x))
      fault(testing::Message() << "ClientToBitmapX(" << x << ") = " << view->ClientToBitmapX(x));
  for (int32_t y = oy; y < bottom; ++y)
    if (view->ClientToBitmapY(y) != ModelColumn(ay, sy, oy, dh, y))
      fault(testing::Message() << "ClientToBitmapY(" << y << ") = " << view->ClientToBitmapY(y));
  // Each layer names the pixel the image column under the client pixel holds of it, and the
  // first client column of a run of one layer column is where that column is drawn from.
  for (size_t i = 0; i < placed.size(); ++i) {
    TIELayer* layer = view->GetLayer(int32_t(i));
    for (int32_t x = ox; x < right; ++x) {
      const int32_t lx = ModelColumn(ax, sx, ox, dw, x) - placed[i].x;
      if (layer->ClientToLayerX(x) != lx)
        fault(testing::Message() << "layer " << i << " ClientToLayerX(" << x << ") = " << layer->ClientToLayerX(x)
                                 << " not " << lx);
      if (x > ox && ModelColumn(ax, sx, ox, dw, x - 1) - placed[i].x != lx && layer->LayerToClientX(lx) != x)
        fault(testing::Message() << "layer " << i << " LayerToClientX(" << lx << ") = " << layer->LayerToClientX(lx)
                                 << " not " << x);
    }
    for (int32_t y = oy; y < bottom; ++y) {
      const int32_t ly = ModelColumn(ay, sy, oy, dh, y) - placed[i].y;
      if (layer->ClientToLayerY(y) != ly)
        fault(testing::Message() << "layer " << i << " ClientToLayerY(" << y << ") = " << layer->ClientToLayerY(y)
                                 << " not " << ly);
      if (y > oy && ModelColumn(ay, sy, oy, dh, y - 1) - placed[i].y != ly && layer->LayerToClientY(ly) != y)
        fault(testing::Message() << "layer " << i << " LayerToClientY(" << ly << ") = " << layer->LayerToClientY(ly)
                                 << " not " << y);
    }
  }
  return faults;
}

using PixelExact = ViewWindow;
using PixelExactMouse = MouseView;

}  // namespace

TEST_F(PixelExact, EveryClientPixelShowsTheBitmapPixelTheZoomNames) {
  struct Stack {
    const char* name;
    int32_t width, height;           // layer 0
    std::vector<PlacedLayer> above;  // the layers over layer 0, at their own size
  };
  const Stack stacks[] = {
      {"one layer", 517, 389, {}},
      // The hidden layer must change nothing; the others end inside layer 0.
      {"three layers and a hidden one",
       517,
       389,
       {{40, 30, 100, 80, true}, {301, 207, 150, 120, true}, {0, 0, 60, 60, false}}},
      // Ending one column (row) before the image does, the layer must not run past it.
      {"a layer ending a column before the image", 517, 389, {{300, 200, 216, 188, true}}},
      {"cropped layers hanging off every side",
       517,
       389,
       {{-37, -23, 150, 120, true, true}, {450, 330, 100, 100, true, true}}},
      {"a wide image and a layer ending before it", 602, 150, {{1, 10, 600, 48, true}}},
      {"a cropped layer off the left and top", 400, 300, {{-50, -40, 200, 150, true, true}}},
  };
  const double zooms[] = {25, 33, 50, 75, 95, 99, 99.5, 99.8, 100, 100.2, 100.5, 101, 133, 150, 317};
  struct Scroll {
    double fx, fy;  // the origin as a fraction of its largest value
  };
  const Scroll scrolls[] = {{0, 0}, {0.37, 0.61}, {0.5, 0.13}, {1, 1}};

  for (const Stack& stack : stacks) {
    MakeView();
    BuildCodedStack(view, stack.width, stack.height, stack.above, 0);
    std::vector<PlacedLayer> placed = {{0, 0, stack.width, stack.height, true}};
    placed.insert(placed.end(), stack.above.begin(), stack.above.end());
    for (double zoom : zooms) {
      for (const Scroll& scroll : scrolls) {
        view->SetZoom(zoom);
        int32_t maxX = 0, maxY = 0;
        view->GetMaxViewXY(maxX, maxY);
        view->SetViewXY(int32_t(maxX * scroll.fx), int32_t(maxY * scroll.fy));
        SCOPED_TRACE(testing::Message() << stack.name << " at " << zoom << "% from " << view->ViewX() << ","
                                        << view->ViewY());
        EXPECT_EQ(0, CountMappingFaults(view, stack.width, stack.height, placed));
      }
    }
  }
}

// With a moved layer current, a drag starts on the layer pixel drawn under the pointer, read
// back from the composed picture, at zooms where a column is not a whole number of pixels.
TEST_F(PixelExactMouse, WithAMovedLayerADragStartsOnThePixelDrawnUnderThePointer) {
  const std::vector<PlacedLayer> above = {{37, 29, 300, 200, true}};
  const double zooms[] = {50, 75, 99.5, 133, 150};
  const POINT presses[] = {{61, 47}, {100, 80}, {133, 101}};
  MakeView();
  BuildCodedStack(view, 517, 389, above, 1);
  view->SetMouseInteract(miSelect);
  for (double zoom : zooms) {
    view->SetZoom(zoom);
    view->SetViewXY(17, 9);
    Settle();
    auto shown = ComposeCoded(view);
    for (const POINT& press : presses) {
      const CodedPixel drawn = DecodePixel(PixelExactAt(shown.get(), press.x, press.y));
      SCOPED_TRACE(testing::Message() << zoom << "% at client " << press.x << "," << press.y << " drawn "
                                      << drawn.x << "," << drawn.y);
      ASSERT_EQ(1, drawn.layer);
      Drag({press, {press.x + 20, press.y + 15}, {press.x + 40, press.y + 30}});
      ASSERT_TRUE(view->Selected());
      const RECT box = MaskBox();
      EXPECT_EQ(drawn.x, box.left);
      EXPECT_EQ(drawn.y, box.top);
      view->ClearSelection();
    }
  }
}
