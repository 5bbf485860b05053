// Tab controls and page controls over SysTabControl32, and the pages of a page control.
#include <algorithm>

#include "vcl/stdctrls/comctrls.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

// ---- TCustomTabControl -----------------------------------------------------------------------

TCustomTabControl::TCustomTabControl(TComponent* owner)
    : TWinControl(owner), tabs_(std::make_unique<TListControlItems>(this)) {
  SetControlStyle(TControlStyle{csAcceptsControls, csDoubleClicks});
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
}

TCustomTabControl::~TCustomTabControl() = default;

// Each look property becomes a window style bit here, and the platform reads these bits only when
// the window is made, which is why the setters below rebuild the window. Left and right placement
// always add TCS_MULTILINE, whatever MultiLine holds.
void TCustomTabControl::CreateParams(TCreateParams& params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_TABCONTROLA);
  params.Style |= WS_CLIPCHILDREN;
  if (multiLine_) params.Style |= TCS_MULTILINE;
  if (hotTrack_) params.Style |= TCS_HOTTRACK;
  if (style_ == tsButtons) params.Style |= TCS_BUTTONS;
  if (style_ == tsFlatButtons) params.Style |= TCS_BUTTONS | TCS_FLATBUTTONS;
  switch (tabPosition_) {
    case tpTop: break;
    case tpBottom: params.Style |= TCS_BOTTOM; break;
    case tpLeft: params.Style |= TCS_VERTICAL | TCS_MULTILINE; break;
    case tpRight: params.Style |= TCS_VERTICAL | TCS_RIGHT | TCS_MULTILINE; break;
  }
  // Without CS_HREDRAW and CS_VREDRAW the whole control is not repainted on every resize; only
  // what is invalidated is drawn again.
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

