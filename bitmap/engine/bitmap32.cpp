#include "bitmap/engine/bitmap32.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bitmap/engine/parallel_rows.h"
#include "bitmap/engine/pixel_combine_method.h"
#include "bitmap/engine/transfer.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"
#include "vcl/graphics/clipboard.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/classes/filer.h"
#include "vcl/graphics/graphic.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/graphics/picture.h"
#include "vcl/classes/typeinfo.h"

namespace bitmap {

namespace {
// Ends an update bracket on every exit, unless a handler inside (of a resize) freed the target;
// the change itself is signalled only after success.
class UpdateBracket {
 public:
  explicit UpdateBracket(TThreadPersistent* target) : target_(target), alive_(target->AliveFlag()) {
    target_->BeginUpdate();
  }
  ~UpdateBracket() {
    if (*alive_) target_->EndUpdate();
  }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  TThreadPersistent* target_;
  std::shared_ptr<const bool> alive_;
};

// Pixel stamps are drawn from one counter, so that no two contents, of any bitmaps, share one.
uint64_t NewPixelStamp() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// The largest pixel array the platform's bitmap header can describe (its size field).
constexpr int64_t kMaxStorageBytes = std::numeric_limits<int32_t>::max();
}  // namespace

TBitmap32::TBitmap32() : pixelStamp_(NewPixelStamp()) {
  BITMAPINFOHEADER& header = bitmapInfo_.bmiHeader;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
}

TBitmap32::~TBitmap32() {
  BeginUpdate();  // no change signals while dying
  // Nor the handle's or the size's: their handlers would be handed a bitmap half destroyed,
  // often from inside the destruction of the form whose methods they are.
  OnHandleChanged = nullptr;
  OnResize = nullptr;
  Lock();
  try {
    SetSize(0, 0);
  } catch (...) {
    // An event handler failed while the bitmap was released; the storage is gone either way.
  }
  Unlock();
}

bool TBitmap32::IsEmpty() const { return handle_ == nullptr || Width() == 0 || Height() == 0; }

struct TBitmap32::TStorage {
  HBITMAP handle = nullptr;
  HDC dc = nullptr;
  uint8_t* bits = nullptr;
  vcl::TDibShape shape;
  int32_t holders = 1;  // guarded by SharingLock
};

namespace {
// Guards the count of a storage's holders, and a bitmap's move to storage of its own, which a
// worker's first write may make while other workers ask.
std::mutex& SharingLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: bitmaps may outlive statics
  return *lock;
}
}  // namespace

