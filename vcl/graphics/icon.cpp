#include "vcl/graphics/icon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "clib/png_bridge.h"
#include "vcl/graphics/bmp_format.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/streams.h"

namespace vcl {

namespace {

using le::Put16;
using le::Put32;
using le::U16;
using le::U32;

constexpr size_t kDirHeaderSize = 6;
constexpr size_t kDirEntrySize = 16;

[[noreturn]] void InvalidIcon() { throw EInvalidGraphic("Icon image is not valid"); }

struct IconImage {
  int width = 0;  // as the directory gives it: the size the system makes the icon at
  int height = 0;
  int bitCount = 0;
  size_t offset = 0;
  size_t size = 0;
  // An image stored as PNG, which the system decodes whole at the size its header declares
  // before it makes the icon: that size, and the bytes of its filtered rows.
  bool png = false;
  uint64_t pngWidth = 0, pngHeight = 0, pngRowBytes = 0;
};

// The bits a pixel of a PNG takes, from its header's depth and colour type; 0 for a pair the
// format does not have.
unsigned PngPixelBits(unsigned depth, unsigned colourType) {
  const bool lowDepth = depth == 1 || depth == 2 || depth == 4;
  switch (colourType) {
    case 0: return lowDepth || depth == 8 || depth == 16 ? depth : 0;
    case 2: return depth == 8 || depth == 16 ? 3 * depth : 0;
    case 3: return lowDepth || depth == 8 ? depth : 0;
    case 4: return depth == 8 || depth == 16 ? 2 * depth : 0;
    case 6: return depth == 8 || depth == 16 ? 4 * depth : 0;
    default: return 0;
  }
}

// Checks one image of the file: a PNG stream whose header declares a picture, or a DIB whose
// colour and mask rows are all stored.
void CheckImage(const uint8_t* data, IconImage& image) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const size_t size = image.size;
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
    // The signature, then the header chunk: its length, type and 13 bytes of data.
    if (size < 29 || std::memcmp(data + 12, "IHDR", 4) != 0) InvalidIcon();
    const uint32_t width = be::U32(data + 16), height = be::U32(data + 20);
    const unsigned bits = PngPixelBits(data[24], data[25]);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || bits == 0) InvalidIcon();
    image.png = true;
    image.bitCount = 32;
    image.pngWidth = width;
    image.pngHeight = height;
    image.pngRowBytes = (uint64_t(width) * bits + 7) / 8 + 1;  // with its filter byte
    return;
  }
  if (size < 40) InvalidIcon();
  size_t headerSize = U32(data);
  int32_t width = static_cast<int32_t>(U32(data + 4));
  int32_t doubleHeight = static_cast<int32_t>(U32(data + 8));
  int bitCount = U16(data + 14);
  uint32_t compression = U32(data + 16);
  uint32_t clrUsed = U32(data + 32);
  if (headerSize < 40 || headerSize > size) InvalidIcon();
  if (width <= 0 || doubleHeight <= 0) InvalidIcon();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    InvalidIcon();
  if (compression != BI_RGB && compression != BI_BITFIELDS) InvalidIcon();
  const int height = doubleHeight / 2;
  uint64_t colors = bitCount <= 8 ? (clrUsed ? std::min<uint64_t>(clrUsed, 256) : 1u << bitCount) : 0;
  uint64_t need = headerSize + (compression == BI_BITFIELDS && headerSize == 40 ? 12 : 0) + colors * 4 +
                  uint64_t(bmp::RowStride(width, bitCount)) * height + uint64_t(bmp::RowStride(width, 1)) * height;
  if (need > size) InvalidIcon();
  image.bitCount = bitCount;
}

