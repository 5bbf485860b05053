/*
 * Manages the vector-object layer of an image view: records live in storage_ and are addressed by
 * their index there (the handle), drawOrder_ lists handles in painting order, and selection_ lists
 * the selected handles. Object bitmaps sit in bitmaps_, a table of reference-counted entries that
 * records point into by BitmapIndex; with sharing on, a bitmap whose content matches an existing
 * entry reuses it, otherwise each object gets its own copy. A template record, reached through
 * hobjTemplate, holds the defaults for new objects and keeps a bitmap reference of its own.
 * Operations that fire events or close editors take a life flag from AliveFlag() first and stop
 * touching members once it reads false, since a handler may free the layer.
 */
#include "imaging/vect/image_vect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "imaging/base/system_info.h"
#include "imaging/vect/text_control.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/timer.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/picture.h"

namespace imaging {

namespace {

// Growth rule used by AppendHandle and AdoptNewObject: whenever a list's size is a multiple of
// kGrowStep, capacity is reserved kGrowBy beyond it; at size 0 that reserves 522, at size 512 it
// reserves 1034.
constexpr size_t kGrowStep = 512;
constexpr size_t kGrowBy = 522;

// Same size, pixel format, alpha presence, pixels and alpha pixels.
bool SameContent(TIEBitmap* a, TIEBitmap* b) {
  // Size and format are compared first so that both bitmaps have the same row length when their
  // scanlines are compared below.
  if (a->Width() != b->Width() || a->Height() != b->Height() || a->PixelFormat() != b->PixelFormat()) return false;
  if (a->HasAlphaChannel() != b->HasAlphaChannel()) return false;
  // Bytes of pixel data per row, rounded up to a whole byte: width 10 at 1 bit per pixel gives (10
  // + 7) / 8 = 2; bytes past this in a scanline are not compared.
  const int32_t bytes = (a->Width() * a->BitCount() + 7) / 8;
  for (int32_t y = 0; y < a->Height(); ++y)
    if (std::memcmp(a->Scanline(y), b->Scanline(y), bytes) != 0) return false;
  // The alpha channels are compared by the same rules, through a recursive call.
  if (a->HasAlphaChannel()) return SameContent(a->GetAlphaChannel(), b->GetAlphaChannel());
  return true;
}

// Gives an independent bitmap for a table entry that is not shared with the caller's bitmap.
std::unique_ptr<TIEBitmap> CopyOf(TIEBitmap* source) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->Assign(source);
  return copy;
}

}  // namespace

// Creates the grip picture and a disabled 50 ms timer that ends fast drawing, fills in the
// template's defaults and gives the template its bitmap entry.
TImageVect::TImageVect(vcl::TComponent* owner) : TImageView(owner) {
  gripImage_ = std::make_unique<vcl::TPicture>();
  fastTimer_ = new vcl::TTimer(this);
  fastTimer_->SetEnabled(false);
  fastTimer_->SetInterval(50);
  // The timer calls FastDrawingTimer, which stops it once the left button is up.
  fastTimer_->OnTimer = [this](vcl::TObject*) { FastDrawingTimer(); };
  // The default box spans corners 0 and 63, a 64 by 64 area.
  template_.X1 = 0, template_.Y1 = 0, template_.X2 = 63, template_.Y2 = 63;
  template_.Transparency = 255;
  template_.ShapeWidth = 10, template_.ShapeLength = 20;
  template_.LabelBrushColor = vcl::clWhite;
  template_.LabelBrushStyle = vcl::bsSolid;
  template_.LabelPosition = 1;
  template_.LabelBorder = 1;
  template_.PenColor = Font()->Color();
  template_.PenStyle = vcl::psSolid;
  template_.PenWidth = 1;
  template_.BrushColor = vcl::clWhite;
  template_.BrushStyle = vcl::bsClear;
  template_.ArcStart = 0;
  // The arc runs over the full circle, 0 to 2π.
  template_.ArcEnd = 2 * std::numbers::pi;
  // The template's font is a copy of the view's font renamed to Arial; its LOGFONT is stored only
  // when GetObjectA fills the whole structure, otherwise template_.Font keeps its previous value.
  vcl::TFont font;
  font.Assign(Font());
  font.SetName("Arial");
  LOGFONTA log{};
  if (GetObjectA(font.Handle(), sizeof(log), &log) == sizeof(log)) template_.Font = log;
  template_.SingleFormat = 1;
  template_.CurveCharAngle = -10;
  template_.TextEditable = 1;
  template_.BorderColor = vcl::clWhite;
  template_.BorderStyle = vcl::psSolid;
  template_.TextBackStyle = vcl::bsSolid;
  template_.Style = iestSelectable | iestMovable | iestResizable | iestVisible;
  template_.RulerType = 2;
  template_.AnglePoints[0] = {0, 0};
  template_.AnglePoints[1] = {50, 0};
  template_.AnglePoints[2] = {50, 50};
  // Must come after the template's fields are set: it assigns template_.BitmapIndex.
  MakeTemplateBitmap();
}

