/*
 * Wraps a Windows common-controls image list in a component whose list handle is made only when
 * first needed, from the shape and colour fields this class keeps. The setters store a value and,
 * when a list exists, apply it to that list or rebuild it. Most changes end in Change, which
 * raises OnChange. Drawing turns the style and type enums into ILD flags through two tables; a
 * disabled image is drawn as a two-colour relief instead. Form data holds the list in the
 * platform's own stream format, passed through a memory-backed COM stream.
 */
#include "vcl/graphics/imagelist.h"

#include <objbase.h>

#include <vector>

#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/classes/filer.h"
#include "vcl/graphics/icon.h"
#include "vcl/runtime/streams.h"
#include "vcl/classes/typeinfo.h"

// The image-list stream functions; commctrl.h declares them only when it sees IStream first,
// which it does not through vcl/runtime/win.h.
extern "C" {
WINCOMMCTRLAPI HIMAGELIST WINAPI ImageList_Read(IStream* stream);
WINCOMMCTRLAPI BOOL WINAPI ImageList_Write(HIMAGELIST imageList, IStream* stream);
}

namespace vcl {

namespace {

constexpr DWORD kRopDSPDxax = 0x00E20746;  // the brush where the source is white, else the destination

// Indexed by TDrawingStyle, so the order must match the enum: dsFocus (0) gives ILD_FOCUS,
// dsTransparent (3) gives ILD_TRANSPARENT.
const UINT kDrawingStyles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
// Indexed by TImageType: itImage adds no flag, and itMask adds ILD_MASK.
const UINT kImageTypes[] = {0, ILD_MASK};

// clNone and clDefault become the image list's own markers. Every other colour, system colours
// included, goes through ColorToRGB and is handed over as a plain RGB value.
COLORREF ImageListColor(TColor color) {
  if (color == clNone) return CLR_NONE;
  if (color == clDefault) return CLR_DEFAULT;
  return static_cast<COLORREF>(ColorToRGB(color));
}

// Anything other than the two markers is taken as an RGB value as it is, so a system colour set
// earlier comes back as its RGB value.
TColor ColorOfImageList(COLORREF color) {
  if (color == CLR_NONE) return clNone;
  if (color == CLR_DEFAULT) return clDefault;
  return static_cast<TColor>(color);
}

// Paints `ink` (a 1-bit bitmap: 1 where the image has something) in a brush colour.
void PaintInk(HDC dest, int x, int y, TBitmap& ink, TColor color) {
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
  HGDIOBJ oldBrush = SelectObject(dest, brush);
  BitBlt(dest, x, y, ink.Width(), ink.Height(), ink.Canvas()->Handle(), 0, 0, kRopDSPDxax);
  // The old brush is selected back before the new one is deleted, because a GDI object should not
  // be deleted while a DC still has it selected.
  SelectObject(dest, oldBrush);
  DeleteObject(brush);
}

}  // namespace

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::TCustomImageList(TComponent* owner, int width, int height)
    : TComponent(owner), width_(width), height_(height) {}

TCustomImageList::~TCustomImageList() {
  // The flag is lowered before the list is freed, so a ReadData still on the stack sees that its
  // object is gone once SetHandle returns.
  life_.Fall();
  FreeHandle();
}

TImageList::~TImageList() = default;

// ---- the image list ----------------------------------------------------------------------------

HIMAGELIST TCustomImageList::NewImageList() const {
  UINT flags = ILC_COLOR32 | (masked_ ? ILC_MASK : 0);
  // The list starts with room for no images and grows by allocBy_ images at a time; it is always
  // 32-bit colour, with a mask plane only when masked_ is set.
  HIMAGELIST made = ImageList_Create(width_, height_, flags, 0, allocBy_);
  if (!made) throw EInvalidOperation("Invalid ImageList");
  ImageList_SetBkColor(made, ImageListColor(bkColor_));
  return made;
}

void TCustomImageList::CreateImageList() { handle_ = NewImageList(); }

HIMAGELIST TCustomImageList::Handle() {
  if (!handle_) CreateImageList();
  return handle_;
}

void TCustomImageList::FreeHandle() {
  // A shared handle is forgotten but not destroyed, because someone else owns it.
  if (handle_ && !shareImages_) ImageList_Destroy(handle_);
  handle_ = nullptr;
}

void TCustomImageList::SetHandle(HIMAGELIST handle) {
  FreeHandle();
  handle_ = handle;
  if (handle_) {
    int cx = width_, cy = height_;
    // If the query fails, cx and cy keep the current size, so width_ and height_ stay as they
    // were.
    ImageList_GetIconSize(handle_, &cx, &cy);
    width_ = cx;
    height_ = cy;
    bkColor_ = ColorOfImageList(ImageList_GetBkColor(handle_));
  }
  Change();
}

void TCustomImageList::Reshape(int width, int height, bool masked) {
  const int oldWidth = width_, oldHeight = height_;
  const bool oldMasked = masked_;
  width_ = width;
  height_ = height;
  masked_ = masked;
  // Without a list only the fields change, and the next Handle() call makes the list at the new
  // shape.
  if (!handle_) return;
  // Form data gives the size one side at a time: a list of the full shape is made when it is
  // next asked for, not one of each half-set shape on the way.
  if (ComponentState().Contains(csLoading)) {
    FreeHandle();
    return;
  }
  // The new list is made before the old one goes: a shape the platform cannot make is refused
  // with the list, its images and its shape as they were, so that no shape is held (and
  // written to form data) that no list can be made of.
  HIMAGELIST made = nullptr;
  try {
    made = NewImageList();
  } catch (const Exception&) {
    width_ = oldWidth;
    height_ = oldHeight;
    masked_ = oldMasked;
    throw;
  }
  // The old list's images are lost here; the new list starts empty.
  FreeHandle();
  handle_ = made;
  Change();
}

void TCustomImageList::SetWidth(int width) {
  // Zero or negative sizes are ignored without an error, so SetWidth(0) does nothing.
  if (width == width_ || width <= 0) return;
  Reshape(width, height_, masked_);
}

void TCustomImageList::SetHeight(int height) {
  if (height == height_ || height <= 0) return;
  Reshape(width_, height, masked_);
}

void TCustomImageList::SetMasked(bool value) {
  if (value == masked_) return;
  Reshape(width_, height_, value);
}

// Unlike the other setters there is no equality check, so Change fires even when the colour is
// unchanged.
void TCustomImageList::SetBkColor(TColor color) {
  bkColor_ = color;
  if (handle_) ImageList_SetBkColor(handle_, ImageListColor(color));
  Change();
}

void TCustomImageList::SetBlendColor(TColor color) {
  if (color == blendColor_) return;
  blendColor_ = color;
  Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle style) {
  if (style == drawingStyle_) return;
  drawingStyle_ = style;
  Change();
}

void TCustomImageList::SetImageType(TImageType type) {
  if (type == imageType_) return;
  imageType_ = type;
  Change();
}

void TCustomImageList::Change() {
  FireEvent(OnChange, this);
}

void TCustomImageList::Assign(TPersistent* source) {
  if (!source) {
    // A null source empties the list but keeps every setting.
    FreeHandle();
    Change();
    return;
  }
  auto* other = dynamic_cast<TCustomImageList*>(source);
  if (!other) return inherited::Assign(source);
  if (other == this) return;
  // FreeHandle runs while the old shareImages_ still holds, so a borrowed list is let go without
  // being destroyed.
  FreeHandle();
  width_ = other->width_;
  height_ = other->height_;
  masked_ = other->masked_;
  allocBy_ = other->allocBy_;
  bkColor_ = other->bkColor_;
  blendColor_ = other->blendColor_;
  drawingStyle_ = other->drawingStyle_;
  imageType_ = other->imageType_;
  // The images are copied, so this list owns its own whatever the other shares.
  shareImages_ = false;
  // If the other list has no handle, this one stays without one until Handle() makes one from the
  // copied shape.
  if (other->handle_) handle_ = ImageList_Duplicate(other->handle_);
  Change();
}

// ---- images ------------------------------------------------------------------------------------

void TCustomImageList::CheckImage(TBitmap* image) const {
  // A null bitmap passes, and so does a larger one; only a bitmap smaller in either side is
  // refused.
  if (image && (image->Width() < width_ || image->Height() < height_))
    throw EInvalidOperation("Invalid image size");
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  CheckImage(image);
  CheckImage(mask);
  // Handle() makes the list on first use. ImageList_Add returns -1 when it fails; that value is
  // returned as it is, and Change still fires.
  int index = ImageList_Add(Handle(), image ? image->Handle() : nullptr, mask ? mask->Handle() : nullptr);
  Change();
  return index;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
  CheckImage(image);
  int index;
  // On an unmasked list, or with clNone, the image is added whole with no mask.
  if (masked_ && maskColor != clNone)
    index = ImageList_AddMasked(Handle(), image ? image->Handle() : nullptr, ImageListColor(maskColor));
  else
    index = ImageList_Add(Handle(), image ? image->Handle() : nullptr, nullptr);
  Change();
  return index;
}

int TCustomImageList::AddIcon(TIcon* image) {
  // Index -1 asks ReplaceIcon to append the icon instead of replacing one.
  int index = ImageList_ReplaceIcon(Handle(), -1, image ? image->Handle() : nullptr);
  Change();
  return index;
}

void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  CheckImage(image);
  CheckImage(mask);
  // The index is checked before the call, so ImageList_Replace never sees an index out of range.
  if (index < 0 || index >= Count() ||
      !ImageList_Replace(Handle(), index, image ? image->Handle() : nullptr, mask ? mask->Handle() : nullptr))
    throw EInvalidOperation("Unable to Replace Image");
  Change();
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) throw EInvalidOperation("Invalid ImageList Index");
  // Count() is 0 without a list, so a handle exists by the time this line runs.
  ImageList_Remove(handle_, index);
  Change();
}

