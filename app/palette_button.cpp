#include "app/palette_button.h"

#include <memory>
#include <string>

#include "skin/engine/paint/text_routines.h"
#include "vcl/graphics/canvas.h"

namespace app {

TPaletteButton::TPaletteButton(vcl::TComponent* owner) : skin::TsBitBtn(owner) {}

TPaletteButton::~TPaletteButton() = default;

vcl::TRect TPaletteButton::CaptionRect() {
  const std::string caption = ShowCaption() ? Caption() : std::string();
  if (caption.empty()) return skin::TsBitBtn::CaptionRect();
  SkinData()->InitCacheBmp24();
  vcl::TCanvas* canvas = SkinData()->CacheBitmap->Canvas();
  canvas->SetFont(Font());
  // Measured over the width a flat button gives its text: the button's and a pixel each side.
  RECT text{0, 0, Width() + 2, 0};
  DrawTextA(canvas->Handle(), caption.c_str(), int(caption.size()), &text, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
  const int32_t left = (Width() - (text.right - text.left)) / 2, top = (Height() - (text.bottom - text.top)) / 2;
  // A pixel more on the left and two on the right, as the flat button draws its centred text.
  vcl::TRect r{left - 1 + TextOffset(), top, Width() - left + 2 + TextOffset(), Height() - top};
  if (CurrentState() == 2) OffsetRect(&r, 1, 1);
  return r;
}

void TPaletteButton::PrepareCache() {
  // Composing runs OnPaint, which may free the button.
  const std::shared_ptr<const bool> alive = AliveFlag();
  skin::TsBitBtn::PrepareCache();
  if (!*alive || !ShowFocus() || !Enabled() || !HandleAllocated() || !Focused()) return;
  vcl::TRect frame = ShowCaption() && !Caption().empty() ? CaptionRect() : GlyphRect();
  InflateRect(&frame, FocusMargin(), FocusMargin());
  skin::DrawDottedFocusRect(SkinData()->CacheBitmap->Canvas(), frame);
}

vcl::TRect TPaletteButton::GlyphRect() {
  const int32_t width = GlyphWidth(), height = GlyphHeight();
  const int32_t x = (Width() - width) / 2, y = (Height() - height) / 2;
  vcl::TRect r{x, y, x + width, y + height};
  if (CurrentState() == 2) OffsetRect(&r, 1, 1);
  if (Reflected()) OffsetRect(&r, 0, -(height / 6));
  return r;
}

}  // namespace app