// destroying_ is set first so that CancelInteraction skips its Update while the layer is torn
// down; then each record's and the template's owned data is freed.
TImageVect::~TImageVect() {
  destroying_ = true;
  CancelInteraction();
  for (auto& record : storage_) record->FreeOwnedData();
  template_.FreeOwnedData();
}

// Draws the system hand icon scaled onto a white 64 by 64 24-bit canvas; if the icon does not
// load, the bitmap stays plain white. The result becomes a new table entry with count 1 held by
// the template.
void TImageVect::MakeTemplateBitmap() {
  vcl::TBitmap icon;
  icon.SetPixelFormat(vcl::pf24bit);
  icon.SetSize(64, 64);
  icon.Canvas()->Brush()->SetColor(vcl::clWhite);
  icon.Canvas()->FillRect(vcl::TRect(0, 0, 64, 64));
  if (HICON hand = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_HAND)))
    DrawIconEx(icon.Canvas()->Handle(), 0, 0, hand, 64, 64, 0, nullptr, DI_NORMAL);
  auto bitmap = std::make_unique<TIEBitmap>();
  bitmap->CopyFromVclBitmap(&icon);
  template_.BitmapIndex = NewBitmapEntry(std::move(bitmap));
}

// Resolves a handle: hobjTemplate gives the template, hobjLast the last stored record (null when
// there are none), any other value indexes storage_, and out-of-range values give null.
TIEVectorObject* TImageVect::GetObjectRecord(int32_t hobj) {
  if (hobj == hobjTemplate) return &template_;
  if (hobj == hobjLast) return storage_.empty() ? nullptr : storage_.back().get();
  if (hobj < 0 || hobj >= ObjectsCount()) return nullptr;
  return storage_[hobj].get();
}

// Maps a position in painting order to its handle; positions outside drawOrder_ give hobjNotFound.
int32_t TImageVect::GetObjFromIndex(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(drawOrder_.size())) return hobjNotFound;
  return drawOrder_[index];
}

// Reserves ahead by the kGrowStep/kGrowBy rule before each push.
void TImageVect::AppendHandle(std::vector<int32_t>& list, int32_t hobj) {
  if (list.size() % kGrowStep == 0) list.reserve(list.size() + kGrowBy);
  list.push_back(hobj);
}

// The source is copied first, so the caller's record is left as it was.
int32_t TImageVect::AddNewObject(const TIEVectorObject& source) { return AdoptNewObject(TIEVectorObject(source)); }

