/*
 * Keeps PNG or icon data items and turns them into icons of the platform image list. GenerateIcons
 * empties that list and adds one icon per item, then drops the item data unless KeepData is set or
 * the list is being designed. GetImageBitmap gives a 32-bit image, taken from a kept PNG of the
 * list's size or else from the platform icon. DoDraw uses that image to blend non-icon items onto
 * the canvas. Change gives full alpha to images put straight into the platform list. ChangeGuard,
 * held by GuardScope, keeps Change out while GenerateIcons, Change itself and Assign edit the
 * list.
 */
#include "skin/engine/graphics/alpha_image_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "skin/engine/png/png_drawing.h"
#include "skin/engine/png/png_graphic.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/graphics/icon.h"
#include "vcl/runtime/exceptions.h"

namespace skin {

namespace {

// A fully transparent image of the list's size, the place of an item without data.
void AddBlankImage(HIMAGELIST list, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  // A zero or negative size still gives a 1 x 1 header, so CreateDIBSection gets a valid size.
  info.bmiHeader.biWidth = std::max(width, 1);
  info.bmiHeader.biHeight = std::max(height, 1);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // A new DIB section's pixels are zero: black, alpha 0.
  HBITMAP blank = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!blank) return;
  ImageList_Add(list, blank, nullptr);
  // ImageList_Add stores its own copy of the pixels, so the section can be deleted at once.
  DeleteObject(blank);
}

// Clears a flag on every way out, exceptions included.
struct GuardScope {
  // The destructor sets the flag back to false even if it was already true when the scope began.
  bool& flag;
  explicit GuardScope(bool& f) : flag(f) { flag = true; }
  ~GuardScope() { flag = false; }
};

// The colour bitmap of an icon as top-down 32-bit pixels of `width` x `height`; empty when the
// icon has none.
std::vector<uint32_t> IconPixels(HICON icon, int width, int height, HBITMAP* maskOut = nullptr) {
  std::vector<uint32_t> pixels;
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return pixels;
  if (info.hbmColor && width > 0 && height > 0) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height asks GetDIBits for top-down rows, so row 0 of the vector is the top of the
    // icon.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    pixels.assign(size_t(width) * height, 0);
    HDC dc = GetDC(nullptr);
    // On failure the vector is emptied, which callers treat as "no image".
    if (!GetDIBits(dc, info.hbmColor, 0, UINT(height), pixels.data(), &bmi, DIB_RGB_COLORS)) pixels.clear();
    ReleaseDC(nullptr, dc);
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  // GetIconInfo hands out new bitmaps; a mask passed out through maskOut becomes the caller's to
  // delete.
  if (maskOut)
    *maskOut = info.hbmMask;
  else if (info.hbmMask)
    DeleteObject(info.hbmMask);
  return pixels;
}

// Copies row by row through ScanLine because the bitmap's rows may be stored bottom-up; the bitmap
// must be 32-bit and at least width x height.
void PutPixels(vcl::TBitmap* bitmap, const std::vector<uint32_t>& pixels, int width, int height) {
  for (int y = 0; y < height; ++y)
    std::memcpy(bitmap->ScanLine(y), pixels.data() + size_t(y) * width, size_t(width) * 4);
}

bool BitmapHasAlpha(vcl::TBitmap* bitmap) {
  // Reads 4 bytes per pixel, so it is only meaningful for 32-bit bitmaps; one non-zero alpha byte
  // is enough.
  for (int y = 0; y < bitmap->Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < bitmap->Width(); ++x)
      if (row[x * 4 + 3] != 0) return true;
  }
  return false;
}

