/*
 * Routes the skin's SM_ALPHACMD commands to controls and raw windows, answers questions about them
 * (background colour, owner form, readiness, client offset) and paints controls off screen. The
 * senders return 0 or fall back to Perform when a window or handle is missing, so callers can fire
 * commands at controls in any state. PaintGraphicControlsToDC composes a container's windowless
 * children over its background in a paint buffer, then copies them to the target.
 * PaintControlToBitmap recurses through windowed children into one bitmap by moving the viewport
 * origin. UXTHEME is loaded once at static initialisation and its SetWindowTheme entry is
 * exported; TOutputWindow is a hidden popup that paints neither background nor frame.
 */
#include "skin/engine/window_messages.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/component_state.h"
#include "skin/engine/skin_painting.h"
#include "vcl/classes/component.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/colours.h"
#include "vcl/graphics/paint_buffer.h"
#include "vcl/runtime/proc_address.h"
#include "vcl/stdctrls/comctrls.h"

namespace skin {

namespace {



}  // namespace

// A null window gives 0 without sending anything; otherwise the window's own answer is returned.
LRESULT SendAlphaCmdWnd(HWND window, uint16_t command, LPARAM lParam) {
  return window ? SendMessageA(window, SM_ALPHACMD, AlphaCmdParam(command), lParam) : 0;
}

// A windowed control is reached through its handle only while it is alive and the handle exists,
// so sending a command never forces a handle to be created. A graphic control gets the message
// directly through Perform.
LRESULT SendAlphaCmdCtrl(vcl::TControl* control, uint16_t command, LPARAM lParam) {
  if (!control) return 0;
  if (auto* win = dynamic_cast<vcl::TWinControl*>(control)) {
    if (IsDestroying(win) || !win->HandleAllocated()) return 0;
    return SendMessageA(win->Handle(), SM_ALPHACMD, AlphaCmdParam(command), lParam);
  }
  return control->Perform(SM_ALPHACMD, AlphaCmdParam(command), lParam);
}

// Only an explicit answer of 1 counts, because a window that does not handle the command usually
// answers 0 through default processing.
bool WndAnswersAlphaCmd(HWND window, uint16_t command) { return SendAlphaCmdWnd(window, command, 0) == 1; }

// Skipped at design time and while loading. The loop keeps overwriting form, so the outermost form
// in the parent chain gets the notice, not the nearest one.
void SendControlLoaded(vcl::TControl* control) {
  if (!control) return;
  vcl::TComponentState state = control->ComponentState();
  if (state.Contains(vcl::csDesigning) || state.Contains(vcl::csLoading)) return;
  vcl::TCustomForm* form = nullptr;
  for (vcl::TControl* c = control; c; c = c->Parent())
    if (auto* f = dynamic_cast<vcl::TCustomForm*>(c)) form = f;
  if (form && form->HandleAllocated())
    SendMessageA(form->Handle(), SM_ALPHACMD, AlphaCmdParam(cmdControlLoaded), LPARAM(control));
}

// Only windowed children are told. Those with a handle get the command only while showing, and
// those without a handle still receive it through Perform.
void SendRepaintToChildren(vcl::TWinControl* container) {
  if (!container || AnimationInProgress) return;
  for (int i = 0; i < container->ControlCount(); ++i) {
    auto* child = dynamic_cast<vcl::TWinControl*>(container->Controls(i));
    if (!child || IsDestroying(child)) continue;
    if (child->HandleAllocated()) {
      if (child->Showing()) SendMessageA(child->Handle(), SM_ALPHACMD, AlphaCmdParam(cmdRepaint), 0);
    } else {
      child->Perform(SM_ALPHACMD, AlphaCmdParam(cmdRepaint), 0);
    }
  }
}

// Walks the direct children in z-order from the topmost, sending cmdRepaint only to windows whose
// style has WS_CHILD.
void SendRepaintToChildWindows(HWND window) {
  for (HWND child = GetTopWindow(window); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetWindowLongA(child, GWL_STYLE) & WS_CHILD) SendMessageA(child, SM_ALPHACMD, AlphaCmdParam(cmdRepaint), 0);
}

// An unskinned windowed child does not get the message itself; instead its own children are
// searched, so skinned descendants behind plain containers are still reached. Skinned windows,
// graphic controls and handle-less controls receive the message directly.
void PassMessageToChildControls(vcl::TWinControl* container, vcl::TMessage& message) {
  if (!container) return;
  // The count is read again before every child: a handler may add or remove children.
  for (int i = 0; i < container->ControlCount(); ++i) {
    vcl::TControl* child = container->Controls(i);
    if (!child || IsDestroying(child)) continue;
    auto* win = dynamic_cast<vcl::TWinControl*>(child);
    if (!win || !win->HandleAllocated()) {
      child->Perform(message.Msg, message.WParam, message.LParam);
    } else if (uint8_t(SendMessageA(win->Handle(), SM_ALPHACMD, AlphaCmdParam(cmdIsSkinned), 0)) != 0) {
      SendMessageA(win->Handle(), message.Msg, message.WParam, message.LParam);
    } else {
      PassMessageToChildControls(win, message);
    }
  }
}

// lParam 1 travels unchanged to every descendant that PassMessageToChildControls delivers to.
void SendFastFlagsReread(vcl::TWinControl* container) {
  vcl::TMessage message(SM_ALPHACMD, AlphaCmdParam(cmdFastFlags), 1);
  PassMessageToChildControls(container, message);
}

namespace {

struct TChildMessage {
  HWND parent;
  const vcl::TMessage* message;
};

// EnumChildWindows visits every descendant, so the parent test limits delivery to direct children.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK SendToDirectChild(HWND child, LPARAM data) {
  auto* m = reinterpret_cast<TChildMessage*>(data);
  if (GetParent(child) == m->parent) SendMessageA(child, m->message->Msg, m->message->WParam, m->message->LParam);
  return TRUE;
}

}  // namespace

