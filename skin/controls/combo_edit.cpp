/*
 * Builds an edit with a button at its right edge that fires OnButtonClick and opens or closes a
 * popup control, painted through the skin's common data when a skin is active. The built-in glyphs
 * are drawn on first use into three-frame strips (normal, hot, pressed) kept in a static array.
 * TsGlyphMode picks between an image list and one of those strips, and sizes the button from the
 * chosen glyph. TsEditButton composes its own cache from the edit's cache at its position, with
 * the glyph drawn on top. The edit narrows its formatting rectangle by the button's width, places
 * the popup inside the work area of its monitor, and checks an alive flag after any handler that
 * may free it.
 */
#include "skin/controls/combo_edit.h"

#include <algorithm>
#include <array>

#include "skin/controls/cache_painting.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/disabled_look.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/show_animations.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

// ---- The built-in glyphs ---------------------------------------------------------------------

namespace {

// Each strip holds kGlyphFrames square frames side by side, 48 by 16 pixels; NumGlyphs gets the
// frame count back as width over height.
constexpr int32_t kGlyphSize = 16;
constexpr int32_t kGlyphFrames = 3;

// One 16 x 16 frame of a glyph in the ink colour, at x0.
void DrawGlyphFrame(vcl::TCanvas* canvas, int32_t glyph, int32_t x0, int32_t y0, vcl::TColor ink) {
  // Pen and brush both take the ink, so lines, FrameRect outlines and filled dots share one
  // colour.
  canvas->Pen()->SetColor(ink);
  canvas->Brush()->SetColor(ink);
  auto line = [&](int ax, int ay, int bx, int by) {
    canvas->MoveTo(x0 + ax, y0 + ay);
    canvas->LineTo(x0 + bx, y0 + by);
  };
  auto box = [&](int l, int t, int r, int b) { canvas->FrameRect(vcl::TRect{x0 + l, y0 + t, x0 + r, y0 + b}); };
  // A dot is a 2 by 2 filled square at (x, y) within the frame.
  auto dot = [&](int x, int y) { canvas->FillRect(vcl::TRect{x0 + x, y0 + y, x0 + x + 2, y0 + y + 2}); };
  // An index that matches no case leaves the frame as the key-coloured fill, which TransparentBlt
  // then leaves out.
  switch (glyph) {
    case dgDocument:
      line(3, 1, 10, 1);
      line(10, 1, 13, 4);
      line(13, 4, 13, 15);
      line(13, 14, 3, 14);
      line(3, 14, 3, 1);
      line(10, 1, 10, 4);
      line(10, 4, 13, 4);
      // Three text lines, at rows 6, 8 and 10.
      for (int y = 6; y <= 11; y += 2) line(5, y, 11, y);
      break;
    case dgFolder:
      line(1, 4, 6, 4);
      line(6, 4, 7, 5);
      line(7, 5, 14, 5);
      box(1, 6, 15, 14);
      line(1, 4, 1, 6);
      break;
    case dgCalendar:
      box(1, 2, 15, 15);
      canvas->FillRect(vcl::TRect{x0 + 1, y0 + 2, x0 + 15, y0 + 5});
      // Six dots in two rows (y 7 and 11) and three columns (x 3, 7 and 11).
      for (int y = 7; y <= 11; y += 4)
        for (int x = 3; x <= 11; x += 4) dot(x, y);
      break;
    case dgEllipsis:
      for (int x = 3; x <= 11; x += 4) dot(x, 11);
      break;
    case dgCalculator:
      box(3, 1, 13, 15);
      box(5, 3, 11, 6);
      // A 3 by 3 grid of single-pixel keys at x 5, 7, 9 and y 8, 10, 12.
      for (int y = 8; y <= 12; y += 2)
        for (int x = 5; x <= 9; x += 2) canvas->FillRect(vcl::TRect{x0 + x, y0 + y, x0 + x + 1, y0 + y + 1});
      break;
    default:
      break;
  }
}

std::unique_ptr<vcl::TBitmap> MakeGlyphStrip(int32_t glyph) {
  auto strip = CreateBmp24(kGlyphSize * kGlyphFrames, kGlyphSize);
  vcl::TCanvas* canvas = strip->Canvas();
  // The key colour fills every pixel the glyph leaves unpainted, so DrawGlyphAt's TransparentBlt
  // with the same key shows only the ink.
  canvas->Brush()->SetColor(vcl::TColor(SkinKeyColor));
  canvas->FillRect(vcl::TRect{0, 0, strip->Width(), strip->Height()});
  // Normal, hot (brighter ink) and pressed (moved one pixel down and right).
  DrawGlyphFrame(canvas, glyph, 0, 0, vcl::TColor(0x404040));
  DrawGlyphFrame(canvas, glyph, kGlyphSize, 0, vcl::TColor(0xB05000));
  // The pressed frame starts at x 33 and y 1 instead of 32 and 0; anything reaching the frame's
  // last column or row falls past the strip's edge.
  DrawGlyphFrame(canvas, glyph, 2 * kGlyphSize + 1, 1, vcl::TColor(0x202020));
  return strip;
}

// Function-local static: the five slots start empty and are filled one by one by DefaultGlyph.
std::array<std::unique_ptr<vcl::TBitmap>, 5>& DefaultGlyphStrips() {
  static std::array<std::unique_ptr<vcl::TBitmap>, 5> strips;
  return strips;
}

}  // namespace

