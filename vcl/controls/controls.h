// Controls: the visual components of the library and the tree they form on a form.
//
// TControl is anything placed on a parent: it has bounds, colour, font, text, alignment and
// mouse events, and a message procedure (WindowProc, a chain that other code links into to
// subclass a control) that dispatches the platform's and the library's messages to handler
// methods. TGraphicControl has no window of its own: its parent paints it and hands it the
// mouse messages that fall on it. TWinControl owns a real window: it registers a window class
// named after its class, creates the window on demand from CreateParams, routes the window's
// messages into WindowProc, lays its children out (Align, Anchors), and reflects the
// notifications of its child windows back to them (CN_*). TCustomControl is a windowed control
// that paints itself on its Canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "vcl/graphics/canvas.h"
#include "vcl/graphics/colours.h"
#include "vcl/classes/component.h"
#include "vcl/graphics/gdiobjects.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window_proc_chain.h"
#include "vcl/runtime/events.h"
#include "vcl/runtime/win.h"

namespace vcl {

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TControlCanvas;
class TBasicAction;
class TControlActionLink;

// A small set of enumeration values kept as bits (element i is bit i).
template <class E, class B = uint32_t>
class TEnumSet {
 public:
  using Bits_t = B;
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> items) {
    for (E item : items) bits_ |= Bit(item);
  }
  constexpr bool Contains(E item) const { return (bits_ & Bit(item)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TEnumSet& Include(E item) { bits_ |= Bit(item); return *this; }
  constexpr TEnumSet& Exclude(E item) { bits_ &= static_cast<B>(~Bit(item)); return *this; }
  constexpr B Bits() const { return bits_; }
  static constexpr TEnumSet FromBits(B bits) { TEnumSet s; s.bits_ = bits; return s; }
  friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) { return FromBits(a.bits_ & ~b.bits_); }
  friend constexpr TEnumSet operator*(TEnumSet a, TEnumSet b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr bool operator==(TEnumSet a, TEnumSet b) { return a.bits_ == b.bits_; }

 private:
  static constexpr B Bit(E item) { return static_cast<B>(B(1) << static_cast<int>(item)); }
  B bits_ = 0;
};

// ---- Enumerations and small types ------------------------------------------------------------

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TEnumSet<TAnchorKind, uint8_t>;
// The anchors an alignment gives a control (what setting Align makes its Anchors).
TAnchors AnchorAlign(TAlign align);

// What a control can do (ControlStyle).
enum TControlStyleItem {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption,
  csOpaque, csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable,
  csNoStdEvents, csDisplayDragImage, csReflector, csActionClient, csMenuEvents,
  csNeedsBorderPaint, csParentBackground
};
using TControlStyle = TEnumSet<TControlStyleItem>;

// What a control is doing at the moment (ControlState).
enum TControlStateItem {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating,
  csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking
};
using TControlState = TEnumSet<TControlStateItem>;

// Keys and buttons held during a mouse or key event.
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TEnumSet<TShiftStateItem, uint16_t>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Cursors by number: the built-in ones are negative, a program registers its own under
// positive numbers in Screen->Cursors.
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crSize = -22;
bool CursorToIdent(int32_t cursor, std::string& ident);
bool IdentToCursor(const std::string& ident, int32_t& cursor);

// Frame styles of forms; scroll boxes and other bordered controls use bsNone and bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

// Bevels of framed controls (panels).
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

using TCaption = std::string;

// Where a text sits in its box; for check boxes, which side of the box the text is on.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// Reading order and layout of a control's text. Right-to-left modes take effect only under
// middle-eastern system locales (see IsRightToLeft); here they are kept and passed on.
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
// What a control asks of the input method when it gets the focus: turn it off for the control,
// close or open it, leave it as it is, or open it in a conversion mode (half- and full-width
// alphanumerics, hiragana, half- and full-width katakana, Chinese, half- and full-width hangul).
enum TImeMode { imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese,
                imSHanguel, imHanguel };
// The names of the TImeMode values, in order, for publishing ImeMode.
const std::vector<std::string>& ImeModeNames();
// Whether pressing the mouse on a control starts dragging it (dmAutomatic), or only a call to
// BeginDrag does; and whether a drag carries something to drop (dkDrag) or moves the control
// itself into a dock site (dkDock).
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };
// Where a drag stands over a control that it asks to accept it.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
// What a CM_DRAG message tells or asks the window under the cursor (its wParam).
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };

// Controls get the platform's 3-D look (client edges rather than plain borders).
inline bool NewStyleControls = true;

// ---- Events ----------------------------------------------------------------------------------

using TMouseEvent = TEventSlot<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEventSlot<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TEventSlot<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = TEventSlot<void(TObject* Sender, char& Key)>;
using TMouseWheelEvent =
    TEventSlot<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = TEventSlot<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
using TCanResizeEvent = TEventSlot<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
using TConstrainedResizeEvent =
    TEventSlot<void(TObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight)>;
using TContextPopupEvent = TEventSlot<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// Drag and drop, docking. Source is what is dragged: the dragged control itself when the
// library made the drag object, otherwise the object OnStartDrag gave. Positions are in the
// client coordinates of Sender. OnEndDrag names Target's client coordinates; a drag that a
// target refused or that was cancelled over one ends at 0, 0, one over no control at the screen
// point where the pointer was.
class TDragObject;
class TDragDockObject;
using TDragOverEvent =
    TEventSlot<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TEventSlot<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TStartDragEvent = TEventSlot<void(TObject* Sender, TDragObject*& DragObject)>;