void TCustomImageList::Clear() {
  // Index -1 removes every image; Change fires even when there is no list.
  if (handle_) ImageList_Remove(handle_, -1);
  Change();
}

int TCustomImageList::Count() const { return handle_ ? ImageList_GetImageCount(handle_) : 0; }

// ---- drawing -----------------------------------------------------------------------------------

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
  Draw(canvas, x, y, index, drawingStyle_, imageType_, enabled);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle drawingStyle,
                            TImageType imageType, bool enabled) {
  // With no list nothing is drawn; Handle() is not called, so drawing never makes a list.
  if (handle_) DoDraw(index, canvas, x, y, kDrawingStyles[drawingStyle] | kImageTypes[imageType], enabled);
}

void TCustomImageList::DoDraw(int index, TCanvas* canvas, int x, int y, UINT style, bool enabled) {
  if (enabled) {
    // A width and height of 0 draw the whole image, using the list's background and blend colours.
    ImageList_DrawEx(handle_, index, canvas->Handle(), x, y, 0, 0, ImageListColor(bkColor_),
                     ImageListColor(blendColor_), style);
    return;
  }
  // Disabled: every pixel of the image that is not the white background becomes ink, drawn
  // in the highlight colour one pixel down and right, then in the shadow colour on top.
  TBitmap image;
  image.SetPixelFormat(pf24bit);
  image.SetSize(width_, height_);
  ImageList_DrawEx(handle_, index, image.Canvas()->Handle(), 0, 0, 0, 0, CLR_DEFAULT, 0, ILD_NORMAL);
  TBitmap ink;
  ink.SetPixelFormat(pf1bit);
  ink.SetSize(width_, height_);
  // The 24-bit pixels are three bytes each. Ink bits are packed with the most significant bit
  // first: for x0=10 the bit goes into byte 1 with the value 0x80>>2=0x20. A pixel counts as ink
  // unless all three bytes are 0xFF.
  for (int row = 0; row < height_; ++row) {
    const auto* pixels = static_cast<const uint8_t*>(image.ScanLine(row));
    auto* bits = static_cast<uint8_t*>(ink.ScanLine(row));
    for (int x0 = 0; x0 < width_; ++x0) {
      const uint8_t* p = pixels + 3 * x0;
      uint8_t bit = uint8_t(0x80 >> (x0 % 8));
      if (p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF) bits[x0 / 8] |= bit;
      else bits[x0 / 8] &= uint8_t(~bit);
    }
  }
  HDC dest = canvas->Handle();
  // The highlight goes one pixel down and to the right, and the shadow is drawn over it, so the
  // highlight shows only along the lower-right edges.
  PaintInk(dest, x + 1, y + 1, ink, clBtnHighlight);
  PaintInk(dest, x, y, ink, clBtnShadow);
}