void PassMessageToChildWindows(HWND window, const vcl::TMessage& message) {
  if (!window) return;
  TChildMessage data{window, &message};
  EnumChildWindows(window, SendToDirectChild, LPARAM(&data));
}

// Null gives the key colour. A skinned control reports its own background, with the key colour
// passed as the fallback lParam. Other controls give their Color resolved through ColorToRGB, so
// system colour constants become real RGB values.
int32_t GetControlBgColor(vcl::TControl* control) {
  if (!control) return SkinKeyColor;
  if (control->Perform(SM_ALPHACMD, AlphaCmdParam(cmdIsSkinned), 0) == 1)
    return vcl::ColorToRGB(vcl::TColor(control->Perform(SM_ALPHACMD, AlphaCmdParam(cmdGetBgColor), SkinKeyColor)));
  return vcl::ColorToRGB(control->Color());
}

int32_t GetWindowBgColor(HWND window) {
  if (!window) return SkinKeyColor;
  if (WndAnswersAlphaCmd(window, cmdIsSkinned))
    return vcl::ColorToRGB(vcl::TColor(SendAlphaCmdWnd(window, cmdGetBgColor, SkinKeyColor)));
  // An unskinned window answers nothing; black would be a guess. Its class brush tells what
  // it erases with.
  auto brush = HBRUSH(GetClassLongPtrA(window, GCLP_HBRBACKGROUND));
  // A class brush may hold a system colour index plus one instead of a handle. For example,
  // COLOR_WINDOW+1 is stored as 6 and yields GetSysColor(5).
  uintptr_t value = uintptr_t(brush);
  if (value > 0 && value <= COLOR_MENUBAR + 1) return int32_t(GetSysColor(int(value - 1)));
  LOGBRUSH logBrush{};
  // Only a solid brush has a single meaningful colour; hatched or pattern brushes fall through to
  // the button face colour.
  if (brush && GetObjectA(brush, sizeof logBrush, &logBrush) == sizeof logBrush && logBrush.lbStyle == BS_SOLID)
    return int32_t(logBrush.lbColor);
  return int32_t(GetSysColor(COLOR_BTNFACE));
}