// Always 5, the array's fixed size, whether or not the strips have been built yet.
int32_t DefaultGlyphCount() { return int32_t(DefaultGlyphStrips().size()); }

// Out-of-range indexes give null; a strip is built on its first request and reused after that, and
// the array keeps ownership of the pointer it returns.
vcl::TBitmap* DefaultGlyph(int32_t index) {
  auto& strips = DefaultGlyphStrips();
  if (index < 0 || index >= int32_t(strips.size())) return nullptr;
  if (!strips[size_t(index)]) strips[size_t(index)] = MakeGlyphStrip(index);
  return strips[size_t(index)].get();
}

// ---- TsEditButton ----------------------------------------------------------------------------

TsEditButton::TsEditButton(TsCustomComboEdit* edit) : TsSpeedButton(edit), edit_(edit) {
  SkinData()->SetSkinSection("SPEEDBUTTON_SMALL");
  // Bit mask of the animated events: only entering and leaving the button animate.
  SetAnimatEvents(TacAnimatEvents((1 << aeMouseEnter) | (1 << aeMouseLeave)));
  SetCursor(vcl::crArrow);
  SetAlign(vcl::alRight);
  // Starting width only; UpdateButton later sets the glyph width plus 2.
  SetWidth(22);
  SetFlat(true);
}

TsEditButton::~TsEditButton() = default;

// 2 while pressed, 1 while hovered, 0 otherwise: the frame order of the default strips and of
// ImageIndexFor.
int32_t TsEditButton::SkinState() const {
  if (state_ == vcl::bsDown) return 2;
  return MouseInControl() ? 1 : 0;
}

void TsEditButton::DrawGlyphAt(vcl::TCanvas* canvas, vcl::TPoint origin) {
  TsGlyphMode* mode = edit_->GlyphMode();
  const int32_t w = mode->GlyphWidth();
  const int32_t h = mode->GlyphHeight();
  // A zero-sized glyph (a currency edit, or no strip) draws nothing.
  if (w <= 0 || h <= 0) return;
  // A disabled button always draws the normal frame or image.
  const int32_t state = Enabled() ? SkinState() : 0;
  // Centred in the button: a 22-pixel button with a 16-pixel glyph gives x = origin.x + 3.
  const int32_t x = origin.x + (Width() - w) / 2;
  const int32_t y = origin.y + (Height() - h) / 2;
  if (mode->HasOwnImage()) {
    mode->Images()->Draw(canvas, x, y, mode->ImageIndexFor(state), Enabled());
    return;
  }
  vcl::TBitmap* strip = DefaultGlyph(edit_->DefaultGlyphIndex());
  if (!strip) return;
  // With a one-frame strip every state draws frame 0; with a default strip NumGlyphs is 48 / 16 =
  // 3, so the frame equals the state.
  const int32_t frame = std::min(state, mode->NumGlyphs() - 1);
  // Copies frame number `frame` from the strip, leaving out key-coloured pixels.
  TransparentBlt(canvas->Handle(), x, y, w, h, strip->Canvas()->Handle(), frame * w, 0, w, h, SkinKeyColor);
}

