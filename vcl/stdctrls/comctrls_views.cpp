// List view, tree view and header control over SysListView32, SysTreeView32 and SysHeader32.
#include <algorithm>

#include "vcl/stdctrls/comctrls.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

namespace {
void AddBorder(TWinControl* control, TBorderStyle style, TCreateParams& params) {
  if (style != bsSingle) return;
  if (control->Ctl3D())
    params.ExStyle |= WS_EX_CLIENTEDGE;
  else
    params.Style |= WS_BORDER;
}
}  // namespace

// ---- TListView -------------------------------------------------------------------------------

TListView::TListView(TComponent* owner) : TWinControl(owner) {
  // The list view takes no framework mouse capture, so presses go to the window as it is. It
  // starts at 250 by 150, as a tab stop, in the window colour rather than its parent's, which
  // matches the published defaults below.
  SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse});
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

// The common control classes are registered before the class name is used. kViewStyles is indexed
// by viewStyle_ in the order of the published names, so vsReport (3) gives LVS_REPORT. With
// LVS_SINGLESEL at most one item is selected, which is what ItemIndex reports. Clearing CS_HREDRAW
// and CS_VREDRAW keeps a resize from repainting the whole window.
void TListView::CreateParams(TCreateParams& params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_LISTVIEWA);
  static const DWORD kViewStyles[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  params.Style |= kViewStyles[viewStyle_] | LVS_SHAREIMAGELISTS | LVS_SHOWSELALWAYS | LVS_SINGLESEL;
  if (!readOnly_) params.Style |= LVS_EDITLABELS;
  AddBorder(this, borderStyle_, params);
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

// A new window is filled from the stored columns and items. The image lists and full-row selection
// are not creation styles, so they are sent again. Columns go in before items so that sub-item
// texts have columns to land in. The selection saved by DestroyWnd is restored last, once its item
// exists.
void TListView::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  if (rowSelect_) SendMessageA(wnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  if (smallImages_) SendMessageA(wnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(smallImages_->Handle()));
  if (largeImages_) SendMessageA(wnd, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(largeImages_->Handle()));
  for (int i = 0; i < ColumnCount(); ++i) InsertColumnIntoWindow(i);
  for (int i = 0; i < ItemCount(); ++i) InsertItemIntoWindow(i);
  SetItemIndex(itemIndex_);
}

// The selection is read from the window before it goes, so a RecreateWnd caused by a view style or
// border change keeps it.
void TListView::DestroyWnd() {
  itemIndex_ = ItemIndex();
  TWinControl::DestroyWnd();
}

void TListView::InsertColumnIntoWindow(int index) {
  TColumn& column = columns_[static_cast<std::size_t>(index)];
  LVCOLUMNA info{};
  info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  info.pszText = column.caption.data();
  info.cx = column.width;
  // The column's position and its sub-item number are the same index.
  info.iSubItem = index;
  SendMessageA(Handle(), LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

void TListView::InsertItemIntoWindow(int index) {
  TItem& item = items_[static_cast<std::size_t>(index)];
  LVITEMA info{};
  info.mask = LVIF_TEXT;
  info.iItem = index;
  info.pszText = item.caption.data();
  SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&info));
  // Sub-item texts go to columns 1 and up, because column 0 shows the caption; for example,
  // subItems {"a", "b"} land in sub-items 1 and 2.
  for (std::size_t sub = 0; sub < item.subItems.size(); ++sub) {
    LVITEMA text{};
    text.iSubItem = static_cast<int>(sub) + 1;
    text.pszText = item.subItems[sub].data();
    SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text));
  }
}

int TListView::AddColumn(const std::string& caption, int width) {
  columns_.push_back(TColumn{caption, width});
  int index = ColumnCount() - 1;
  // Without a window, the column waits in columns_ until CreateWnd inserts it.
  if (HandleAllocated()) InsertColumnIntoWindow(index);
  return index;
}

int TListView::AddItem(const std::string& caption, const std::vector<std::string>& subItems) {
  items_.push_back(TItem{caption, subItems});
  int index = ItemCount() - 1;
  if (HandleAllocated()) InsertItemIntoWindow(index);
  return index;
}