// Parses the directory and checks every image; the file holds exactly the bytes given. Each
// entry is a step of the budget.
std::vector<IconImage> ParseIconFile(const std::vector<uint8_t>& file, TDecodeBudget& budget) {
  if (file.size() < kDirHeaderSize) InvalidIcon();
  const uint8_t* p = file.data();
  size_t count = U16(p + 4);
  if (U16(p) != 0 || U16(p + 2) != 1 || count == 0) InvalidIcon();
  const size_t imagesStart = kDirHeaderSize + count * kDirEntrySize;
  if (file.size() < imagesStart) InvalidIcon();
  std::vector<IconImage> images;
  for (size_t i = 0; i < count; ++i) {
    budget.Spend(1);
    const uint8_t* e = p + kDirHeaderSize + i * kDirEntrySize;
    IconImage image;
    image.width = e[0] ? e[0] : 256;
    image.height = e[1] ? e[1] : 256;
    image.size = U32(e + 8);
    image.offset = U32(e + 12);
    if (image.size == 0 || image.offset < imagesStart || image.offset > file.size() ||
        image.size > file.size() - image.offset)
      InvalidIcon();
    CheckImage(p + image.offset, image);
    images.push_back(image);
  }
  return images;
}

// A PNG image whose decoded picture is more than this many bytes, and more than this many times
// its stored bytes, is given to the system only once its data has been read to its last row:
// a cut or damaged stream would otherwise cost the whole picture it declares before it failed.
// Drawn icons stay below the ratio; the flat pictures above it decode quickly.
constexpr uint64_t kProvenPngBytes = 32 << 20;
constexpr uint64_t kProvenPngBytesPerStoredByte = 64;

// Whether the PNG stream's image data reaches its last row, read through one row.
bool PngReachesItsLastRow(const uint8_t* png, size_t size, uint64_t height, TDecodeBudget& budget) {
  struct TSource {
    const uint8_t* at;
    size_t left;
  } source{png, size};
  auto read = [](void* stream, void* buffer, int count) -> int {
    auto* s = static_cast<TSource*>(stream);
    const size_t n = std::min(s->left, size_t(std::max(count, 0)));
    std::memcpy(buffer, s->at, n);
    s->at += n;
    s->left -= n;
    return int(n);
  };
  std::unique_ptr<png_lib_reader, decltype(&png_lib_reader_destroy)> reader(png_lib_reader_create(&source, read),
                                                                            png_lib_reader_destroy);
  png_lib_info info;
  size_t rowBytes = 0;
  int channels = 0;
  if (!reader || !png_lib_read_info(reader.get(), &info) || !png_lib_start_image(reader.get(), 0, &rowBytes, &channels))
    return false;
  const uint64_t held = rowBytes + height * sizeof(unsigned char*);
  budget.Take(held, "The icon's PNG proof");
  std::vector<unsigned char> row(rowBytes);
  std::vector<unsigned char*> rows(size_t(height), row.data());
  const bool reached = png_lib_read_image(reader.get(), rows.data()) != 0;
  budget.Release(held);
  return reached;
}

// What the system will hold for the chosen image, taken from the budget before it is asked:
// a PNG decoded whole (its rows must be what its stored bytes can inflate to), and the icon's
// colour bitmap and mask at the directory's size.
void TakeIconImage(const uint8_t* file, const IconImage& image, TDecodeBudget& budget) {
  uint64_t pixels = uint64_t(image.width) * uint64_t(image.height);
  if (image.png) {
    const uint64_t stored = budget.CountStored(image.offset, image.size);
    budget.CheckFilled(image.pngRowBytes * image.pngHeight,
                       TDecodeBudget::MostFrom(stored, kDeflateMostBytesPerStoredByte), "The icon's PNG image");
    const uint64_t decoded = image.pngWidth * 4 * image.pngHeight;
    pixels += image.pngWidth * image.pngHeight;
    budget.SetOutputPixels(pixels);
    if (decoded > kProvenPngBytes && decoded > TDecodeBudget::MostFrom(stored, kProvenPngBytesPerStoredByte)) {
      budget.Spend(image.pngWidth * image.pngHeight);
      if (!PngReachesItsLastRow(file + image.offset, image.size, image.pngHeight, budget)) InvalidIcon();
    }
    budget.Take(decoded, "The icon's PNG image");
  }
  budget.SetOutputPixels(pixels);
  budget.Take(uint64_t(image.width) * 4 * uint64_t(image.height) +
                  uint64_t(bmp::RowStride(image.width, 1)) * uint64_t(image.height),
              "The icon");
  budget.Spend(pixels);
}