// A parentless control has nowhere to paint, so it counts as not ready even when every state check
// passes.
bool ControlReadyToPaint(vcl::TControl* control) {
  if (!control) return false;
  if (auto* win = dynamic_cast<vcl::TWinControl*>(control); win && !win->HandleAllocated()) return false;
  vcl::TControlState controlState = control->ControlState();
  if (controlState.Contains(vcl::csCreating) || controlState.Contains(vcl::csReadingState)) return false;
  vcl::TComponentState state = control->ComponentState();
  if (state.Contains(vcl::csLoading) || state.Contains(vcl::csDestroying)) return false;
  return control->Parent() != nullptr;
}

// Follows ownership rather than parenthood and returns the nearest form, so a control placed on a
// panel still finds the form that owns it.
vcl::TCustomForm* GetOwnerForm(vcl::TComponent* component) {
  for (vcl::TComponent* c = component; c; c = c->Owner())
    if (auto* form = dynamic_cast<vcl::TCustomForm*>(c)) return form;
  return nullptr;
}

vcl::TCustomFrame* GetOwnerFrame(vcl::TComponent* component) {
  for (vcl::TComponent* c = component; c; c = c->Owner())
    if (auto* frame = dynamic_cast<vcl::TCustomFrame*>(c)) return frame;
  return nullptr;
}

// The alignment maps to DT_LEFT unless it is right or centre. The control then adjusts the flags
// for its BiDi mode; with no control the flags are returned as built.
int32_t AlignToDrawTextFlags(vcl::TControl* control, vcl::TAlignment alignment) {
  int32_t flags = alignment == vcl::taRightJustify ? DT_RIGHT : alignment == vcl::taCenter ? DT_CENTER : DT_LEFT;
  flags |= DT_EXPANDTABS | DT_VCENTER;
  return control ? control->DrawTextBiDiModeFlags(flags) : flags;
}

// Gives the client rectangle in window coordinates, offset by the non-client frame. For example, a
// window at screen (100,100) whose client origin maps to (102,125) gives a rectangle starting at
// (2,25). If GetClientRect fails, the rectangle stays empty.
void GetClientRectInWindow(HWND window, vcl::TRect& rect) {
  rect = {};
  if (!GetClientRect(window, &rect)) return;
  RECT windowRect{};
  POINT origin{0, 0};
  GetWindowRect(window, &windowRect);
  ClientToScreen(window, &origin);
  OffsetRect(&rect, origin.x - windowRect.left, origin.y - windowRect.top);
}

// Only the four edge alignments are summed; any other alignment gives 0. Heights are summed for
// top and bottom, widths for left and right. For example, two visible alTop panels 20 and 30 high
// give 50; graphic controls count only when includeGraphic is set.
int32_t SumAlignedControlsSize(vcl::TWinControl* container, vcl::TAlign align, bool includeGraphic) {
  if (!container) return 0;
  const bool vertical = align == vcl::alTop || align == vcl::alBottom;
  if (!vertical && align != vcl::alLeft && align != vcl::alRight) return 0;
  int32_t sum = 0;
  for (int i = 0; i < container->ControlCount(); ++i) {
    vcl::TControl* child = container->Controls(i);
    if (!child || !child->Visible() || child->Align() != align) continue;
    if (!includeGraphic && !dynamic_cast<vcl::TWinControl*>(child)) continue;
    sum += vertical ? child->Height() : child->Width();
  }
  return sum;
}

// Climbs GetParent until it yields null. GetParent also returns the owner of a popup, so the
// result may be an owner window rather than a strict ancestor.
HWND GetTopParentWindow(HWND window) {
  HWND top = window;
  for (HWND parent = GetParent(top); parent; parent = GetParent(top)) top = parent;
  return top;
}

