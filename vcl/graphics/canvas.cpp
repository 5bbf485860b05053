/*
 * Implements TCanvas, in which every drawing call runs through Drawing: Changing, then
 * RequiredState, then the GDI call, then Changed. RequiredState makes the DC on demand and selects
 * only the tools whose bits are missing from state_. Each tool's OnChange handler clears that
 * tool's bit and swaps a stock object into the DC, so the next call selects the tool afresh.
 * Locking pairs a critical section with lockCount_, and CanvasLock reads the life_ flag so that a
 * canvas freed during a call is never unlocked.
 */
#include "vcl/graphics/canvas.h"

#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/graphics/graphic.h"

namespace vcl {

namespace {

// Keeps the canvas locked for the length of one drawing call; a canvas that a change handler
// freed meanwhile is left alone.
class CanvasLock {
 public:
  // The canvas is locked for the object's whole lifetime; `alive` is the canvas's own life flag,
  // shared so that it outlives the canvas.
  CanvasLock(TCanvas* canvas, std::shared_ptr<const bool> alive) : canvas_(canvas), alive_(std::move(alive)) {
    canvas_->Lock();
  }
  ~CanvasLock() {
    // A handler run inside the call may have destroyed the canvas; its destructor drops the flag
    // through life_.Fall(), so Unlock is skipped rather than run on freed memory.
    if (*alive_) canvas_->Unlock();
  }
  CanvasLock(const CanvasLock&) = delete;
  CanvasLock& operator=(const CanvasLock&) = delete;