using TEndDragEvent = TEventSlot<void(TObject* Sender, TObject* Target, int X, int Y)>;
using TStartDockEvent = TEventSlot<void(TObject* Sender, TDragDockObject*& DragObject)>;
using TDockOverEvent =
    TEventSlot<void(TObject* Sender, TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDockDropEvent = TEventSlot<void(TObject* Sender, TDragDockObject* Source, int X, int Y)>;
using TUnDockEvent = TEventSlot<void(TObject* Sender, TControl* Client, TWinControl* NewTarget, bool& Allow)>;
using TGetSiteInfoEvent =
    TEventSlot<void(TObject* Sender, TControl* DockClient, TRect& InfluenceRect, TPoint MousePos, bool& CanDock)>;

// CM_DRAG: the drag message in wParam, this record in lParam. Pos is in screen coordinates;
// Target is the control the message is for (dmFindTarget answers it in Result).
struct TDragRec {
  TPoint Pos{0, 0};
  TDragObject* Source = nullptr;
  TControl* Target = nullptr;
  bool Docking = false;
};
struct TCMDrag : TMessage {
  TDragMessage DragMessage() const { return static_cast<TDragMessage>(WParam); }
  TDragRec* DragRec() const { return reinterpret_cast<TDragRec*>(LParam); }
};
// CM_FLOAT: a docking drag ended over no dock site; lParam is its drag object, whose DockRect
// (screen coordinates) is where the control floats.
struct TCMFloat : TMessage {
  TDragDockObject* DockSource() const { return reinterpret_cast<TDragDockObject*>(LParam); }
};

// An action offered to an action list or the application: Handled true takes it.
using TActionEvent = TEventSlot<void(TBasicAction* Action, bool& Handled)>;

// Menus plug in here: controls and forms know them only through these calls, which the menus
// unit sets. PopupMenu shows a control's popup menu at a screen point (true when shown);
// MenuHandle gives a form's menu bar; FormMessage offers a form the menu messages of its
// window (WM_COMMAND from a menu, WM_INITMENUPOPUP, WM_MENUSELECT, WM_MENUCHAR, and
// WM_DRAWITEM/WM_MEASUREITEM of menu items), true when the menu took it.
class TMainMenu;
struct TMenuHooks {
  bool (*PopupMenu)(TPopupMenu* menu, TControl* sender, const TPoint& screenPos) = nullptr;
  HMENU (*MenuHandle)(TMainMenu* menu) = nullptr;
  bool (*FormMessage)(TCustomForm* form, TMessage& message) = nullptr;
};
extern TMenuHooks MenuHooks;

// ---- Shift states ----------------------------------------------------------------------------

// From the key flags of a mouse message (MK_*).
TShiftState KeysToShiftState(WORD keys);
// From the key data of a key message, with the live state of Shift and Ctrl.
TShiftState KeyDataToShiftState(LPARAM keyData);
// From GetKeyboardState's table.
TShiftState KeyboardStateToShiftState(const BYTE* keyboardState);
// From the keyboard as it is now.
TShiftState KeyboardStateToShiftState();

// The parts of a hint text "short|long"; a hint without '|' is both.
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);

// ---- TSizeConstraints ------------------------------------------------------------------------

// Limits on a control's size; 0 means no limit. A change makes the control apply them.
class TSizeConstraints : public TPersistent {
  VCL_CLASS(TSizeConstraints, TPersistent)
  explicit TSizeConstraints(TControl* control) : control_(control) {}

  void Assign(TPersistent* source) override;

  int MaxHeight() const { return maxHeight_; }
  int MaxWidth() const { return maxWidth_; }
  int MinHeight() const { return minHeight_; }
  int MinWidth() const { return minWidth_; }
  // A negative value raises EInvalidArgument; a minimum above the maximum raises the maximum,
  // a maximum below the minimum lowers the minimum.
  void SetMaxHeight(int value);
  void SetMaxWidth(int value);
  void SetMinHeight(int value);
  void SetMinWidth(int value);
  // The limits are pixels, as the control's bounds are: scaled with them (one change at the end).
  void ChangeScale(int multiplier, int divider);
  TControl* Control() const { return control_; }

  TNotifyEvent OnChange;

 protected:
  virtual void Change();

 private:
  TControl* control_;
  int maxHeight_ = 0, maxWidth_ = 0, minHeight_ = 0, minWidth_ = 0;
};

// ---- TControl --------------------------------------------------------------------------------

class TControl : public TComponent {
  VCL_CLASS(TControl, TComponent)
  explicit TControl(TComponent* owner);
  ~TControl() override;