bool TCustomImageList::GetBitmap(int index, TBitmap* image) {
  if (!image || !handle_ || index < 0 || index >= Count()) return false;
  // The bitmap's change handler may free it.
  const std::shared_ptr<const bool> alive = image->HandlersLifeFlag();
  image->SetSize(width_, height_);
  // SetSize can run the bitmap's change handlers; if one of them freed the bitmap, nothing more is
  // done with it. A null flag skips this check.
  if (alive && !*alive) return false;
  Draw(image->Canvas(), 0, 0, index);
  return true;
}

void TCustomImageList::GetIcon(int index, TIcon* image) { GetIcon(index, image, drawingStyle_, imageType_); }

void TCustomImageList::GetIcon(int index, TIcon* image, TDrawingStyle drawingStyle, TImageType imageType) {
  if (image && handle_)
    image->SetHandle(ImageList_GetIcon(handle_, index, kDrawingStyles[drawingStyle] | kImageTypes[imageType]));
}

// ---- form data ---------------------------------------------------------------------------------

void TCustomImageList::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  // ImagesStored decides whether "Bitmap" is written at all. The lambdas capture this, so they are
  // valid only while the filer runs.
  filer->DefineBinaryProperty(
      "Bitmap", [this](TStream* stream) { ReadData(stream); }, [this](TStream* stream) { WriteData(stream); },
      ImagesStored());
}