// The picture's pixels mixed over the target by their alpha:
// t := (t * 256 + (p - t) * a) div 256 for blue, green and red.
void BlendByAlpha(vcl::TBitmap* target, vcl::TBitmap* picture) {
  // Only the area both bitmaps cover is blended; the target is read as 24-bit and the picture as
  // 32-bit. For example, with t 100, p 200 and a 128: (25600 + 12800) / 256 = 150.
  const int width = std::min(target->Width(), picture->Width());
  const int height = std::min(target->Height(), picture->Height());
  for (int y = 0; y < height; ++y) {
    const auto* p = static_cast<const uint8_t*>(picture->ScanLine(y));
    auto* t = static_cast<uint8_t*>(target->ScanLine(y));
    for (int x = 0; x < width; ++x, p += 4, t += 3) {
      const int a = p[3];
      for (int k = 0; k < 3; ++k) t[k] = uint8_t((t[k] * 256 + (p[k] - t[k]) * a) / 256);
    }
  }
}

}  // namespace

// ---- items ----------------------------------------------------------------------------------

TsImgListItem::TsImgListItem(vcl::TCollection* collection)
    : TCollectionItem(collection), data_(std::make_unique<vcl::TMemoryStream>()) {}

TsImgListItem::~TsImgListItem() = default;

void TsImgListItem::Assign(vcl::TPersistent* source) {
  auto* other = dynamic_cast<TsImgListItem*>(source);
  if (!other) return inherited::Assign(source);
  // Without this check, clearing the own stream would destroy the data about to be read.
  if (other == this) return;
  imageFormat_ = other->imageFormat_;
  pixelFormat_ = other->pixelFormat_;
  data_->Clear();
  // The source stream is rewound so that its whole content is copied, wherever its position was
  // left.
  other->data_->SetPosition(0);
  data_->LoadFromStream(other->data_.get());
}

void TsImgListItem::AssignTo(vcl::TPersistent* dest) {
  if (auto* other = dynamic_cast<TsImgListItem*>(dest)) return other->Assign(this);
  inherited::AssignTo(dest);
}

void TsImgListItem::DefineProperties(vcl::TFiler* filer) {
  inherited::DefineProperties(filer);
  filer->DefineBinaryProperty(
      "ImgData",
      [this](vcl::TStream* stream) {
        data_->Clear();
        // The reader takes everything from the current position to the end of the stream.
        data_->CopyFrom(stream, stream->Size() - stream->Position());
      },
      [this](vcl::TStream* stream) {
        // An empty item writes no bytes.
        if (data_->Size() > 0) stream->WriteBuffer(data_->Memory(), int32_t(data_->Size()));
      },
      true);
}

TsImgListItems::TsImgListItems(vcl::TPersistent* owner)
    : TOwnedCollection(owner, vcl::TCollectionItemClass::Of<TsImgListItem>()) {}

TsImgListItems::~TsImgListItems() = default;

// ---- the list -------------------------------------------------------------------------------

TsAlphaImageList::TsAlphaImageList(vcl::TComponent* owner)
    : TImageList(owner), items_(std::make_unique<TsImgListItems>(this)) {}

TsAlphaImageList::~TsAlphaImageList() { items_.reset(); }

// While items exist they are the stored form; the inherited bitmap is stored only for a list
// without items.
bool TsAlphaImageList::ImagesStored() { return inherited::ImagesStored() && items_->Count() == 0; }

// In design mode the item data is always kept, so it can still be saved.
bool TsAlphaImageList::IsDataKept() const { return KeepData || ComponentState().Contains(vcl::csDesigning); }

void TsAlphaImageList::AfterConstruction() {
  inherited::AfterConstruction();
  // A list being loaded gets its handle and icons in Loaded instead.
  if (ComponentState().Contains(vcl::csLoading)) return;
  CreateListHandle();
  if (!IconsGenerated) GenerateIcons();
}

void TsAlphaImageList::Loaded() {
  inherited::Loaded();
  CreateListHandle();
  // Without items the images read are the list's own "Bitmap": making icons of no items
  // would empty the list.
  if (!IconsGenerated && items_->Count() > 0) GenerateIcons();
}

void TsAlphaImageList::CreateListHandle() {
  if (!HandleAllocated()) Handle();  // the inherited list: 32-bit colour, a mask when Masked
}

// Setting a null handle lets the next Handle() call create a list with the current size and
// options.
void TsAlphaImageList::FreeListHandle() { SetHandle(nullptr); }

