// TsSkinProvider: every size and rectangle of the skinned frame, in the coordinates of the frame
// image (the window's top-left is its origin, moved by the shadow margins of an extended
// border), the hit test, the window region and the maximised size.
#include <algorithm>
#include <cstdlib>

#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/scroll_wnd.h"
#include "skin/forms/border_form.h"
#include "skin/forms/skin_provider.h"
#include "skin/forms/title_button_hit.h"

namespace skin {

namespace {

int32_t Metric(int index) { return GetSystemMetrics(index); }

// Without a handle the rectangle stays all zero, so callers get zero sizes rather than a failure.
vcl::TRect ScreenRect(HWND wnd) {
  vcl::TRect r{};
  if (wnd) GetWindowRect(wnd, &r);
  return r;
}

}  // namespace

// ---- The form and its window ----

int32_t TsSkinProvider::FormWidth() const { return form_ ? form_->Width() : 0; }
int32_t TsSkinProvider::FormHeight() const { return form_ ? form_->Height() : 0; }

// Uses the live window's screen rectangle when there is a handle. Before the handle exists it
// falls back to the form's own Left/Top/Width/Height, and with no form it returns an empty
// rectangle, so WindowWidth and WindowHeight are then zero.
vcl::TRect TsSkinProvider::WindowRect() const {
  if (HWND wnd = FormHandle()) return ScreenRect(wnd);
  return form_ ? vcl::Bounds(form_->Left(), form_->Top(), form_->Width(), form_->Height()) : vcl::TRect{};
}

int32_t TsSkinProvider::WindowWidth() const {
  vcl::TRect r = WindowRect();
  return r.right - r.left;
}

int32_t TsSkinProvider::WindowHeight() const {
  vcl::TRect r = WindowRect();
  return r.bottom - r.top;
}

// GetClientRect reports a client rectangle with a zero origin, so the right edge alone is the
// width; with no handle the zeroed rectangle gives 0.
int32_t TsSkinProvider::ClientWidth() const {
  vcl::TRect r{};
  if (HWND wnd = FormHandle()) GetClientRect(wnd, &r);
  return r.right - r.left;
}

int32_t TsSkinProvider::ClientHeight() const {
  vcl::TRect r{};
  if (HWND wnd = FormHandle()) GetClientRect(wnd, &r);
  return r.bottom - r.top;
}

int32_t TsSkinProvider::FormBorderWidthProp() const { return form_ ? form_->BorderWidth() : 0; }

bool TsSkinProvider::Iconic() const {
  HWND wnd = FormHandle();
  return wnd && IsIconic(wnd);
}

bool TsSkinProvider::Zoomed() const {
  HWND wnd = FormHandle();
  return wnd && IsZoomed(wnd);
}

// A null handle reads as style 0, so every style test built on this answers false before the
// window exists.
static LONG_PTR StyleOf(HWND wnd) { return wnd ? GetWindowLongPtrA(wnd, GWL_STYLE) : 0; }

// ---- Borders and title ----

int32_t TsSkinProvider::WndBorderWidth(bool ext) const {
  // With an extended border the skin's BorderWidth wins unless the skin leaves it at zero.
  // Otherwise the platform metric is chosen from the style: WS_THICKFRAME is tested first, so a
  // sizeable frame gives SM_CXFRAME; a plain WS_BORDER gives SM_CXDLGFRAME; and no frame gives 0.
  if (ext && HasExtBorder()) {
    TsSkinManager* manager = Manager();
    if (manager && manager->SkinData()->BorderWidth != 0) return manager->SkinData()->BorderWidth;
  }
  LONG_PTR style = StyleOf(FormHandle());
  if (style & WS_THICKFRAME) return Metric(SM_CXFRAME);
  if (style & WS_BORDER) return Metric(SM_CXDLGFRAME);
  return 0;
}

// With an extended border the platform's own frame counts as zero here, so sums built on this
// leave it out.
int32_t TsSkinProvider::WndSysBorderWidth(bool ext) const { return HasExtBorder() ? 0 : WndBorderWidth(ext); }

int32_t TsSkinProvider::ExtTitleHeight() const {
  TsSkinManager* manager = Manager();
  return HasExtBorder() && manager ? manager->SkinData()->TitleHeight : 0;
}

int32_t TsSkinProvider::ExtBorderWidth() const {
  TsSkinManager* manager = Manager();
  return HasExtBorder() && manager ? manager->SkinData()->BorderWidth : 0;
}

// How much taller the skinned title is than the platform caption plus its frame. For example, a
// skin title of 30, a system caption of 23 and a frame of 4 give 3; the result can be negative
// when the skin title is shorter.
int32_t TsSkinProvider::ExtTitleExcess() const {
  return HasExtBorder() ? CaptionHeight(true) - CaptionHeight(false) - WndBorderWidth(false) : 0;
}

// For example, a skin border of 8 over a system frame of 4 gives an excess of 4 on each side.
int32_t TsSkinProvider::ExtBorderExcess() const {
  return HasExtBorder() ? WndBorderWidth(true) - WndBorderWidth(false) : 0;
}

// Returns the title band height, or 0 when there is no form, no border or no full WS_CAPTION. An
// iconic window always gets a caption.
int32_t TsSkinProvider::CaptionHeight(bool useSkin) const {
  if (!form_) return 0;
  LONG_PTR style = StyleOf(FormHandle());
  bool iconic = Iconic();
  if (!((HasBorder() && (style & WS_CAPTION) == WS_CAPTION) || iconic)) return 0;
  int32_t r = useSkin ? ExtTitleHeight() : 0;
  vcl::TFormBorderStyle bs = form_->BorderStyle();
  // Tool-window styles use the small caption metric, but only while the window is not iconic.
  int32_t system = (bs == vcl::bsToolWindow || bs == vcl::bsSizeToolWin) && !iconic ? Metric(SM_CYSMCAPTION)
                                                                                    : Metric(SM_CYCAPTION);
  // A short title is at least the system caption plus 4. For example, a system caption of 23 with
  // no skin title gives 27, while a skin title of 30 keeps 30. Otherwise a non-zero skin title
  // replaces the system height.
  if (ShortTitle) return std::max(r, system + 4);
  return r != 0 ? r : system;
}

// An MDI child counts as bordered even when its border style is bsNone.
bool TsSkinProvider::HasBorder() const {
  return form_ && (form_->BorderStyle() != vcl::bsNone || form_->FormStyle() == vcl::fsMDIChild);
}

// Only single and sizeable border styles get the large title buttons.
bool TsSkinProvider::HasBigButtons() const {
  return form_ && (form_->BorderStyle() == vcl::bsSingle || form_->BorderStyle() == vcl::bsSizeable);
}

bool TsSkinProvider::HasThickFrame() const { return (StyleOf(FormHandle()) & WS_THICKFRAME) != 0; }

bool TsSkinProvider::ShowsTitleIcon() const {
  HWND wnd = FormHandle();
  return HasBigButtons() && showAppIcon_ && wnd && GetSystemMenu(wnd, FALSE) != nullptr;
}

// Maps a caption height to an icon size. Heights from -100 to 8 give 1, heights from 9 to 16 give
// 8, and everything else, including heights below -100, gives 16. For example, a caption of 23
// gives 16 and a caption of 12 gives 8.
int32_t TsSkinProvider::IconSizeForCaption(int32_t height) {
  if (height >= -100 && height <= 8) return 1;
  if (height >= 9 && height <= 16) return 8;
  return 16;
}

int32_t TsSkinProvider::TitleIconWidth() const {
  if (!ShowsTitleIcon()) return 0;
  // An explicit title icon size wins; 0 means it is derived from the skinned caption height.
  return titleIcon_->Width() != 0 ? titleIcon_->Width() : IconSizeForCaption(CaptionHeight(true));
}

int32_t TsSkinProvider::TitleIconHeight() const {
  if (!ShowsTitleIcon()) return 0;
  return titleIcon_->Height() != 0 ? titleIcon_->Height() : IconSizeForCaption(CaptionHeight(true));
}

// The sides use the full window border, but the bottom uses WndSysBorderWidth. With an extended
// border the bottom is therefore only the form's BorderWidth property.
int32_t TsSkinProvider::SideBorderWidth(bool ext) const { return WndBorderWidth(ext) + FormBorderWidthProp(); }

int32_t TsSkinProvider::BottomBorderHeight(bool ext) const {
  return WndSysBorderWidth(ext) + FormBorderWidthProp();
}

// ---- Menu line ----

bool TsSkinProvider::MenuPresent() const {
  // Auto-merged menus, MDI children and dialogs never get a menu line, and neither does a menu
  // with no items.
  if (!form_ || !form_->Menu()) return false;
  vcl::TMainMenu* menu = form_->Menu();
  return !menu->AutoMerge() && menu->Items()->Count() > 0 && form_->FormStyle() != vcl::fsMDIChild &&
         form_->BorderStyle() != vcl::bsDialog;
}

bool TsSkinProvider::MenuLineVisible() const {
  if (!MenuPresent()) return false;
  vcl::TMenuItem* items = form_->Menu()->Items();
  for (int i = 0; i < items->Count(); ++i)
    if (items->Items(i)->Visible()) return true;
  return false;
}

// Height of a single menu line whenever a menu is present, whether or not any of its items is
// visible.
int32_t TsSkinProvider::MenuLineHeight() const { return MenuPresent() ? Metric(SM_CYMENU) - 1 : 0; }

// Cached in menuLineCount_, where -1 means not yet computed. Every other value is returned
// unchanged until something sets the cache back to -1. The method simulates wrapping the skinned
// menu items across lines inside the frame's inner width.
int32_t TsSkinProvider::MenuLineCount() {
  if (menuLineCount_ != -1) return menuLineCount_;
  int32_t count = 1;
  int32_t left = WndBorderWidth(true);
  int32_t x = left;
  HWND wnd = FormHandle();
  // Without a handle, or with an auto-merged menu, the count stays 1 and is cached as such.
  if (form_ && form_->Menu() && !form_->Menu()->AutoMerge() && wnd) {
    HMENU bar = GetMenu(wnd);
    // The inner width of the form: form width less the window border and the BorderWidth property
    // on both sides.
    int32_t limit = FormWidth() - 2 * WndBorderWidth(true) - 2 * FormBorderWidthProp();
    const int offset = MdiMenuItemOffset();
    // A maximised child's icon takes the first place.
    if (offset && ChildButtonsShown() && bar) {
      vcl::TRect r{};
      if (GetMenuItemRect(wnd, bar, 0, &r)) x += r.right - r.left;
    }
    const std::vector<vcl::TMenuItem*> items = MenuBarItems();
    for (size_t i = 0; i < items.size(); ++i) {
      vcl::TMenuItem* item = items[i];
      // The platform places every shown item; only the ones the skinned line draws count.
      const int index = offset + int(i);
      if (!item->OnAdvancedDrawItem || !item->OnMeasureItem) continue;
      vcl::TRect r{};
      if (!bar || !GetMenuItemRect(wnd, bar, UINT(index), &r)) continue;
      int32_t width = r.right - r.left;
      // An item that would cross the limit starts a new line. The check on x keeps a first item
      // wider than the limit on its own line instead of adding an empty one. For example, with
      // left 4, limit 300 and items 120 wide, x runs 4, 124, 244; the third item would reach 364,
      // so the count becomes 2 and x restarts at 4.
      if (x + width > limit && x != left) {
        ++count;
        x = left;
      }
      x += width;
    }
  }
  menuLineCount_ = count;
  return count;
}

// ---- Frame image ----

vcl::TRect TsSkinProvider::GetShadowMargins() const {
  // Without a border form there are no shadow margins.
  return borderForm_ ? borderForm_->GetShadowMargins() : vcl::TRect{0, 0, 0, 0};
}

// An iconic window uses its actual width. Otherwise the form width grows by the border excess on
// both sides, and the shadow margins are added in every case. For example, a form 800 wide with
// excess 4 and shadows of 10 gives 828.
int32_t TsSkinProvider::FrameImageWidth() const {
  vcl::TRect shadow = GetShadowMargins();
  int32_t width = Iconic() ? WindowWidth() : FormWidth() + (HasExtBorder() ? 2 * ExtBorderExcess() : 0);
  return width + shadow.left + shadow.right;
}

// Without an extended border the image is just the form height. Otherwise it adds the border
// excess, the title excess, both shadow margins, and one pixel when a menu line exists. For
// example, 600 + 4 + 3 + 20 + 1 = 628.
int32_t TsSkinProvider::FrameImageHeight() {
  if (Iconic()) return WindowHeight();
  if (!HasExtBorder()) return FormHeight();
  vcl::TRect shadow = GetShadowMargins();
  return ExtBorderExcess() + FormHeight() + ExtTitleExcess() + shadow.top + shadow.bottom +
         (MenuLineHeight() != 0 ? 1 : 0);
}

// Without an extended border the horizontal non-client space, less any vertical scroll bar, is
// split evenly. For example, a window 816 wide with a client 783 wide and a bar 17 wide gives (816
// - 783 - 17) / 2 = 8.
int32_t TsSkinProvider::ClientOffsetX() const {
  if (HasExtBorder()) return SideBorderWidth(true) + GetShadowMargins().left;
  return (WindowWidth() - ClientWidth() - ScrollBarThickness(SB_VERT)) / 2;
}

// Not const because MenuLineCount fills its cache. With an extended border the client starts below
// the skinned caption, every menu line, the BorderWidth property and the top shadow.
int32_t TsSkinProvider::ClientOffsetY() {
  if (HasExtBorder())
    return CaptionHeight(true) + MenuLineCount() * MenuLineHeight() + FormBorderWidthProp() + GetShadowMargins().top;
  // Without an extended border the bottom frame is subtracted only when WS_BORDER is set.
  int32_t bottom = (StyleOf(FormHandle()) & WS_BORDER) ? SideBorderWidth(true) : 0;
  return WindowHeight() - ClientHeight() - bottom - ScrollBarThickness(SB_HORZ);
}

// The scroll bars take their room inside the frame the platform reports (the skinned ones as
// the adapter reserves it when the window's non-client size is calculated, the platform's own
// until the adapter comes): that room is not frame.
int32_t TsSkinProvider::ScrollBarThickness(int kind) const {
  // Without the scroll adapter the platform's bar sizes are taken from the scroll styles. With the
  // adapter, a bar counts only if it exists, is shown and the provider is skinned.
  const TacScrollWnd* bars = scrollAdapter_;
  if (!bars) {
    const LONG_PTR style = StyleOf(FormHandle());
    if (kind == SB_HORZ) return (style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    return (style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  }
  const TacScrollBar* bar = kind == SB_HORZ ? bars->HorzBar.get() : bars->VertBar.get();
  if (!bar || !bar->Shown || !Skinned()) return 0;
  return bars->BarMetric(*bar, 1, false);
}

// With an extended border WndSysBorderWidth is zero, so the top frame is the skinned caption.
// Otherwise the top frame is the platform's non-client height less the bottom frame. For example,
// a window 656 high with a client 600 high, a caption, a bottom frame of 4 and a horizontal bar of
// 17 gives 56 - 4 - 17 = 35.
int32_t TsSkinProvider::TopFrameHeight() {
  int32_t result;
  if (HasExtBorder()) {
    result = WndSysBorderWidth(false) + CaptionHeight(true);
  } else {
    int32_t frame = WindowHeight() - ClientHeight();
    if (CaptionHeight(true) != 0)
      result = frame - BottomBorderHeight(true);
    else
      result = frame - ((StyleOf(FormHandle()) & WS_BORDER) ? BottomBorderHeight(true) : 0);
    // A horizontal bar lies inside what the platform counts as frame; the title worked out from
    // the caption with an extended border never held it.
    result -= ScrollBarThickness(SB_HORZ);
  }
  // Clamped because the subtractions can go below zero on frameless or unusual windows.
  result = std::max(result, 0);
  if (Iconic()) result += WndSysBorderWidth(false);
  return result;
}

vcl::TPoint TsSkinProvider::FrameOrigin() const {
  vcl::TRect r = WindowRect();
  return vcl::TPoint{r.left, r.top};
}

// Frame coordinates put the window's top-left corner at (0, 0).
vcl::TPoint TsSkinProvider::ScreenToFrame(int32_t x, int32_t y) const {
  vcl::TPoint origin = FrameOrigin();
  return vcl::TPoint{x - origin.x, y - origin.y};
}

// The border form's offsets then shift the point into frame image coordinates, which include the
// shadow margins.
vcl::TPoint TsSkinProvider::ScreenToImage(int32_t x, int32_t y) const {
  vcl::TPoint p = ScreenToFrame(x, y);
  if (borderForm_) {
    p.x += borderForm_->LeftOffset();
    p.y += borderForm_->TopOffset();
  }
  return p;
}

// ---- Title icon and buttons ----

vcl::TRect TsSkinProvider::TitleIconRect() const {
  // The icon sits after the border, the skin's left inset and the shadow. It is then centred
  // vertically between a point just above half the border and the bottom of the title. For
  // example, border 4, shadow 0, caption 30 and icon 16 give a top of 1, then 1 + (4 + 30 - 1 -
  // 16) / 2 = 9.
  TsSkinManager* manager = Manager();
  const TsSkinData* data = manager ? manager->SkinData() : nullptr;
  vcl::TRect shadow = GetShadowMargins();
  vcl::TRect r{};
  r.left = WndBorderWidth(true) + (data ? data->BiLeft : 0) + shadow.left;
  r.right = r.left + TitleIconWidth();
  r.top = WndBorderWidth(false) / 2 + shadow.top - 1;
  r.top += (WndSysBorderWidth(false) + CaptionHeight(true) + shadow.top - r.top - TitleIconHeight()) / 2;
  r.bottom = r.top + TitleIconHeight();
  // The skin's CenterOffset shifts the icon. When maximised with a different MaxHeight, the icon
  // also moves by half the height difference, less 2.
  if (HasExtBorder() && data) {
    int32_t dy = data->CenterOffset;
    if (Zoomed() && data->TitleHeight != data->MaxHeight) dy += (data->TitleHeight - data->MaxHeight) / 2 - 2;
    r.top += dy;
    r.bottom += dy;
  }
  return r;
}

// All title buttons share the close button's height. Without a valid close mask the height is 21.
// With an image it is half the image's height; otherwise it is the mask's frame height.
int32_t TsSkinProvider::ButtonHeight() const {
  TsSkinManager* manager = Manager();
  if (!manager || !manager->IsMaskIndexValid(ButtonClose.MaskIndex)) return 21;
  const TsMaskData& mask = manager->Masks[size_t(ButtonClose.MaskIndex)];
  if (mask.Image) return mask.Image->Height() / 2;
  return MaskFrameHeight(mask);
}

int32_t TsSkinProvider::ButtonWidth(const TitleButtonData& button) const {
  TsSkinManager* manager = Manager();
  if (!manager || !manager->IsMaskIndexValid(button.MaskIndex)) return 21;
  const TsMaskData& mask = manager->Masks[size_t(button.MaskIndex)];
  // The image is split evenly into ImageCount frames; a count of 0 gives width 0 instead of
  // dividing by zero.
  if (mask.Image) return mask.ImageCount > 0 ? mask.Image->Width() / mask.ImageCount : 0;
  return MaskFrameWidth(mask);
}

// The wider of the glyph (plus 2) and the skin's button plate, where the plate is 21 when no valid
// mask exists.
int32_t TsSkinProvider::UserButtonWidth(TsTitleButton* item) const {
  int32_t glyph = item->Glyph() && !item->Glyph()->Empty() ? item->Glyph()->Width() + 2 : 0;
  TsSkinManager* manager = Manager();
  int32_t plate = manager && manager->IsMaskIndexValid(titleButtonMask_)
                      ? MaskFrameWidth(manager->Masks[size_t(titleButtonMask_)])
                      : 21;
  return std::max(glyph, plate);
}

// Sums the same widths that LayoutTitleButtons lays out: the right inset, then close, then max,
// min and help with spacing. Max, min and help count only while close is shown. User buttons add
// an 8-pixel gap. For example, 2 + 45 + (30 + 1) + (30 + 1) = 109.
int32_t TsSkinProvider::ButtonsAreaWidth() {
  TsSkinManager* manager = Manager();
  const TsSkinData* data = manager ? manager->SkinData() : nullptr;
  int32_t space = data && HasBigButtons() ? data->BiSpace : 0;
  int32_t result = data ? data->BiRight : 0;
  if (systemMenu_ && systemMenu_->VisibleClose()) {
    result += ButtonWidth(ButtonClose);
    if (systemMenu_->VisibleMax()) result += ButtonWidth(ButtonMax) + space;
    if (systemMenu_->VisibleMin()) result += ButtonWidth(ButtonMin) + space;
    if (form_->BorderIcons().Contains(vcl::biHelp)) result += ButtonWidth(ButtonHelp) + space;
  }
  if (titleButtons_->Count() > 0) {
    result += 8;
    for (int i = 0; i < titleButtons_->Count(); ++i) result += UserButtonWidth(titleButtons_->Items(i)) + space;
  }
  return result;
}

// Max, min and help are counted only together with a visible close button, matching the layout.
int32_t TsSkinProvider::SystemButtonCount() {
  if (!systemMenu_ || !systemMenu_->VisibleClose()) return 0;
  return 1 + (systemMenu_->VisibleMax() ? 1 : 0) + (systemMenu_->VisibleMin() ? 1 : 0) +
         (form_->BorderIcons().Contains(vcl::biHelp) ? 1 : 0);
}

// The grip shows only in bottom-right mode, on a sizeable form that is not maximised.
bool TsSkinProvider::GripVisible() const {
  return gripMode_ == gmRightBottom && form_ && form_->WindowState() != vcl::wsMaximized && HasThickFrame();
}

// Places the grip image in the frame image's bottom-right corner, inset by the border, the shadow
// and one pixel. Without a valid grip mask its size counts as 0.
vcl::TPoint TsSkinProvider::GripPosition() {
  TsSkinManager* manager = Manager();
  int32_t mask = GlobalMask("GRIPIMAGE");
  int32_t w = 0, h = 0;
  if (manager && manager->IsMaskIndexValid(mask)) {
    w = MaskFrameWidth(manager->Masks[size_t(mask)]);
    h = MaskFrameHeight(manager->Masks[size_t(mask)]);
  }
  vcl::TRect shadow = GetShadowMargins();
  return vcl::TPoint{FrameImageWidth() - w - WndBorderWidth(true) - shadow.right - 1,
                     FrameImageHeight() - h - WndBorderWidth(true) - shadow.bottom - 1};
}

// Places buttons right to left, starting at the frame image's right edge less the right inset, the
// shadow and the border. Each placed button moves x left by its width plus the spacing. System
// buttons come first, then an 8-pixel gap, then user buttons. Child buttons are laid out last.
void TsSkinProvider::LayoutTitleButtons() {
  TsSkinManager* manager = Manager();
  const TsSkinData* data = manager ? manager->SkinData() : nullptr;
  vcl::TRect shadow = GetShadowMargins();
  bool big = HasBigButtons();
  int32_t space = data && big ? data->BiSpace : 0;
  int32_t x = FrameImageWidth() - (data ? data->BiRight : 0) - shadow.right - WndBorderWidth(true);
  int32_t height = ButtonHeight();

  auto top = [&](const TitleButtonData& button) {
    int32_t t;
    // Big icons with BiVAlign 1 hang from the top of the frame image, with extra shifts when the
    // window is zoomed.
    if (button.BigIcon && data && data->BiVAlign == 1) {
      t = shadow.top;
      if (Zoomed()) {
        if (form_->Constraints()->MaxWidth() == 0 && form_->Constraints()->MaxHeight() == 0)
          t += WndBorderWidth(false) - 1;
        if (HasExtBorder()) {
          if (data->TitleHeight != data->MaxHeight) t += data->TitleHeight - data->MaxHeight;
          if (data->BorderMode == 1) t += data->CenterOffset;
        }
      }
    } else {
      // Otherwise buttons are centred in the title band. For example, a frame of 0 (extended
      // border), a caption of 30 and a height of 21 give (0 + 30 - 21) / 2 = 4, plus the top
      // shadow.
      t = (WndSysBorderWidth(true) + CaptionHeight(true) - height) / 2 + shadow.top;
      if (HasExtBorder() && data) {
        if (data->BorderMode == 1) t += data->CenterOffset;
        if (Zoomed()) {
          t -= 2;
          if (data->TitleHeight != data->MaxHeight)
            t += (data->TitleHeight - data->MaxHeight - data->CenterOffset) / 2 - 2;
        }
        if (form_->WindowState() == vcl::wsMaximized) t += WndBorderWidth(false) / 2;
      }
      if (button.BigIcon && height < 16) t += 2;
    }
    return t;
  };
  auto place = [&](TitleButtonData& button, int32_t width) {
    button.Rect.right = x;
    button.Rect.left = x - width;
    button.Rect.top = top(button);
    button.Rect.bottom = button.Rect.top + height;
    x = button.Rect.left - space;
  };

  // Cleared first, so a system button hidden since the last layout keeps no stale rectangle for
  // the hit test.
  for (TitleButtonData* b : {&ButtonClose, &ButtonMax, &ButtonMin, &ButtonHelp}) b->Rect = vcl::TRect{};
  if (systemMenu_ && systemMenu_->VisibleClose()) {
    place(ButtonClose, ButtonWidth(ButtonClose));
    if (systemMenu_->VisibleMax()) place(ButtonMax, ButtonWidth(ButtonMax));
    if (systemMenu_->VisibleMin()) place(ButtonMin, ButtonWidth(ButtonMin));
    if (form_->BorderIcons().Contains(vcl::biHelp)) place(ButtonHelp, ButtonWidth(ButtonHelp));
  }
  if (titleButtons_->Count() > 0) {
    x -= 8;
    for (int i = 0; i < titleButtons_->Count(); ++i) {
      TsTitleButton* item = titleButtons_->Items(i);
      item->Data.Rect = vcl::TRect{};
      if (!item->Visible()) continue;
      // A MaskIndex of -1 means the button is not drawn from the skin's plate mask.
      item->Data.MaskIndex = item->UseSkinData() && manager && manager->IsMaskIndexValid(titleButtonMask_)
                                 ? titleButtonMask_
                                 : -1;
      // The code comes from the item's index, counting hidden items too, so each code stays tied
      // to one item position.
      item->Data.HitCode = kHitUserButton + i;
      item->Data.Rect.right = x;
      item->Data.Rect.left = x - UserButtonWidth(item);
      item->Data.Rect.top = top(item->Data);
      item->Data.Rect.bottom = item->Data.Rect.top + height;
      x = item->Data.Rect.left - space;
    }
  }
  LayoutChildButtons();
}

// ---- Hit test ----

int32_t TsSkinProvider::TitleButtonAt(vcl::TPoint framePoint, bool iconic) {
  // Without a system menu only the Help flag is filled in here.
  TitleButtonsShown shown;
  if (systemMenu_) {
    shown.Close = systemMenu_->VisibleClose();
    shown.Max = systemMenu_->VisibleMax();
    shown.Min = systemMenu_->VisibleMin();
    // Maximise acts when it is enabled, or when restore is enabled and the window is not iconic.
    // Minimise always acts on an iconic window.
    shown.MaxActs = systemMenu_->EnabledMax() || (systemMenu_->EnabledRestore() && !iconic);
    shown.MinActs = iconic || systemMenu_->EnabledMin();
  }
  shown.Help = form_->BorderIcons().Contains(vcl::biHelp);
  const int32_t code = SystemTitleButtonHit(shown, ButtonClose, ButtonMax, ButtonMin, ButtonHelp,
                                            [framePoint](const vcl::TRect& r) { return RectHolds(r, framePoint); });
  // System buttons are tested before user buttons.
  return code != HTNOWHERE ? code : UserTitleButtonHit(titleButtons_.get(), framePoint);
}

// Works in frame coordinates. With an extended border the title buttons and sizing edges are not
// tested here.
int32_t TsSkinProvider::HitTest(vcl::TPoint screenPoint) {
  vcl::TPoint p = ScreenToFrame(screenPoint.x, screenPoint.y);
  int32_t width = FormWidth();
  int32_t height = FormHeight();

  // Title buttons: each laid-out button answers with its own code.
  if (!HasExtBorder()) {
    // Laid out first, so the button rectangles match the current size.
    LayoutTitleButtons();
    const int32_t code = TitleButtonAt(p, Iconic());
    if (code != HTNOWHERE) {
      SetHotItem(code, true);
      return code;
    }
  }

  // Sizing edges.
  if (form_->WindowState() != vcl::wsMaximized && HasThickFrame() && !HasExtBorder()) {
    int32_t b = WndBorderWidth(true);
    int32_t code = HTNOWHERE;
    // Bottom and top are picked first, then combined with left or right into corners. For example,
    // with width 800 and border 4, the point (2, 1) gives HTTOPLEFT.
    if (p.y > height - b)
      code = HTBOTTOM;
    else if (p.y < WndSysBorderWidth(false))
      code = HTTOP;
    if (p.x < b)
      code = code == HTTOP ? HTTOPLEFT : code == HTBOTTOM ? HTBOTTOMLEFT : HTLEFT;
    else if (p.x > width - b)
      code = code == HTTOP ? HTTOPRIGHT : code == HTBOTTOM ? HTBOTTOMRIGHT : HTRIGHT;
    if (code != HTNOWHERE) {
      // A sizing edge clears the hot title button.
      SetHotItem(0, true);
      return code;
    }
  }

  // The title and the menu line below it.
  int32_t titleBottom = CaptionHeight(false) + WndSysBorderWidth(true);
  if (p.y >= 0 && p.y <= titleBottom) {
    int32_t menuTop = WndSysBorderWidth(false) + CaptionHeight(false);
    if (MenuLineHeight() != 0 && p.y >= menuTop && p.y <= menuTop + MenuLineHeight())
      return ChildButtonsShown() ? ChildButtonAt(p) : HTMENU;
    if (RectHolds(TitleIconRect(), p)) return HTSYSMENU;
    return HTCAPTION;
  }
  // Below the title and any menu line the point is client area, unless it falls in a visible grip.
  if (p.y > titleBottom + MenuLineHeight()) {
    int32_t code = HTCLIENT;
    TsSkinManager* manager = Manager();
    int32_t grip = GlobalMask("GRIPIMAGE");
    if (GripVisible() && manager && manager->IsMaskIndexValid(grip)) {
      vcl::TPoint g = GripPosition();
      // GripPosition is in frame image coordinates, so the excess and shadow are removed to
      // compare in frame coordinates.
      if (HasExtBorder()) {
        vcl::TRect shadow = GetShadowMargins();
        g.x -= ExtBorderExcess() + shadow.left;
        g.y -= ExtTitleExcess() + shadow.top;
      }
      if (p.x >= g.x && p.y >= g.y) code = HTBOTTOMRIGHT;
    }
    SetHotItem(code == HTCLIENT ? 0 : code, true);
    return code;
  }
  // What is left lies between the title and the client: the menu line.
  return ChildButtonsShown() ? ChildButtonAt(p) : HTMENU;
}

// ---- Region ----

void TsSkinProvider::BuildRegionCutouts() {
  Cutouts.clear();
  TsSkinManager* manager = Manager();
  if (!manager) return;
  int32_t width = FrameImageWidth();
  if (manager->IsMaskIndexValid(skinData_->BorderMaskIndex)) {
    const TsMaskData& mask = manager->Masks[size_t(skinData_->BorderMaskIndex)];
    CollectCornerRects(Cutouts, width, mask, false, 0);
    CollectCornerRects(Cutouts, width, mask, true,
                       FormHeight() - manager->MaskMarginBottom(skinData_->BorderMaskIndex));
  }
  int32_t title = TitleSkinIndex();
  if (manager->IsSectionIndexValid(title)) {
    int32_t titleMask = manager->FindMaskIndex(title, TitleSectionName(), "BORDERSMASK");
    if (manager->IsMaskIndexValid(titleMask))
      CollectCornerRects(Cutouts, width, manager->Masks[size_t(titleMask)], false, 0);
  }
}

// A region the size of the frame image width by the form height, less the collected corner
// cutouts.
HRGN TsSkinProvider::CreateFrameRegion(int32_t x, int32_t y) {
  return RegionWithoutRects(x, y, FrameImageWidth(), FormHeight(), Cutouts);
}

// The RegionUpdating flag keeps a nested call from starting a second build while one is in
// progress.
void TsSkinProvider::SetWindowRegion(bool redraw) {
  HWND wnd = FormHandle();
  if (!wnd || !drawNonClientArea_ || RegionUpdating || (!HasBorder() && !Iconic())) return;
  // A window that handles its own region says so before its first frame is painted.
  if (!FirstPaintDone && uintptr_t(SendMessageA(wnd, kKeepRegionQuery, kKeepRegionAnswer, 0)) == kKeepRegionAnswer)
    return;
  // A form docked into a parent has its region removed: a null region means none.
  if (form_->Parent() && form_->DragKind() == vcl::dkDock) {
    SetWindowRgn(wnd, nullptr, redraw);
    return;
  }
  RegionUpdating = true;
  HRGN region;
  if (HasExtBorder()) {
    // The border window shows the frame: the form keeps its client area and menu line.
    int32_t a = WndBorderWidth(false);
    int32_t t = Zoomed() && ShortTitle ? a + CaptionHeight(false) - 4
                                       : WndSysBorderWidth(false) + CaptionHeight(false) + a;
    region = CreateRectRgn(a, t, FormWidth() - a, FormHeight() - a);
  } else if (!Zoomed() || form_->Constraints()->MaxWidth() != 0 || form_->Constraints()->MaxHeight() != 0 ||
      form_->FormStyle() == vcl::fsMDIChild) {
    region = CreateFrameRegion(0, 0);
  } else {
    int32_t a = WndBorderWidth(false);
    int32_t s = WndSysBorderWidth(false);
    region = CreateRectRgn(a, s, FormWidth() - a, FormHeight() - s);
  }
  // Records the size this region was built for.
  regionSize_ = SIZE{FormWidth(), FormHeight()};
  // The same region again is left as it is: a new region lays the frame out again, which the
  // platform passes on to the window manager as new hints, and one window manager forgets a
  // window of a workspace the user left when its hints change there (the form deactivates on
  // the way out), never to show it again.
  HRGN current = CreateRectRgn(0, 0, 0, 0);
  // Compared only when no redraw is asked for. With no current region GetWindowRgn returns ERROR,
  // so the new region is set.
  const bool same = !redraw && GetWindowRgn(wnd, current) != ERROR && EqualRgn(current, region);
  DeleteObject(current);
  // Deleted here because SetWindowRgn never took ownership of it.
  if (same)
    DeleteObject(region);
  else
    SetWindowRgn(wnd, region, redraw);  // the system owns the region from here on
  // The region matches the frame now: it is rebuilt only when something changes it again.
  RegionChanged = false;
  RegionUpdating = false;
}

// ---- Screen snap ----

void TsSkinProvider::SnapCoordinate(int& value, int32_t edge, int32_t buffer, int32_t offset) {
  if (std::abs(value + offset - edge) < buffer) value = edge - offset;
}

void TsSkinProvider::SnapToWorkArea(WINDOWPOS& pos) {
  // Nothing snaps when the window is zoomed, snapping is off, the move is suppressed, or the
  // position is exactly (0, 0).
  if (Zoomed() || !screenSnap_ || (pos.flags & SWP_NOMOVE) || (pos.x == 0 && pos.y == 0)) return;
  vcl::TRect work = GetFormWorkArea(form_);
  int32_t e = ExtBorderExcess();
  int32_t width = (pos.flags & SWP_NOSIZE) ? FormWidth() : pos.cx;
  int32_t height = (pos.flags & SWP_NOSIZE) ? FormHeight() : pos.cy;
  // The far edges are tried first, so the left and top edges win when both are in range.
  SnapCoordinate(pos.x, work.right, snapBuffer_, width + e);
  SnapCoordinate(pos.y, work.bottom, snapBuffer_, height + e);
  SnapCoordinate(pos.x, work.left, snapBuffer_, -e);
  SnapCoordinate(pos.y, work.top, snapBuffer_, -ExtTitleExcess());
}

// ---- Maximised size ----

vcl::TRect TsSkinProvider::GetFormWorkArea(vcl::TCustomForm* form) {
  vcl::TRect area{};
  HMONITOR monitor = form && form->WindowHandle() ? MonitorFromWindow(form->WindowHandle(), MONITOR_DEFAULTTONEAREST)
                                                  : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor && GetMonitorInfoA(monitor, &info))
    area = info.rcWork;
  else
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// For example, with frame a = 4, a system caption of 23 and a skin caption of 30, d first becomes
// 4, then 30 - 23 - 4 = 3. With e = 0 the window is placed at y = -1, its width is 8 more than the
// work area, and its height is 8 - 3 more.
void TsSkinProvider::AdjustMinMaxInfo(MINMAXINFO& info) {
  // Without an extended border the platform's maximised place (the frame just outside the work
  // area) is the right one: the window region cuts exactly that frame off. Moving the window
  // down by the frame, as the extended border's arithmetic does, would leave the top rows of
  // the work area uncovered.
  if (!drawNonClientArea_ || form_->BorderStyle() == vcl::bsNone || form_->FormStyle() == vcl::fsMDIChild ||
      form_->Parent() || !HasExtBorder())
    return;
  vcl::TRect work = GetFormWorkArea(form_);
  int32_t a = WndBorderWidth(false);
  int32_t d = 0;
  if ((StyleOf(FormHandle()) & WS_CAPTION) == WS_CAPTION) d = a;
  if (a + CaptionHeight(false) < CaptionHeight(true)) d = CaptionHeight(true) - CaptionHeight(false) - a;
  TsSkinManager* manager = Manager();
  const TsSkinData* data = manager ? manager->SkinData() : nullptr;
  // e is 0 when the title and maximised heights match; otherwise it is TitleHeight + CenterOffset
  // - MaxHeight.
  int32_t e = !data || data->TitleHeight == data->MaxHeight ? 0 : data->TitleHeight + data->CenterOffset - data->MaxHeight;
  info.ptMaxPosition.y = d - a - e;
  info.ptMaxSize.x = 2 * a + (work.right - work.left);
  info.ptMaxSize.y = 2 * a + (work.bottom - work.top) + e - d;
}

}  // namespace skin