std::string TListView::ItemCaption(int index) const {
  if (index < 0 || index >= ItemCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return items_[static_cast<std::size_t>(index)].caption;
}

void TListView::ClearItems() {
  items_.clear();
  // The selection is reset to none, since no stored index can still be valid.
  itemIndex_ = -1;
  if (HandleAllocated()) SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
}

int TListView::ItemIndex() {
  if (!HandleAllocated()) return itemIndex_;
  // A start of -1 searches from the first item, so this returns the first selected item, or -1
  // when none is selected.
  return static_cast<int>(SendMessageA(WindowHandle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TListView::SetItemIndex(int value) {
  // An out-of-range value becomes "no selection": with 3 items, 5 becomes -1.
  if (value < -1 || value >= ItemCount()) value = -1;
  itemIndex_ = value;
  if (!HandleAllocated()) return;
  LVITEMA clear{};
  clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // An item index of -1 applies the cleared selected and focused bits to every item, before the
  // chosen one gets both.
  SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
  if (value >= 0) {
    LVITEMA select{};
    select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    select.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(value), reinterpret_cast<LPARAM>(&select));
  }
}

void TListView::SetViewStyle(TViewStyle value) {
  if (viewStyle_ == value) return;
  viewStyle_ = value;
  // The view style is a creation style, so the window is rebuilt with it.
  RecreateWnd();
}

void TListView::SetSmallImages(TCustomImageList* value) {
  if (smallImages_) smallImages_->RemoveFreeNotification(this);
  smallImages_ = value;
  // The free notice lets Notification clear the pointer when the image list is freed; the old
  // list's notice is removed first.
  if (value) value->FreeNotification(this);
  if (HandleAllocated())
    SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(value ? value->Handle() : nullptr));
}

void TListView::SetLargeImages(TCustomImageList* value) {
  if (largeImages_) largeImages_->RemoveFreeNotification(this);
  largeImages_ = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated())
    SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(value ? value->Handle() : nullptr));
}

void TListView::SetRowSelect(bool value) {
  // Full-row selection is an extended style, changed in place through the mask without a new
  // window.
  rowSelect_ = value;
  if (HandleAllocated())
    SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, value ? LVS_EX_FULLROWSELECT : 0);
}

void TListView::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  RecreateWnd();
}

void TListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == smallImages_) smallImages_ = nullptr;
  if (component == largeImages_) largeImages_ = nullptr;
}

void TListView::Dispatch(TMessage& message) {
  if (message.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(message.LParam);
    // Every item-change notice is consumed here. OnChange fires only when an item's selected bit
    // flips on; moving the selection from item 0 to item 1 gives a notice for 0 losing it (no
    // event) and one for 1 gaining it (event).
    if (header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
      auto* change = reinterpret_cast<NMLISTVIEW*>(message.LParam);
      if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) &&
          (change->uNewState & LVIS_SELECTED) && OnChange)
        FireEvent(OnChange, this);
      return;
    }
  }
  TWinControl::Dispatch(message);
}

// ---- TTreeView -------------------------------------------------------------------------------

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner) {
  SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse});
  // The tree view starts at 121 by 97, with the same capture, tab stop and colour defaults as the
  // list view.
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

TTreeView::~TTreeView() = default;

void TTreeView::CreateParams(TCreateParams& params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_TREEVIEWA);
  params.Style |= TVS_SHOWSELALWAYS;
  // Lines, buttons and root lines are creation styles; each of their setters rebuilds the window.
  if (showLines_) params.Style |= TVS_HASLINES;
  if (showButtons_) params.Style |= TVS_HASBUTTONS;
  if (showRoot_) params.Style |= TVS_LINESATROOT;
  AddBorder(this, borderStyle_, params);
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TTreeView::CreateWnd() {
  TWinControl::CreateWnd();
  // Nodes are inserted in index order. AddNode only accepts an existing parent, so every parent
  // has a smaller index and already has its handle when its children are inserted.
  for (int i = 0; i < NodeCount(); ++i) InsertNodeIntoWindow(i);
  SetSelected(selected_);
}

void TTreeView::DestroyWnd() {
  selected_ = Selected();
  // Item handles die with the window; clearing them stops Selected from matching a stale handle
  // against a new caret.
  for (TNode& node : nodes_) node.handle = nullptr;
  TWinControl::DestroyWnd();
}