  // ---- place in the tree
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* value) override;

  // ---- bounds (in the parent's client coordinates)
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
  void SetTop(int value) { SetBounds(left_, value, width_, height_); }
  void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
  void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
  // Moves and sizes the control at once; the size is first checked against the constraints,
  // AutoSize and OnCanResize.
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  // The client area in its own coordinates (the whole control for a graphic control).
  virtual TRect ClientRect();
  int ClientWidth() { return ClientRect().right; }
  int ClientHeight() { return ClientRect().bottom; }
  void SetClientWidth(int value);
  void SetClientHeight(int value);
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin();
  TPoint ClientToScreen(const TPoint& point);
  TPoint ScreenToClient(const TPoint& point);

  // ---- visibility and state
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  void Show();
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool value);

  // ---- appearance
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* value);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  // The text: a windowed control keeps it in its window while it has one.
  std::string Caption() { return GetText(); }
  void SetCaption(const std::string& value) { SetText(value); }
  std::string Text() { return GetText(); }
  void SetText(const std::string& value);
  // Text in any script, whatever the ANSI code page: the ANSI text becomes its conversion, and
  // the control shows the wide form for as long as its ANSI text stays that conversion.
  void SetWideText(const std::u16string& value);
  std::u16string WideText();
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* value);

  // ---- layout
  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors value);
  TSizeConstraints* Constraints() const { return constraints_.get(); }
  void SetConstraints(TSizeConstraints* value) { constraints_->Assign(value); }
  bool AutoSize() const { return autoSize_; }
  virtual void SetAutoSize(bool value);

  TControlStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlStyle value) { controlStyle_ = value; }
  TControlState ControlState() const { return controlState_; }
  void SetControlState(TControlState value) { controlState_ = value; }

  // ---- painting
  // Marks the control for repainting (a graphic control: its rectangle in the parent).
  virtual void Invalidate();
  // Paints what is pending now.
  virtual void Update();
  // Paints the control now.
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }
  // Moves the control to the top (last painted) or the bottom of its parent's children.
  virtual void SetZOrder(bool topMost);

  // ---- messages
  // Sends a message straight into WindowProc and returns its Result.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  // Where every message of the control goes first: the chain of procedures that subclass the
  // control, ending in WndProc (see window_proc_chain.h).
  TWindowProcChain WindowProc;
  // The control's own message procedure (the initial WindowProc): pre-processing of mouse and
  // keyboard messages, then Dispatch.
  virtual void WndProc(TMessage& message);
  // Calls the handler of the message's number, or DefaultHandler when there is none.
  virtual void Dispatch(TMessage& message);
  // What happens to a message nobody handles.
  virtual void DefaultHandler(TMessage& message);

  // ---- mouse
  bool MouseCapture();
  void SetMouseCapture(bool value);

  // ---- text helpers
  int GetTextLen();
  std::string GetTextBuf();

  // ---- actions of the user
  virtual void Click();
  virtual void DblClick();

  // ---- events
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;
  TCanResizeEvent OnCanResize;
  TConstrainedResizeEvent OnConstrainedResize;
  TContextPopupEvent OnContextPopup;
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;
  TStartDockEvent OnStartDock;
  TEndDragEvent OnEndDock;

  // Whether the point (client coordinates) belongs to the control for the mouse.
  bool IsHitTestVisible(const TPoint& clientPoint);

  // The device context of the control's surface for painting outside WM_PAINT: a graphic
  // control's is its parent's, moved to the control and clipped to it. The caller releases it
  // with ReleaseDC on `windowHandle`.
  virtual HDC GetDeviceContext(HWND& windowHandle);

  // Right-to-left layout and reading belong to middle-eastern system locales, which this
  // program does not run under: text is laid out left to right, and DrawText flags pass
  // through unchanged.
  bool IsRightToLeft() const { return false; }
  bool UseRightToLeftAlignment() const { return false; }
  bool UseRightToLeftReading() const { return false; }
  int DrawTextBiDiModeFlags(int flags) const { return flags | DrawTextBiDiModeFlagsReadingOnly(); }
  int DrawTextBiDiModeFlagsReadingOnly() const { return UseRightToLeftReading() ? DT_RTLREADING : 0; }

  // The help topic of the control (kept for form data; there is no help system here).
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int value) { helpContext_ = value; }

  // Applies a scale (multiplier / divider) to bounds and font, as a form read at another
  // resolution does.
  void ScaleBy(int multiplier, int divider);

  // A control whose caption shows its name follows a rename.
  void SetName(const std::string& newName) override;

  // ---- actions, reading order, dragging (controls_actions.cpp)
  // The action whose caption, enabled state, hint and visibility the control shows; clicking
  // the control executes it.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* value);
  TControlActionLink* ActionLink() const { return actionLink_.get(); }
  // Lets the action bring itself up to date (its OnUpdate); the idle loop calls it.
  virtual void InitiateAction();
  // For actions that work on a target: true when the action took this control as one.
  virtual bool UpdateAction(TBasicAction* action);
  virtual bool ExecuteAction(TBasicAction* action);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode value);
  bool ParentBiDiMode() const { return parentBiDiMode_; }
  void SetParentBiDiMode(bool value);
  TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TDragMode value) { dragMode_ = value; }
  TDragKind DragKind() const { return dragKind_; }
  void SetDragKind(TDragKind value) { dragKind_ = value; }
  // The cursor a drag of this control shows over a control that accepts it.
  TCursor DragCursor() const { return dragCursor_; }
  void SetDragCursor(TCursor value) { dragCursor_ = value; }

  // ---- drag and drop, docking (controls_drag.cpp, controls_dock.cpp)
  // Starts dragging the control (with dkDock, docking it): at once, or once the pointer has
  // moved `threshold` pixels (a negative threshold: Mouse->DragThreshold()). The drag follows
  // the mouse until a button is released (a drop), Escape is pressed or the mouse capture is
  // lost (a cancel). Nothing happens while a drag is under way. A form can only be docked.
  // A docking drag dropped over no dock site floats the control (CM_FLOAT) when its site lets
  // it go: a form becomes a window of its own, another control moves into a floating form.
  void BeginDrag(bool immediate, int threshold = -1);
  // Ends this control's drag: with drop, as if released where the pointer is.
  void EndDrag(bool drop);
  // Whether this control is being dragged.
  bool Dragging() const;
  // Called on the control under the pointer while a drag moves over it: Accept says whether a
  // drop would be taken. Without OnDragOver a control refuses.
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  // A drop on this control: fires OnDragDrop.
  virtual void DragDrop(TObject* source, int x, int y);
  // The dock site the control is docked in, or nullptr.
  TWinControl* HostDockSite() const { return hostDockSite_; }
  // The side its controls (a check box's box) sit on: left-justified by default.
  virtual TAlignment GetControlsAlignment() { return taLeftJustify; }

 protected:
  friend class TWinControl;
  friend class TSizeConstraints;
  friend class TApplication;
  friend class TCustomForm;
  friend class TScrollingWinControl;
  friend class TBaseDragControlObject;
  friend class TDragDockObject;

  // For a control whose font starts other than a fresh font: a font of a class whose stored
  // defaults are those starts, so that form data records a change back to a fresh font's
  // values. Takes over the current font's values and change hook; call it from the constructor.
  void ReplaceFont(std::unique_ptr<TFont> font);

  void Loaded() override;
  void ReadState(TReader* reader) override;
  void Notification(TComponent* component, TOperation operation) override;

  // ---- overridable behaviour
  virtual std::string GetText();
  // The wide text was set: a windowed control hands it to its window.
  virtual void WideTextChanged() {}
  // True while the text set as wide text stands (no ANSI text replaced it since).
  bool HoldsWideText();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
  virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
  virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
  // Offers a wheel message to the control and then to its parents until one handles it.
  virtual void MouseWheelHandler(TMessage& message);
  virtual void DoContextPopup(TPoint mousePos, bool& handled);
  virtual bool CanAutoSize(int& newWidth, int& newHeight);
  virtual bool CanResize(int& newWidth, int& newHeight);
  virtual void ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
  // Resizes the control to its content when AutoSize is set.
  virtual void AdjustSize();
  // Runs after every change of size: fires OnResize.
  virtual void Resize();
  // Asks the parent to lay its children out again.
  virtual void RequestAlign();
  virtual void ChangeScale(int multiplier, int divider);
  virtual void VisibleChanging() {}
  virtual void ConstraintsChanged();
  virtual bool GetEnabledForPaint() { return enabled_; }
  // The popup menu the control shows on a context click.
  virtual TPopupMenu* GetPopupMenu() { return popupMenu_; }
  // Invalidates the control's rectangle in the parent (erasing unless it is opaque).
  void InvalidateControl(bool isVisible, bool isOpaque);
  // Records the anchors' distances after a move that was not made by the layout.
  void UpdateAnchorRules();
  // Checks a new size; false leaves the bounds as they are (also when a size handler freed the
  // control: the caller touches nothing of it then).
  bool CheckNewSize(int& newWidth, int& newHeight);
  // Narrows a size so that the far sides of a control placed at `left`, `top` stay within half
  // the coordinates the platform can hold, leaving room for the place of its parents on the
  // screen: a window reaching past them is refused or sized again without end, and the control
  // would keep bounds its window does not have.
  static void FitInCoordinates(int left, int top, int& width, int& height);
  void DoConstrainedResize(int& newWidth, int& newHeight);
  // Puts the control at `order` among its parent's children of the same kind.
  virtual void SetZOrderPosition(int position);
  // Moves the focus away when this control is hidden, disabled or removed.
  void SendCancelMode(TControl* sender);

  // ---- message handlers
  virtual void WMLButtonDown(TWMMouse& message);
  virtual void WMLButtonDblClk(TWMMouse& message);
  virtual void WMLButtonUp(TWMMouse& message);
  virtual void WMRButtonDown(TWMMouse& message);
  virtual void WMRButtonDblClk(TWMMouse& message);
  virtual void WMRButtonUp(TWMMouse& message);
  virtual void WMMButtonDown(TWMMouse& message);
  virtual void WMMButtonDblClk(TWMMouse& message);
  virtual void WMMButtonUp(TWMMouse& message);
  virtual void WMMouseMove(TWMMouse& message);
  virtual void WMMouseWheel(TWMMouseWheel& message);
  virtual void WMCancelMode(TWMCancelMode& message);
  virtual void WMWindowPosChanged(TWMWindowPosMsg& message);
  virtual void WMContextMenu(TWMContextMenu& message);
  virtual void CMVisibleChanged(TMessage& message);
  virtual void CMEnabledChanged(TMessage& message);
  virtual void CMFontChanged(TMessage& message);
  virtual void CMColorChanged(TMessage& message);
  virtual void CMParentFontChanged(TMessage& message);
  virtual void CMParentColorChanged(TMessage& message);
  virtual void CMParentShowHintChanged(TMessage& message);
  virtual void CMHitTest(TCMHitTest& message);
  virtual void CMMouseEnter(TMessage& message);
  virtual void CMMouseLeave(TMessage& message);
  virtual void CMMouseWheel(TCMMouseWheel& message);
  virtual void CMTextChanged(TMessage& message) {}
  virtual void CMHintShow(TMessage& message) {}
  virtual void CMBiDiModeChanged(TMessage& message);
  virtual void CMParentBiDiModeChanged(TMessage& message);

  // Tells the control that its value changed: CM_CHANGED, lParam the control.
  void Changed();
  // Takes the action's properties; with checkDefaults (while loading) only into properties
  // still at their defaults.
  virtual void ActionChange(TObject* sender, bool checkDefaults);
  // The link a control of this class keeps to its action.
  virtual std::unique_ptr<TControlActionLink> CreateActionLink();

  void DoMouseDown(TWMMouse& message, TMouseButton button, TShiftState shift);
  void DoMouseUp(TWMMouse& message, TMouseButton button);

  // ---- drag and drop, docking
  // A press on a dmAutomatic control starts its drag this way.
  virtual void BeginAutoDrag();
  // The drag starts: OnStartDrag may give a drag object of its own.
  virtual void DoStartDrag(TDragObject*& dragObject);
  // The drag ended: on `target` at (x, y) in its client coordinates, or nowhere (nullptr).
  virtual void DoEndDrag(TObject* target, int x, int y);
  // A drag of this control ended without a drop being taken.
  virtual void DragCanceled() {}
  virtual void DoStartDock(TDragObject*& dragObject);
  virtual void DoEndDock(TObject* target, int x, int y);
  // Moves the control into the dock site (rect in the site's client coordinates), or with no
  // site out of its parent (rect in screen coordinates).
  void Dock(TWinControl* newDockSite, const TRect& rect);
  // Where docking puts the control: the rectangle by default.
  virtual void DoDock(TWinControl* newDockSite, TRect& rect);
  // CM_FLOAT: the control leaves its site for a window of its own at the drag's dock rectangle.
  virtual void CMFloat(TCMFloat& message);
  // CM_DRAG: hands enter, leave, move and drop to the message's target.
  virtual void CMDrag(TCMDrag& message);
  // Enter, leave, move and drop arriving at this control as the drag's target.
  void DoDragMsg(TCMDrag& message);

  // Fields a subclass may read directly, as the platform's classes do.
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TControlStyle controlStyle_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState controlState_;
  std::string text_;
  TColor color_ = clWindow;

 private:
  std::u16string wideText_;
  std::string wideTextAnsi_;  // the ANSI form wideText_ was set with
  void FontChanged(TObject* sender);
  // False when the change's handlers freed the control.
  bool DoSetText(const std::string& value);
  // Leaves the dock site the control is docked in (its client list and HostDockSite).
  void LeaveHostDockSite();

  bool visible_ = true;
  bool enabled_ = true;
  bool parentColor_ = true;
  bool parentFont_ = true;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  bool autoSize_ = false;
  bool anchorMove_ = false;
  int wheelAccumulator_ = 0;
  int helpContext_ = 0;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TSizeConstraints> constraints_;
  std::string hint_;
  TCursor cursor_ = crDefault;
  TPopupMenu* popupMenu_ = nullptr;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  // The anchors' reference: the parent's client size and the distances they keep.
  TPoint anchorRules_{0, 0};
  TPoint originalParentSize_{0, 0};
  std::unique_ptr<TControlActionLink> actionLink_;
  TBiDiMode biDiMode_ = bdLeftToRight;
  bool parentBiDiMode_ = true;
  TDragMode dragMode_ = dmManual;
  TDragKind dragKind_ = dkDrag;
  TCursor dragCursor_ = crDrag;
  TWinControl* hostDockSite_ = nullptr;
};