void TsEditButton::PrepareCache() {
  TsCommonData* link = SkinData();
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  TsCommonData* editLink = edit_->SkinData();
  // The button shows the edit's own image behind its glyph.
  if (editLink->CacheBitmap)
    BitBlt(cache->Canvas()->Handle(), 0, 0, Width(), Height(), editLink->CacheBitmap->Canvas()->Handle(), Left() + 2,
           Top() + 2, SRCCOPY);
  // Drawn after the background copy so the glyph lies over the edit's image.
  DrawGlyphAt(cache->Canvas(), vcl::TPoint{0, 0});
  // The cache is marked fresh here even without a disabled pass; the edit's Invalidate sets it
  // stale again.
  link->CacheStale = false;
  // The disabled look is blended against the edit's cache at the button's own offset, and only
  // when that cache exists.
  if (!Enabled() && editLink->CacheBitmap) {
    TsBackgroundInfo info{editLink->CacheBitmap.get(), Left() + 2, Top() + 2, 0, true};
    ApplyDisabledKind(cache, TsDisabledKind{dkBlended}, edit_, vcl::TPoint{0, 0}, info);
  }
}

void TsEditButton::PaintTo(HDC dc, vcl::TPoint point) {
  // Skinned: the cache is composed anew on every call, so the button follows the edit's current
  // cache.
  if (edit_->SkinData()->IsSkinned()) {
    PrepareCache();
    BitBlt(dc, point.x, point.y, Width(), Height(), SkinData()->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
  } else {
    // Unskinned: the window origin is shifted so the glyph lands at `point`, and RestoreDC undoes
    // that shift for the caller.
    const int saved = SaveDC(dc);
    SetWindowOrgEx(dc, -point.x, -point.y, nullptr);
    vcl::TCanvas canvas;
    canvas.SetHandle(dc);
    DrawGlyphAt(&canvas, vcl::TPoint{0, 0});
    // The DC is detached again before the temporary canvas ends.
    canvas.SetHandle(nullptr);
    RestoreDC(dc, saved);
  }
}

void TsEditButton::Paint() {
  // Width is 0 while the edit's ShowButton is off, and then nothing is painted.
  if (Width() <= 0) return;
  if (edit_->SkinData()->IsSkinned()) {
    // While AnimationInProgress is set the button leaves its area alone.
    if (AnimationInProgress) return;
    PrepareCache();
    BitBlt(Canvas()->Handle(), 0, 0, Width(), Height(), SkinData()->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    return;
  }
  vcl::TSpeedButton::Paint();  // the plain frame; the glyph comes from the glyph mode
  DrawGlyphAt(Canvas(), vcl::TPoint{0, 0});
}

// ---- TsGlyphMode -----------------------------------------------------------------------------

TsGlyphMode::TsGlyphMode(TsCustomComboEdit* edit, TsEditButton* button) : edit_(edit), button_(button) {}
TsGlyphMode::~TsGlyphMode() = default;

void TsGlyphMode::SetImages(vcl::TCustomImageList* value) {
  if (images_ == value) return;
  // A list given here registers the edit for its removal; the edit's Notification then clears
  // Images.
  images_ = value;
  if (value) value->FreeNotification(edit_);
  UpdateButton();
}

void TsGlyphMode::SetImageIndex(int32_t value) {
  // Only the normal index decides HasOwnImage and the glyph size, so only this setter resizes the
  // button.
  imageIndex_ = value;
  UpdateButton();
}
void TsGlyphMode::SetImageIndexHot(int32_t value) { imageIndexHot_ = value; }
void TsGlyphMode::SetImageIndexPressed(int32_t value) { imageIndexPressed_ = value; }

void TsGlyphMode::SetBlend(int32_t value) {
  // Kept in 0 to 100: 150 becomes 100, -5 becomes 0.
  blend_ = std::clamp(value, 0, 100);
  button_->Invalidate();
}

void TsGlyphMode::SetGrayed(bool value) {
  grayed_ = value;
  button_->Invalidate();
}

// The hint is stored on the button itself.
std::string TsGlyphMode::Hint() const { return button_->Hint(); }
void TsGlyphMode::SetHint(const std::string& value) { button_->SetHint(value); }

// An image is used only with a list and a normal index inside it; otherwise the default strip
// applies.
bool TsGlyphMode::HasOwnImage() const { return images_ && imageIndex_ >= 0 && imageIndex_ < images_->Count(); }

int32_t TsGlyphMode::ImageIndexFor(int32_t state) const {
  // State 2 picks the pressed index, 1 the hot one, 0 the normal one.
  const int32_t index = state == 2 ? imageIndexPressed_ : state == 1 ? imageIndexHot_ : imageIndex_;
  // An unset or out-of-range state index falls back to the normal one: hot -1 with normal 4 draws
  // image 4.
  return images_ && index >= 0 && index < images_->Count() ? index : imageIndex_;
}

int32_t TsGlyphMode::NumGlyphs() const {
  if (HasOwnImage()) return 1;
  vcl::TBitmap* strip = DefaultGlyph(edit_->DefaultGlyphIndex());
  // A strip whose width is not a whole multiple of its height counts as one frame.
  if (!strip || strip->Height() == 0 || strip->Width() % strip->Height() != 0) return 1;
  return strip->Width() / strip->Height();
}

int32_t TsGlyphMode::GlyphWidth() const {
  // A currency edit has no glyph: the button draws nothing and KeyDown ignores the click key.
  if (edit_->SkinData()->ControlCode == ccCurrencyEdit) return 0;
  if (HasOwnImage()) return images_->Width();
  vcl::TBitmap* strip = DefaultGlyph(edit_->DefaultGlyphIndex());
  // One frame's width: 48 / 3 = 16.
  return strip ? strip->Width() / NumGlyphs() : 0;
}

int32_t TsGlyphMode::GlyphHeight() const {
  if (HasOwnImage()) return images_->Height();
  vcl::TBitmap* strip = DefaultGlyph(edit_->DefaultGlyphIndex());
  return strip ? strip->Height() : 0;
}

void TsGlyphMode::UpdateButton() {
  // A hidden button keeps the width 0 that Invalidate gave it.
  if (!edit_->ShowButton()) return;
  // A 16-pixel glyph gives an 18-pixel button.
  button_->SetWidth(GlyphWidth() + 2);
  button_->SetNumGlyphs(std::clamp(NumGlyphs(), 1, 4));
  button_->Invalidate();
}

// ---- TsCustomComboEdit -----------------------------------------------------------------------

TsCustomComboEdit::TsCustomComboEdit(vcl::TComponent* owner) : TsMaskEdit(owner) {
  SkinData()->ControlCode = ccComboEdit;
  SetAutoSize(false);
  // Owned by and parented to the edit; the alRight set in its constructor keeps it at the right
  // edge.
  button_ = new TsEditButton(this);
  // Made here again on reading: form data never writes it.
  button_->SetSubComponent(true);
  button_->SetParent(this);
  button_->SetVisible(true);
  // Clicks go through DoButtonClick, so a read-only edit ignores them.
  button_->OnClick = [this](vcl::TObject*) { DoButtonClick(); };
  // The glyph mode needs the button, so it is made after it.
  glyphMode_ = std::make_unique<TsGlyphMode>(this, button_);
  SetHeight(21);
}

TsCustomComboEdit::~TsCustomComboEdit() {
  OnKeyDown = nullptr;
  glyphMode_.reset();
  // The click no longer reaches the edit once its destruction has begun.
  if (button_) button_->OnClick = nullptr;
}

void TsCustomComboEdit::AfterConstruction() {
  TsMaskEdit::AfterConstruction();
  // The skin data is prepared after construction and again after streaming in Loaded.
  SkinData()->Loaded();
}

void TsCustomComboEdit::Loaded() {
  TsMaskEdit::Loaded();
  SkinData()->Loaded();
  GrowToFont();
  UpdateEditRect();
}

void TsCustomComboEdit::CreateWnd() {
  TsMaskEdit::CreateWnd();
  // The formatting rectangle belongs to the window, so a new window needs it set again.
  GrowToFont();
  UpdateEditRect();
}

// The edit keeps its fixed height (it does not size itself), but never below one line of its
// font and the frame: read from form data at a raised dpi, its font grows while the height
// stays as stored, and the text would show cut through the middle.
void TsCustomComboEdit::GrowToFont() {
  // Skipped during streaming; Loaded calls it once the values are read.
  if (ComponentState().Contains(vcl::csLoading)) return;
  int width = Width(), needed = Height();
  // Grows only: height 21 with 25 needed becomes 25, while 30 with 25 needed stays 30.
  if (TsMaskEdit::CanAutoSize(width, needed) && needed > Height()) SetHeight(needed);
}

void TsCustomComboEdit::CreateParams(vcl::TCreateParams& params) {
  TsMaskEdit::CreateParams(params);
  // A multi-line edit takes a formatting rectangle, which leaves room for the button.
  params.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
  // The alignment bits are cleared first so that only one of them remains; left alignment sets
  // neither.
  params.Style &= ~DWORD(ES_RIGHT | ES_CENTER);
  if (editAlignment_ == vcl::taRightJustify) params.Style |= ES_RIGHT;
  if (editAlignment_ == vcl::taCenter) params.Style |= ES_CENTER;
}

void TsCustomComboEdit::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TsMaskEdit::Notification(component, operation);
  // Drops the image list or the popup when either is being freed, so neither pointer outlives its
  // component.
  if (operation == vcl::opRemove && glyphMode_ && component == glyphMode_->Images()) glyphMode_->SetImages(nullptr);
  if (operation == vcl::opRemove && component == popup_) popup_ = nullptr;
}

void TsCustomComboEdit::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  // The inner edit refuses typing when either ReadOnly is set or DirectInput is off: DirectInput
  // off alone still lets the button work.
  TsMaskEdit::SetReadOnly(value || !directInput_);
}