// Moves the record into storage_, gives it the next handle, appends it at the end of the draw
// order, then clears every field its Kind does not use and takes its bitmap through the table.
int32_t TImageVect::AdoptNewObject(TIEVectorObject&& source) {
  // Read before the move because the record's BitmapIndex is reset to -1 below and the entry is
  // taken again through SetObjBitmapIndex.
  const int32_t sourceBitmapIndex = source.BitmapIndex;
  auto record = std::make_unique<TIEVectorObject>(std::move(source));
  TIEVectorObject& r = *record;
  // The extended part is pointed at the record's new address inside the heap allocation.
  if (r.Extended) r.Extended->SetRecord(&r);
  if (storage_.size() % kGrowStep == 0) storage_.reserve(storage_.size() + kGrowBy);
  // The handle is the storage_ index the record is about to occupy.
  const int32_t hobj = ObjectsCount();
  storage_.push_back(std::move(record));
  AppendHandle(drawOrder_, hobj);

  // Reset so that SetObjBitmapIndex below does not release an entry this record never held a
  // reference to.
  r.BitmapIndex = -1;
  r.ViewPoints.clear();
  r.UserData.clear();  // the application's block stays with the record it gave it to
  const uint8_t kind = r.Kind;
  // Text is kept only for text, line-label, extended and memo objects.
  if (kind != vkText && kind != vkLineLabel && kind != vkExtended && kind != vkMemo) r.Text.clear();
  // Font is kept for the same kinds plus rulers and angles.
  if (kind != vkText && kind != vkLineLabel && kind != vkExtended && kind != vkMemo && kind != vkRuler &&
      kind != vkAngle)
    r.Font.reset();
  if (kind != vkText && kind != vkLineLabel && kind != vkExtended) r.CurvePoints.clear();
  if (kind != vkMemo) r.CharFormatIndex.clear(), r.CharFormats.clear();
  // A memo's per-character format index is made as long as its text, new positions getting format
  // 0: five characters with three indices get two zeros appended.
  if (kind == vkMemo && !r.CharFormatIndex.empty()) r.CharFormatIndex.resize(r.Text.size(), 0);
  // Only extended objects keep their extended part, now told its owner and handle; every other
  // kind drops it.
  if (kind == vkExtended && r.Extended) {
    r.Extended->SetOwner(this);
    r.Extended->SetHandle(hobj);
  } else {
    r.Extended.reset();
  }
  // With sharing on the source entry's count rises by one; with sharing off the object gets a copy
  // in a new entry. An invalid or empty source index leaves the object without a bitmap.
  if (kind == vkBitmap || (kind == vkMemo && r.HasBackground)) SetObjBitmapIndex(hobj, sourceBitmapIndex);
  // Corners are ordered unless the object's direction matters.
  if (!r.KeepsDirection()) r.OrderCorners();
  // Point lists are kept, trimmed to size, only for polylines; other kinds also lose their base
  // rectangle and closed flag.
  if (kind == vkPolyline) {
    r.Points.shrink_to_fit();
  } else {
    r.Points.clear();
    r.BaseRect = RECT{0, 0, 0, 0};
    r.Closed = 0;
  }
  return hobj;
}

// Closing an open editor, the undo's event and the change event may free the layer: the removal
// ends there.
void TImageVect::RemoveAllObjects() {
  // The life flag is checked after each step that can fire events, so nothing below runs on a
  // freed layer.
  const std::shared_ptr<const bool> alive = AliveFlag();
  CancelInteraction();
  if (!*alive) return;
  // The undo state is saved before any record is freed.
  SaveUndoForChange();
  if (!*alive) return;
  ++recordFrees_;
  for (auto& record : storage_) record->FreeOwnedData();
  storage_.clear();
  drawOrder_.clear();
  selection_.clear();
  // The template's bitmap is moved out before the table is cleared and then put back as a fresh
  // entry, which lands at index 0 with count 1 in the emptied table.
  std::unique_ptr<TIEBitmap> kept;
  if (template_.BitmapIndex >= 0 && template_.BitmapIndex < BitmapTableCount())
    kept = std::move(bitmaps_[template_.BitmapIndex].bitmap);
  bitmaps_.clear();
  template_.BitmapIndex = kept ? NewBitmapEntry(std::move(kept)) : -1;
  // The change event fires before the repaint; the repaint runs only if the layer survived the
  // event.
  DoVectorialChanged();
  if (*alive) Update();
}

// Copies the font's LOGFONT and uses the font color as the pen color; a null font or a failing
// GetObjectA leaves the record unchanged. Edits to the template skip the repaint.
void TImageVect::SetObjFont(int32_t hobj, vcl::TFont* font) {
  TIEVectorObject* r = GetObjectRecord(hobj);
  if (!r || !font) return;
  LOGFONTA log{};
  if (GetObjectA(font->Handle(), sizeof(log), &log) != sizeof(log)) return;
  r->Font = log;
  r->PenColor = font->Color();
  if (hobj != hobjTemplate) Update();
}

// Rebuilds styles from the stored LOGFONT, bold meaning weight FW_BOLD or heavier; a missing
// record or font gives an empty set.
vcl::TFontStyles TImageVect::GetObjFontStyles(int32_t hobj) {
  vcl::TFontStyles styles;
  TIEVectorObject* r = GetObjectRecord(hobj);
  if (!r || !r->Font) return styles;
  if (r->Font->lfWeight >= FW_BOLD) styles.Include(vcl::fsBold);
  if (r->Font->lfItalic) styles.Include(vcl::fsItalic);
  if (r->Font->lfUnderline) styles.Include(vcl::fsUnderline);
  if (r->Font->lfStrikeOut) styles.Include(vcl::fsStrikeOut);
  return styles;
}