// On failure the point is zeroed, so callers never read an uninitialised position.
void GetMouseCursorPos(vcl::TPoint& point) {
  if (!GetCursorPos(&point)) point = {0, 0};
}

}  // namespace skin

namespace skin {

namespace {

// Loaded during static initialisation and freed at program exit; if the library is missing,
// library stays null.
struct TUxTheme {
  HMODULE library = LoadLibraryA("UXTHEME");
  ~TUxTheme() {
    if (library) FreeLibrary(library);
  }
} uxTheme;

// A DC whose clip box is empty or degenerate shows nothing, so painting into it can be skipped.
bool EmptyClip(HDC dc) {
  RECT box{};
  return GetClipBox(dc, &box) == NULLREGION || box.right <= box.left || box.bottom <= box.top;
}

// What lies behind a child at `r` of the container: the answer's colour, or its image part.
void FillFromBackground(HDC dc, const vcl::TRect& r, const TsBackgroundRequest& answer) {
  // The request's offsets translate container coordinates into positions in the background bitmap.
  if (answer.Kind == bkBitmap && answer.Bitmap) {
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, answer.Bitmap->Canvas()->Handle(),
           r.left + answer.OffsetX, r.top + answer.OffsetY, SRCCOPY);
  } else {
    PaintSolidRect(dc, r, vcl::TColor(answer.Color));
  }
}

// Qualifying children are windowless, of positive size and intersect the DC's clip; hidden
// children also count at design time. A tool button whose style comes before tbsSeparator in its
// enumeration is left out.
bool Qualifies(HDC dc, vcl::TControl* child, bool designing) {
  if (dynamic_cast<vcl::TWinControl*>(child) || (!child->Visible() && !designing)) return false;
  if (child->Width() < 1 || child->Height() < 1 || child->ControlStyle().Contains(vcl::csNoDesignVisible)) return false;
  if (child->ComponentState().Contains(vcl::csDestroying)) return false;
  if (auto* button = dynamic_cast<vcl::TToolButton*>(child); button && button->Style() < vcl::tbsSeparator) return false;
  vcl::TRect r = child->BoundsRect();
  return RectVisible(dc, &r);
}

}  // namespace

// Both values are fixed at static initialisation after uxTheme, which is defined earlier in this
// file and so is constructed first.
HMODULE UxThemeLibrary = uxTheme.library;
TSetWindowThemeFunc SetWindowThemeFunc =
    vcl::GetProcAddressAs<TSetWindowThemeFunc>(uxTheme.library, "SetWindowTheme");