// The new window starts with no tabs, so the image list, the captions kept in tabs_ and the
// selection saved in tabIndex_ are pushed into it in that order, and the children are then laid
// out in the new display area.
void TCustomTabControl::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  if (images_) SendMessageA(wnd, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_->Handle()));
  for (int i = 0; i < tabs_->Count(); ++i) {
    // The caption is copied because pszText is a non-const pointer; the copy lives until the send
    // has returned.
    std::string text = tabs_->Strings(i);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageA(wnd, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  SendMessageA(wnd, TCM_SETCURSEL, static_cast<WPARAM>(tabIndex_), 0);
  Realign();
}

void TCustomTabControl::DestroyWnd() {
  // The selection is read from the window before it goes, so the CreateWnd that follows a
  // RecreateWnd selects the same tab again.
  tabIndex_ = TabIndex();
  TWinControl::DestroyWnd();
}

void TCustomTabControl::ItemInserted(int index, const std::string& text) {
  // tabEdits_ counts every change to the tabs, so Dispatch can tell whether OnChanging changed
  // them.
  ++tabEdits_;
  if (HandleAllocated()) {
    std::string copy = text;
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = copy.data();
    SendMessageA(Handle(), TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    Realign();
  } else {
    // Without a window, tabIndex_ is the only record of the selection, so it is handed to
    // FollowInsert with the insert position.
    TListControlItems::FollowInsert(tabIndex_, index);
  }
}

void TCustomTabControl::ItemDeleted(int index) {
  ++tabEdits_;
  if (HandleAllocated()) {
    SendMessageA(Handle(), TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    Realign();
  } else {
    TListControlItems::FollowDelete(tabIndex_, index);
  }
}

void TCustomTabControl::ItemsCleared() {
  ++tabEdits_;
  // The selection is reset with or without a window, since no tab remains to be selected.
  tabIndex_ = -1;
  if (!HandleAllocated()) return;
  SendMessageA(Handle(), TCM_DELETEALLITEMS, 0, 0);
  // The platform leaves the last tabs drawn once none is left: the strip is drawn again as it
  // now is.
  Realign();
  Invalidate();
}

int TCustomTabControl::TabIndex() {
  // With a window, the platform's selection is the one that counts, and it is -1 when no tab is
  // selected; tabIndex_ is only current while there is no window.
  if (HandleAllocated()) return static_cast<int>(SendMessageA(WindowHandle(), TCM_GETCURSEL, 0, 0));
  return tabIndex_;
}

void TCustomTabControl::SetTabIndex(int value) {
  // Out-of-range values mean no selection: with 3 tabs, both 5 and -2 become -1.
  if (value < -1 || value >= tabs_->Count()) value = -1;
  tabIndex_ = value;
  // A selection set this way raises no TCN_SELCHANGING or TCN_SELCHANGE, so OnChanging and
  // OnChange fire only for changes the user makes.
  if (HandleAllocated()) SendMessageA(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void TCustomTabControl::SetMultiLine(bool value) {
  // The early return spares a window rebuild when nothing changes; RecreateWnd passes through
  // DestroyWnd and CreateWnd, which keep the tabs and the selection.
  if (multiLine_ == value) return;
  multiLine_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetTabPosition(TTabPosition value) {
  if (tabPosition_ == value) return;
  tabPosition_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetStyle(TTabStyle value) {
  if (style_ == value) return;
  style_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetHotTrack(bool value) {
  if (hotTrack_ == value) return;
  hotTrack_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetImages(TCustomImageList* value) {
  // The free notification moves from the old list to the new one, so Notification can clear
  // images_ if the list in use is freed; a null value detaches the list from the window.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated())
    SendMessageA(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(value ? value->Handle() : nullptr));
}

void TCustomTabControl::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == images_) {
    images_ = nullptr;
    // While the control is being destroyed, the window goes anyway and is not told.
    if (HandleAllocated() && !ComponentState().Contains(csDestroying)) SendMessageA(WindowHandle(), TCM_SETIMAGELIST, 0, 0);
  }
}

TRect TCustomTabControl::DisplayRect() {
  RECT rect = TWinControl::ClientRect();
  // With FALSE, TCM_ADJUSTRECT shrinks the client rectangle to the area under the tabs; without a
  // window, the whole client rectangle is returned.
  if (HandleAllocated()) SendMessageA(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rect));
  return rect;
}

int TCustomTabControl::IndexOfTabAt(int x, int y) {
  TCHITTESTINFO hit{};
  hit.pt = POINT{x, y};
  // The point is in client coordinates; the result is -1 when it is over no tab.
  return static_cast<int>(SendMessageA(Handle(), TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

int TCustomTabControl::RowCount() {
  return HandleAllocated() ? static_cast<int>(SendMessageA(Handle(), TCM_GETROWCOUNT, 0, 0)) : 0;
}

void TCustomTabControl::AdjustClientRect(TRect& rect) {
  // Aligned children, such as the pages, then fill only the display area and leave the tab strip
  // uncovered.
  rect = DisplayRect();
  TWinControl::AdjustClientRect(rect);
}

bool TCustomTabControl::CanChange() {
  // allow starts true, and an OnChanging handler vetoes by setting it false; with no handler the
  // change goes ahead.
  bool allow = true;
  FireEvent(OnChanging, this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  FireEvent(OnChange, this);
}

void TCustomTabControl::Dispatch(TMessage& message) {
  if (message.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(message.LParam);
    if (header->code == static_cast<UINT>(TCN_SELCHANGING)) {
      // OnChanging may free the control or change its tabs: the tab clicked may then be gone or
      // stand for another page, and the change ends where it is.
      const std::shared_ptr<const bool> alive = AliveFlag();
      const uint64_t edits = tabEdits_;
      const bool allow = CanChange();
      // Returning TRUE refuses the platform's change. alive is read first, so tabEdits_ is not
      // read from a freed control. For example, if OnChanging deletes a tab, tabEdits_ goes from 7
      // to 8 and the change is refused even though allow is true.
      message.Result = *alive && tabEdits_ == edits && allow ? FALSE : TRUE;
      return;
    }
    if (header->code == static_cast<UINT>(TCN_SELCHANGE)) {
      Change();
      return;
    }
  }
  // The size handlers WM_SIZE runs may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TWinControl::Dispatch(message);
  // After a resize, the children are laid out again in the new display area.
  if (message.Msg == WM_SIZE && *alive) Realign();
  // The platform's tab window lets the pointer through everywhere but over a tab: a press on its
  // page or beside its tabs would go to the form behind it, and the control would never hear of
  // the pointer over most of itself.
  if (message.Msg == WM_NCHITTEST && message.Result == HTTRANSPARENT) message.Result = HTCLIENT;
}

// ---- TTabSheet -------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  // A sheet fills its page control's display area and stays hidden until ShowPage shows it.
  SetAlign(alClient);
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  // Leaving the page control lays out its pages again, this one among them while it is still a
  // child: marked as going, it tells no handler of that size.
  Destroying();
  // RemovePage also clears pageControl_ and picks another active page when this one was active.
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* value) {
  if (pageControl_ == value) return;
  // The change goes through SetParent, so the parent and the page list stay in step.
  SetParent(value);
}

void TTabSheet::SetParent(TWinControl* parent) {
  TPageControl* pageControl = dynamic_cast<TPageControl*>(parent);
  // The old control drops the sheet before the parent changes, and the new one takes it
  // afterwards, so each page list holds only sheets that are its children at that moment. Moving
  // the sheet to a parent that is not a page control only removes it.
  if (pageControl_ && pageControl_ != pageControl) {
    TPageControl* old = pageControl_;
    pageControl_ = nullptr;
    old->RemovePage(this);
  }
  TWinControl::SetParent(parent);
  if (pageControl && pageControl_ != pageControl) {
    pageControl_ = pageControl;
    pageControl->InsertPage(this);
  }
}

void TTabSheet::ReadState(TReader* reader) { TWinControl::ReadState(reader); }

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  auto& pages = pageControl_->pages_;
  // The result is the place in pages_, which counts pages whose tabs are hidden.
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int value) {
  if (!pageControl_) return;
  auto& pages = pageControl_->pages_;
  int current = PageIndex();
  // The index is clamped to the list: with 3 pages, 7 becomes 2 and -1 becomes 0. It is erased
  // first and then inserted into the shortened list, so moving page A from 0 to 2 in [A,B,C] gives
  // [B,C,A].
  value = std::clamp(value, 0, static_cast<int>(pages.size()) - 1);
  if (value == current) return;
  pages.erase(pages.begin() + current);
  pages.insert(pages.begin() + value, this);
  pageControl_->UpdateTabs();
}

int TTabSheet::TabIndex() const {
  // Only pages with visible tabs are counted. Given pages A (visible), B (hidden) and C (visible),
  // C gets tab index 1 and B gets -1.
  if (!pageControl_ || !tabVisible_) return -1;
  int index = 0;
  for (TTabSheet* page : pageControl_->pages_) {
    if (page == this) return index;
    if (page->tabVisible_) ++index;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool value) {
  if (tabVisible_ == value) return;
  tabVisible_ = value;
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::SetImageIndex(int value) {
  imageIndex_ = value;
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::Dispatch(TMessage& message) {
  TWinControl::Dispatch(message);
  // The strip is rebuilt after the base handler has run, so Caption() already returns the new
  // text.
  if (message.Msg == CM_TEXTCHANGED && pageControl_) pageControl_->UpdateTabs();
}

// ---- TPageControl ----------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {
  // This replaces the style the tab control set, leaving csDoubleClicks alone; sheets join through
  // their own SetParent.
  SetControlStyle(TControlStyle{csDoubleClicks});
}

TPageControl::~TPageControl() {
  // The sheets outlive this part of the control as children: they must not call back.
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
}

TTabSheet* TPageControl::Pages(int index) const {
  // Negative or too-large indexes throw EListError instead of reading outside the list.
  if (index < 0 || index >= PageCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return pages_[static_cast<std::size_t>(index)];
}

// This is the place among all pages, hidden tabs included, unlike the tab selection.
int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int value) {
  // An index outside the list makes no page active, which hides the current page.
  SetActivePage(value >= 0 && value < PageCount() ? pages_[static_cast<std::size_t>(value)] : nullptr);
}

void TPageControl::InsertPage(TTabSheet* page) {
  // New sheets go to the end and get a tab if theirs is visible; inserting one does not make it
  // active.
  pages_.push_back(page);
  UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* page) {
  // The successor is chosen before the erase, because FindNextPage needs the page's index. It
  // moves forward without regard to tab visibility: in [A,B,C], removing the active B picks C, and
  // removing the active C wraps round to A.
  TTabSheet* next = activePage_ == page ? FindNextPage(page, true, false) : activePage_;
  // A lone page finds only itself, so no page is left active.
  if (next == page) next = nullptr;
  std::erase(pages_, page);
  page->pageControl_ = nullptr;
  // activePage_ is cleared before UpdateTabs so that the strip does not select the leaving page;
  // the successor is then shown through SetActivePage. When the removed page was not active, next
  // is the active page and nothing changes.
  if (activePage_ == page) activePage_ = nullptr;
  UpdateTabs();
  if (next != activePage_) SetActivePage(next);
}

void TPageControl::UpdateTabs() {
  // While updatingTabs_ is set, Change returns at once, so a change reported during the rebuild
  // shows no other page.
  updatingTabs_ = true;
  TabItems()->Clear();
  for (TTabSheet* page : pages_)
    if (page->TabVisible()) TabItems()->Add(page->Caption());
  // Clearing the strip dropped the selection, so it is set again from the active page.
  SetTabIndex(activePage_ ? activePage_->TabIndex() : -1);
  updatingTabs_ = false;
}

void TPageControl::ShowPage(TTabSheet* page) {
  TTabSheet* old = activePage_;
  // activePage_ is set before OnShow runs, so the handler sees the new page as active; the page is
  // brought to front before it is shown, over the others.
  activePage_ = page;
  if (page) {
    page->BringToFront();
    page->SetVisible(true);
    if (page->OnShow) {
      // The handler may free this control or its pages, or show another page: the page left
      // is hidden only while it is still one of the pages and not the one shown now.
      if (!FireEventWatching(page->OnShow, {AliveFlag()}, page)) return;
      if (std::find(pages_.begin(), pages_.end(), old) == pages_.end()) old = nullptr;
    }
  }
  // The old page is hidden only after the new one is up, and its OnHide follows.
  if (old && old != activePage_) {
    old->SetVisible(false);
    FireEvent(old->OnHide, old);
  }
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A sheet of another control is ignored. Neither OnChanging nor OnChange fires here;
  // SelectNextPage adds them.
  if (page && page->PageControl() != this) return;
  if (page == activePage_) return;
  // The page's OnShow may free this control or the page: the tab follows the page shown now.
  const std::shared_ptr<const bool> alive = AliveFlag();
  ShowPage(page);
  if (*alive) SetTabIndex(activePage_ ? activePage_->TabIndex() : -1);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) {
  if (pages_.empty()) return nullptr;
  int count = PageCount();
  // With no current page, the search starts one step before the first page it should try: going
  // forward with 3 pages, start is 2, so index 0 is looked at first.
  int start = current ? current->PageIndex() : (goForward ? count - 1 : 0);
  int i = start;
  do {
    // The index wraps at both ends: with 3 pages, forward from 2 gives 0, and backward from 0
    // gives 2. The start page itself is examined last, so the current page can be returned when it
    // is the only match.
    i = goForward ? (i + 1) % count : (i + count - 1) % count;
    TTabSheet* page = pages_[static_cast<std::size_t>(i)];
    if (!checkTabVisible || page->TabVisible()) return page;
  } while (i != start);
  // This is reached only when checkTabVisible is set and no tab is visible.
  return nullptr;
}

void TPageControl::SelectNextPage(bool goForward) {
  TTabSheet* page = FindNextPage(activePage_, goForward, true);
  if (!page || page == activePage_) return;
  // OnChanging and the page's OnShow may free this control or remove the page.
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (!CanChange() || !*alive) return;
  // The page may have been removed by OnChanging.
  if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) return;
  SetActivePage(page);
  // The base Change is called directly, because this Change would map the tab to a page a second
  // time.
  if (*alive) TCustomTabControl::Change();
}

void TPageControl::Change() {
  // This runs for a change the user made on the strip. The page is found by tab index; -1 matches
  // no page, so it shows nothing.
  if (updatingTabs_) return;
  // The page's OnShow may free this control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  int tab = TabIndex();
  for (TTabSheet* page : pages_)
    if (page->TabIndex() == tab && tab >= 0) {
      ShowPage(page);
      break;
    }
  if (*alive) TCustomTabControl::Change();
}

void TPageControl::Loaded() {
  TCustomTabControl::Loaded();
  // After streaming, the tabs are built once from all sheets read, and the active page read with
  // them is shown.
  UpdateTabs();
  if (activePage_) ShowPage(activePage_);
}

void TPageControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  (void)root;
  // The sheets are handed out in page order.
  for (TTabSheet* page : pages_) proc(page);
}

void TPageControl::Dispatch(TMessage& message) {
  // Ctrl+Tab turns forward and Ctrl+Shift+Tab backward; with Alt held, the key is left alone. A
  // negative GetKeyState means the key is down, and a Result of 1 marks it as used.
  if (message.Msg == CM_DIALOGKEY && message.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 &&
      GetKeyState(VK_MENU) >= 0 && TurnPageByKeys(GetKeyState(VK_SHIFT) >= 0)) {
    message.Result = 1;
    return;
  }
  TCustomTabControl::Dispatch(message);
}

// Ctrl+Tab and Ctrl+Shift+Tab from the tabs or from anywhere on the pages. Keys that were on the
// page turned away go to the first stop of the page shown, or to the tabs when it has none: a
// hidden page keeps no focus the user can see.
bool TPageControl::TurnPageByKeys(bool goForward) {
  if (!HandleAllocated()) return false;
  const HWND focus = GetFocus();
  // Keys count only when the focus is on the control or inside it.
  if (!focus || (focus != Handle() && !IsChild(Handle(), focus))) return false;
  TTabSheet* left = activePage_;
  const bool keysOnPage = left && left->HandleAllocated() && IsChild(left->Handle(), focus);
  const std::shared_ptr<const bool> alive = AliveFlag();
  SelectNextPage(goForward);
  // The key counts as used once the focus was inside, even when no other page could be shown.
  if (!*alive || !keysOnPage || activePage_ == left) return true;
  TWinControl* next = activePage_ ? activePage_->FindNextControl(nullptr, true, true, false) : nullptr;
  if (next && next->CanFocus())
    next->SetFocus();
  else if (CanFocus())
    SetFocus();
  return true;
}

// ---- Published properties --------------------------------------------------------------------

namespace {
// The names follow the order of the enumeration values.
const TEnumNames kTabPositionNames{"tpTop", "tpBottom", "tpLeft", "tpRight"};
const TEnumNames kTabStyleNames{"tsTabs", "tsButtons", "tsFlatButtons"};
}  // namespace

VCL_PUBLISHED(TCustomTabControl, p) {
  p.Bool("HotTrack", &TCustomTabControl::HotTrack, &TCustomTabControl::SetHotTrack, false)
      .Component("Images", &TCustomTabControl::Images, &TCustomTabControl::SetImages)
      .Bool("MultiLine", &TCustomTabControl::MultiLine, &TCustomTabControl::SetMultiLine, false)
      .Enum("Style", &TCustomTabControl::Style, &TCustomTabControl::SetStyle, kTabStyleNames, tsTabs)
      .Enum("TabPosition", &TCustomTabControl::TabPosition, &TCustomTabControl::SetTabPosition, kTabPositionNames,
            tpTop)
      .Bool("TabStop", &TCustomTabControl::TabStop, &TCustomTabControl::SetTabStop, true)
      .Event("OnChange", &TCustomTabControl::OnChange)
      .Event("OnChanging", &TCustomTabControl::OnChanging);
}

VCL_PUBLISHED(TTabControl, p) {
  p.Object("Tabs", &TTabControl::Tabs, &TTabControl::SetTabs)
      .Integer("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex, -1);
}

VCL_PUBLISHED(TTabSheet, p) {
  // PageControl and PageIndex are not stored, because a sheet's control comes from its parent and
  // its place from the order in which GetChildren hands the sheets out.
  p.Component("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl)
      .Stored(false)
      .Integer("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex, 0)
      .Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex)
      .Stored(false)
      .Bool("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible, true)
      .Event("OnHide", &TTabSheet::OnHide)
      .Event("OnShow", &TTabSheet::OnShow);
}

VCL_PUBLISHED(TPageControl, p) {
  p.Component("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
}

}  // namespace vcl