void TsAlphaImageList::GenerateIcons() {
  if (!HandleAllocated()) return;
  // Removing and adding images would otherwise make Change react to this method's own edits.
  GuardScope guard(ChangeGuard);
  HIMAGELIST list = Handle();
  // Index -1 removes every image, so the platform list is rebuilt from the items alone.
  ImageList_Remove(list, -1);
  for (int i = 0; i < items_->Count(); ++i) {
    TsImgListItem* item = items_->Items(i);
    item->DataStream()->SetPosition(0);
    // An item just added holds no image yet: a blank one keeps the places of those after it.
    if (item->DataStream()->Size() == 0) {
      AddBlankImage(list, Width(), Height());
      continue;
    }
    if (item->ImageFormat() == ifPNG) {
      png::TPNGGraphic picture;
      picture.LoadFromStream(item->DataStream());
      // The PNG is turned into an icon against the list's background colour.
      HICON icon = png::MakeIconOnColor(&picture, vcl::ColorToRGB(BkColor()));
      if (icon) {
        ImageList_AddIcon(list, icon);
        DestroyIcon(icon);
      }
    } else {
      vcl::TIcon icon;
      icon.LoadFromStream(item->DataStream());
      ImageList_AddIcon(list, icon.Handle());
    }
  }
  // Only a list that had items counts as generated. When the data is not kept it is then cleared,
  // which leaves the platform list as the only copy of the images.
  if (items_->Count() > 0) {
    IconsGenerated = true;
    if (!IsDataKept()) items_->Clear();
  }
}

bool TsAlphaImageList::GetImageBitmap(int index, vcl::TBitmap* bitmap) {
  // The index is checked against the platform list, which can hold more images than there are
  // items.
  if (!HandleAllocated() || !bitmap || index < 0 || index >= ImageList_GetImageCount(Handle())) return false;
  if (IsDataKept() && index < items_->Count()) {
    TsImgListItem* item = items_->Items(index);
    if (item->ImageFormat() == ifPNG && item->DataStream()->Size() > 0) {
      png::TPNGGraphic picture;
      item->DataStream()->SetPosition(0);
      picture.LoadFromStream(item->DataStream());
      // A picture of another size is drawn from its icon, which the platform list made at
      // the list's size.
      if (picture.Width() == Width() && picture.Height() == Height()) {
        bitmap->Assign(&picture);
        // A PNG without an alpha channel is widened to 32 bits and given its alpha from the corner
        // colour.
        if (bitmap->PixelFormat() != vcl::pf32bit) {
          bitmap->SetPixelFormat(vcl::pf32bit);
          AddAlphaByCornerKey(bitmap);
        }
        return true;
      }
    }
  }
  HICON icon = ImageList_GetIcon(Handle(), index, ILD_NORMAL);
  if (!icon) return false;
  // A bitmap with no size takes the list's size; an existing size is kept and the icon is read at
  // that size.
  if (bitmap->Width() < 1 || bitmap->Height() < 1) bitmap->SetSize(Width(), Height());
  const int width = bitmap->Width(), height = bitmap->Height();
  const std::vector<uint32_t> pixels = IconPixels(icon, width, height);
  DestroyIcon(icon);
  if (pixels.empty()) return false;
  bitmap->SetPixelFormat(vcl::pf32bit);
  bitmap->SetSize(width, height);
  PutPixels(bitmap, pixels, width, height);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // The alpha is built from the corner colour only on platform major versions below 6 with a
  // screen of fewer than 32 bits per pixel.
  if (GetVersionExA(&version) && version.dwMajorVersion < 6 && ScreenBitsPerPixel() < 32) AddAlphaByCornerKey(bitmap);
  return true;
}