// The bytes are copied into the record; null data or a length of zero or less clears it instead.
void TImageVect::SetObjUserData(int32_t hobj, const void* data, int32_t length) {
  TIEVectorObject* r = GetObjectRecord(hobj);
  if (!r) return;
  if (!data || length <= 0)
    r->UserData.clear();
  else
    r->UserData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  if (hobj != hobjTemplate) Update();
}

// Spans from the origin to the largest corner coordinate plus one: objects reaching x = 99 give
// right 100. With no objects the -1 start gives an empty 0 by 0 rectangle.
vcl::TRect TImageVect::GetObjectsExtent() {
  int32_t right = -1, bottom = -1;
  for (int32_t hobj : drawOrder_) {
    const TIEVectorObject& r = *storage_[hobj];
    right = std::max({right, r.X1, r.X2});
    bottom = std::max({bottom, r.Y1, r.Y2});
  }
  return vcl::TRect(0, 0, right + 1, bottom + 1);
}

// Appends a point and grows the object's box to hold it; a point equal to the last one is skipped.
void TImageVect::AddPolylinePoint(int32_t hobj, int32_t x, int32_t y) {
  TIEVectorObject* r = GetObjectRecord(hobj);
  if (!r) return;
  if (!r->Points.empty() && r->Points.back().x == x && r->Points.back().y == y) return;
  // Capacity doubles when full, so repeated appends do not reallocate each time.
  if (r->Points.size() + 1 > r->Points.capacity()) r->Points.reserve(2 * (r->Points.size() + 1));
  r->Points.push_back(POINT{x, y});
  // The first point of a record whose box is inverted (X1 > X2) sets the box to that point instead
  // of widening it.
  if (r->Points.size() == 1 && r->X1 > r->X2) {
    r->X1 = r->X2 = x;
    r->Y1 = r->Y2 = y;
  } else {
    r->X1 = std::min(r->X1, x), r->Y1 = std::min(r->Y1, y);
    r->X2 = std::max(r->X2, x), r->Y2 = std::max(r->Y2, y);
  }
  // The base rectangle follows the box after every point.
  r->BaseRect = RECT{r->X1, r->Y1, r->X2, r->Y2};
}

// The view's update and image change, the removal's events and the change event may free the
// layer (or the source, which is then not read again): the copy ends there.
void TImageVect::Assign(vcl::TPersistent* source) {
  // Life flags for both sides are taken before any step that can fire events; a source that is not
  // a TImageVect uses this layer's own flag.
  const std::shared_ptr<const bool> alive = AliveFlag();
  auto* other = dynamic_cast<TImageVect*>(source);
  const std::shared_ptr<const bool> otherAlive = other ? other->AliveFlag() : alive;
  TImageView::Assign(source);
  if (!*alive) return;
  // Existing objects are removed only when the source is null or another TImageVect; any other
  // source leaves them in place.
  if (!source || other) {
    CancelInteraction();
    if (!*alive) return;
    RemoveAllObjects();
    if (!*alive) return;
  }
  // Nothing is copied from a non-vector source, from this layer itself, or from a source freed by
  // the events above.
  if (!other || other == this || !*otherAlive) return;
  // With sharing off, SetObjBitmap below copies each bitmap into its own entry instead of matching
  // content.
  const bool share = shareBitmaps_;
  shareBitmaps_ = false;  // copied bitmaps get entries of their own
  for (int32_t hobj : other->drawOrder_) {
    const TIEVectorObject& record = *other->storage_[hobj];
    TIEVectorObject copy(record);
    // The source's index refers to the other layer's table, so it is cleared before AddNewObject
    // would take it here.
    copy.BitmapIndex = -1;
    const int32_t added = AddNewObject(copy);
    // The other layer's bitmap is attached only for bitmap objects and objects with a background.
    if (TIEBitmap* bitmap = other->GetObjBitmap(hobj); bitmap && (record.Kind == vkBitmap || record.HasBackground))
      SetObjBitmap(added, bitmap);
  }
  // Sharing is restored and the scale copied once all objects are in.
  shareBitmaps_ = share;
  scale_ = other->scale_;
  DoVectorialChanged();
  if (*alive) Update();
}

// ---- selection ----

void TImageVect::SelObject(int32_t hobj) {
  // hobjLast maps to the last handle; the template and negative handles are ignored. A handle
  // already selected or not selectable is not added, yet the select event still fires for any
  // valid record.
  if (hobj == hobjLast) hobj = ObjectsCount() - 1;
  TIEVectorObject* r = GetObjectRecord(hobj);
  if (!r || hobj < 0) return;
  if (r->IsSelectable() && !IsSelObject(hobj)) AppendHandle(selection_, hobj);
  DoSelectObject();
}