// ---- TWinControl -----------------------------------------------------------------------------

// What CreateWnd passes to CreateWindowEx; CreateParams fills it.
struct TCreateParams {
  std::string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSA WindowClass{};
  std::string WinClassName;
};

class TWinControl : public TControl {
  VCL_CLASS(TWinControl, TControl)
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // ---- the window
  // The window, created first when there is none (with its parents).
  HWND Handle();
  // The window when it exists, 0 otherwise; never creates it.
  HWND WindowHandle() const { return handle_; }
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded();
  // The platform window that is the parent of a control without a Parent.
  HWND ParentWindow() const { return parentWindow_; }
  void SetParentWindow(HWND value);
  // Destroys the window and makes it again (after a change that needs other creation
  // parameters); without a window nothing happens.
  void RecreateWnd();
  // True when the control and all its parents are visible and have windows.
  bool Showing() const { return showing_; }
  // The brush that erases the background (the control's Color).
  TBrush* Brush() const { return brush_.get(); }

  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  TRect ClientRect() override;
  TPoint ClientOrigin() override;
  HDC GetDeviceContext(HWND& windowHandle) override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  void SetZOrder(bool topMost) override;
  void DefaultHandler(TMessage& message) override;
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;

  // ---- children (graphic controls first, then windowed ones, each in z-order)
  int ControlCount() const { return static_cast<int>(controls_.size() + winControls_.size()); }
  TControl* Controls(int index) const;
  void InsertControl(TControl* control);
  // Makes a child visible to the user: a container that shows one child at a time (a page
  // control) switches to the page that holds it; others pass the request up.
  virtual void ShowControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(TControl* control) const;
  // The visible (or, with allowDisabled, also disabled) child at the point (client
  // coordinates), topmost first; windowed children only with allowWinControls.
  TControl* ControlAtPos(const TPoint& pos, bool allowDisabled, bool allowWinControls = false);
  // The child control of that name, or nullptr.
  TControl* FindChildControl(const std::string& name) const;
  // Sends the message to every child (stops at the first that sets a Result).
  void Broadcast(TMessage& message);
  void NotifyControls(UINT msg);

