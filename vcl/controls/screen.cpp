// TScreen: the program's forms in activation order, cursors by number, the display's size and
// resolution, and the system fonts.
#include "vcl/controls/screen.h"

#include <algorithm>
#include <map>
#include <set>

#include "vcl/runtime/exceptions.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/desktop_fonts.h"

namespace vcl {

// Null until start-up makes the screen object; AtScreenDpi and ScaleBuiltLayoutToScreenDpi fall
// back to 96 dpi while it is.
TScreen* Screen = nullptr;

namespace {

// One entry of the built-in table: a cursor number and the system cursor id that LoadCursorA loads
// for it with no module.
struct BuiltinCursor {
  TCursor number;
  LPCSTR id;
  // The library's own picture in the program's resources (tools/make-drag-cursors), when it has one.
  const char* ownName = nullptr;
};
// The built-in cursors: the system's own; the library's own pictures of a drag (the arrow
// carrying one sheet or a stack of them), the system's arrow when a program lacks them; and the
// nearest system cursor for the splitters.
const BuiltinCursor BuiltinCursors[] = {
    {crDefault, IDC_ARROW},    {crArrow, IDC_ARROW},       {crCross, IDC_CROSS},       {crIBeam, IDC_IBEAM},
    {crSizeNESW, IDC_SIZENESW}, {crSizeNS, IDC_SIZENS},     {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},
    {crUpArrow, IDC_UPARROW},  {crHourGlass, IDC_WAIT},    {crDrag, IDC_ARROW, "VCL_DRAG"}, {crNoDrop, IDC_NO},
    {crHSplit, IDC_SIZEWE},    {crVSplit, IDC_SIZENS},     {crMultiDrag, IDC_ARROW, "VCL_MULTIDRAG"},
    {crSQLWait, IDC_WAIT},     {crNo, IDC_NO},             {crAppStart, IDC_APPSTARTING}, {crHelp, IDC_HELP},
    {crHandPoint, IDC_HAND},   {crSizeAll, IDC_SIZEALL},
};

// The system's cursors are shared: every load of one gives the same handle, and each load costs
// the platform several round trips. `loaded` keeps those the table loaded already, which names
// the arrow for four numbers and several others twice.
HCURSOR LoadBuiltinCursor(const BuiltinCursor& cursor, std::map<LPCSTR, HCURSOR>* loaded = nullptr) {
  // The program's own picture wins. When the program's resources lack it, the system cursor named
  // by `id` is loaded instead, so crDrag and crMultiDrag become the arrow.
  if (cursor.ownName)
    if (HCURSOR own = LoadCursorA(GetModuleHandleA(nullptr), cursor.ownName)) return own;
  // Without a cache (SetCursors restoring one number), each call loads the cursor anew.
  if (!loaded) return LoadCursorA(nullptr, cursor.id);
  // try_emplace adds a null placeholder only for an id not yet seen, and `fresh` says whether to
  // load it. For example, crDefault loads IDC_ARROW, and crArrow then finds that handle and reuses
  // it.
  auto [entry, fresh] = loaded->try_emplace(cursor.id, nullptr);
  if (fresh) entry->second = LoadCursorA(nullptr, cursor.id);
  return entry->second;
}

// Called for each face and charset pair that EnumFontFamiliesExA finds. The set drops the repeats
// that several charsets give one family, and it keeps the names sorted.
int CALLBACK AddFontFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) {
  try {
    auto* names = reinterpret_cast<std::set<std::string>*>(param);
    // Vertical variants ("@Name") are not families of their own.
    if (font->lfFaceName[0] != '@') names->insert(font->lfFaceName);
  } catch (...) {
    // Returning 0 also ends the enumeration.
    return 0;  // nothing may unwind into the platform
  }
  return 1;
}

// A font whose handle cannot be made stays a default TFont rather than failing.
std::unique_ptr<TFont> FontFromLogFont(const LOGFONTA& lf) {
  auto font = std::make_unique<TFont>();
  if (HFONT handle = CreateFontIndirectA(&lf)) font->SetHandle(handle);
  return font;
}

}  // namespace

// A pixelsPerInch_ of 0 means not read yet; PixelsPerInch reads it on first use.
TScreen::TScreen(TComponent* owner) : TComponent(owner), pixelsPerInch_(0) {}

TScreen::~TScreen() {
  // Only cursors registered through SetCursors are destroyed here; built-in ones are shared system
  // cursors or the program's resources.
  for (auto& entry : ownedCursors_) DestroyCursor(entry.second);
}