// Linear search of the selection list.
bool TImageVect::IsSelObject(int32_t hobj) {
  if (hobj == hobjLast) hobj = ObjectsCount() - 1;
  return std::find(selection_.begin(), selection_.end(), hobj) != selection_.end();
}

// The select event fires only when the handle was actually in the selection.
void TImageVect::UnSelObject(int32_t hobj) {
  if (hobj == hobjLast) hobj = ObjectsCount() - 1;
  auto it = std::find(selection_.begin(), selection_.end(), hobj);
  if (it == selection_.end()) return;
  selection_.erase(it);
  DoSelectObject();
}

// The select event fires even when the selection was already empty.
void TImageVect::UnSelAllObjects() {
  const std::shared_ptr<const bool> alive = AliveFlag();  // the select event may free the layer
  selection_.clear();
  DoSelectObject();
  if (*alive) Update();
}

// ---- shared bitmaps ----

TIEBitmap* TImageVect::BitmapTableBitmap(int32_t index) const {
  // Out-of-range indices and empty slots both give null.
  if (index < 0 || index >= BitmapTableCount()) return nullptr;
  return bitmaps_[index].bitmap.get();
}

// Out-of-range indices count as no references.
int32_t TImageVect::BitmapTableRefCount(int32_t index) const {
  if (index < 0 || index >= BitmapTableCount()) return 0;
  return bitmaps_[index].count;
}

// Null when the handle is unknown or the record has no valid entry.
TIEBitmap* TImageVect::GetObjBitmap(int32_t hobj) {
  TIEVectorObject* r = GetObjectRecord(hobj);
  return r ? BitmapTableBitmap(r->BitmapIndex) : nullptr;
}

// Dropping the last reference frees the bitmap but keeps the slot, so other records' indices stay
// valid and NewBitmapEntry can reuse it.
void TImageVect::ReleaseBitmapEntry(int32_t index) {
  if (index < 0 || index >= BitmapTableCount()) return;
  TBitmapEntry& entry = bitmaps_[index];
  if (entry.count <= 1) {
    entry.bitmap.reset();
    entry.count = 0;
  } else {
    --entry.count;
  }
}

// Searches from the last entry back and returns the first with equal content; empty slots are
// skipped. -1 means no match.
int32_t TImageVect::FindSharedBitmap(TIEBitmap* bitmap) {
  for (int32_t i = BitmapTableCount() - 1; i >= 0; --i)
    if (bitmaps_[i].bitmap && SameContent(bitmaps_[i].bitmap.get(), bitmap)) return i;
  return -1;
}

// Fills the first empty slot if there is one, otherwise appends; the new entry starts with count
// 1.
int32_t TImageVect::NewBitmapEntry(std::unique_ptr<TIEBitmap> bitmap) {
  for (int32_t i = 0; i < BitmapTableCount(); ++i)
    if (!bitmaps_[i].bitmap) {
      bitmaps_[i] = TBitmapEntry{std::move(bitmap), 1};
      return i;
    }
  bitmaps_.push_back(TBitmapEntry{std::move(bitmap), 1});
  return BitmapTableCount() - 1;
}

void TImageVect::SetObjBitmap(int32_t hobj, TIEBitmap* bitmap) {
  TIEVectorObject* r = GetObjectRecord(hobj);
  if (!r) return;
  // The new reference is taken before the old one goes: the bitmap may be the one the object
  // already shows, and releasing first would free it.
  int32_t index = -1;
  if (bitmap) {
    // With sharing on a matching entry gains a reference; otherwise the bitmap is copied into a
    // new entry.
    index = shareBitmaps_ ? FindSharedBitmap(bitmap) : -1;
    if (index >= 0)
      ++bitmaps_[index].count;
    else
      index = NewBitmapEntry(CopyOf(bitmap));
  }
  // Null bitmap leaves the object with no bitmap after its old reference is released.
  ReleaseBitmapEntry(r->BitmapIndex);
  r->BitmapIndex = index;
}