 private:
  TCanvas* canvas_;
  std::shared_ptr<const bool> alive_;
};

// Lines and shapes: the pen, and the brush for fills and the gaps of dashed lines.
constexpr unsigned kLineState = csHandleValid | csPenValid | csBrushValid;

}  // namespace

TCanvas::TCanvas() {
  InitializeCriticalSection(&lock_);
  // The lambdas capture this; the tools are members, so they cannot fire after the canvas is gone.
  font_.OnChange = [this](TObject*) { FontChanged(); };
  pen_.OnChange = [this](TObject*) { PenChanged(); };
  brush_.OnChange = [this](TObject*) { BrushChanged(); };
}

TCanvas::~TCanvas() {
  // Dropped first, so CanvasLock and FireEventWatching see the canvas as gone before any teardown
  // work runs.
  life_.Fall();
  // The DC belongs to whoever gave it; only our tools are taken out of it.
  SetHandle(nullptr);
  DeleteCriticalSection(&lock_);
}

// ---- the DC ----------------------------------------------------------------------------------

HDC TCanvas::Handle() {
  // A font change selects the stock font until the next drawing call; a caller that measures
  // through the DC (DrawText with DT_CALCRECT) would otherwise measure in that font.
  RequiredState(csHandleValid | csFontValid);
  return handle_;
}

void TCanvas::SetHandle(HDC dc) {
  if (handle_ == dc) return;
  if (handle_) {
    // The tools are deselected while the old DC is still held, so none of our GDI objects stays
    // selected in a DC we do not own.
    DeselectHandles();
    POINT pos;
    // The old DC's current position is kept and then restored in the new one: MoveTo(10, 20) on DC
    // A followed by SetHandle(B) leaves B at (10, 20).
    if (GetCurrentPositionEx(handle_, &pos)) penPos_ = pos;
    handle_ = nullptr;
    state_ &= ~csHandleValid;
  }
  if (dc) {
    state_ |= csHandleValid;
    handle_ = dc;
    MoveToEx(handle_, penPos_.x, penPos_.y, nullptr);
  }
}

void TCanvas::Refresh() { DeselectHandles(); }

void TCanvas::DeselectHandles() {
  // Stock objects are swapped in only if some tool is actually selected; the bits are cleared
  // either way, even without a DC.
  if (handle_ && (state_ & (csPenValid | csBrushValid | csFontValid))) {
    SelectObject(handle_, GetStockObject(BLACK_PEN));
    SelectObject(handle_, GetStockObject(HOLLOW_BRUSH));
    SelectObject(handle_, GetStockObject(SYSTEM_FONT));
  }
  state_ &= ~(csPenValid | csBrushValid | csFontValid);
}

void TCanvas::RequiredState(unsigned required) {
  // Only the missing parts are made. With state_ = csHandleValid | csPenValid (5) and kLineState
  // (13), needed is 8, so only SelectBrush runs.
  unsigned needed = required & ~state_;
  if (!needed) return;
  if (needed & csHandleValid) {
    // The DC comes first because the Select calls below use handle_; CreateHandle is expected to
    // reach SetHandle, and a handle_ still null afterwards means this canvas cannot draw.
    CreateHandle();
    if (!handle_) throw EInvalidOperation("Canvas does not allow drawing");
  }
  if (needed & csFontValid) SelectFont();
  if (needed & csPenValid) SelectPen();
  if (needed & csBrushValid) SelectBrush();
}

void TCanvas::SelectFont() {
  SelectObject(handle_, font_.Handle());
  SetTextColor(handle_, static_cast<COLORREF>(ColorToRGB(font_.Color())));
  state_ |= csFontValid;
}

void TCanvas::SelectPen() {
  SelectObject(handle_, pen_.Handle());
  SetROP2(handle_, PenModeToRop2(pen_.Mode()));
  state_ |= csPenValid;
}

void TCanvas::SelectBrush() {
  // Resets the brush origin before selection so that pattern brushes line up with this DC.
  UnrealizeObject(brush_.Handle());
  SelectObject(handle_, brush_.Handle());
  COLORREF color = static_cast<COLORREF>(ColorToRGB(brush_.Color()));
  if (brush_.Style() == bsSolid) {
    SetBkColor(handle_, color);
    SetBkMode(handle_, OPAQUE);
  } else {
    // Hatches are drawn only where they differ from the background colour; the gaps stay
    // transparent.
    SetBkColor(handle_, ~color & 0xFFFFFF);
    SetBkMode(handle_, TRANSPARENT);
  }
  state_ |= csBrushValid;
}

void TCanvas::FontChanged() {
  if (state_ & csFontValid) {
    state_ &= ~csFontValid;
    // The stock font releases the canvas's font from the DC so that TFont may delete its old
    // handle; handle_ is valid here because csFontValid is only ever set while one is held.
    SelectObject(handle_, GetStockObject(SYSTEM_FONT));
  }
}

void TCanvas::PenChanged() {
  if (state_ & csPenValid) {
    state_ &= ~csPenValid;
    SelectObject(handle_, GetStockObject(BLACK_PEN));
  }
}

void TCanvas::BrushChanged() {
  if (state_ & csBrushValid) {
    state_ &= ~csBrushValid;
    SelectObject(handle_, GetStockObject(HOLLOW_BRUSH));
  }
}

// ---- locking ---------------------------------------------------------------------------------

void TCanvas::Lock() {
  EnterCriticalSection(&lock_);
  ++lockCount_;
}

void TCanvas::Unlock() {
  --lockCount_;
  LeaveCriticalSection(&lock_);
}

bool TCanvas::TryLock() {
  // Critical sections are re-entrant, so TryEnterCriticalSection alone would succeed for the
  // owning thread; checking the count first makes a same-thread re-entry answer false as well.
  if (lockCount_.load() != 0) return false;
  if (!TryEnterCriticalSection(&lock_)) return false;
  ++lockCount_;
  return true;
}

// ---- state -----------------------------------------------------------------------------------

TCanvasOrientation TCanvas::CanvasOrientation() {
  // The flags are tested first, so a canvas that never asks for right-to-left text makes no DC
  // here.
  if ((textFlags_ & ETO_RTLREADING) && (GetTextAlign(Handle()) & TA_RTLREADING))
    return coRightToLeft;
  return coLeftToRight;
}

TPoint TCanvas::PenPos() {
  RequiredState(csHandleValid);
  POINT pos;
  GetCurrentPositionEx(handle_, &pos);
  return pos;
}

TRect TCanvas::ClipRect() {
  RequiredState(csHandleValid);
  RECT r;
  GetClipBox(handle_, &r);
  return r;
}

bool TCanvas::Changing() {
  if (!OnChanging) return true;
  // The life flag is passed so that firing can tell whether a handler destroyed the canvas; All()
  // folds that into the answer.
  return FireEventWatching(OnChanging, {life_.Get()}, this).All();
}

bool TCanvas::Changed() {
  if (!OnChange) return true;
  return FireEventWatching(OnChange, {life_.Get()}, this).All();
}

// ---- drawing ---------------------------------------------------------------------------------

void TCanvas::MoveTo(int x, int y) {
  RequiredState(csHandleValid);
  MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Drawing(kLineState, [&] { ::LineTo(handle_, x, y); });
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  Drawing(kLineState, [&] { ::Polyline(handle_, points.data(), static_cast<int>(points.size())); });
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  Drawing(kLineState, [&] { ::Polygon(handle_, points.data(), static_cast<int>(points.size())); });
}

void TCanvas::PolyBezier(std::span<const TPoint> points) {
  Drawing(kLineState, [&] { ::PolyBezier(handle_, points.data(), static_cast<DWORD>(points.size())); });
}

void TCanvas::PolyBezierTo(std::span<const TPoint> points) {
  Drawing(kLineState, [&] { ::PolyBezierTo(handle_, points.data(), static_cast<DWORD>(points.size())); });
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Drawing(kLineState, [&] { ::Rectangle(handle_, x1, y1, x2, y2); });
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
  Drawing(kLineState, [&] { ::RoundRect(handle_, x1, y1, x2, y2, cornerWidth, cornerHeight); });
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Drawing(kLineState, [&] { ::Ellipse(handle_, x1, y1, x2, y2); });
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Drawing(kLineState, [&] { ::Arc(handle_, x1, y1, x2, y2, x3, y3, x4, y4); });
}

void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Drawing(kLineState, [&] { ::Chord(handle_, x1, y1, x2, y2, x3, y3, x4, y4); });
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Drawing(kLineState, [&] { ::Pie(handle_, x1, y1, x2, y2, x3, y3, x4, y4); });
}

