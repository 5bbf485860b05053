/*
 * Paints skin masks as nine-piece borders on 24-bit bitmaps and marks which pixels the corners
 * leave out. CopyMaskPieceRgn copies or blends one rectangle of a mask. In corner pieces it leaves
 * key-colour pixels unpainted and cuts them from a region. PaintMaskBorderRgn slices one frame of
 * a mask into corners, which go through CopyMaskPieceRgn, and edges plus an optional centre, which
 * are stretched or tiled by TileMaskPiece. PaintSkinnedBorder paints a control's border into its
 * cache bitmap over the parent's background, widens it with the state's colour, reports the inner
 * rectangle and copies the border strips to the DC.
 */
#include "skin/engine/graphics/skinned_borders.h"

#include <algorithm>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_geometry.h"
#include "skin/engine/skin_painting.h"
#include "vcl/graphics/canvas.h"

namespace skin {

namespace {

// The rectangle of the mask's frames; a mask without frames is one frame over its own image.
bool MaskFrames(const TsMaskData& mask, vcl::TRect& rect, int32_t& count) {
  // When ImageCount is below one and there is no image, the caller gets false with ImageRect and
  // the count as the mask holds them.
  rect = mask.ImageRect;
  count = mask.ImageCount;
  if (count >= 1) return true;
  if (!mask.Image) return false;
  rect = vcl::TRect{0, 0, mask.Image->Width(), mask.Image->Height()};
  count = 1;
  return true;
}

// Removes the one-pixel-high run [left, right) on row y from the region; with no region or an
// empty run nothing changes.
void CutRun(HRGN region, int left, int right, int y) {
  if (!region || right <= left) return;
  HRGN run = CreateRectRgn(left, y, right, y + 1);
  CombineRgn(region, region, run, RGN_DIFF);
  DeleteObject(run);
}

// An edge or the centre of a border: the sw x sh piece from (sx, sy) tiled over tw x th from
// (tx, ty) in one pass over the pixels, however small the piece; each pixel copied, or blended
// through the mask half `maskOffset` rows below when `masked`, as CopyMaskPieceRgn lays a
// piece that is no corner.
void TileMaskPiece(vcl::TBitmap* target, vcl::TBitmap* source, int tx, int ty, int tw, int th, int sx, int sy,
                   int sw, int sh, bool masked, int maskOffset) {
  // Source rows and columns wrap over the piece: a 3-wide piece over 8 columns reads u =
  // 0,1,2,0,1,2,0,1. Rows or columns outside the source, or whose weight row would be, are skipped
  // and keep the target's pixels.
  if (sw <= 0 || sh <= 0 || tx < 0 || ty < 0) return;
  const int columns = std::min(tw, target->Width() - tx), rows = std::min(th, target->Height() - ty);
  for (int r = 0; r < rows; ++r) {
    const int y = sy + r % sh;
    if (y < 0 || y >= source->Height() || (masked && (y + maskOffset < 0 || y + maskOffset >= source->Height())))
      continue;
    const auto* image = static_cast<const uint8_t*>(source->ScanLine(y));
    const uint8_t* weights = masked ? static_cast<const uint8_t*>(source->ScanLine(y + maskOffset)) : nullptr;
    uint8_t* t = static_cast<uint8_t*>(target->ScanLine(ty + r)) + tx * 3;
    for (int c = 0, u = 0; c < columns; ++c, t += 3, u = u + 1 == sw ? 0 : u + 1) {
      const int x = sx + u;
      if (x < 0 || x >= source->Width()) continue;
      const uint8_t* p = image + x * 3;
      // The blend is p + (t - p) * m / 256: weight 0 shows the picture and 255 almost all of the
      // target. With t = 200, p = 100 and m = 128, (100*128 + 25600)/256 gives 150.
      for (int k = 0; k < 3; ++k)
        t[k] = weights ? uint8_t(std::clamp(((t[k] - p[k]) * weights[x * 3 + k] + p[k] * 256) / 256, 0, 255)) : p[k];
    }
  }
}

}  // namespace

void CopyMaskPieceRgn(int targetLeft, int targetTop, int targetRight, int targetBottom, int sourceLeft,
                      int sourceTop, int sourceRight, int sourceBottom, bool corner, const TsMaskData& mask,
                      HRGN region, vcl::TBitmap* target) {
  // Nothing is painted without a manager, with any negative target coordinate, or on a target that
  // is smaller than 2 x 2 or not 24-bit.
  if (targetLeft < 0 || targetTop < 0 || targetRight < 0 || targetBottom < 0 || !mask.Manager) return;
  if (!target || target->Width() < 2 || target->Height() < 2 || target->PixelFormat() != vcl::pf24bit) return;
  vcl::TBitmap* source = MaskBitmap(mask);
  if (!source || source->PixelFormat() != vcl::pf24bit) return;
  // Margins come from the skin: the rectangles are clipped to both bitmaps here.
  if (sourceLeft < 0) targetLeft -= sourceLeft, sourceLeft = 0;
  // A negative source edge moves the target edge in by as much, so the part before the source is
  // dropped rather than read.
  if (sourceTop < 0) targetTop -= sourceTop, sourceTop = 0;
  // Right and bottom are inclusive: target (2,3)-(5,4) is a 4 x 2 piece.
  int width = std::min(targetRight - targetLeft, sourceRight - sourceLeft) + 1;
  int height = std::min(targetBottom - targetTop, sourceBottom - sourceTop) + 1;
  width = std::min({width, target->Width() - targetLeft, source->Width() - sourceLeft});
  height = std::min({height, target->Height() - targetTop, source->Height() - sourceTop});
  const bool masked = mask.MaskType == 1;
  vcl::TRect frames;
  int32_t count;
  if (!MaskFrames(mask, frames, count)) frames = mask.ImageRect;
  // The weight row lies half the frame rectangle's height below its picture row: for a rectangle
  // 40 tall, picture row 5 is weighed by row 25.
  const int maskOffset = masked ? (frames.bottom - frames.top) / 2 : 0;
  // This keeps every weight row inside the source bitmap.
  if (masked) height = std::min(height, source->Height() - sourceTop - maskOffset);
  if (width <= 0 || height <= 0) return;

  for (int r = 0; r < height; ++r) {
    const auto* image = static_cast<const uint8_t*>(source->ScanLine(sourceTop + r)) + sourceLeft * 3;
    const uint8_t* weights =
        masked ? static_cast<const uint8_t*>(source->ScanLine(sourceTop + r + maskOffset)) + sourceLeft * 3 : nullptr;
    uint8_t* out = static_cast<uint8_t*>(target->ScanLine(targetTop + r)) + targetLeft * 3;
    // runStart marks where the current run of key pixels began, so each run costs one region cut
    // rather than one per pixel. A run reaching the row's end is cut after the loop.
    int runStart = -1;
    for (int c = 0; c < width; ++c) {
      const uint8_t* p = image + c * 3;
      // Only corner pieces treat key pixels as holes, where the target keeps its pixel. Edges and
      // centres copy key pixels like any other.
      if (corner && IsKeyPixel(p)) {
        if (runStart < 0) runStart = c;
        continue;
      }
      if (runStart >= 0) CutRun(region, targetLeft + runStart, targetLeft + c, targetTop + r), runStart = -1;
      uint8_t* t = out + c * 3;
      for (int k = 0; k < 3; ++k) {
        if (!weights) {
          t[k] = p[k];
        } else {
          const int m = weights[c * 3 + k];
          t[k] = uint8_t(std::clamp(((t[k] - p[k]) * m + p[k] * 256) / 256, 0, 255));
        }
      }
    }
    if (runStart >= 0) CutRun(region, targetLeft + runStart, targetLeft + width, targetTop + r);
  }
}

void PaintSkinnedBorder(HDC dc, const vcl::TRect& rect, int32_t borderWidth, int32_t state, TsCommonData* link,
                        vcl::TRect& inner) {
  if (!link) return;
  const int32_t E = borderWidth;
  const vcl::TColor colour = link->BgColorForState(state);
  vcl::TControl* control = link->LinkedControl;
  TsBackgroundRequest request;
  // The parent's background is wanted at the control's place, hence the offset by the control's
  // position.
  if (control && control->Parent()) {
    RequestCtrlBackground(request, control->Parent(), false);
    request.OffsetX += control->Left();
    request.OffsetY += control->Top();
  }
  TsSkinManager* manager = link->GetSkinManager();
  // Without a usable border mask, the border is a plain E-wide frame in the state's colour, and
  // inner is left as passed.
  if (link->BorderMaskIndex < 0 || !manager || !manager->IsMaskIndexValid(link->BorderMaskIndex)) {
    if (E > 0) PaintSolidFrame(dc, rect, E, E, E, E, colour);
    return;
  }
  const TsMaskData& mask = manager->Masks[size_t(link->BorderMaskIndex)];
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  HDC cacheDC = cache->Canvas()->Handle();
  const int32_t WL = mask.WL, WT = mask.WT, WR = mask.WR, WB = mask.WB;
  if (mask.MaskType == 1) {
    // The mask half lets through what lies under the border: the parent's own image there.
    if (request.Kind == bkBitmap && request.Bitmap) {
      BitBlt(cacheDC, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
             request.Bitmap->Canvas()->Handle(), rect.left + request.OffsetX, rect.top + request.OffsetY, SRCCOPY);
      // Flushes the batched transfer before the cache is painted on further.
      GdiFlush();
    } else {
      PaintSolidFrame(cacheDC, rect, WL, WT, WR, WB, colour);
    }
  }
  TsBackgroundInfo info;
  BgRequestToBgInfo(request, info);
  PaintSlicedMask(cache, rect, false, info, mask, state, true);

  inner = vcl::TRect{rect.left + WL, rect.top + WT, rect.right - WR, rect.bottom - WB};
  if (E <= 0) return;
  // Where the mask is narrower than the border, the background colour makes up the rest.
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  // This fills what lies between the mask's margin and E. With E = 5, WL = 2, width 100 and WR =
  // 2, the left strip is min(5, 98) - 2 = 3 pixels inside the mask's 2. A margin already at E or
  // wider gets 0.
  PaintSolidFrame(cacheDC, inner, std::max(std::min(E, width - WR) - WL, 0), std::max(std::min(E, height - WB) - WT, 0),
                  std::max(std::min(E, width - WL) - WR, 0), std::max(std::min(E, height - WT) - WB, 0), colour);
  inner = vcl::TRect{rect.left + E, rect.top + E, rect.right - E, rect.bottom - E};
  // A border wider than the rectangle would invert inner, so right and bottom are held at left and
  // top, which leaves it empty.
  inner.right = std::max(inner.right, inner.left);
  inner.bottom = std::max(inner.bottom, inner.top);
  // Only the E-wide strips go from the cache to the DC. Painting into the cache's own DC needs no
  // copy.
  if (dc != cacheDC) CopyBorderStrips(dc, rect.left, rect.top, width, height, cacheDC, rect.left, rect.top, E);
}

void PaintMaskBorderRgn(vcl::TBitmap* target, HRGN region, bool paintCentre, int state, const TsMaskData& mask) {
  if (!target || target->Width() < 2 || target->Height() < 2 || !mask.Manager) return;
  vcl::TBitmap* source = MaskBitmap(mask);
  vcl::TRect frames;
  int32_t count;
  if (!source || !MaskFrames(mask, frames, count)) return;
  const int W = target->Width(), H = target->Height();
  // T is 1 for a mask with a mask half, which makes each frame the top half of the rectangle (FH =
  // height / 2).
  const int T = std::max<int>(mask.MaskType, 0);
  state = std::clamp(state, 0, count - 1);
  // Frames sit side by side: a 120-wide rectangle with count 3 gives FW = 40, and state 2 starts
  // at X0 = left + 80.
  const int FW = (frames.right - frames.left) / count;
  const int FH = (frames.bottom - frames.top) / (T + 1);
  const int X0 = frames.left + FW * state, Y0 = frames.top;
  const int midW = std::max(FW - mask.WL - mask.WR, 0), midH = std::max(FH - mask.WT - mask.WB, 0);
  int32_t wl = mask.WL, wr = mask.WR, wt = mask.WT, wb = mask.WB;
  ShrinkMargins(W, wl, wr);
  ShrinkMargins(H, wt, wb);
  // As CopyMaskPieceRgn takes them for its pieces.
  const bool masked = mask.MaskType == 1;
  const int maskOffset = masked ? (frames.bottom - frames.top) / 2 : 0;

  auto piece = [&](int tx, int ty, int sx, int sy, int w, int h, bool corner) {
    if (w > 0 && h > 0) CopyMaskPieceRgn(tx, ty, tx + w - 1, ty + h - 1, sx, sy, sx + w - 1, sy + h - 1, corner, mask, region, target);
  };
  // A stretched transfer copies pixels without their mask half, so masks with one are always
  // tiled.
  const bool stretch = (mask.StretchMode & 1) && T != 1;
  HDC dc = nullptr, sourceDC = nullptr;
  if (stretch) {
    dc = target->Canvas()->Handle();
    sourceDC = source->Canvas()->Handle();
    SetStretchBltMode(dc, HALFTONE);
    // After switching a DC to HALFTONE, the brush origin has to be set again to keep brushes
    // aligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
  // An edge or the centre: one stretched transfer, or tiles of the source piece.
  auto fill = [&](int tx, int ty, int tw, int th, int sx, int sy, int sw, int sh) {
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) return;
    if (stretch) {
      StretchBlt(dc, tx, ty, tw, th, sourceDC, sx, sy, sw, sh, SRCCOPY);
      // The flush puts the stretched pixels in the bitmap before later pieces are written straight
      // into its scan lines.
      GdiFlush();
      return;
    }
    if (source->PixelFormat() == vcl::pf24bit && target->PixelFormat() == vcl::pf24bit)
      TileMaskPiece(target, source, tx, ty, tw, th, sx, sy, sw, sh, masked, maskOffset);
  };

  // Corners take the frame's own corners at the target's shrunk margins. Only they punch key-pixel
  // holes in the region.
  piece(0, 0, X0, Y0, wl, wt, true);
  piece(0, H - wb, X0, Y0 + FH - wb, wl, wb, true);
  if (midH > 0) fill(0, wt, wl, H - wb - wt, X0, Y0 + wt, wl, midH);
  if (midW > 0) fill(wl, 0, W - wr - wl, wt, X0 + wl, Y0, midW, wt);
  if (midW > 0) fill(wl, H - wb, W - wr - wl, wb, X0 + wl, Y0 + FH - wb, midW, wb);
  if (midH > 0) fill(W - wr, wt, wr, H - wb - wt, X0 + FW - wr, Y0 + wt, wr, midH);
  piece(W - wr, H - wb, X0 + FW - wr, Y0 + FH - wb, wr, wb, true);
  piece(W - wr, 0, X0 + FW - wr, Y0, wr, wt, true);
  // The centre is painted only when the caller asks for it and bit 4 of StretchMode is set.
  if (paintCentre && (mask.StretchMode & 4) && midW > 0 && midH > 0)
    fill(wl, wt, W - wr - wl, H - wb - wt, X0 + wl, Y0 + wt, midW, midH);
}

}  // namespace skin