TBitmap32::TStorage* TBitmap32::NewStorage(int32_t width, int32_t height, bool overwritten) const {
  const vcl::TDibShape shape{width, height, 32, true};
  HBITMAP handle = nullptr;
  HDC dc = nullptr;
  uint8_t* bits = nullptr;
  auto refuse = [&](const std::string& message) {
    if (dc) DeleteDC(dc);
    if (handle) vcl::KeepDibSection(handle, bits, shape);
    throw vcl::EOutOfMemory(message);
  };
  auto notEnoughMemory = [&] {
    refuse("Not enough memory for a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  };
  if (int64_t(width) * height * 4 > kMaxStorageBytes) notEnoughMemory();
  // A kept section is cleared on the workers, as a new one comes cleared; one reserved and
  // never written is clear already, its pages not yet mapped: a bitmap never drawn into (a
  // buffer the screen shows a corner of) costs no memory.
  bool untouched = false;
  handle = vcl::TakeKeptDibSection(shape, bits, true, nullptr, 0, &untouched);
  if (handle) {
    if (!untouched && !overwritten) ParallelFill(reinterpret_cast<TColor32*>(bits), size_t(width) * size_t(height), 0);
  } else {
    BITMAPINFO info = bitmapInfo_;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    handle = vcl::NewDibSection(&info, bits);
  }
  if (!handle) notEnoughMemory();
  dc = CreateCompatibleDC(nullptr);
  if (!dc) refuse("Can't create compatible DC");
  if (!SelectObject(dc, handle)) refuse("Can't select an object into DC");
  return new TStorage{handle, dc, bits, shape};
}

void TBitmap32::HoldStorage(TStorage* storage) {
  ReleaseStorage();
  storage_ = storage;
  bitmapInfo_.bmiHeader.biWidth = storage->shape.width;
  bitmapInfo_.bmiHeader.biHeight = -storage->shape.height;  // rows top-down
  handle_ = storage->handle;
  dc_ = storage->dc;
  bits_ = reinterpret_cast<TColor32*>(storage->bits);
}

void TBitmap32::ReleaseStorage() {
  TStorage* storage = storage_;
  storage_ = nullptr;
  dc_ = nullptr;
  handle_ = nullptr;
  bits_ = nullptr;
  mayShare_.store(false, std::memory_order_release);
  if (!storage) return;
  {
    std::lock_guard<std::mutex> hold(SharingLock());
    if (--storage->holders > 0) return;
  }
  DeleteDC(storage->dc);
  // The section is kept for the next bitmap of its size: a slot that takes a picture of its
  // earlier size again maps no fresh memory.
  vcl::KeepDibSection(storage->handle, storage->bits, storage->shape);
  delete storage;
}

bool TBitmap32::SharesStorage() const {
  std::lock_guard<std::mutex> hold(SharingLock());
  return storage_ && storage_->holders > 1;
}

void TBitmap32::ShareStorageOf(TBitmap32* source) {
  if (source->storage_ == storage_) return;
  const bool resized = source->Width() != Width() || source->Height() != Height();
  const std::shared_ptr<const bool> alive = AliveFlag();
  GdiFlush();  // the source's platform drawing must have reached its pixels
  {
    std::lock_guard<std::mutex> hold(SharingLock());
    ++source->storage_->holders;
  }
  HoldStorage(source->storage_);
  mayShare_.store(true, std::memory_order_release);
  source->mayShare_.store(true, std::memory_order_release);
  StoreSize(source->Width(), source->Height());
  // Signalled as a resize signals them: the handle, and the size when it changed; the change
  // itself is the caller's.
  NotifyHandleChanged();
  if (*alive && resized) NotifyResized();
}

void TBitmap32::OwnStorage() {
  std::lock_guard<std::mutex> hold(SharingLock());
  if (!mayShare_.load(std::memory_order_relaxed)) return;
  if (storage_->holders > 1) {
    // Had before the shared storage is let go of: short of memory, both keep the pixels.
    TStorage* own = NewStorage(Width(), Height(), true);
    GdiFlush();
    ParallelCopy(own->bits, bits_, size_t(Width()) * size_t(Height()) * sizeof(TColor32));
    --storage_->holders;
    storage_ = own;
    handle_ = own->handle;
    dc_ = own->dc;
    bits_ = reinterpret_cast<TColor32*>(own->bits);
  }
  mayShare_.store(false, std::memory_order_release);
}

void TBitmap32::StorageForOverwrite() {
  if (!SharesStorage()) return;
  // Every pixel is written next: fresh storage, nothing copied into it. As when a write makes
  // a copy, the new handle is not signalled: the write goes on with the bitmap.
  HoldStorage(NewStorage(Width(), Height(), true));
}

void TBitmap32::ResizeStorage(int32_t& width, int32_t& height, int32_t newWidth,
                              int32_t newHeight) {
  // The new storage is had before the old is given up: a size memory cannot hold leaves the
  // bitmap with its pixels, as a command that fails must leave its pictures.
  if (newWidth > 0 && newHeight > 0)
    HoldStorage(NewStorage(newWidth, newHeight, false));
  else
    ReleaseStorage();
  width = newWidth;
  height = newHeight;
  NotifyHandleChanged();
}

void TBitmap32::NotifyHandleChanged() {
  // The handler may free the bitmap: the callers find that out.
  vcl::FireEvent(OnHandleChanged, this);
}

void TBitmap32::AssignFromPlatformBitmap(vcl::TBitmap* platformBitmap) {
  if (!SetSizeAndSurvive(platformBitmap->Width(), platformBitmap->Height()) || IsEmpty()) return;
  StorageForOverwrite();
  if (platformBitmap->PixelFormat() == vcl::pf24bit) {
    // The commonest case (every photograph a reader loads) is widened here, on the workers:
    // the platform converts it pixel by pixel on one thread, several times slower. The
    // result is the platform's copy with the alpha reset to opaque.
    std::vector<const uint8_t*> rows(static_cast<size_t>(Height()));
    for (int32_t y = 0; y < Height(); ++y) rows[y] = static_cast<const uint8_t*>(platformBitmap->ScanLine(y));
    GdiFlush();
    const int32_t width = Width();
    ParallelRows(Height(), [&](int32_t first, int32_t end) {
      for (int32_t y = first; y < end; ++y) {
        const uint8_t* from = rows[y];
        TColor32* to = ScanLine(y);
        for (int32_t x = 0; x < width; ++x, from += 3)
          to[x] = 0xFF000000u | TColor32(from[2]) << 16 | TColor32(from[1]) << 8 | from[0];
      }
    });
    return;
  }
  const vcl::TPixelFormat format = platformBitmap->PixelFormat();
  if (format == vcl::pf1bit || format == vcl::pf4bit || format == vcl::pf8bit) {
    // Paletted pictures (grey masks among them) are looked up in their colour table here: the
    // platform's blit between depths converts through a buffer of the whole picture's size,
    // fresh memory for every picture copied.
    const int bitCount = format == vcl::pf1bit ? 1 : format == vcl::pf4bit ? 4 : 8;
    RGBQUAD table[256] = {};
    HDC source = platformBitmap->Canvas()->Handle();
    GdiFlush();
    const UINT entries = GetDIBColorTable(source, 0, 1u << bitCount, table);
    if (entries > 0) {
      TColor32 colours[256];
      for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | TColor32(table[i].rgbRed) << 16 | TColor32(table[i].rgbGreen) << 8 | table[i].rgbBlue;
      std::vector<const uint8_t*> rows(static_cast<size_t>(Height()));
      for (int32_t y = 0; y < Height(); ++y) rows[y] = static_cast<const uint8_t*>(platformBitmap->ScanLine(y));
      const int32_t width = Width();
      const int perByte = 8 / bitCount, mask = (1 << bitCount) - 1;
      ParallelRows(Height(), [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
          const uint8_t* from = rows[y];
          TColor32* to = ScanLine(y);
          // The leftmost pixel is in a byte's high bits.
          for (int32_t x = 0; x < width; ++x) {
            const int shift = (perByte - 1 - x % perByte) * bitCount;
            to[x] = colours[(from[x / perByte] >> shift) & mask];
          }
        }
      });
      return;
    }
  }
  BitBlt(dc_, 0, 0, Width(), Height(), platformBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
  GdiFlush();
  if (format != vcl::pf32bit) ResetAlpha();
}

bool TBitmap32::AdoptStorage(HBITMAP section, uint8_t* bits, int32_t width, int32_t height) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc || !SelectObject(dc, section)) {
    if (dc) DeleteDC(dc);
    vcl::KeepDibSection(section, bits, vcl::TDibShape{width, height, 32, true});
    throw vcl::Exception("Can't create compatible DC");
  }
  const bool resized = width != Width() || height != Height();
  const std::shared_ptr<const bool> alive = AliveFlag();
  HoldStorage(new TStorage{section, dc, bits, vcl::TDibShape{width, height, 32, true}});
  StoreSize(width, height);
  // Signalled as a resize signals them: the handle, the change, the size.
  NotifyHandleChanged();
  if (!*alive || !resized) return *alive;
  Changed();
  if (!*alive) return false;
  NotifyResized();
  return *alive;
}