void TCustomImageList::ReadData(TStream* stream) {
  // Everything from the current position to the end of the stream is taken as image list data.
  const int64_t size = stream->Size() - stream->Position();
  // An empty remainder still gets a one-byte block, so the COM stream has memory to wrap.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size_t(size > 0 ? size : 1));
  if (!memory) throw EOutOfMemory("Out of memory");
  if (size > 0) {
    void* p = GlobalLock(memory);
    int32_t got = stream->Read(p, int32_t(size));
    GlobalUnlock(memory);
    if (got != size) {
      GlobalFree(memory);
      throw EReadError("Failed to read ImageList data from stream");
    }
  }
  IStream* com = nullptr;
  // TRUE makes the COM stream free the block on Release, so after this point only the failure path
  // frees it by hand.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &com))) {
    GlobalFree(memory);
    throw EReadError("Failed to read ImageList data from stream");
  }
  HIMAGELIST read = ImageList_Read(com);
  com->Release();
  if (!read) throw EReadError("Failed to read ImageList data from stream");
  // The sharing flag is cleared for the SetHandle call and restored afterwards, unless the
  // OnChange handler freed the object.
  bool shared = shareImages_;
  shareImages_ = false;  // the list read is this object's own
  // The change's handler may free the list.
  const std::shared_ptr<const bool> alive = OnChange ? life_.Get() : nullptr;
  SetHandle(read);
  if (alive && !*alive) return;
  shareImages_ = shared;
}

void TCustomImageList::WriteData(TStream* stream) {
  IStream* com = nullptr;
  // With a null HGLOBAL the stream allocates its own growable memory, which Release frees.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &com))) throw EWriteError("Failed to write ImageList data to stream");
  bool written = ImageList_Write(Handle(), com);
  HGLOBAL memory = nullptr;
  STATSTG stat{};
  // Stat gives the number of bytes written, which can be less than the size of the HGLOBAL block.
  if (written) written = SUCCEEDED(GetHGlobalFromStream(com, &memory)) && SUCCEEDED(com->Stat(&stat, STATFLAG_NONAME));
  if (written) {
    const void* p = GlobalLock(memory);
    // The bytes are copied out before Release, because Release frees the memory they live in.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    com->Release();
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), int32_t(bytes.size()));
    return;
  }
  com->Release();
  throw EWriteError("Failed to write ImageList data to stream");
}

// ---- published properties ----------------------------------------------------------------------

VCL_PUBLISHED(TImageList, p) {
  // The defaults given here match the field initializers in the header.
  p.Integer("AllocBy", &TImageList::AllocBy, &TImageList::SetAllocBy, 4)
      .Integer("BlendColor", &TImageList::BlendColor, &TImageList::SetBlendColor, clNone)
      .Idents(ColorToIdent, IdentToColor)
      .Integer("BkColor", &TImageList::BkColor, &TImageList::SetBkColor, clNone)
      .Idents(ColorToIdent, IdentToColor)
      .Enum("DrawingStyle", &TImageList::DrawingStyle, &TImageList::SetDrawingStyle,
            {"dsFocus", "dsSelected", "dsNormal", "dsTransparent"}, dsNormal)
      .Integer("Height", &TImageList::Height, &TImageList::SetHeight, 16)
      .Enum("ImageType", &TImageList::ImageType, &TImageList::SetImageType, {"itImage", "itMask"}, itImage)
      .Bool("Masked", &TImageList::Masked, &TImageList::SetMasked, true)
      .Bool("ShareImages", &TImageList::ShareImages, &TImageList::SetShareImages, false)
      .Integer("Width", &TImageList::Width, &TImageList::SetWidth, 16)
      .Event("OnChange", &TImageList::OnChange);
}

}  // namespace vcl