  // ---- layout
  void DisableAlign();
  void EnableAlign();
  bool AlignDisabled() const { return alignLevel_ != 0; }
  // Runs `body` with the layout held back, then lays the children out once, also when the
  // body fails; when the body freed this control (a child's size handler may), nothing of it
  // is touched afterwards.
  template <class F>
  void WithAlignDisabled(F&& body) {
    const std::shared_ptr<const bool> alive = AliveFlag();
    DisableAlign();
    try {
      body();
    } catch (...) {
      if (*alive) EnableAlign();
      throw;
    }
    if (*alive) EnableAlign();
  }
  // Lays the children out now.
  void Realign();
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);

  // ---- look
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);
  bool ParentCtl3D() const { return parentCtl3D_; }
  void SetParentCtl3D(bool value);

  // ---- input method: applied when the control gets the focus, undone when it loses it
  TImeMode ImeMode() const { return imeMode_; }
  void SetImeMode(TImeMode value) { imeMode_ = value; }
  // The input method (by its description) to switch to; empty: the one in use stays.
  const std::string& ImeName() const { return imeName_; }
  void SetImeName(const std::string& value) { imeName_ = value; }

  // ---- focus and keyboard
  int TabOrder() const;
  void SetTabOrder(int value);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value);
  virtual void SetFocus();
  virtual bool CanFocus();
  virtual bool Focused();
  // The children in tab order, recursively.
  void GetTabOrderList(std::vector<TWinControl*>& list);
  // The next control after `current` that can take the focus (backwards with goForward false).
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent);
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

  // ---- painting
  // Paints the control and its children onto `dc` with its top-left corner at (x, y).
  void PaintTo(HDC dc, int x, int y);
  void PaintTo(TCanvas* canvas, int x, int y) { PaintTo(canvas->Handle(), x, y); }
  // Paints the graphic children onto `dc`, from `first` on (all when nullptr).
  void PaintControls(HDC dc, TControl* first);

  // ---- events
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // Mirrors the children left to right (positions, left and right alignment and anchors),
  // and with allLevels their children too.
  virtual void FlipChildren(bool allLevels);

  // ---- docking (controls_dock.cpp)
  // Whether controls dragged with DragKind dkDock can be docked here.
  bool DockSite() const { return dockSite_; }
  void SetDockSite(bool value);
  // The controls docked here.
  int DockClientCount() const { return static_cast<int>(dockClients_.size()); }
  TControl* DockClients(int index) const;
  // Where a docking drag is offered to this site: InfluenceRect (screen) starts as the
  // window's rectangle grown by 10 pixels; OnGetSiteInfo may change it and refuse the client.
  virtual void GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock);
  // A docking drag over the site: fires OnDockOver; a site accepts unless it says otherwise.
  virtual void DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept);
  // A docking drop: moves the client in at the dock rectangle, then fires OnDockDrop.
  virtual void DockDrop(TDragDockObject* source, int x, int y);
  // Asks OnUnDock whether the client may leave for newTarget (nullptr: nowhere).
  virtual bool DoUnDock(TWinControl* newTarget, TControl* client);
  TDockOverEvent OnDockOver;
  TDockDropEvent OnDockDrop;
  TUnDockEvent OnUnDock;
  TGetSiteInfoEvent OnGetSiteInfo;

  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  // "DesignSize": the client size that the children's anchors were measured against.
  void DefineProperties(TFiler* filer) override;

 protected:
  friend class TControl;
  friend class TCustomForm;
  friend class TApplication;

  void Loaded() override;
  void ReadState(TReader* reader) override;

  // Puts the wide text into the window past the ANSI window procedure, which would turn every
  // character outside the code page into "?".
  void WideTextChanged() override;

  // ---- creation of the window
  virtual void CreateParams(TCreateParams& params);
  // Takes over the window class of a standard control (BUTTON, EDIT, ...): its procedure
  // becomes the default handler of this control's windows.
  void CreateSubClass(TCreateParams& params, const char* controlClassName);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& params);
  // Makes the window through CreateWnd. A handler reached by a platform call of the making (an
  // item measured as it goes into the new window) may free the control or its form: the making
  // ends there (EndMakingIfGone) and nothing of the freed control is touched on the way out.
  virtual void CreateHandle();
  // Called by the making after each platform call that may reach a handler: when `alive` fell,
  // what is left of CreateWnd (in every class up to CreateHandle) is skipped.
  static void EndMakingIfGone(const std::shared_ptr<const bool>& alive);
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  void DestroyHandle();
  // Takes the window down as the control's destruction begins. A control whose own parts go
  // before the base's destructor calls it first in its destructor: the messages of the window's
  // going, and the procedures chained in front of the control, then find those parts there.
  void DestroyWindowFirst();
  void UpdateBounds();
  void UpdateShowing();
  void UpdateControlState();
  // The window after which a new child window goes in z-order.
  HWND PrecedingWindow(TWinControl* control);

  // ---- layout
  virtual void AlignControls(TControl* control, TRect& rect);
  virtual void AdjustClientRect(TRect& rect);
  virtual void ControlsAligned() {}
  void AlignControl(TControl* control);
  // Whether the control is still there: its size handlers may free it, a sibling or the parent.
  static bool MoveByLayout(TControl* control, int left, int top, int width, int height);
  void ChangeScale(int multiplier, int divider) override;
  void SetZOrderPosition(int position) override;
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void AdjustSize() override;
  void ConstraintsChanged() override;

  // ---- painting
  // The paint cycle: the window, then its graphic children in z-order.
  void PaintHandler(TWMPaint& message);
  // Paints the window's own content into `dc` (the default window procedure here).
  virtual void PaintWindow(HDC dc);
  // Whether each paint draws the whole window into a bitmap and shows the part asked for from
  // it (DoubleBuffered); a control whose look depends on the clip it is painted under says so too.
  virtual bool PaintsThroughBitmap() const { return doubleBuffered_; }

  // ---- keyboard
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(char& key);
  bool DoKeyDown(TWMKey& message);
  bool DoKeyUp(TWMKey& message);
  bool DoKeyPress(TWMKey& message);
  virtual void DoEnter();
  virtual void DoExit();
  // Removes the focus from this control (and its children) on its form.
  void RemoveFocus(bool removing);
  // Runs the menu item whose shortcut the key is: of a popup menu of the control or a parent,
  // or of the form's main menu. True when one ran.
  bool IsMenuKey(TWMKey& message);

  // ---- message handlers
  virtual void WMPaint(TWMPaint& message);
  virtual void WMEraseBkgnd(TWMEraseBkgnd& message);
  virtual void WMSize(TWMSize& message);
  virtual void WMMove(TWMMove& message);
  virtual void WMWindowPosChanging(TWMWindowPosMsg& message);
  void WMWindowPosChanged(TWMWindowPosMsg& message) override;
  virtual void WMCommand(TWMCommand& message);
  virtual void WMNotify(TWMNotify& message);
  virtual void WMReflected(TMessage& message);
  virtual void WMSetFocus(TWMSetFocus& message);
  virtual void WMKillFocus(TWMKillFocus& message);
  virtual void WMKeyDown(TWMKey& message);
  virtual void WMKeyUp(TWMKey& message);
  virtual void WMChar(TWMKey& message);
  virtual void WMSysKeyDown(TWMKey& message);
  virtual void WMSysKeyUp(TWMKey& message);
  virtual void WMSysChar(TWMKey& message);
  virtual void WMSetCursor(TWMSetCursor& message);
  virtual void WMNCDestroy(TWMNCDestroy& message);
  virtual void WMDestroy(TWMDestroy& message);
  virtual void WMMouseLeave(TMessage& message);
  void WMContextMenu(TWMContextMenu& message) override;
  virtual void WMPrintClient(TMessage& message);
  virtual void WMPrint(TMessage& message);
  virtual void CNKeyDown(TWMKey& message);
  virtual void CNKeyUp(TWMKey& message);
  virtual void CNChar(TWMKey& message);
  virtual void CNSysKeyDown(TWMKey& message);
  virtual void CNSysChar(TWMKey& message);
  virtual void CMShowingChanged(TMessage& message);
  void CMVisibleChanged(TMessage& message) override;
  void CMEnabledChanged(TMessage& message) override;
  void CMFontChanged(TMessage& message) override;
  void CMColorChanged(TMessage& message) override;
  virtual void CMCtl3DChanged(TMessage& message);
  virtual void CMParentCtl3DChanged(TMessage& message);
  virtual void CMDialogKey(TCMDialogKey& message);
  virtual void CMDialogChar(TCMDialogChar& message);
  virtual void CMFocusChanged(TCMFocusChanged& message);
  virtual void CMEnter(TMessage& message);
  virtual void CMExit(TMessage& message);
  virtual void CMInvalidate(TMessage& message);
  virtual void CMChildKey(TCMChildKey& message);
  virtual void CMSysColorChange(TMessage& message);
  virtual void CMRecreateWnd(TMessage& message);
  virtual void CMTabStopChanged(TMessage& message) {}
  virtual void CMShowHintChanged(TMessage& message);
  virtual void WMNCCalcSize(TWMNCCalcSize& message);
  virtual void WMNCPaint(TMessage& message);

  // dmFindTarget: the child (windowless) or this control under the point.
  void CMDrag(TCMDrag& message) override;

  // The window procedure of the window class before this library took it over.
  WNDPROC DefWndProc() const { return defWndProc_; }
  // Moves every child to the mirrored place (FlipChildren does the alignments).
  virtual void DoFlipChildren();

 private:
  friend LRESULT CALLBACK ControlWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // A window holding wide text answers wide requests for its text with it (controls_wide_text.cpp).
  void AnswerWideTextRequests();
  static LRESULT CALLBACK WideTextWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

  void Insert(TControl* control);
  void Remove(TControl* control);
  bool IsControlMouseMsg(TWMMouse& message);
  void InvalidateFrame();
  void DestroyChildControls();
  // Lets go of the window while the platform's code runs in it (platform_calls.h).
  void HandOverWindow();
  void FixupTabList();
  // Sets tabIndex_ of the children at tabList_[first, last) to their places.
  void RenumberTabList(size_t first, size_t last);
  static bool ShowsInPaint(TControl* control);
  void TrackMouseLeave();
  // The control's input method follows ImeMode and ImeName (controls_ime.cpp).
  void SetIme();
  void ResetIme();

  HWND handle_ = nullptr;
  HWND parentWindow_ = nullptr;
  WNDPROC defWndProc_ = nullptr;
  std::vector<TControl*> controls_;     // graphic children, z-order
  std::vector<TWinControl*> winControls_;  // windowed children, z-order
  std::vector<TWinControl*> tabList_;   // windowed children in tab order
  // Each child's place in its parent's tabList_, kept in step with the list, so that asking a
  // child's TabOrder (form data does for every child) costs no search of its siblings.
  int tabIndex_ = -1;
  std::unique_ptr<TBrush> brush_;
  int alignLevel_ = 0;
  int borderWidth_ = 0;
  bool showing_ = false;
  bool tabStop_ = false;
  bool ctl3D_ = true;
  bool parentCtl3D_ = true;
  bool doubleBuffered_ = false;
  int tabOrder_ = -1;  // the tab order form data asked for, applied once the parent is read
  TImeMode imeMode_ = imDontCare;
  std::string imeName_;
  // The window whose input context ImeMode imDisable took away, and that context.
  HWND imeDetachedWindow_ = nullptr;
  void* imeDetachedContext_ = nullptr;
  // The keyboard layout in use before ImeName switched it, restored when the focus goes.
  void* layoutBeforeIme_ = nullptr;
  TPoint designSize_{0, 0};
  bool dockSite_ = false;
  std::vector<TControl*> dockClients_;
};