bool TBitmap32::AssignDecodedJPEG(vcl::TJPEGImage* jpeg, int32_t width, int32_t height) {
  HBITMAP section = nullptr;
  uint8_t* bits = nullptr;
  if (width <= 0 || height <= 0 || jpeg->Width() != width || jpeg->Height() != height ||
      !jpeg->TakeDecodedSection(section, bits))
    return false;
  (void)AdoptStorage(section, bits, width, height);
  return true;
}

void TBitmap32::AssignByDrawing(vcl::TGraphic* graphic, int32_t width, int32_t height) {
  // A graphic that draws a platform bitmap it decoded (a JPEG file) is copied from that bitmap,
  // as a platform bitmap is: a grey picture, paletted, goes through its colour table instead of
  // the platform's blit between depths, which takes fresh memory of the picture's size each time.
  if (auto* jpeg = dynamic_cast<vcl::TJPEGImage*>(graphic)) {
    if (AssignDecodedJPEG(jpeg, width, height)) return;
    vcl::TBitmap* decoded = jpeg->DecodedBitmap();
    if (decoded && decoded->Width() == width && decoded->Height() == height) {
      AssignFromPlatformBitmap(decoded);
      return;
    }
  }
  const bool sizeKept = Width() == width && Height() == height;
  if (!SetSizeAndSurvive(width, height) || IsEmpty()) return;
  StorageForOverwrite();
  // A graphic with clear parts (an icon, a metafile) draws only its opaque ones: fresh storage
  // comes cleared, and storage kept at the same size must not show the previous picture there.
  if (sizeKept) {
    GdiFlush();
    ParallelFill(bits_, size_t(Width()) * size_t(Height()), 0);
  }
  vcl::TCanvas canvas;
  canvas.SetHandle(dc_);
  try {
    canvas.StretchDraw(vcl::TRect{0, 0, Width(), Height()}, graphic);
  } catch (...) {
    canvas.SetHandle(nullptr);
    throw;
  }
  canvas.SetHandle(nullptr);
  GdiFlush();
  ResetAlpha();
}