// Works in two passes over one off-screen buffer. First, each qualifying child's rectangle is
// filled with what lies behind it: its own colour if opaque, otherwise the container's background.
// Then each child paints itself with its origin moved to its corner and clipped to its size.
// Finally each painted rectangle is copied to dc, shifted by offset. The buffer is only created
// once a child qualifies.
void PaintGraphicControlsToDC(HDC dc, vcl::TWinControl* container, vcl::TPoint offset) {
  if (!container || container->ControlCount() == 0) return;
  const bool designing = container->ComponentState().Contains(vcl::csDesigning);
  if (!container->Visible() && !designing) return;
  // When nothing is visible, the container is told it is partly hidden and nothing is painted.
  if (EmptyClip(dc)) {
    if (container->HandleAllocated()) SendAlphaCmdWnd(container->Handle(), cmdSetPartlyHidden, 0);
    return;
  }
  TsBackgroundRequest background;
  RequestCtrlBackground(background, container, false);
  std::unique_ptr<vcl::TPaintBuffer> buffer;
  HDC offscreen = nullptr;
  std::vector<vcl::TControl*> children;
  for (int i = 0; i < container->ControlCount(); ++i) {
    vcl::TControl* child = container->Controls(i);
    if (!child || !Qualifies(dc, child, designing)) continue;
    if (!buffer) {
      buffer = std::make_unique<vcl::TPaintBuffer>(container->Width(), container->Height());
      offscreen = buffer->DC();
      // If the buffer yields no DC, nothing is painted at all.
      if (!offscreen) return;
    }
    vcl::TRect r = child->BoundsRect();
    if (child->ControlStyle().Contains(vcl::csOpaque))
      PaintSolidRect(offscreen, r, vcl::TColor(GetControlBgColor(child)));
    else
      FillFromBackground(offscreen, r, background);
    children.push_back(child);
  }
  if (!offscreen) return;
  auto* form = dynamic_cast<vcl::TCustomForm*>(container);
  const bool mdiMain = form && form->FormStyle() == vcl::fsMDIForm;
  for (vcl::TControl* child : children) {
    // In an MDI main form, aligned children are asked to update their image before they paint.
    if (mdiMain && child->Align() != vcl::alNone) child->Perform(SM_ALPHACMD, MAKEWPARAM(0, cmdUpdateImage), 0);
    // Saving and restoring the DC around each child keeps one child's viewport shift and clip from
    // leaking into the next.
    int saved = SaveDC(offscreen);
    POINT origin{};
    GetViewportOrgEx(offscreen, &origin);
    SetViewportOrgEx(offscreen, origin.x + child->Left(), origin.y + child->Top(), nullptr);
    IntersectClipRect(offscreen, 0, 0, child->Width(), child->Height());
    // The container's csPaintCopy state is lent to the child for the length of its paint through
    // the scope object.
    if (container->ControlState().Contains(vcl::csPaintCopy)) {
      vcl::TControlStateScope copy(child, vcl::csPaintCopy);
      child->Perform(WM_PAINT, WPARAM(offscreen), 0);
    } else {
      child->Perform(WM_PAINT, WPARAM(offscreen), 0);
    }
    RestoreDC(offscreen, saved);
  }
  for (vcl::TControl* child : children) {
    vcl::TRect r = child->BoundsRect();
    // A child that left its key colour in its corner shows what lies behind it in the target.
    if (GetPixel(offscreen, r.left, r.top) == RGB(255, 0, 255)) continue;
    BitBlt(dc, r.left + offset.x, r.top + offset.y, r.right - r.left, r.bottom - r.top, offscreen, r.left, r.top,
           SRCCOPY);
  }
}