// Like SetObjBitmap but takes an existing entry by index: shared when sharing is on, copied
// otherwise. An invalid or empty index leaves the object with no bitmap.
void TImageVect::SetObjBitmapIndex(int32_t hobj, int32_t index) {
  TIEVectorObject* r = GetObjectRecord(hobj);
  if (!r) return;
  int32_t taken = -1;
  if (index >= 0 && index < BitmapTableCount() && bitmaps_[index].bitmap) {
    if (shareBitmaps_) {
      ++bitmaps_[index].count;
      taken = index;
    } else {
      taken = NewBitmapEntry(CopyOf(bitmaps_[index].bitmap.get()));
    }
  }
  ReleaseBitmapEntry(r->BitmapIndex);
  r->BitmapIndex = taken;
}

// Non-positive sizes do nothing. A resource id loads a shared system icon, which is not destroyed;
// a name loads from the executable module and is destroyed after drawing.
void TImageVect::SetObjBitmapFromIcon(int32_t hobj, const char* iconName, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  vcl::TBitmap canvasBitmap;
  canvasBitmap.SetPixelFormat(vcl::pf24bit);
  canvasBitmap.SetSize(width, height);
  HICON icon = nullptr;
  bool shared = false;
  if (IS_INTRESOURCE(iconName)) {
    icon = static_cast<HICON>(LoadImageA(nullptr, iconName, IMAGE_ICON, width, height, LR_SHARED));
    shared = true;
  } else {
    icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), iconName, IMAGE_ICON, width, height, 0));
  }
  if (icon) {
    DrawIconEx(canvasBitmap.Canvas()->Handle(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    if (!shared) DestroyIcon(icon);
  }
  TIEBitmap bitmap;
  bitmap.CopyFromVclBitmap(&canvasBitmap);
  // SetObjBitmap copies or shares the local bitmap, so it can go out of scope here.
  SetObjBitmap(hobj, &bitmap);
  if (hobj != hobjTemplate) Update();
}

// Removes empty slots while keeping the order of the rest, and renumbers every record's index, the
// template's included: entries [A, empty, B] become [A, B] and index 2 becomes 1. Indices to
// removed or out-of-range slots become -1.
void TImageVect::CompactBitmaps() {
  std::vector<int32_t> renumber(bitmaps_.size(), -1);
  std::vector<TBitmapEntry> kept;
  for (size_t i = 0; i < bitmaps_.size(); ++i)
    if (bitmaps_[i].bitmap) {
      renumber[i] = static_cast<int32_t>(kept.size());
      kept.push_back(std::move(bitmaps_[i]));
    }
  bitmaps_ = std::move(kept);
  auto fix = [&](TIEVectorObject& r) {
    r.BitmapIndex = (r.BitmapIndex >= 0 && r.BitmapIndex < static_cast<int32_t>(renumber.size()))
                        ? renumber[r.BitmapIndex]
                        : -1;
  };
  fix(template_);
  for (auto& record : storage_) fix(*record);
}

// ---- properties ----

void TImageVect::SetMouseInteractVt(TIEVectMouseModes value) {
  // Any interaction in progress is ended when the vector mouse modes change.
  vectModes_ = value;
  CancelInteraction();
}

void TImageVect::SetMouseInteract(int32_t value) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TImageView::SetMouseInteract(value);
  if (!*alive) return;
  // Turning on a base-view interaction keeps only the measure-area, measure-perimeter and
  // no-click-create bits of the vector modes.
  if (value != 0) vectModes_ &= (vmMeasureArea | vmMeasurePerimeter | vmNoClickCreate);
  CancelInteraction();
}

void TImageVect::SetZoomObjectsWidth(bool value) {
  zoomObjectsWidth_ = value;
  Update();
}

void TImageVect::SetBitmapResampleFilter(TResampleFilter value) {
  bitmapFilter_ = value;
  Update();
}

void TImageVect::SetObjAntialias(bool value) {
  // Setting the current value does not repaint.
  if (value == objAntialias_) return;
  objAntialias_ = value;
  Update();
}

void TImageVect::SetObjGripImage(vcl::TPicture* value) {
  gripImage_->Assign(value);
  // The grip size is half the larger side of the picture, 9 by 7 giving 4; with no graphic the old
  // size stays.
  if (vcl::TGraphic* graphic = gripImage_->Graphic())
    gripSize_ = std::max(graphic->Width(), graphic->Height()) / 2;
}

void TImageVect::SetObjectsHidden(bool value) {
  // Stored as 1 or 0.
  objectsHidden_ = value ? 1 : 0;
  Update();
}