void TBitmap32::LoadFromFile(const std::string& fileName) {
  vcl::TPicture picture;
  picture.LoadFromFile(fileName);
  Assign(&picture);
}

void TBitmap32::Assign(vcl::TPersistent* source) {
  // One change is signalled whatever happens: a copy that fails may already have resized or
  // partly drawn the bitmap, and whoever shows it must look again. A handler of the resize
  // inside that freed the bitmap leaves nothing to tell of.
  const std::shared_ptr<const bool> alive = AliveFlag();
  BeginUpdate();
  try {
    AssignFrom(source);
  } catch (...) {
    if (*alive) {
      EndUpdate();
      Changed();
    }
    throw;
  }
  if (!*alive) return;
  EndUpdate();
  Changed();
}

void TBitmap32::AssignFrom(vcl::TPersistent* source) {
  auto* bitmap32 = dynamic_cast<TBitmap32*>(source);
  auto* graphic = dynamic_cast<vcl::TGraphic*>(source);
  auto* picture = dynamic_cast<vcl::TPicture*>(source);
  auto* clipboard = dynamic_cast<vcl::TClipboard*>(source);
  if (!source) {
    SetSize(0, 0);
  } else if (picture) {
    if (auto* platformBitmap = dynamic_cast<vcl::TBitmap*>(picture->Graphic()))
      AssignFromPlatformBitmap(platformBitmap);
    else if (picture->Graphic())
      AssignByDrawing(picture->Graphic(), picture->Width(), picture->Height());
    else
      SetSize(0, 0);
  } else if (clipboard) {
    vcl::TPicture clipped;
    clipped.Assign(clipboard);
    if (clipped.Graphic())
      AssignByDrawing(clipped.Graphic(), clipped.Width(), clipped.Height());
    else
      SetSize(0, 0);
  } else if (bitmap32) {
    // The pixels are shared until either bitmap is written: a copy costs no memory until then.
    if (bitmap32->IsEmpty()) {
      SetSize(bitmap32->Width(), bitmap32->Height());
    } else {
      // The settings first: the handlers told of the new handle and size see the whole copy,
      // and what they change of it stays.
      drawMode_ = bitmap32->drawMode_;
      masterAlpha_ = bitmap32->masterAlpha_;
      outerColor_ = bitmap32->outerColor_;
      stretchFilter_ = bitmap32->stretchFilter_;
      ShareStorageOf(bitmap32);
    }
  } else if (auto* platformBitmap = dynamic_cast<vcl::TBitmap*>(graphic)) {
    AssignFromPlatformBitmap(platformBitmap);
  } else if (graphic) {
    AssignByDrawing(graphic, graphic->Width(), graphic->Height());
  } else {
    inherited::Assign(source);  // the source may know how to copy itself here
  }
}