// A hidden control is replaced by its parent's background at (x, y), and only when no provider is
// given. A visible control paints at the DC's current viewport origin, clipped to its size; x and
// y are not used on that path, so nested calls place children by moving the viewport instead.
void PaintControlToBitmap(vcl::TBitmap* bitmap, vcl::TControl* control, int32_t x, IacProviderOwner* provider,
                          int32_t y) {
  if (!bitmap || !control) return;
  HDC dc = bitmap->Canvas()->Handle();
  if (!control->Visible()) {
    if (!provider && control->Parent()) {
      TsBackgroundRequest request;
      RequestCtrlBackground(request, control->Parent(), false);
      vcl::TRect area{x, y, x + control->Width(), y + control->Height()};
      if (request.Kind == bkBitmap && request.Bitmap)
        BitBlt(dc, area.left, area.top, control->Width(), control->Height(), request.Bitmap->Canvas()->Handle(),
               control->Left() + request.OffsetX, control->Top() + request.OffsetY, SRCCOPY);
      else
        PaintSolidRect(dc, area, vcl::TColor(request.Color));
    }
    return;
  }
  int saved = SaveDC(dc);
  // Layered border windows are not offered, so no provider has one: the control is clipped.
  IntersectClipRect(dc, 0, 0, control->Width(), control->Height());
  auto* win = dynamic_cast<vcl::TWinControl*>(control);
  if (!win) {
    // A graphic control paints through WM_PRINT into the clipped DC.
    control->Perform(WM_PRINT, WPARAM(dc), 0);
    RestoreDC(dc, saved);
    return;
  }
  int border = 0;
  // A tab sheet shifts the whole picture by its BorderWidth.
  if (auto* sheet = dynamic_cast<vcl::TTabSheet*>(control)) border = sheet->BorderWidth();
  POINT origin{};
  if (border) {
    GetViewportOrgEx(dc, &origin);
    SetViewportOrgEx(dc, origin.x + border, origin.y + border, nullptr);
  }
  // A skinned window prints its own image and other windows with a handle use PaintTo. A
  // handle-less control paints nothing itself, but its children are still visited.
  if (win->HandleAllocated() && WndAnswersAlphaCmd(win->Handle(), cmdIsSkinned))
    SendMessageA(win->Handle(), WM_PRINT, WPARAM(dc), 0);
  else if (win->HandleAllocated())
    win->PaintTo(dc, 0, 0);
  // Children stand in the client area, which a control's own frame (an edit's, a bordered
  // box's) moves off the window's corner; a form's picture is its client area already, and a
  // sheet's border moved the whole picture above.
  POINT client{0, 0};
  if (!border && win->HandleAllocated() && !dynamic_cast<vcl::TCustomForm*>(win)) {
    RECT window{};
    GetWindowRect(win->Handle(), &window);
    // For example, a window at screen (50,40) whose client origin is (52,42) gives client (2,2),
    // the thickness of its frame.
    ClientToScreen(win->Handle(), &client);
    client.x -= window.left;
    client.y -= window.top;
  }
  for (int i = 0; i < win->ControlCount(); ++i) {
    auto* child = dynamic_cast<vcl::TWinControl*>(win->Controls(i));
    if (!child || !child->Visible()) continue;
    int childSaved = SaveDC(dc);
    auto* childForm = dynamic_cast<vcl::TCustomForm*>(child);
    // A child form without a Parent is painted at the current origin rather than at its Left and
    // Top.
    if (!childForm || childForm->Parent()) {
      POINT childOrigin{};
      GetViewportOrgEx(dc, &childOrigin);
      SetViewportOrgEx(dc, childOrigin.x + client.x + child->Left(), childOrigin.y + client.y + child->Top(), nullptr);
    }
    // The recursion passes no provider and zero x and y, so placement comes only from the viewport
    // set above.
    PaintControlToBitmap(bitmap, child, 0, nullptr, 0);
    RestoreDC(dc, childSaved);
  }
  if (border) SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  RestoreDC(dc, saved);
}

TOutputWindow::TOutputWindow(vcl::TComponent* owner) : vcl::TCustomControl(owner) {
  SetText("acOutputWindow");
  SetVisible(false);
  SetColor(vcl::TColor(0x800080));
}

TOutputWindow::~TOutputWindow() = default;

// Only a control with neither a parent control nor a parent window becomes a popup. It becomes
// topmost if its owner window is topmost, and it is owned by the application's window when one
// exists.
void TOutputWindow::CreateParams(vcl::TCreateParams& params) {
  inherited::CreateParams(params);
  if (Parent() || ParentWindow()) return;
  params.Style = WS_POPUP;
  auto* ownerWin = dynamic_cast<vcl::TWinControl*>(Owner());
  if (ownerWin && ownerWin->HandleAllocated() && (GetWindowLongA(ownerWin->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST))
    params.ExStyle |= WS_EX_TOPMOST;
  if (vcl::Application) params.WndParent = vcl::Application->Handle();
}

// Erasing reports done (1) so the client is not cleared before painting, and non-client painting
// draws nothing.
void TOutputWindow::WndProc(vcl::TMessage& message) {
  if (message.Msg == WM_ERASEBKGND) {
    message.Result = 1;
    return;
  }
  if (message.Msg == WM_NCPAINT) {
    message.Result = 0;
    return;
  }
  inherited::WndProc(message);
}

}  // namespace skin