// ---- TGraphicControl, TCustomControl, TControlCanvas -------------------------------------

// A canvas that draws on a control: bound to the control's DC on first use outside WM_PAINT,
// or to the paint DC while the control paints.
class TControlCanvas : public TCanvas {
  VCL_CLASS(TControlCanvas, TCanvas)
  TControlCanvas() = default;
  ~TControlCanvas() override;

  TControl* Control() const { return control_; }
  void SetControl(TControl* control);
  // Gives the DC back (the next drawing call gets a fresh one).
  void FreeHandle();
  // Right-to-left reading of the control's text.
  void UpdateTextFlags();

 protected:
  void CreateHandle() override;

 private:
  friend void FreeDeviceContexts(HWND wnd);
  TControl* control_ = nullptr;
  HDC deviceContext_ = nullptr;
  HWND windowHandle_ = nullptr;
};

// Binds a canvas to a DC for the length of a scope, locked meanwhile: a control paints its
// Canvas on the DC of a paint cycle this way.
// The canvas is the owner's: a paint handler that frees the owner frees the canvas too, and the
// binding then lets go of nothing.
class TCanvasBinding {
 public:
  TCanvasBinding(TCanvas* canvas, HDC dc, TControl* owner);
  ~TCanvasBinding();
  TCanvasBinding(const TCanvasBinding&) = delete;
  TCanvasBinding& operator=(const TCanvasBinding&) = delete;