void TBitmap32::AssignTo(vcl::TPersistent* dest) {
  if (auto* picture = dynamic_cast<vcl::TPicture*>(dest)) {
    AssignToPlatformBitmap(picture->Bitmap());
  } else if (auto* platformBitmap = dynamic_cast<vcl::TBitmap*>(dest)) {
    AssignToPlatformBitmap(platformBitmap);
  } else if (auto* clipboard = dynamic_cast<vcl::TClipboard*>(dest)) {
    vcl::TBitmap platformCopy;
    AssignToPlatformBitmap(&platformCopy);
    clipboard->Assign(&platformCopy);
  } else {
    inherited::AssignTo(dest);
  }
}

void TBitmap32::AssignToPlatformBitmap(vcl::TBitmap* platformBitmap) {
  platformBitmap->SetHandleType(vcl::bmDIB);
  platformBitmap->SetPixelFormat(vcl::pf32bit);
  platformBitmap->SetSize(Width(), Height());
  if (IsEmpty()) return;
  GdiFlush();
  // Both are 32-bit pixels in the same order: the rows are copied as they are (the platform's
  // bitmap stores them bottom-up), in bands on the worker threads for a large picture.
  const int32_t w = Width();
  auto* top = static_cast<uint8_t*>(platformBitmap->ScanLine(0));
  const ptrdiff_t step = Height() > 1 ? static_cast<uint8_t*>(platformBitmap->ScanLine(1)) - top : 0;
  auto band = [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) std::memcpy(top + step * y, ReadLine(y), size_t(w) * sizeof(TColor32));
  };
  if (int64_t(w) * Height() > kParallelBlockPixels)
    ParallelRows(Height(), band);
  else
    band(0, Height());
}

bool TBitmap32::EqualContent(const TBitmap32& other) const {
  if (IsEmpty() || other.IsEmpty()) return IsEmpty() && other.IsEmpty();
  // Two 32-bit bitmaps of one size serialise to the same bytes exactly when their pixels match.
  if (ClassType() != other.ClassType() || Width() != other.Width() || Height() != other.Height())
    return false;
  GdiFlush();
  return std::memcmp(bits_, other.bits_, size_t(Width()) * size_t(Height()) * sizeof(TColor32)) == 0;
}

void TBitmap32::DefineProperties(vcl::TFiler* filer) {
  inherited::DefineProperties(filer);
  bool hasData;
  if (vcl::TPersistent* ancestor = filer->Ancestor()) {
    auto* ancestorBitmap = dynamic_cast<TBitmap32*>(ancestor);
    hasData = !ancestorBitmap || !EqualContent(*ancestorBitmap);
  } else {
    hasData = !IsEmpty();
  }
  filer->DefineBinaryProperty(
      "Data", [this](vcl::TStream* stream) { ReadData(stream); },
      [this](vcl::TStream* stream) { WriteData(stream); }, hasData);
}

TColor32 TBitmap32::GetPixelSafe(int32_t x, int32_t y) const {
  if (bits_ && x >= 0 && x < Width() && y >= 0 && y < Height()) return *ReadPixel(x, y);
  return outerColor_;
}

void TBitmap32::FillColor(TColor32 value) {
  if (IsEmpty()) return;
  StorageForOverwrite();
  GdiFlush();
  ParallelFill(bits_, size_t(Width()) * size_t(Height()), value);
  Changed();
}