void TsCustomComboEdit::SetDirectInput(bool value) {
  // Unlike SetReadOnly this applies even when the value is unchanged.
  TsMaskEdit::SetReadOnly(!value || readOnly_);
  directInput_ = value;
}

void TsCustomComboEdit::SetEditAlignment(vcl::TAlignment value) {
  if (editAlignment_ == value) return;
  editAlignment_ = value;
  // The alignment is a window style, so only a new window shows it.
  if (HandleAllocated()) RecreateWnd();
  Invalidate();
}

void TsCustomComboEdit::SetShowButton(bool value) {
  if (showButton_ == value) return;
  showButton_ = value;
  Invalidate();
  // The text area's right edge moves with the button's space.
  UpdateEditRect();
}

void TsCustomComboEdit::SetDisabledKind(TsDisabledKind value) {
  if (value == DisabledKind()) return;
  TsMaskEdit::SetDisabledKind(value);
}

void TsCustomComboEdit::SetDefaultGlyphIndex(int32_t value) {
  defaultGlyph_ = value;
  glyphMode_->UpdateButton();
}

// The width the text area gives up; 0 while the button is hidden.
int32_t TsCustomComboEdit::ButtonSpace() { return showButton_ ? button_->Width() : 0; }

bool TsCustomComboEdit::PopupVisible() const { return popup_ && popup_->Visible(); }