void TsAlphaImageList::DoDraw(int index, vcl::TCanvas* canvas, int x, int y, UINT, bool) {
  if (!HandleAllocated() || !canvas) return;
  HIMAGELIST list = Handle();
  // Images beyond the items (added directly, or left after the data was dropped) and ICO items are
  // drawn as icons with no background colour.
  if (index >= items_->Count() || items_->Items(index)->ImageFormat() == ifICO) {
    ImageList_SetBkColor(list, CLR_NONE);
    HICON icon = ImageList_GetIcon(list, index, ILD_TRANSPARENT);
    if (!icon) return;
    DrawIconEx(canvas->Handle(), x, y, icon, Width(), Height(), 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    return;
  }
  vcl::TBitmap image;
  image.SetPixelFormat(vcl::pf32bit);
  // The image is sized to the list first, so GetImageBitmap reads the icon at exactly the list's
  // size.
  image.SetSize(Width(), Height());
  if (!GetImageBitmap(index, &image)) return;
  // What lies under the image, blended with it, and put back.
  vcl::TBitmap under;
  under.SetPixelFormat(vcl::pf24bit);
  under.SetSize(Width(), Height());
  BitBlt(under.Canvas()->Handle(), 0, 0, Width(), Height(), canvas->Handle(), x, y, SRCCOPY);
  // The pending BitBlt must have finished before BlendByAlpha reads the pixels through ScanLine.
  GdiFlush();
  BlendByAlpha(&under, &image);
  BitBlt(canvas->Handle(), x, y, Width(), Height(), under.Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TsAlphaImageList::Change() {
  if (ChangeGuard) return;
  // The change handler may free the list: the images are then nobody's to fix.
  const std::shared_ptr<const bool> alive = AliveFlag();
  inherited::Change();
  if (!*alive) return;
  if (!HandleAllocated() || !IconsGenerated) return;
  if (ComponentState().Contains(vcl::csLoading) || ComponentState().Contains(vcl::csDesigning)) return;
  HIMAGELIST list = Handle();
  const int count = ImageList_GetImageCount(list);
  // Kept items that cover the list are the source of truth; extra items mean new images, so the
  // icons are rebuilt. Otherwise the list is left as it is.
  if (IsDataKept() && items_->Count() >= count) {
    if (items_->Count() > count) GenerateIcons();
    return;
  }
  // Images put into the platform list directly: opaque where they are not the key colour.
  GuardScope guard(ChangeGuard);
  for (int i = 0; i < count; ++i) {
    HICON icon = ImageList_GetIcon(list, i, ILD_NORMAL);
    if (!icon) continue;
    HBITMAP mask = nullptr;
    std::vector<uint32_t> pixels = IconPixels(icon, Width(), Height(), &mask);
    DestroyIcon(icon);
    // Images that already carry any alpha are left as they are.
    const bool hasAlpha = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
    if (!pixels.empty() && !hasAlpha) {
      for (uint32_t& p : pixels)
        if (p != 0x00FF00FFu) p |= 0xFF000000u;
      BITMAPINFO bmi{};
      bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bmi.bmiHeader.biWidth = Width();
      bmi.bmiHeader.biHeight = -Height();
      bmi.bmiHeader.biPlanes = 1;
      bmi.bmiHeader.biBitCount = 32;
      bmi.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      HBITMAP colour = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (colour && bits) {
        std::memcpy(bits, pixels.data(), pixels.size() * 4);
        // The new icon reuses the original mask with the opaque colour bitmap.
        ICONINFO info{TRUE, 0, 0, mask, colour};
        if (HICON made = CreateIconIndirect(&info)) {
          // The image is replaced in place, so the indexes of the other images stay the same.
          ImageList_ReplaceIcon(list, i, made);
          DestroyIcon(made);
        }
      }
      if (colour) DeleteObject(colour);
    }
    // The mask was handed out by IconPixels, so it is deleted here whether or not the image was
    // replaced.
    if (mask) DeleteObject(mask);
  }
}

void TsAlphaImageList::CopyImagesFrom(TsAlphaImageList* source) {
  if (!HandleAllocated()) return;
  // With no background colour, the source's icons come out with their transparency instead of
  // being drawn on a colour.
  if (source->HandleAllocated()) ImageList_SetBkColor(source->Handle(), CLR_NONE);
  if (IsDataKept()) {
    // Kept data is copied as items and regenerated, so the copy keeps its PNG data.
    items_->Assign(source->items_.get());
    GenerateIcons();
    return;
  }
  HIMAGELIST list = Handle();
  ImageList_Remove(list, -1);
  ImageList_SetBkColor(list, CLR_NONE);
  if (!source->HandleAllocated()) return;
  const int count = ImageList_GetImageCount(source->Handle());
  for (int i = 0; i < count; ++i) {
    HICON icon = ImageList_GetIcon(source->Handle(), i, ILD_TRANSPARENT);
    if (!icon) continue;
    ImageList_AddIcon(list, icon);
    DestroyIcon(icon);
  }
}

void TsAlphaImageList::Assign(vcl::TPersistent* source) {
  auto* other = dynamic_cast<TsAlphaImageList*>(source);
  if (!source || !other) return inherited::Assign(source);  // none frees the platform list
  if (other == this) return;
  GuardScope guard(ChangeGuard);
  if (HandleAllocated()) ImageList_Remove(Handle(), -1);
  SetMasked(other->Masked());
  SetImageType(other->ImageType());
  SetDrawingStyle(other->DrawingStyle());
  SetShareImages(other->ShareImages());
  int width = other->Width(), height = other->Height();
  // The icon size the platform list really has is preferred over the source's properties.
  if (other->HandleAllocated()) ImageList_GetIconSize(other->Handle(), &width, &height);
  // The new size only takes effect in a list created after the change, so the handle is freed
  // first and created again afterwards.
  FreeListHandle();
  SetWidth(width);
  SetHeight(height);
  CreateListHandle();
  vcl::TColor background = other->BkColor();
  if (other->HandleAllocated()) {
    // The platform's "none" and "default" values are turned back into the matching colour
    // constants; any other value is used as the colour itself.
    const COLORREF platform = ImageList_GetBkColor(other->Handle());
    background = platform == CLR_NONE ? vcl::clNone : platform == CLR_DEFAULT ? vcl::clDefault : vcl::TColor(platform);
  }
  SetBkColor(background);
  SetBlendColor(other->BlendColor());
  CopyImagesFrom(other);
}

void TsAlphaImageList::AssignTo(vcl::TPersistent* dest) {
  if (auto* other = dynamic_cast<TsAlphaImageList*>(dest)) return other->Assign(this);
  inherited::AssignTo(dest);
}

void AddAlphaByCornerKey(vcl::TBitmap* bitmap) {
  // A bitmap that already has any alpha is left untouched.
  if (!bitmap || bitmap->PixelFormat() != vcl::pf32bit || bitmap->Empty() || BitmapHasAlpha(bitmap)) return;
  // The key is the first pixel of the last row ScanLine gives, that is, the bottom-left corner.
  const auto* corner = static_cast<const uint8_t*>(bitmap->ScanLine(bitmap->Height() - 1));
  const uint8_t key[3] = {corner[0], corner[1], corner[2]};
  for (int y = 0; y < bitmap->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < bitmap->Width(); ++x) {
      uint8_t* p = row + x * 4;
      // Pixels of the key colour keep their alpha; all others become opaque. The colour bytes are
      // not changed.
      if (p[0] != key[0] || p[1] != key[1] || p[2] != key[2]) p[3] = 255;
    }
  }
}

int ScreenBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  const int bits = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  return bits;
}

VCL_PUBLISHED(TsImgListItem, p) {
  using C = TsImgListItem;
  // The published defaults are ifPNG and pf32bit.
  p.Enum("ImageFormat", &C::ImageFormat, &C::SetImageFormat, {"ifPNG", "ifICO"}, ifPNG)
      .Enum("PixelFormat", &C::PixelFormat, &C::SetPixelFormat,
            {"pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit", "pf24bit", "pf32bit", "pfCustom"},
            vcl::pf32bit);
}

VCL_PUBLISHED(TsImgListItems, p) { (void)p; }

VCL_PUBLISHED(TsAlphaImageList, p) { p.Object("Items", &TsAlphaImageList::Items, &TsAlphaImageList::SetItems); }

}  // namespace skin