// The image closest to the system's icon size, the one with the most colours among equals.
const IconImage& BestImage(const std::vector<IconImage>& images) {
  const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  auto distance = [&](const IconImage& i) { return std::abs(i.width - cx) + std::abs(i.height - cy); };
  const IconImage* best = &images.front();
  for (const IconImage& image : images) {
    if (distance(image) < distance(*best) ||
        (distance(image) == distance(*best) && image.bitCount > best->bitCount))
      best = &image;
  }
  return *best;
}

// The end of the last image, from the directory at the start of the stream's data.
std::vector<uint8_t> ReadIconFileBytes(TStream* stream) {
  const int64_t available = stream->Size() - stream->Position();
  std::vector<uint8_t> file(kDirHeaderSize);
  if (available < int64_t(kDirHeaderSize)) InvalidIcon();
  stream->ReadBuffer(file.data(), int32_t(kDirHeaderSize));
  size_t count = U16(file.data() + 4);
  size_t directoryEnd = kDirHeaderSize + count * kDirEntrySize;
  if (available < int64_t(directoryEnd)) InvalidIcon();
  file.resize(directoryEnd);
  stream->ReadBuffer(file.data() + kDirHeaderSize, int32_t(directoryEnd - kDirHeaderSize));
  uint64_t end = directoryEnd;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = file.data() + kDirHeaderSize + i * kDirEntrySize;
    end = std::max<uint64_t>(end, uint64_t(U32(e + 12)) + U32(e + 8));
  }
  if (end > uint64_t(available)) InvalidIcon();
  file.resize(size_t(end));
  if (end > directoryEnd) stream->ReadBuffer(file.data() + directoryEnd, int32_t(end - directoryEnd));
  return file;
}

// An ICO file of one 32-bit image made from an icon handle.
std::vector<uint8_t> IconFileFromHandle(HICON icon) {
  ICONINFO info;
  if (!GetIconInfo(icon, &info)) return {};
  BITMAP bm{};
  GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  const int width = bm.bmWidth;
  const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  const size_t colorBytes = size_t(width) * 4 * height;
  const size_t maskStride = size_t(bmp::RowStride(width, 1));
  std::vector<uint8_t> color(colorBytes), mask(maskStride * height * 2);

  HDC screen = GetDC(nullptr);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } bi{};
  bi.header = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  if (info.hbmColor) GetDIBits(screen, info.hbmColor, 0, UINT(height), color.data(),
                               reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  bi.header = {sizeof(BITMAPINFOHEADER), width, info.hbmColor ? height : 2 * height, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  GetDIBits(screen, info.hbmMask, 0, UINT(bi.header.biHeight), mask.data(), reinterpret_cast<BITMAPINFO*>(&bi),
            DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (!info.hbmColor) {
    // A black and white icon: the lower half of its mask is the image (bottom-up, it comes first).
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        bool white = mask[y * maskStride + x / 8] & (0x80 >> (x % 8));
        uint32_t pixel = white ? 0xFFFFFF : 0;
        std::memcpy(&color[(size_t(y) * width + x) * 4], &pixel, 4);
      }
    mask.erase(mask.begin(), mask.begin() + maskStride * height);
  }
  mask.resize(maskStride * height);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  const size_t imageSize = 40 + colorBytes + mask.size();
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 1);
  file.push_back(uint8_t(width < 256 ? width : 0));
  file.push_back(uint8_t(height < 256 ? height : 0));
  file.push_back(0);
  file.push_back(0);
  Put16(file, 1);
  Put16(file, 32);
  Put32(file, uint32_t(imageSize));
  Put32(file, uint32_t(kDirHeaderSize + kDirEntrySize));
  Put32(file, 40);
  Put32(file, uint32_t(width));
  Put32(file, uint32_t(2 * height));
  Put16(file, 1);
  Put16(file, 32);
  for (int i = 0; i < 6; ++i) Put32(file, 0);
  file.insert(file.end(), color.begin(), color.end());
  file.insert(file.end(), mask.begin(), mask.end());
  return file;
}

}  // namespace