void TBitmap32::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value) {
  if (!IsEmpty()) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Width());
    y2 = std::min(y2, Height());
    if (x1 < x2) {
      GdiFlush();
      for (int32_t y = y1; y < y2; ++y) FillRun(PixelPtr(x1, y), x2 - x1, value);
    }
  }
  Changed();
}

void TBitmap32::FillRectClipped(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value) {
  if (x1 >= x2 || y1 >= y2 || x1 >= Width() || y1 >= Height() || x2 <= 0 || y2 <= 0) return;
  FillRect(std::max(x1, 0), std::max(y1, 0), std::min(x2, Width()), std::min(y2, Height()), value);
}

void TBitmap32::ResetAlpha() {
  if (!IsEmpty()) {
    TColor32* p = Bits();
    GdiFlush();
    for (int32_t i = Width() * Height(); i > 0; --i, ++p) *p |= 0xFF000000u;
  }
  Changed();
}

void TBitmap32::DrawToDC(HDC dc, int32_t x, int32_t y) const {
  if (IsEmpty()) return;
  StretchDIBits(dc, x, y, Width(), Height(), 0, 0, Width(), Height(), bits_, &bitmapInfo_,
                DIB_RGB_COLORS, SRCCOPY);
}

void TBitmap32::DrawToRect(TBitmap32* dst, const TRect& dstRect) {
  if (IsEmpty() || !dst || dst->IsEmpty()) return;
  GdiFlush();
  // The combiner may free the destination or this bitmap: the drawing ends at its next row,
  // and a destination that went is not told of it.
  const std::shared_ptr<const bool> dstAlive = dst->AliveFlag();
  TransferRect(dst, dstRect, dst->BoundsRect(), this, BoundsRect(), stretchFilter_, drawMode_,
               OnPixelCombine);
  if (*dstAlive) dst->Changed();
}

void TBitmap32::FlipHorizontal(TBitmap32* dst) {
  const int32_t w = Width(), h = Height();
  GdiFlush();
  if (!dst || dst == this) {
    for (int32_t y = 0; y < h && bits_; ++y) std::reverse(ScanLine(y), ScanLine(y) + w);
    Changed();
    return;
  }
  {
    UpdateBracket update(dst);
    if (!dst->SetSizeAndSurvive(w, h)) return;
    dst->StorageForOverwrite();
    for (int32_t y = 0; y < h && bits_ && dst->bits_; ++y)
      std::reverse_copy(ReadLine(y), ReadLine(y) + w, dst->ScanLine(y));
  }
  dst->Changed();
}

void TBitmap32::FlipVertical(TBitmap32* dst) {
  const int32_t w = Width(), h = Height();
  GdiFlush();
  if (!dst || dst == this) {
    if (bits_) {
      std::vector<TColor32> row(static_cast<size_t>(w));
      for (int32_t y = 0; y < h / 2; ++y) {
        MoveRun(ScanLine(y), row.data(), w);
        MoveRun(ScanLine(h - 1 - y), ScanLine(y), w);
        MoveRun(row.data(), ScanLine(h - 1 - y), w);
      }
    }
    Changed();
    return;
  }
  if (!dst->SetSizeAndSurvive(w, h)) return;  // not bracketed: dst signals the resize too
  dst->StorageForOverwrite();
  for (int32_t y = 0; y < h && bits_ && dst->bits_; ++y)
    MoveRun(ReadLine(y), dst->ScanLine(h - 1 - y), w);
  dst->Changed();
}

void TBitmap32::Rotate90(TBitmap32* dst) {
  // Rotating into itself would free the pixels it reads; it means in place.
  if (dst == this) dst = nullptr;
  const int32_t w = Width(), h = Height();
  GdiFlush();
  // False when a handler of the target's resize freed it.
  auto rotateInto = [&](TBitmap32& target) {
    if (!target.SetSizeAndSurvive(h, w)) return false;
    if (!bits_ || !target.bits_) return true;
    target.StorageForOverwrite();
    for (int32_t y = 0; y < h; ++y) {
      const TColor32* row = ReadLine(y);
      TColor32* column = target.bits_ + (h - 1 - y);
      for (int32_t x = 0; x < w; ++x) column[int64_t(x) * h] = row[x];
    }
    return true;
  };
  if (dst) {
    {
      UpdateBracket update(dst);
      if (!rotateInto(*dst)) return;
    }
    dst->Changed();
    return;
  }
  TBitmap32 temp;
  rotateInto(temp);
  temp.drawMode_ = drawMode_;
  temp.stretchFilter_ = stretchFilter_;
  temp.masterAlpha_ = masterAlpha_;
  temp.outerColor_ = outerColor_;
  Assign(&temp);
}