 private:
  TCanvas* canvas_;
  std::shared_ptr<const bool> ownerAlive_;
};

// Sets a control state (csCustomPaint, csPaintCopy, ...) for the length of a scope.
class TControlStateScope {
 public:
  TControlStateScope(TControl* control, TControlStateItem item);
  ~TControlStateScope();
  TControlStateScope(const TControlStateScope&) = delete;
  TControlStateScope& operator=(const TControlStateScope&) = delete;

 private:
  TControl* control_;
  // A handler run inside the scope may free the control: the state then goes with it.
  std::shared_ptr<const bool> alive_;
  TControlStateItem item_;
};

// Releases the DCs that control canvases hold on a window (before it is destroyed); with 0,
// every cached DC.
void FreeDeviceContexts(HWND wnd);

// A control without a window: its parent paints it (Paint on Canvas) and passes it the mouse.
class TGraphicControl : public TControl {
  VCL_CLASS(TGraphicControl, TControl)
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;

  TCanvas* Canvas() const { return canvas_.get(); }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}
  virtual void WMPaint(TWMPaint& message);

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

// A windowed control that paints itself: Paint draws on Canvas during WM_PAINT.
class TCustomControl : public TWinControl {
  VCL_CLASS(TCustomControl, TWinControl)
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;

  TCanvas* Canvas() const { return canvas_.get(); }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;
  void WMPaint(TWMPaint& message) override;

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

// ---- The mouse -------------------------------------------------------------------------------

class TMouse {
 public:
  // How a press on a dmAutomatic control starts its drag: at once, or after the pointer has
  // moved DragThreshold pixels.
  bool DragImmediate() const { return dragImmediate_; }
  void SetDragImmediate(bool value) { dragImmediate_ = value; }
  int DragThreshold() const { return dragThreshold_; }
  void SetDragThreshold(int value) { dragThreshold_ = value; }
  TPoint CursorPos() const;
  void SetCursorPos(const TPoint& pos);
  HWND Capture() const;
  void SetCapture(HWND wnd);
  bool WheelPresent() const;
  int WheelScrollLines() const;