TIcon::TIcon() { transparent_ = true; }

TIcon::~TIcon() { DestroyHandle(); }

void TIcon::DestroyHandle() {
  if (handle_) DestroyIcon(handle_);
  handle_ = nullptr;
}

void TIcon::CreateFromFile(const std::vector<uint8_t>& file) {
  // The file is held whole; its images are decoded by the system, so a PNG image's rows need
  // every byte the inflater gives and no spare.
  TDecodeCeilings ceilings;
  ceilings.SpareBytes = 0;
  TDecodeBudget budget(file.size(), ceilings);
  IconImage image;
  try {
    budget.Take(file.size(), "The icon file");
    image = BestImage(ParseIconFile(file, budget));
    TakeIconImage(file.data(), image, budget);
  } catch (const EDecodeBudget& error) {
    throw EInvalidGraphic(error.Message());
  }
  HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(file.data() + image.offset), DWORD(image.size), TRUE,
                                        0x00030000, image.width, image.height, LR_DEFAULTCOLOR);
  if (!icon) InvalidIcon();
  DestroyHandle();
  handle_ = icon;
  width_ = image.width;
  height_ = image.height;
}

void TIcon::HandleNeeded() {
  if (!handle_ && !data_.empty()) CreateFromFile(data_);
}

HICON TIcon::Handle() {
  HandleNeeded();
  return handle_;
}

void TIcon::SetHandle(HICON icon) {
  if (icon == handle_) return;
  DestroyHandle();
  data_.clear();
  handle_ = icon;
  width_ = height_ = 0;
  ICONINFO info;
  if (icon && GetIconInfo(icon, &info)) {
    BITMAP bm{};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    width_ = bm.bmWidth;
    height_ = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  Changed(this);
}

HICON TIcon::ReleaseHandle() {
  HandleNeeded();
  HICON icon = handle_;
  handle_ = nullptr;
  if (data_.empty()) width_ = height_ = 0;
  Changed(this);
  return icon;
}

void TIcon::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void TIcon::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TIcon*>(source);
  if (!other) return inherited::Assign(source);
  if (other == this) return;
  DestroyHandle();
  data_ = other->data_;
  if (data_.empty() && other->handle_) handle_ = CopyIcon(other->handle_);
  width_ = other->width_;
  height_ = other->height_;
  Changed(this);
}

void TIcon::LoadFromStream(TStream* stream) {
  std::vector<uint8_t> file = ReadIconFileBytes(stream);
  // Checked and made before anything of the old icon goes.
  TIcon loaded;
  loaded.CreateFromFile(file);
  DestroyHandle();
  handle_ = loaded.handle_;
  loaded.handle_ = nullptr;
  width_ = loaded.width_;
  height_ = loaded.height_;
  data_ = std::move(file);
  Changed(this);
}

void TIcon::SaveToStream(TStream* stream) {
  std::vector<uint8_t> file = data_.empty() && handle_ ? IconFileFromHandle(handle_) : data_;
  if (!file.empty()) stream->WriteBuffer(file.data(), int32_t(file.size()));
}

void TIcon::LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) {
  throw EInvalidGraphic("Clipboard does not support Icons");
}

void TIcon::SaveToClipboardFormat(UINT&, HANDLE&, HPALETTE&) {
  throw EInvalidGraphic("Clipboard does not support Icons");
}

void TIcon::Draw(TCanvas* canvas, const TRect& rect) {
  HandleNeeded();
  if (!handle_) return;
  DrawIconEx(canvas->Handle(), rect.left, rect.top, handle_, rect.right - rect.left, rect.bottom - rect.top, 0,
             nullptr, DI_NORMAL);
}

}  // namespace vcl