// ---- Forms ------------------------------------------------------------------------------------

int TScreen::FormCount() const {
  // Walks the whole list on each call and counts only the entries that are TForm or derived from
  // it.
  return static_cast<int>(std::count_if(customForms_.begin(), customForms_.end(),
                                        [](TCustomForm* f) { return dynamic_cast<TForm*>(f) != nullptr; }));
}

// The index counts TForm entries only. With [custom, formA, formB], Forms(0) is formA and Forms(2)
// throws.
TForm* TScreen::Forms(int index) const {
  if (index >= 0)
    for (TCustomForm* form : customForms_)
      if (auto* plain = dynamic_cast<TForm*>(form); plain && index-- == 0) return plain;
  // Also reached for a negative index, which skips the walk.
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Null when the active custom form is not a TForm.
TForm* TScreen::ActiveForm() const { return dynamic_cast<TForm*>(activeCustomForm_); }

TCustomForm* TScreen::CustomForms(int index) const {
  if (index < 0 || index >= CustomFormCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return customForms_[static_cast<size_t>(index)];
}

void TScreen::AddForm(TCustomForm* form) { customForms_.push_back(form); }

// Clears every reference this object keeps to the form, so none outlives it.
void TScreen::RemoveForm(TCustomForm* form) {
  std::erase(customForms_, form);
  std::erase(saveFocusedList_, form);
  if (focusedForm_ == form) focusedForm_ = nullptr;
  if (activeCustomForm_ == form) {
    activeCustomForm_ = nullptr;
    activeControl_ = nullptr;
  }
  // The recorded control can belong to this form while another form is active, so its parent form
  // is checked as well.
  if (activeControl_ && GetParentForm(activeControl_) == form) activeControl_ = nullptr;
}

void TScreen::ControlDestroyed(TWinControl* control) {
  if (activeControl_ == control) activeControl_ = nullptr;
}

// Both fields and the order change before any event fires, so handlers see the new state; the
// control event comes before the form event.
void TScreen::SetActive(TCustomForm* form, TWinControl* control) {
  bool controlChanged = activeControl_ != control;
  bool formChanged = activeCustomForm_ != form;
  activeControl_ = control;
  activeCustomForm_ = form;
  // Erasing and then inserting keeps the form in the list once and adds one not yet listed. For
  // example, [A,B,C] with SetActive(C) gives [C,A,B].
  std::erase(customForms_, form);
  customForms_.insert(customForms_.begin(), form);
  if (controlChanged) FireEvent(OnActiveControlChange, this);
  if (formChanged) FireEvent(OnActiveFormChange, this);
}

// ---- Cursors ----------------------------------------------------------------------------------

void TScreen::LoadBuiltinCursors() {
  // The table is loaded once; a non-empty map means it is done.
  if (!cursors_.empty()) return;
  std::map<LPCSTR, HCURSOR> loaded;
  for (const BuiltinCursor& c : BuiltinCursors) cursors_[c.number] = LoadBuiltinCursor(c, &loaded);
  // crNone maps to a null handle, so setting it hides the cursor.
  cursors_[crNone] = nullptr;
}

HCURSOR TScreen::Cursors(int index) const {
  // Lazy loading from a const getter needs the cast.
  const_cast<TScreen*>(this)->LoadBuiltinCursors();
  auto it = cursors_.find(index);
  if (it != cursors_.end()) return it->second;
  // An unknown number falls back to crDefault's entry, the arrow.
  return cursors_.at(crDefault);
}

void TScreen::SetCursors(int index, HCURSOR cursor) {
  LoadBuiltinCursors();
  auto owned = ownedCursors_.find(index);
  if (owned != ownedCursors_.end()) {
    // Setting the handle already registered under that number keeps it alive instead of destroying
    // it.
    if (owned->second != cursor) DestroyCursor(owned->second);
    ownedCursors_.erase(owned);
  }
  if (!cursor) {
    // A built-in cursor comes back; a registered one goes.
    cursors_.erase(index);
    // Restores the built-in cursor only for numbers in the table; other numbers stay erased and
    // then read as the arrow.
    for (const BuiltinCursor& c : BuiltinCursors)
      if (c.number == index) cursors_[index] = LoadBuiltinCursor(c);
    return;
  }
  cursors_[index] = cursor;
  ownedCursors_[index] = cursor;
}

void TScreen::SetCursor(TCursor value) {
  if (cursor_ == value) return;
  cursor_ = value;
  // Any cursor other than crDefault is shown at once, whatever window is under the pointer.
  if (value != crDefault) {
    ::SetCursor(Cursors(value));
    return;
  }
  // Give the window under the mouse the chance to show its own cursor again.
  POINT p{};
  GetCursorPos(&p);
  HWND wnd = WindowFromPoint(p);
  // Only a window of the calling thread is asked, since a sent message to another thread's window
  // would wait on that thread.
  if (wnd && GetWindowThreadProcessId(wnd, nullptr) == GetCurrentThreadId()) {
    LRESULT hit = SendMessageA(wnd, WM_NCHITTEST, 0, PointToLParam(p.x, p.y));
    // Sends the hit-test code and WM_MOUSEMOVE, as the platform does on a move, so the window
    // picks its cursor for that spot.
    SendMessageA(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(LOWORD(hit), WM_MOUSEMOVE));
  }
}

// ---- The display ------------------------------------------------------------------------------

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

TRect TScreen::DesktopRect() const {
  int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // When the virtual-screen metrics give nothing, the primary screen is used, anchored at 0,0.
  if (w <= 0 || h <= 0) return Rect(0, 0, Width(), Height());
  return Bounds(x, y, w, h);
}

TRect TScreen::WorkAreaRect() const {
  RECT r{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) r = Rect(0, 0, Width(), Height());
  return r;
}

TRect TScreen::MonitorWorkAreaRect(HWND wnd) const {
  HMONITOR monitor = MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // If the monitor cannot be found or read, the primary monitor's work area is used.
  if (monitor && GetMonitorInfoA(monitor, &info)) return info.rcWork;
  return WorkAreaRect();
}

int TScreen::PixelsPerInch() const {
  // Read once and kept for the object's life.
  if (pixelsPerInch_ == 0) const_cast<TScreen*>(this)->pixelsPerInch_ = ScreenPixelsPerInch();
  return pixelsPerInch_;
}

// ---- Fonts ------------------------------------------------------------------------------------

TStrings* TScreen::Fonts() {
  if (!fonts_) {
    std::set<std::string> names;
    HDC dc = GetDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    // A zeroed face name with DEFAULT_CHARSET asks for every family in every charset.
    EnumFontFamiliesExA(dc, &lf, AddFontFamily, reinterpret_cast<LPARAM>(&names), 0);
    ReleaseDC(nullptr, dc);
    fonts_ = std::make_unique<TStringList>();
    for (const std::string& name : names) fonts_->Add(name);
  }
  return fonts_.get();
}

void TScreen::ResetFonts() {
  NONCLIENTMETRICSA metrics;
  // The status-bar font serves as the hint font.
  if (DesktopNonClientMetrics(metrics)) {
    hintFont_ = FontFromLogFont(metrics.lfStatusFont);
    menuFont_ = FontFromLogFont(metrics.lfMenuFont);
  } else {
    hintFont_ = std::make_unique<TFont>();
    menuFont_ = std::make_unique<TFont>();
  }
  LOGFONTA icon;
  if (DesktopIconTitleFont(icon))
    iconFont_ = FontFromLogFont(icon);
  else
    iconFont_ = std::make_unique<TFont>();
  // The font list is dropped too, so the next Fonts() call enumerates the families again.
  fonts_.reset();
}

TFont* TScreen::HintFont() {
  // Any of the three getters makes all three fonts on first use.
  if (!hintFont_) ResetFonts();
  return hintFont_.get();
}

TFont* TScreen::MenuFont() {
  if (!menuFont_) ResetFonts();
  return menuFont_.get();
}

TFont* TScreen::IconFont() {
  if (!iconFont_) ResetFonts();
  return iconFont_.get();
}

// MulDiv rounds to the nearest. For example, 10 pixels at 144 dpi gives 15.
int AtScreenDpi(int pixelsAt96) { return MulDiv(pixelsAt96, Screen ? Screen->PixelsPerInch() : 96, 96); }

void ScaleBuiltLayoutToScreenDpi(TControl* control) {
  const int ppi = Screen ? Screen->PixelsPerInch() : 96;
  if (ppi == 96) return;
  // The font height is saved before scaling and set back after it, so only places and sizes grow.
  // At 120 dpi, ScaleBy(120, 96) turns a width of 100 into 125.
  const int fontHeight = control->Font()->Height();
  control->ScaleBy(ppi, 96);
  control->Font()->SetHeight(fontHeight);
}

}  // namespace vcl