void TTreeView::InsertNodeIntoWindow(int index) {
  TNode& node = nodes_[static_cast<std::size_t>(index)];
  TVINSERTSTRUCTA insert{};
  // A parent of -1 puts the node at the top level. The node's index is kept in lParam.
  insert.hParent = node.parent >= 0 ? nodes_[static_cast<std::size_t>(node.parent)].handle : TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = node.text.data();
  insert.item.lParam = index;
  node.handle =
      reinterpret_cast<HTREEITEM>(SendMessageA(Handle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

int TTreeView::AddNode(int parent, const std::string& text) {
  // The parent must be -1 or an existing node, which keeps parents ahead of their children.
  if (parent < -1 || parent >= NodeCount()) throw EListError(Format("List index out of bounds (%d)", parent));
  nodes_.push_back(TNode{text, parent});
  int index = NodeCount() - 1;
  if (HandleAllocated()) InsertNodeIntoWindow(index);
  return index;
}

std::string TTreeView::NodeText(int node) const {
  if (node < 0 || node >= NodeCount()) throw EListError(Format("List index out of bounds (%d)", node));
  return nodes_[static_cast<std::size_t>(node)].text;
}

int TTreeView::NodeParent(int node) const {
  if (node < 0 || node >= NodeCount()) throw EListError(Format("List index out of bounds (%d)", node));
  return nodes_[static_cast<std::size_t>(node)].parent;
}

void TTreeView::ClearNodes() {
  nodes_.clear();
  selected_ = -1;
  // Deleting TVI_ROOT removes every item at once.
  if (HandleAllocated()) SendMessageA(Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

int TTreeView::Selected() {
  if (!HandleAllocated()) return selected_;
  // The caret item is mapped back to an index by a linear search over the nodes; a null caret, or
  // one that matches no node, gives -1.
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(WindowHandle(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (item && nodes_[i].handle == item) return static_cast<int>(i);
  return -1;
}

void TTreeView::SetSelected(int node) {
  if (node < -1 || node >= NodeCount()) node = -1;
  selected_ = node;
  // For -1 a null item is sent, which leaves no caret selection.
  if (HandleAllocated())
    SendMessageA(Handle(), TVM_SELECTITEM, TVGN_CARET,
                 reinterpret_cast<LPARAM>(node >= 0 ? nodes_[static_cast<std::size_t>(node)].handle : nullptr));
}

void TTreeView::SetShowLines(bool value) {
  if (showLines_ == value) return;
  showLines_ = value;
  RecreateWnd();
}

void TTreeView::SetShowButtons(bool value) {
  if (showButtons_ == value) return;
  showButtons_ = value;
  RecreateWnd();
}

void TTreeView::SetShowRoot(bool value) {
  if (showRoot_ == value) return;
  showRoot_ = value;
  RecreateWnd();
}

void TTreeView::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  RecreateWnd();
}

void TTreeView::Dispatch(TMessage& message) {
  if (message.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(message.LParam);
    // Both the ANSI and the wide codes are handled. During a platform press the change is only
    // noted, and DefaultHandler reports it once the press's handling has returned.
    if (header->code == static_cast<UINT>(TVN_SELCHANGEDA) || header->code == static_cast<UINT>(TVN_SELCHANGEDW)) {
      if (platformPress_ > 0)
        changeHeld_ = true;
      else
        FireEvent(OnChange, this);
      return;
    }
  }
  TWinControl::Dispatch(message);
}

// The platform's tree view reads its own state after the selection a press makes: a handler of
// the change that frees the view would return into it. The change is told once that handling
// is done, before the press's own events.
void TTreeView::DefaultHandler(TMessage& message) {
  // Only these four presses are counted; every other message passes straight through.
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      break;
    default:
      TWinControl::DefaultHandler(message);
      return;
  }
  // The counter nests. If the handler throws, the counter is restored before the exception is
  // rethrown.
  ++platformPress_;
  try {
    TWinControl::DefaultHandler(message);
  } catch (...) {
    --platformPress_;
    throw;
  }
  // Only the outermost press reports, and only once however many selection changes it caused: a
  // nested press takes the count 1, 2, 1, 0, and the event fires at 0.
  if (--platformPress_ > 0 || !changeHeld_) return;
  changeHeld_ = false;
  FireEvent(OnChange, this);
}

// ---- THeaderControl --------------------------------------------------------------------------

void THeaderSection::SetStyle(THeaderSectionStyle value) {
  if (style_ == value) return;
  style_ = value;
  // Changed reaches THeaderSections::Update, which rebuilds the header's items.
  Changed(false);
}

THeaderSections::THeaderSections(THeaderControl* header) : TTypedCollection(header) {}

void THeaderSections::Update(TCollectionItem* item) {
  (void)item;
  // The changed item is ignored: every section is rebuilt.
  OwnerObject()->UpdateSections();
}

THeaderControl::THeaderControl(TComponent* owner)
    : TWinControl(owner), sections_(std::make_unique<THeaderSections>(this)) {
  // The header starts 17 high, aligned to the top of its parent.
  SetBounds(0, 0, 150, 17);
  SetAlign(alTop);
  // The window presses and drags its sections with its own mouse capture.
  SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse});
}

THeaderControl::~THeaderControl() = default;

void THeaderControl::CreateParams(TCreateParams& params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_HEADERA);
  // CCS_NOPARENTALIGN and CCS_NORESIZE leave the header's place and size to the framework's
  // alignment rather than the control's own.
  params.Style |= HDS_BUTTONS | HDS_FULLDRAG | CCS_NOPARENTALIGN | CCS_NORESIZE;
  if (hotTrack_) params.Style |= HDS_HOTTRACK;
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void THeaderControl::CreateWnd() {
  TWinControl::CreateWnd();
  // Sections added before the window existed are inserted now.
  UpdateSections();
}

void THeaderControl::SetHotTrack(bool value) {
  if (hotTrack_ == value) return;
  hotTrack_ = value;
  RecreateWnd();
}

void THeaderControl::UpdateSections() {
  // Without a window there is nothing to rebuild; CreateWnd calls this again later.
  if (!HandleAllocated()) return;
  HWND wnd = Handle();
  while (SendMessageA(wnd, HDM_GETITEMCOUNT, 0, 0) > 0) SendMessageA(wnd, HDM_DELETEITEM, 0, 0);
  for (int i = 0; i < sections_->Count(); ++i) {
    // Each item is deleted at index 0 until none is left; then every section is inserted at its
    // index. text keeps the string alive while its pointer is sent. Owner-drawn sections get
    // HDF_OWNERDRAW. Centre and right alignment are mapped, and any other alignment is drawn left.
    THeaderSection* section = sections_->Items(i);
    std::string text = section->Text();
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = text.data();
    item.cxy = section->Width();
    item.fmt = (section->Style() == hsOwnerDraw ? HDF_OWNERDRAW : HDF_STRING) |
               (section->Alignment() == taCenter ? HDF_CENTER : section->Alignment() == taRightJustify ? HDF_RIGHT : HDF_LEFT);
    SendMessageA(wnd, HDM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  // The platform leaves the sections deleted last drawn where no section comes in their place:
  // the header is drawn again as it now is.
  InvalidateRect(wnd, nullptr, TRUE);
}

void THeaderControl::Dispatch(TMessage& message) {
  if (message.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHEADERA*>(message.LParam);
    UINT code = header->hdr.code;
    int index = header->iItem;
    // Notices for an index outside the sections fall through to the default dispatch.
    bool valid = index >= 0 && index < sections_->Count();
    if ((code == static_cast<UINT>(HDN_ITEMCLICKA) || code == static_cast<UINT>(HDN_ITEMCLICKW)) && valid) {
      SectionEvent(false, index);
      return;
    }
    if ((code == static_cast<UINT>(HDN_ENDTRACKA) || code == static_cast<UINT>(HDN_ENDTRACKW)) && valid) {
      RECT rect{};
      if (SendMessageA(Handle(), HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect))) {
        THeaderSection* section = sections_->Items(index);
        // The section takes the width carried in the notice, but only when the item's rectangle
        // can be read and the notice holds a width. The resize event is raised in either case.
        if (header->pitem && (header->pitem->mask & HDI_WIDTH)) section->SetWidth(header->pitem->cxy);
      }
      SectionEvent(true, index);
      return;
    }
  }
  TWinControl::Dispatch(message);
}

void THeaderControl::SectionEvent(bool resize, int index) {
  // During a platform mouse message the event is queued as a (resize, index) pair, for
  // DefaultHandler to raise afterwards.
  if (platformMouse_ > 0)
    heldEvents_.emplace_back(resize, index);
  else
    FireSectionEvent(resize, index);
}

void THeaderControl::FireSectionEvent(bool resize, int index) {
  if (resize)
    FireEvent(OnSectionResize, this, sections_->Items(index));
  else
    FireEvent(OnSectionClick, this, sections_->Items(index));
}

// The platform's header goes on with its own state after the notice of a click or of a
// resize's end: a handler that frees the header would return into it. The events are told once
// that handling is done, each while the header and its section are still there.
void THeaderControl::DefaultHandler(TMessage& message) {
  // The range WM_MOUSEFIRST to WM_MOUSELAST covers the header's clicks, drags and the wheel; all
  // other messages pass straight through.
  if (message.Msg < WM_MOUSEFIRST || message.Msg > WM_MOUSELAST) {
    TWinControl::DefaultHandler(message);
    return;
  }
  // The platform's handling passes a wheel it does not use on to the parent, whose handlers may
  // free the form, and this header with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  ++platformMouse_;
  try {
    TWinControl::DefaultHandler(message);
  } catch (...) {
    // The header's fields are touched only while it still exists. The counter is restored and
    // queued events are dropped, since the press that raised them failed.
    if (*alive) {
      --platformMouse_;
      heldEvents_.clear();
    }
    throw;
  }
  // A freed header, or one still inside an outer mouse message, returns here. The outermost
  // message drains the queue.
  if (!*alive || --platformMouse_ > 0) return;
  std::vector<std::pair<bool, int>> held;
  // Swapping the queue out leaves heldEvents_ free for events that handlers queue, and spares the
  // loop from reading a freed member.
  held.swap(heldEvents_);
  for (const auto& [resize, index] : held) {
    if (!*alive) return;
    // An earlier handler may free the header or delete sections. With two queued events, if the
    // first handler removes every section, the second is skipped.
    if (index < sections_->Count()) FireSectionEvent(resize, index);
  }
}

// ---- Published properties --------------------------------------------------------------------

// The views start in the window colour of their own, not their parent's.
VCL_PUBLISHED(TListView, p) {
  // ParentColor defaults to false and TabStop to true, matching the constructor.
  p.Component("LargeImages", &TListView::LargeImages, &TListView::SetLargeImages)
      .Bool("ParentColor", &TListView::ParentColor, &TListView::SetParentColor, false)
      .Bool("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly, false)
      .Bool("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect, false)
      .Component("SmallImages", &TListView::SmallImages, &TListView::SetSmallImages)
      .Enum("ViewStyle", &TListView::ViewStyle, &TListView::SetViewStyle, {"vsIcon", "vsSmallIcon", "vsList", "vsReport"},
            vsIcon)
      .Bool("TabStop", &TListView::TabStop, &TListView::SetTabStop, true)
      .Event("OnChange", &TListView::OnChange);
}

VCL_PUBLISHED(TTreeView, p) {
  // The tree view's published defaults match its constructor: no parent colour and a tab stop.
  // ShowButtons, ShowLines and ShowRoot default to true.
  p.Bool("ParentColor", &TTreeView::ParentColor, &TTreeView::SetParentColor, false)
      .Bool("ShowButtons", &TTreeView::ShowButtons, &TTreeView::SetShowButtons, true)
      .Bool("ShowLines", &TTreeView::ShowLines, &TTreeView::SetShowLines, true)
      .Bool("ShowRoot", &TTreeView::ShowRoot, &TTreeView::SetShowRoot, true)
      .Bool("TabStop", &TTreeView::TabStop, &TTreeView::SetTabStop, true)
      .Event("OnChange", &TTreeView::OnChange);
}

VCL_PUBLISHED(THeaderSection, p) {
  p.Enum("Style", &THeaderSection::Style, &THeaderSection::SetStyle, {"hsText", "hsOwnerDraw"}, hsText);
}

// A header starts along the top of its parent.
VCL_PUBLISHED(THeaderControl, p) {
  // The default of alTop matches the SetAlign call in the constructor.
  p.Enum("Align", &THeaderControl::Align, &THeaderControl::SetAlign,
         {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, alTop)
      .Bool("HotTrack", &THeaderControl::HotTrack, &THeaderControl::SetHotTrack, false)
      .Object("Sections", &THeaderControl::Sections, &THeaderControl::SetSections)
      .Event("OnSectionClick", &THeaderControl::OnSectionClick)
      .Event("OnSectionResize", &THeaderControl::OnSectionResize);
}

}  // namespace vcl
