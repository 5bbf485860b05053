/*
 * Skins a tree control's own-drawn column header through its published properties and header paint
 * events. Applying the skin saves the control's colours, header options and theming, then
 * overwrites them with skin colours. It also puts its own handlers into the header events, but
 * only when the draw event is empty. Restoring takes back only handlers that are still this
 * adapter's and writes back each saved value that is not -1. The draw handler paints each column
 * section into a 24-bit bitmap with the COLHEADER section, or BUTTON when the skin has none, and
 * copies it onto the tree's canvas.
 */
#include "skin/forms/adapters/virtual_tree_wnd.h"

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"

namespace skin {

namespace {

// The handlers put into the tree's events: named types, so that the adapter knows its own.
struct HeaderDrawHook {
  // OwnsHeaderDraw reads this back through the event's target<HeaderDrawHook>() and compares it
  // with itself, so a hook of another adapter is never taken for its own.
  TacVirtualTreeViewWnd* adapter;
  void operator()(vcl::TObject* sender, TacHeaderPaintInfo& info, uint32_t elements) const {
    adapter->AdvancedHeaderDraw(sender, info, elements);
  }
};

struct QueryElementsHook {
  TacVirtualTreeViewWnd* adapter;
  void operator()(vcl::TObject* sender, TacHeaderPaintInfo& info, uint32_t& elements) const {
    adapter->HeaderDrawQueryElements(sender, info, elements);
  }
};

// The order matters: indices 0, 1 and 2 pair with savedCompressed_, savedFile_ and savedFolder_ in
// both SaveInitialState and RestoreInitialState.
const char* const kVetColours[3] = {"CompressedTextColor", "FileTextColor", "FolderTextColor"};

// Gives an empty string for a null object or a missing property, so a column without a Text
// property paints no caption.
std::string StringProp(vcl::TObject* object, const std::string& name) {
  if (!object) return std::string();
  const vcl::TPropInfo* prop = vcl::GetPropInfo(object, name);
  return prop ? vcl::GetStrProp(object, prop) : std::string();
}

// Null unless the link, its manager and a valid section index all exist; callers then skip the
// colour or paint that needs the section.
const TsGeneralData* SectionOf(TsCommonData* link) {
  TsSkinManager* manager = link ? link->GetSkinManager() : nullptr;
  return manager && manager->IsSectionIndexValid(link->SectionIndex) ? &manager->Sections[size_t(link->SectionIndex)]
                                                                      : nullptr;
}

}  // namespace

TacVirtualTreeViewWnd::TacVirtualTreeViewWnd(HWND wnd, const std::string& section, TsSkinManager* manager,
                                             TsCommonData* skinLink)
    : TacEditWnd(wnd, section, manager, skinLink) {}

TacVirtualTreeViewWnd::~TacVirtualTreeViewWnd() {
  // A detached adapter gave the events back as it let go, and its tree may be freed since: only
  // one still attached hands them back here.
  if (!Detached) TakeEventsBack();
}

// Null while the tree is being destroyed, so no event of a half-freed control is read or cleared,
// and null when the control does not offer IacVirtualTreeHeader.
IacVirtualTreeHeader* TacVirtualTreeViewWnd::Header() const {
  vcl::TControl* tree = OwnerControl();
  if (!tree || tree->ComponentState().Contains(vcl::csDestroying)) return nullptr;
  return dynamic_cast<IacVirtualTreeHeader*>(tree);
}

bool TacVirtualTreeViewWnd::OwnsHeaderDraw() const {
  IacVirtualTreeHeader* header = Header();
  const HeaderDrawHook* hook = header ? header->AdvancedHeaderDrawEvent().target<HeaderDrawHook>() : nullptr;
  return hook && hook->adapter == this;
}

bool TacVirtualTreeViewWnd::OwnsQueryElements() const {
  IacVirtualTreeHeader* header = Header();
  const QueryElementsHook* hook = header ? header->HeaderDrawQueryElementsEvent().target<QueryElementsHook>() : nullptr;
  return hook && hook->adapter == this;
}

void TacVirtualTreeViewWnd::TakeEventsBack() {
  // Only the adapter's own handlers leave: the application's stay where they are.
  IacVirtualTreeHeader* header = Header();
  if (!header) return;
  if (OwnsHeaderDraw()) header->AdvancedHeaderDrawEvent() = nullptr;
  if (OwnsQueryElements()) header->HeaderDrawQueryElementsEvent() = nullptr;
}

// A value stays -1 when its sub-object (VETColors, Header or PaintInfoColumn) is missing, and
// RestoreInitialState then leaves that property alone.
void TacVirtualTreeViewWnd::SaveInitialState() {
  TacEditWnd::SaveInitialState();
  vcl::TObject* tree = Tree();
  if (!tree) return;
  if (vcl::TObject* colours = GetObjPropByName(tree, "VETColors")) {
    savedCompressed_ = GetOrdPropByName(colours, kVetColours[0]);
    savedFile_ = GetOrdPropByName(colours, kVetColours[1]);
    savedFolder_ = GetOrdPropByName(colours, kVetColours[2]);
  }
  vcl::TObject* header = GetObjPropByName(tree, "Header");
  if (header) {
    savedOwnerDraw_ = PropSetContains(header, "Options", "hoOwnerDraw");
    savedHeaderColor_ = GetOrdPropByName(header, "Color");
    savedHeaderFontColor_ = GetOrdPropByName(GetObjPropByName(header, "Font"), "Color");
  }
  if (vcl::TObject* column = GetObjPropByName(tree, "PaintInfoColumn")) {
    savedColumnColor_ = GetOrdPropByName(column, "Color");
    savedColumnStyle_ = GetOrdPropByName(column, "Style");
  }
  savedThemed_ = GetOrdPropByName(tree, "Themed");
  // Set only once a tree was found; without it RestoreInitialState writes nothing back.
  saved_ = true;
}

void TacVirtualTreeViewWnd::ApplySkinParams() {
  TacEditWnd::ApplySkinParams();
  vcl::TObject* tree = Tree();
  TsSkinManager* manager = SkinLink ? SkinLink->GetSkinManager() : nullptr;
  if (!tree || !manager) return;
  if (vcl::TObject* colours = GetObjPropByName(tree, "VETColors")) {
    const TsGeneralData* section = SectionOf(SkinLink);
    // All three VET colours take the section's first HotFontColor entry.
    if (section)
      for (const char* name : kVetColours) SetOrdPropByName(colours, name, section->HotFontColor[0]);
  }
  vcl::TObject* header = GetObjPropByName(tree, "Header");
  // An application's own draw handler is kept, and the header is then not switched to owner draw;
  // the query event is likewise filled only when empty.
  if (IacVirtualTreeHeader* events = Header(); events && !events->AdvancedHeaderDrawEvent()) {
    events->AdvancedHeaderDrawEvent() = HeaderDrawHook{this};
    if (!events->HeaderDrawQueryElementsEvent()) events->HeaderDrawQueryElementsEvent() = QueryElementsHook{this};
    if (header) ChangeSetPropElem(header, "Options", "hoOwnerDraw", true);
  }
  if (vcl::TObject* column = GetObjPropByName(tree, "PaintInfoColumn")) {
    SetOrdPropByName(column, "Color", manager->GetGlobalColor());
    SetOrdPropByName(column, "Style", 1);
    if (header) {
      SetOrdPropByName(header, "Color", manager->GetGlobalHotColor());
      SetOrdPropByName(GetObjPropByName(header, "Font"), "Color", manager->GetGlobalFontColor());
      // The frame is included so the header, drawn in the non-client area, repaints with the new
      // colours at once.
      RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    SetOrdPropByName(tree, "Themed", 0);
  }
}

void TacVirtualTreeViewWnd::RestoreInitialState() {
  TacEditWnd::RestoreInitialState();
  // Handlers go first, even when nothing was saved, because they are taken out only if still the
  // adapter's own.
  TakeEventsBack();
  vcl::TControl* tree = OwnerControl();
  if (!tree || !saved_ || tree->ComponentState().Contains(vcl::csDestroying)) return;
  if (vcl::TObject* colours = GetObjPropByName(tree, "VETColors")) {
    const int64_t values[3] = {savedCompressed_, savedFile_, savedFolder_};
    for (int i = 0; i < 3; ++i)
      if (values[i] != -1) SetOrdPropByName(colours, kVetColours[i], values[i]);
  }
  vcl::TObject* header = GetObjPropByName(tree, "Header");
  // Written back whenever a header exists; it is false when no header was seen at save time, as
  // this bool has no -1 marker.
  if (header) ChangeSetPropElem(header, "Options", "hoOwnerDraw", savedOwnerDraw_);
  // The designed colours come back, not fixed system colours.
  if (vcl::TObject* column = GetObjPropByName(tree, "PaintInfoColumn")) {
    if (savedColumnColor_ != -1) SetOrdPropByName(column, "Color", savedColumnColor_);
    if (savedColumnStyle_ != -1) SetOrdPropByName(column, "Style", savedColumnStyle_);
    if (header && savedHeaderColor_ != -1) SetOrdPropByName(header, "Color", savedHeaderColor_);
    if (header && savedHeaderFontColor_ != -1)
      SetOrdPropByName(GetObjPropByName(header, "Font"), "Color", savedHeaderFontColor_);
    if (savedThemed_ != -1) SetOrdPropByName(tree, "Themed", savedThemed_);
  }
}

void TacVirtualTreeViewWnd::HeaderDrawQueryElements(vcl::TObject*, TacHeaderPaintInfo&, uint32_t& elements) {
  // Asks the tree for every element, so AdvancedHeaderDraw is called for background, text, sort
  // glyph and overlay.
  elements = kAllHeaderElements;
}

void TacVirtualTreeViewWnd::AdvancedHeaderDraw(vcl::TObject*, TacHeaderPaintInfo& info, uint32_t elements) {
  if (Notifying || Detached || !SkinLink || !SkinLink->IsSkinned() || !info.TargetCanvas) return;
  TsSkinManager* manager = DefaultManager;
  if (!manager) return;
  vcl::TCanvas* target = info.TargetCanvas;
  const vcl::TRect& r = info.PaintRectangle;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The area beyond the last column is filled with the section colour, even when its width or
  // height is zero.
  if (!info.Column) {
    if (const TsGeneralData* section = SectionOf(SkinLink))
      PaintSolidRect(target->Handle(), r, section->Color);
    return;
  }
  if (w <= 0 || h <= 0) return;
  std::string sectionName = "COLHEADER";
  int section = manager->FindSectionIndex(sectionName);
  if (!manager->IsSectionIndexValid(section)) {
    sectionName = "BUTTON";
    section = manager->FindSectionIndex(sectionName);
  }
  // Down wins over hover: a pressed column under the mouse gets state 2.
  const int state = info.IsDownIndex ? 2 : info.IsHoverIndex ? 1 : 0;
  auto part = CreateBmp24(w, h);
  vcl::TCanvas* canvas = part->Canvas();
  // A call that includes the background paints only the background and returns, ignoring the other
  // bits in that call.
  if (elements & hpeBackground) {
    TsBackgroundInfo behind;
    // Background info from the cached image at the header position lets transparent parts of the
    // section show the control behind.
    if (SkinLink->CacheBitmap)
      FillBmpBgInfo(SkinLink->CacheBitmap.get(), r.left, r.top, behind);
    PaintSectionItem(section, sectionName, behind, -1, -1, manager, part.get(), {r.left, r.top}, {0, 0, w, h}, state,
                     true);
    BitBlt(target->Handle(), r.left, r.top, w, h, canvas->Handle(), 0, 0, SRCCOPY);
    return;
  }
  // The later passes start from what is already on the target, so text and glyph are layered over
  // the painted background.
  BitBlt(canvas->Handle(), 0, 0, w, h, target->Handle(), r.left, r.top, SRCCOPY);
  vcl::TObject* header = GetObjPropByName(Tree(), "Header");
  if (auto* font = dynamic_cast<vcl::TFont*>(GetObjPropByName(header, "Font"))) canvas->Font()->Assign(font);
  canvas->Brush()->SetStyle(vcl::bsClear);
  const std::string text = StringProp(info.Column, "Text");
  // The text rectangle is moved into bitmap coordinates, e.g. PaintRectangle.left 100 and
  // TextRectangle.left 108 give 8.
  vcl::TRect textRect = info.TextRectangle;
  textRect.left -= r.left;
  textRect.right -= r.left;
  textRect.top -= r.top;
  textRect.bottom -= r.top;
  // Overlay writes the caption only when the text element is not in the same call, so it is not
  // drawn twice.
  if ((elements & hpeOverlay) && !(elements & hpeText) && !text.empty())
    WriteSectionText(canvas, text, true, manager, state > 0, section, 0, textRect);
  if ((elements & hpeSortGlyph) && info.ShowSortGlyph) {
    // A positive SortDirection uses the top scroll-button glyph, any other value the bottom one.
    const char* glyphSection = GetOrdPropByName(header, "SortDirection") > 0 ? "SCROLLBTNTOP" : "SCROLLBTNBOTTOM";
    const int glyph = manager->FindMaskIndex(manager->FindSectionIndex(glyphSection), glyphSection, "GLYPHMASK");
    if (manager->IsMaskIndexValid(glyph)) {
      int32_t fw = 0, fh = 0;
      manager->MaskFrameSize(glyph, fw, fh);
      TsBackgroundInfo behind;
      FillBmpBgInfo(part.get(), 0, 0, behind);
      // x comes from SortGlyphPos in bitmap coordinates; y centres the frame, e.g. h 20 and fh 8
      // give 6.
      PaintMaskGlyph(part.get(), {info.SortGlyphPos.x - r.left, (h - fh) / 2}, state, behind,
                     manager->Masks[size_t(glyph)], kGlyphNormal);
    }
  }
  if ((elements & hpeText) && !text.empty()) {
    // coWrapCaption switches from a single ellipsised line to word-wrapped text.
    const bool wrap = PropSetContains(info.Column, "Options", "coWrapCaption");
    WriteSectionText(canvas, text, true, manager, state > 0, section,
                     wrap ? DT_END_ELLIPSIS | DT_WORDBREAK | DT_VCENTER : DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER,
                     textRect);
  }
  BitBlt(target->Handle(), r.left, r.top, w, h, canvas->Handle(), 0, 0, SRCCOPY);
}

void TacVirtualTreeViewWnd::WndProc(vcl::TMessage& m) {
  // Detached or unskinned adapters pass every message straight to the base procedure.
  if (Detached || !SkinLink || !SkinLink->IsSkinned()) {
    TacEditWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_ERASEBKGND:
      // A nonzero result reports the background as erased, so the system does not clear the area
      // before the skinned paint.
      m.Result = 1;
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (LOWORD(m.WParam) == SB_THUMBTRACK) {
        // The tree scrolls to the tracked place as the thumb moves.
        const int bar = m.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
        // Only the track position is asked for, then written back as the position; FALSE leaves
        // the bar itself unredrawn here.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(Wnd, bar, &info);
        info.fMask = SIF_POS;
        info.nPos = info.nTrackPos;
        SetScrollInfo(Wnd, bar, &info, FALSE);
      }
      break;
    default:
      break;
  }
  TacEditWnd::WndProc(m);
}

}  // namespace skin