// Closing the editor and the update after it may free the layer: nothing more is ended then.
void TImageVect::CancelInteraction() {
  // An open text editor is closed first; the remaining interaction state is reset only if the
  // layer is still alive.
  if (IsTextEditing()) {
    const std::shared_ptr<const bool> alive = AliveFlag();
    DeactivateTextEdit();
    if (!*alive) return;
    // No repaint while the destructor runs.
    if (!destroying_) Update();
    if (!*alive) return;
  }
  // Mouse-driven state is reset so the next mouse event starts fresh.
  HideMeasureHint();
  hintActive_ = false;
  extendedUnderMouse_ = -1;
  action_ = 0;
  grip_ = 0;
  rubberShown_ = false;
  rubberBand_ = false;
  pressed_ = false;
}

// ---- events ----

// Each event calls a copy of its handler: one that frees the layer frees the event with it. The
// callers hold a TEventWatch (or the life flag) across the call.
void TImageVect::DoSelectObject() {
  vcl::FireEvent(OnSelectObject, this);
}

void TImageVect::DoVectorialChanged() {
  // changedOnce_ is reset so the next DoVectorialChangedOnce fires again.
  changedDuringInteraction_ = true;
  changedOnce_ = false;
  vcl::FireEvent(OnVectorialChanged, this);
}

// Fires the change event at most once until DoVectorialChanged resets the flag; if the watch
// reports the layer freed, no member is touched.
void TImageVect::DoVectorialChangedOnce() {
  if (!changedOnce_) {
    if (!vcl::FireEventWatching(OnVectorialChanged, {AliveFlag()}, this)) return;
  }
  changedOnce_ = true;
}

// The offsets are passed by reference, so a handler can alter the move.
void TImageVect::DoObjectMoveResize(int32_t hobj, int32_t grip, int32_t& offsetX, int32_t& offsetY) {
  vcl::FireEvent(OnObjectMoveResize, this, hobj, grip, offsetX, offsetY);
}

void TImageVect::DoObjectClick(int32_t hobj) {
  vcl::FireEvent(OnObjectClick, this, hobj);
}

void TImageVect::DoObjectDblClick(int32_t hobj) {
  vcl::FireEvent(OnObjectDblClick, this, hobj);
}

void TImageVect::DoObjectOver(int32_t hobj) {
  vcl::FireEvent(OnObjectOver, this, hobj);
}

void TImageVect::DoNewObject(int32_t hobj) {
  vcl::FireEvent(OnNewObject, this, hobj);
}

void TImageVect::DoUserSelectObject(int32_t hobj) {
  vcl::FireEvent(OnUserSelectObject, this, hobj);
}

void TImageVect::DoUserDeselectObject(int32_t hobj) {
  vcl::FireEvent(OnUserDeselectObject, this, hobj);
}

void TImageVect::WMSetFocus(vcl::TWMSetFocus& message) {
  const std::shared_ptr<const bool> alive = AliveFlag();  // the focus events may free the layer
  TImageView::WMSetFocus(message);
  if (!*alive) return;
  // While a text is edited the keyboard belongs to its editor.
  if (TIEVectorObject* r = GetObjectRecord(editedHandle_); r && editedHandle_ >= 0) {
    // Memos use the memo editor, other kinds the single-line text editor; focus moves only to a
    // visible editor that can take it.
    vcl::TWinControl* editor = r->Kind == vkMemo ? static_cast<vcl::TWinControl*>(memoEdit_) : textEdit_;
    if (editor && editor->Visible() && editor->CanFocus()) editor->SetFocus();
  }
  Invalidate();
}

void TImageVect::WMKillFocus(vcl::TWMKillFocus& message) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TImageView::WMKillFocus(message);
  if (*alive) Invalidate();
}

void TImageVect::Paint() {
  // Pressing the left button during a paint starts fast drawing and the timer that ends it.
  if (!fastTimer_->Enabled() && !(fastDrawingActive_ && fastDrawingEnabled_) && IsLeftButtonDown()) {
    fastDrawingActive_ = true;
    fastTimer_->SetEnabled(true);
  }
  const std::shared_ptr<const bool> alive = AliveFlag();
  TImageView::Paint();
  if (!*alive) return;
  if (hintActive_) {
    // The paint covered the hint and what it saved: draw it anew where the mouse is.
    if (hintBackup_) hintBackup_->SetWidth(1);
    ShowMeasureHint(lastMouse_.x, lastMouse_.y);
  }
}

// Runs while the button is down without stopping; after release it ends fast drawing and repaints.
void TImageVect::FastDrawingTimer() {
  if (IsLeftButtonDown()) return;
  fastTimer_->SetEnabled(false);
  fastDrawingActive_ = false;
  Update();
}