void TCanvas::FillRect(const TRect& r) {
  Drawing(csHandleValid | csBrushValid, [&] { ::FillRect(handle_, &r, brush_.Handle()); });
}

void TCanvas::FrameRect(const TRect& r) {
  Drawing(csHandleValid | csBrushValid, [&] { ::FrameRect(handle_, &r, brush_.Handle()); });
}

void TCanvas::DrawFocusRect(const TRect& r) {
  Drawing(csHandleValid | csBrushValid, [&] { ::DrawFocusRect(handle_, &r); });
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
  Drawing(csHandleValid | csBrushValid, [&] {
    // A system colour is resolved first: GDI would take its bit pattern for an RGB value.
    ExtFloodFill(handle_, x, y, static_cast<COLORREF>(ColorToRGB(color)),
                 style == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
  });
}

TColor TCanvas::Pixels(int x, int y) {
  RequiredState(csHandleValid);
  return static_cast<TColor>(GetPixel(handle_, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Drawing(csHandleValid | csPenValid, [&] { SetPixel(handle_, x, y, static_cast<COLORREF>(ColorToRGB(color))); });
}

// ---- text ------------------------------------------------------------------------------------

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Drawing(csHandleValid | csFontValid | csBrushValid, [&] {
    // For right-to-left text the start moves past the text. With x = 10 and a width of 40 the text
    // is drawn at 51 and the pen is left at 91.
    if (CanvasOrientation() == coRightToLeft) x += TextWidth(text) + 1;
    ExtTextOutA(handle_, x, y, textFlags_, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    // TextWidth and MoveTo find the DC and font already valid here, so they select nothing new.
    MoveTo(x + TextWidth(text), y);
  });
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  Drawing(csHandleValid | csFontValid | csBrushValid, [&] {
    UINT options = ETO_CLIPPED | textFlags_;
    // With ETO_OPAQUE the rectangle is filled with the DC's background colour, which SelectBrush
    // set from a solid brush.
    if (brush_.Style() != bsClear) options |= ETO_OPAQUE;
    if ((textFlags_ & ETO_RTLREADING) && CanvasOrientation() == coRightToLeft) x += TextWidth(text) + 1;
    ExtTextOutA(handle_, x, y, options, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
  });
}

TSize TCanvas::TextExtent(const std::string& text) {
  RequiredState(csHandleValid | csFontValid);
  SIZE size{0, 0};
  GetTextExtentPoint32A(handle_, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

// ---- pictures --------------------------------------------------------------------------------

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  // An empty or missing graphic returns before Changing, so no events fire for it.
  if (!graphic || graphic->Empty()) return;
  Drawing(csHandleValid, [&] {
    // Monochrome pictures take their colours from the DC: the font's for 0, the brush's for 1.
    SetBkColor(handle_, static_cast<COLORREF>(ColorToRGB(brush_.Color())));
    SetTextColor(handle_, static_cast<COLORREF>(ColorToRGB(font_.Color())));
    graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
  });
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic) return;
  Drawing(csAllValid, [&] { graphic->Draw(this, r); });
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  Drawing(csHandleValid | csFontValid | csBrushValid, [&] {
    // The source's DC is made, and its brush selected, before its handle_ is read directly below.
    source->RequiredState(csHandleValid | csBrushValid);
    // The extents come from right minus left and bottom minus top; differing sizes make StretchBlt
    // stretch or shrink.
    StretchBlt(handle_, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source->handle_,
               sourceRect.left, sourceRect.top, sourceRect.right - sourceRect.left,
               sourceRect.bottom - sourceRect.top, static_cast<DWORD>(copyMode_));
  });
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) {
  if (!bitmap) return;
  // Both canvases are locked, this one first, each guarded by its own life flag, since the
  // bitmap's canvas is drawn from through its DC.
  CanvasLock lock(this, life_.Get());
  TCanvas* sourceCanvas = bitmap->Canvas();
  CanvasLock sourceLock(sourceCanvas, sourceCanvas->life_.Get());
  Drawing(csHandleValid | csBrushValid, [&] {
    // The brush is painted first; the transparent blit then copies every pixel except those of
    // `color`, so the brush shows through where they were. With a clear brush the destination's
    // own pixels show through instead.
    if (brush_.Style() != bsClear) ::FillRect(handle_, &dest, brush_.Handle());
    GdiTransparentBlt(handle_, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top,
                      sourceCanvas->Handle(), source.left, source.top, source.right - source.left,
                      source.bottom - source.top, static_cast<UINT>(ColorToRGB(color)));
  });
}

}  // namespace vcl