void TsCustomComboEdit::Invalidate() {
  TsMaskEdit::Invalidate();
  if (!button_ || !glyphMode_) return;
  // The button's cache goes stale with the edit's, except during a global skin change.
  if (!GlobalSkinChanging) button_->SkinData()->CacheStale = true;
  if (showButton_) {
    // Set to the bare glyph width here; UpdateButton then adds 2, so a 16-pixel glyph ends at 18.
    button_->SetWidth(glyphMode_->GlyphWidth());
    button_->SetVisible(true);
  } else {
    button_->SetVisible(false);
    button_->SetWidth(0);
  }
  glyphMode_->UpdateButton();
}

void TsCustomComboEdit::UpdateEditRect() {
  // EM_SETRECTNP needs a window, and the sizes need a parent.
  if (!Parent() || !HandleAllocated()) return;
  // A 120-pixel client with an 18-pixel button leaves text from 0 to 102.
  RECT rect{0, 0, ClientWidth() - ButtonSpace(), ClientHeight()};
  SendMessageA(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

void TsCustomComboEdit::DoButtonClick() {
  // The click key also comes through here, so a read-only edit ignores it too.
  if (ReadOnly()) return;
  ButtonClick();
}

void TsCustomComboEdit::ButtonClick() {
  // The handler may free the edit: its popup goes with it.
  if (!vcl::FireEventWatching(OnButtonClick, {AliveFlag()}, this)) return;
  if (PopupVisible())
    PopupCloseUp();
  else
    PopupDropDown(true);
}

void TsCustomComboEdit::SelectAllText() {
  // An empty text is left alone.
  if (HandleAllocated() && !Text().empty()) SendMessageA(Handle(), EM_SETSEL, 0, -1);
}

void TsCustomComboEdit::PopupDropDown(bool disableEdit) {
  // No popup, a read-only edit or a popup already shown: nothing to do.
  if (!popup_ || ReadOnly() || PopupVisible()) return;
  popup_->SetVisible(false);
  // The popup width is given in pixels at 96 dpi, as the popup's own layout is: at a raised dpi
  // the popup grows with it, or its right-hand part is cut off.
  const int32_t popupWidth = MulDiv(popupWidth_, vcl::Screen ? vcl::Screen->PixelsPerInch() : 96, 96);
  popup_->SetWidth(popupWidth);
  // The window's own corner, not its client area's.
  RECT window{};
  // Without a window the rectangle stays all zero.
  if (HandleAllocated()) GetWindowRect(Handle(), &window);
  int32_t x = window.left;
  const int32_t y0 = window.top;
  // The work area of the monitor showing the edit: the primary's would pull a popup dropped on
  // another monitor (left of the primary, at negative coordinates, or past its right edge) away
  // from its edit, onto the primary.
  RECT desktop{};
  if (vcl::Screen)
    desktop = HandleAllocated() ? vcl::Screen->MonitorWorkAreaRect(Handle()) : vcl::Screen->WorkAreaRect();
  else
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
  const int32_t popupHeight = popup_->Height();
  int32_t y = y0 + Height();
  // Below the edit unless that runs past the work area's bottom, then above it.
  if (y + popupHeight > desktop.bottom) y = y0 - popupHeight;
  if (popupAlign_ == epaRight) {
    x = x + Width() - popupWidth;
    // Right edges aligned; if that puts the left edge past the work area, back to left edges: edit
    // at 100, width 120, popup 300 gives -80, so with the work area starting at 0 it returns to
    // 100.
    if (x < desktop.left) x = x + popupWidth - Width();
  } else if (x + popupWidth > desktop.right) {
    // A left-aligned popup that runs past the right edge is right-aligned instead.
    x = x + Width() - popupWidth;
  }
  x = std::max<int32_t>(x, desktop.left);
  // Applied after the left clamp, so a popup wider than the work area keeps its right edge inside
  // and its left edge goes past.
  if (x + popupWidth > desktop.right) x = desktop.right - popupWidth;
  if (vcl::TCustomForm* form = vcl::GetParentForm(this)) {
    // On a stay-on-top parent form, a popup that is a TForm is made stay-on-top too.
    if (auto* popupForm = dynamic_cast<vcl::TForm*>(popup_); popupForm && form->FormStyle() == vcl::fsStayOnTop)
      popupForm->SetFormStyle(vcl::fsStayOnTop);
  }
  popup_->SetBounds(x, y, popupWidth, popupHeight);
  popup_->Show();
  // An owned popup stays above its owner form; it only needs to come to the front.
  if (popup_->HandleAllocated())
    SetWindowPos(popup_->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void TsCustomComboEdit::PopupCloseUp() {
  // Closes only a popup that is shown.
  if (PopupVisible()) popup_->Close();
}

void TsCustomComboEdit::Change() {
  // No change events while the popup is open.
  if (!PopupVisible()) TsMaskEdit::Change();
}

void TsCustomComboEdit::KeyDown(WORD& key, vcl::TShiftState shift) {
  vcl::TShiftState modifiers;
  if (shift.Contains(vcl::ssShift)) modifiers.Include(vcl::ssShift);
  if (shift.Contains(vcl::ssCtrl)) modifiers.Include(vcl::ssCtrl);
  if (shift.Contains(vcl::ssAlt)) modifiers.Include(vcl::ssAlt);
  // Alt+Down becomes scAlt | VK_DOWN, the default ClickKey; other shift flags, such as mouse
  // buttons, are left out.
  const vcl::TShortCut pressed = vcl::TShortCut(key | (modifiers.Contains(vcl::ssShift) ? vcl::scShift : 0) |
                                                (modifiers.Contains(vcl::ssCtrl) ? vcl::scCtrl : 0) |
                                                (modifiers.Contains(vcl::ssAlt) ? vcl::scAlt : 0));
  // OnKeyDown, and OnButtonClick after it, may free the edit: the key ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsMaskEdit::KeyDown(key, shift);
  if (!*alive) return;
  // A key already zeroed by OnKeyDown, no click key set, or no glyph: the key does not click.
  if (key != 0 && clickKey_ != vcl::scNone && pressed == clickKey_ && glyphMode_->GlyphWidth() > 0) {
    DoButtonClick();
    // Zeroed so the key goes no further.
    key = 0;
    if (!*alive) return;
  }
  // The formatting rectangle is set again after each key.
  UpdateEditRect();
}

void TsCustomComboEdit::KeyPress(char& key) {
  if (key == '\r' || key == '\x1b') {
    // The form's default and cancel buttons act on Enter and Esc first.
    if (vcl::TCustomForm* form = vcl::GetParentForm(this))
      if (form->Perform(vcl::CM_DIALOGKEY, WPARAM(static_cast<unsigned char>(key)), 0) != 0) {
        // The form handled the key, so the edit drops it.
        key = 0;
        return;
      }
  }
  if (key == '\r') {
    TsMaskEdit::KeyPress(key);
    // The edit is multi-line, so Enter is dropped after the base class sees it, to keep a line
    // break out of the text.
    key = 0;
    return;
  }
  TsMaskEdit::KeyPress(key);
}

void TsCustomComboEdit::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (!GlobalSkinChanging) SkinData()->CacheStale = true;
  // The base class runs OnMouseDown, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsMaskEdit::MouseDown(button, shift, x, y);
  if (!*alive) return;
  // A click in the edit closes an open popup.
  if (PopupVisible()) PopupCloseUp();
  UpdateEditRect();
}

int32_t TsCustomComboEdit::CurrentState() {
  if (SkinData()->InHotState()) return 1;
  // Hot while the edit is hot or the mouse is over a visible button.
  return button_ && button_->Visible() && button_->MouseInControl() ? 1 : 0;
}

void TsCustomComboEdit::DrawButtonOver(HDC dc) {
  // Drawn at the button's position plus 2, the same offset TsEditButton::PrepareCache reads the
  // edit's cache from.
  if (button_ && button_->Visible() && showButton_)
    button_->PaintTo(dc, vcl::TPoint{button_->Left() + 2, button_->Top() + 2});
}

void TsCustomComboEdit::PaintHandler(HDC dc) {
  TsCommonData* link = SkinData();
  if (!link->IsSkinned()) {
    if (!HandleAllocated()) return;
    // Unskinned: the cache less a 3-pixel strip on each side goes to the DC origin, with a DC of
    // its own when none is given.
    PrepareCache();
    HDC target = dc ? dc : GetDC(Handle());
    BitBlt(target, 0, 0, Width() - 6, Height() - 6, link->CacheBitmap->Canvas()->Handle(), 3, 3, SRCCOPY);
    DrawButtonOver(target);
    if (!dc) ReleaseDC(Handle(), target);
    return;
  }
  PaintWholeCache(this, link, dc, false, [this] { PrepareCache(); }, [this](HDC target) {
    // The button is drawn here only in the normal state or into the animation DC; in the hot state
    // PaintBorder draws it.
    if (CurrentState() == 0 || target == AnimImageDC) DrawButtonOver(target);
  });
}

void TsCustomComboEdit::PaintBorder(HDC dc) {
  CopyBorderFromCache(dc, [this](HDC target) {
    if (CurrentState() != 0) DrawButtonOver(target);
  });
}

// Renders the text into the cache, inside the border and left of the button.
void TsCustomComboEdit::PaintText() {
  TsCommonData* link = SkinData();
  std::string text = ShownText();
  if (text.empty()) return;
  // A password character masks each character: "abc" shows as three of them.
  if (PasswordChar() != '\0') text = std::string(text.size(), PasswordChar());
  vcl::TCanvas* canvas = link->CacheBitmap->Canvas();
  canvas->Font()->Assign(Font());
  const int32_t a = BorderWidth();
  const vcl::TRect rect{a, a, Width() - a - ButtonSpace(), Height() - a};
  WriteSkinDataText(canvas, text, Enabled() || link->IsSkinned(), link->InHotState(), link,
                    uint32_t(AlignToDrawTextFlags(this, editAlignment_)) | DT_NOPREFIX, rect);
}

bool TsCustomComboEdit::ComboMessage(vcl::TMessage& message) {
  TsCommonData* link = SkinData();
  if (!link->IsSkinned()) return false;
  switch (message.Msg) {
    case WM_ERASEBKGND:
      if (!Visible()) return false;
      // While updating, the erase is swallowed and the paint marked pending.
      link->UpdatePending = link->IsUpdating();
      return link->UpdatePending;
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(message.WParam);
      link->UpdatePending = false;
      if (link->CacheStale) PrepareCache();
      PaintTransparentCorners(link, 0);
      const bool visible = button_->Visible();
      // The button is hidden while the edit paints and shown again by the scope guard, then
      // painted once explicitly after the border strips.
      button_->SetVisible(false);
      vcl::TScopeExit restore([&] { button_->SetVisible(visible); });
      PaintHandler(dc);
      CopyBorderStrips(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, BorderWidth());
      if (showButton_) button_->PaintTo(dc, vcl::TPoint{button_->Left() + 2, button_->Top() + 2});
      return true;
    }
    default:
      if (message.Msg == SM_ALPHACMD && HIWORD(message.WParam) == cmdGetBackground) {
        auto* request = reinterpret_cast<TsBackgroundRequest*>(message.LParam);
        link->ProvideBgInfo(*request, 0, nullptr);
        // Children get the background relative to the client area, past the border.
        request->OffsetX = BorderWidth();
        request->OffsetY = BorderWidth();
        message.Result = 1;
        return true;
      }
      return false;
  }
}

void TsCustomComboEdit::WndProc(vcl::TMessage& message) {
  switch (message.Msg) {
    case WM_PASTE:
    case WM_CUT:
      // Only typed input edits the text.
      if (!directInput_ || ReadOnly()) return;
      break;
    case vcl::CM_CANCELMODE: {
      auto* sender = reinterpret_cast<vcl::TControl*>(message.LParam);
      // Cancel-mode from the edit, its button, the popup or a control inside the popup leaves the
      // popup open; from anything else it closes it.
      bool inside = sender == this || sender == button_ || sender == popup_;
      if (auto* win = dynamic_cast<vcl::TWinControl*>(popup_); win && sender && !inside)
        inside = win->ContainsControl(sender);
      if (!inside) PopupCloseUp();
      break;
    }
    case vcl::CM_FOCUSCHANGED:
      // Focus moving to another control closes the popup.
      if (reinterpret_cast<vcl::TControl*>(message.LParam) != this) PopupCloseUp();
      break;
    default:
      break;
  }
  // Skinned erase, print and background requests stop here.
  if (ComboMessage(message)) return;
  // A handler the message runs (OnButtonClick from the click key) may free the edit.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsMaskEdit::WndProc(message);
  if (!*alive) return;
  TsCommonData* link = SkinData();
  switch (message.Msg) {
    case vcl::CM_FONTCHANGED:
      // A new font may need a taller edit and a new text area.
      GrowToFont();
      UpdateEditRect();
      break;
    case WM_SIZE:
      UpdateEditRect();
      break;
    case WM_SETFOCUS:
      if (AutoSelect()) SelectAllText();
      break;
    case vcl::CM_ENABLEDCHANGED:
      button_->SetEnabled(Enabled());
      break;
    case vcl::CM_EXIT:
      Repaint();
      break;
    default:
      // Skin changes from this edit's own manager go on to the button, and the text area is set
      // again.
      if (message.Msg == SM_ALPHACMD) {
        const uint16_t command = HIWORD(message.WParam);
        if ((command == cmdSkinSet || command == cmdSkinRemoved || command == cmdSkinRefresh) &&
            message.LParam == LPARAM(link->GetSkinManager())) {
          button_->Perform(message.Msg, message.WParam, message.LParam);
          UpdateEditRect();
        } else if (command == cmdGetStale) {
          // Answers 0 for cmdGetStale.
          message.Result = 0;
        }
      }
      break;
  }
}

VCL_PUBLISHED(TsGlyphMode, p) {
  using C = TsGlyphMode;
  p.Integer("Blend", &C::Blend, &C::SetBlend, 0)
      .Bool("Grayed", &C::Grayed, &C::SetGrayed, false)
      .String("Hint", &C::Hint, &C::SetHint)
      .Component("Images", &C::Images, &C::SetImages)
      .Integer("ImageIndex", &C::ImageIndex, &C::SetImageIndex, -1)
      .Integer("ImageIndexHot", &C::ImageIndexHot, &C::SetImageIndexHot, -1)
      .Integer("ImageIndexPressed", &C::ImageIndexPressed, &C::SetImageIndexPressed, -1);
}

VCL_PUBLISHED(TsEditButton, p) { (void)p; }

VCL_PUBLISHED(TsCustomComboEdit, p) {
  using C = TsCustomComboEdit;
  p.Bool("ShowButton", &C::ShowButton, &C::SetShowButton, true)
      // The edit keeps the height it is given, to hold its button.
      .Bool("AutoSize", &C::AutoSize, &C::SetAutoSize, false)
      .Integer("ClickKey", &C::ClickKey, &C::SetClickKey, vcl::scAlt | VK_DOWN)
      .Object("GlyphMode", &C::GlyphMode, nullptr)
      .Bool("DirectInput", &C::DirectInput, &C::SetDirectInput, true)
      .Bool("ReadOnly", &C::ReadOnly, &C::SetReadOnly, false)
      .Event("OnButtonClick", &C::OnButtonClick);
}

}  // namespace skin