// The view's resize updates, and the update's events may free the layer.
void TImageVect::WMSize(vcl::TWMSize& message) {
  // An interaction in progress is ended after a resize, since its coordinates refer to the old
  // size.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TImageView::WMSize(message);
  if (!*alive) return;
  CancelInteraction();
  if (*alive) Update();
}

// Publishes the properties with their defaults and the events; enum names are listed in value
// order.
VCL_PUBLISHED(TImageVect, p) {
  p.Bool("ShareBitmaps", &TImageVect::ShareBitmaps, &TImageVect::SetShareBitmaps, true)
      .Bool("ZoomObjectsWidth", &TImageVect::ZoomObjectsWidth, &TImageVect::SetZoomObjectsWidth, true)
      .Enum("BitmapResampleFilter", &TImageVect::BitmapResampleFilter, &TImageVect::SetBitmapResampleFilter,
            {"rfNone", "rfTriangle", "rfHermite", "rfBell", "rfBSpline", "rfLanczos3", "rfMitchell", "rfNearest",
             "rfLinear", "rfFastLinear", "rfBilinear", "rfBicubic", "rfProjectBW", "rfProjectWB"},
            rfNone)
      .Enum("MUnit", &TImageVect::MUnit, &TImageVect::SetMUnit,
            {"ieuPIXELS", "ieuINCHES", "ieuKM", "ieuMETERS", "ieuCENTIMETERS", "ieuMILLIMETERS", "ieuMICRONS",
             "ieuNANOMETERS", "ieuFEET", "ieuYARDS", "ieuMILES"},
            ieuPIXELS)
      .Integer("FloatDigits", &TImageVect::FloatDigits, &TImageVect::SetFloatDigits, 2)
      .Integer("FloatPrecision", &TImageVect::FloatPrecision, &TImageVect::SetFloatPrecision, 15)
      .Integer("ObjUndoLimit", &TImageVect::ObjUndoLimit, &TImageVect::SetObjUndoLimit, 1)
      .Bool("ObjAutoUndo", &TImageVect::ObjAutoUndo, &TImageVect::SetObjAutoUndo, false)
      .Enum("ObjUndoMode", &TImageVect::ObjUndoMode, &TImageVect::SetObjUndoMode, {"ieumSeparated", "ieumShared"},
            ieumSeparated)
      .Bool("ObjAntialias", &TImageVect::ObjAntialias, &TImageVect::SetObjAntialias, true)
      .Bool("SelectOnMouseDown", &TImageVect::SelectOnMouseDown, &TImageVect::SetSelectOnMouseDown, true)
      .Object("ObjGripImage", &TImageVect::ObjGripImage, &TImageVect::SetObjGripImage)
      .Event("OnSelectObject", &TImageVect::OnSelectObject)
      .Event("OnUserSelectObject", &TImageVect::OnUserSelectObject)
      .Event("OnUserDeselectObject", &TImageVect::OnUserDeselectObject)
      .Event("OnMeasureHint", &TImageVect::OnMeasureHint)
      .Event("OnPresentMeasure", &TImageVect::OnPresentMeasure)
      .Event("OnDragLenEnd", &TImageVect::OnDragLenEnd)
      .Event("OnVectorialChanged", &TImageVect::OnVectorialChanged)
      .Event("OnBeforeVectorialChanged", &TImageVect::OnBeforeVectorialChanged)
      .Event("OnNewObject", &TImageVect::OnNewObject)
      .Event("OnObjectMoveResize", &TImageVect::OnObjectMoveResize)
      .Event("OnObjectClick", &TImageVect::OnObjectClick)
      .Event("OnObjectDblClick", &TImageVect::OnObjectDblClick)
      .Event("OnObjectOver", &TImageVect::OnObjectOver)
      .Event("OnTextKeyDown", &TImageVect::OnTextKeyDown)
      .Event("OnActivateTextEdit", &TImageVect::OnActivateTextEdit)
      .Event("OnDeactivateTextEdit", &TImageVect::OnDeactivateTextEdit)
      .Event("OnTextEditCursorMoved", &TImageVect::OnTextEditCursorMoved)
      .Event("OnBeforeDrawObject", &TImageVect::OnBeforeDrawObject)
      .Event("OnAfterDrawObject", &TImageVect::OnAfterDrawObject);
}

}  // namespace imaging