void TBitmap32::Changed() {
  // Cleared before anyone hears of the change: a pixel change made by a listener counts.
  const bool settingOnly = settingChange_;
  settingChange_ = false;
  if (!settingOnly) pixelStamp_ = NewPixelStamp();
  TCustomMap::Changed();
}

void TBitmap32::SettingChanged() {
  settingChange_ = true;
  Changed();
}

void TBitmap32::SetDrawMode(TDrawMode value) {
  if (value == drawMode_) return;
  drawMode_ = value;
  SettingChanged();
}

void TBitmap32::SetMasterAlpha(uint32_t value) {
  if (value == masterAlpha_) return;
  masterAlpha_ = value;
  SettingChanged();
}

void TBitmap32::SetStretchFilter(TStretchFilter value) {
  if (value == stretchFilter_) return;
  stretchFilter_ = value;
  SettingChanged();
}

void TBitmap32::ReadData(vcl::TStream* stream) {
  // A handler of the resize may free the bitmap: the read ends there, with nothing to tell of.
  const std::shared_ptr<const bool> alive = AliveFlag();
  try {
    int32_t size[2];
    stream->ReadBuffer(size, sizeof size);
    // The size comes from a file: it must not promise more pixels than the stream holds, or a
    // corrupt header would make a huge bitmap before the read fails.
    if (size[0] > 0 && size[1] > 0 &&
        int64_t(size[0]) * size[1] > (stream->Size() - stream->Position()) / 4)
      throw vcl::EReadError("Stream read error");
    if (!SetSizeAndSurvive(size[0], size[1])) return;
    StorageForOverwrite();
    if (!IsEmpty()) stream->ReadBuffer(bits_, Width() * Height() * int32_t(sizeof(TColor32)));
  } catch (...) {
    if (*alive) Changed();
    throw;
  }
  Changed();
}

void TBitmap32::WriteData(vcl::TStream* stream) const {
  const int32_t size[2] = {Width(), Height()};
  stream->WriteBuffer(size, sizeof size);
  if (!IsEmpty()) {
    GdiFlush();
    stream->WriteBuffer(bits_, Width() * Height() * int32_t(sizeof(TColor32)));
  }
}

VCL_PUBLISHED(TBitmap32, p) {
  p.Enum("DrawMode", &TBitmap32::DrawMode, &TBitmap32::SetDrawMode,
         {"dmOpaque", "dmBlend", "dmCustom"}, dmOpaque)
      .Integer("MasterAlpha", &TBitmap32::MasterAlpha, &TBitmap32::SetMasterAlpha, 255)
      .Integer("OuterColor", &TBitmap32::OuterColor, &TBitmap32::SetOuterColor, 0)
      .Enum("StretchFilter", &TBitmap32::StretchFilter, &TBitmap32::SetStretchFilter,
            {"sfNearest", "sfLinear", "sfSpline", "sfLanczos", "sfMitchell"}, sfNearest)
      .Event("OnChange", &TBitmap32::OnChange)
      .Event("OnHandleChanged", &TBitmap32::OnHandleChanged);
  // The combiner is a method pointer of its own, which the registry's events do not hold.
  PublishPixelCombineEvent(TBitmap32::StaticClass(), "OnPixelCombine", [](vcl::TObject* o) -> TPixelCombineEvent& {
    return static_cast<TBitmap32*>(o)->OnPixelCombine;
  });
  p.Event("OnResize", &TBitmap32::OnResize);
}

}  // namespace bitmap