 private:
  bool dragImmediate_ = true;
  int dragThreshold_ = 5;
};
extern TMouse* Mouse;

// ---- Finding controls ------------------------------------------------------------------------

// The control of this library that owns the window, or nullptr.
TControl* FindControl(HWND wnd);
inline bool IsVCLControl(HWND wnd) { return FindControl(wnd) != nullptr; }
// Whether a control's window is being made on this thread (its CreateWindowEx has not returned).
// A handler run then must not free that control, its parents or its form: the creation goes on
// with them once the handler returns.
bool ControlWindowBeingMade();
// The windowed control under the screen point, or nullptr.
TWinControl* FindVCLWindow(const TPoint& pos);
// The control (windowed or not) under the screen point, or nullptr.
TControl* FindDragTarget(const TPoint& pos, bool allowDisabled);
// The form the control is on (its top-most parent when that is a form), or nullptr.
TCustomForm* GetParentForm(TControl* control);
// As GetParentForm, raising EInvalidOperation "Control '%s' has no parent form" when none.
TCustomForm* ValidParentForm(TControl* control);

// Ends any drag under way without a drop.
void CancelDrag();

// The control that holds the mouse: a graphic control when it captured through its parent.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
// The same for a capture window already asked of the window server (CaptureWindow), so that
// one mouse message asks once.
TControl* CaptureControlOf(HWND capture);
// The window holding this thread's mouse capture, as GetCapture answers: a round trip to the
// window server, counted for tests (CaptureQuestionsAsked).
HWND CaptureWindow();
uint64_t CaptureQuestionsAsked();
// Whether a control being freed holds the capture (it is then let go), asking the window
// server only when it may.
bool ReleasesCaptureOnDestruction(TControl* control);

}  // namespace vcl
