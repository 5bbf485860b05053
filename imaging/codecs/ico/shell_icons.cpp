/*
 * Turns a Windows icon into pixels by way of an icon file in memory. GetFileIconHandle asks the
 * shell for a file's icon. TryWriteIconToStream takes the icon's colour and mask bitmaps as DIBs:
 * it sizes them first with GetIconDIBSizes, then fills them with GetIconDIB, and both build the
 * same header through InitIconBitmapInfoHeader. It then writes a one-entry icon file, which
 * IconToIEBitmap reads back with ReadICOStream, turning the mask into the alpha channel.
 */
#include "imaging/codecs/ico/shell_icons.h"

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/ico/ico_reader.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

namespace {

// With more than 8 bits there is no table; otherwise biClrUsed counts the entries, or 2^bits when
// it is 0 (4 bits gives 16).
int32_t TableEntries(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  return header.biClrUsed ? int32_t(header.biClrUsed) : 1 << header.biBitCount;
}

}  // namespace

HICON GetFileIconHandle(const std::string& FileName) {
  const std::u16string name = vcl::AnsiToUtf16(FileName);
  SHFILEINFOW info{};
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(name.c_str()), 0, &info, sizeof(info), SHGFI_ICON)) return nullptr;
  return info.hIcon;
}

void InitIconBitmapInfoHeader(HBITMAP Bitmap, BITMAPINFOHEADER& Header, int32_t Colours) {
  std::memset(&Header, 0, sizeof(Header));
  BITMAP bitmap{};
  GetObjectA(Bitmap, sizeof(bitmap), &bitmap);
  Header.biSize = sizeof(BITMAPINFOHEADER);
  Header.biWidth = bitmap.bmWidth;
  Header.biHeight = bitmap.bmHeight;
  Header.biPlanes = 1;
  // Colours picks the depth: 2 gives 1 bit, 3 to 16 give 4 bits, 17 to 256 give 32 bits, and any
  // other value keeps the bitmap's bits per pixel times its planes.
  if (Colours == 2) {
    Header.biBitCount = 1;
  } else if (Colours >= 3 && Colours <= 16) {
    Header.biBitCount = 4;
    Header.biClrUsed = DWORD(Colours);
  } else if (Colours >= 17 && Colours <= 256) {
    // 32 bits carry no colour table, so no count of one is stored either.
    Header.biBitCount = 32;
  } else {
    Header.biBitCount = WORD(bitmap.bmBitsPixel * bitmap.bmPlanes);
  }
  Header.biCompression = BI_RGB;
  // Rows are padded to 32 bits: a 32 x 32 image at 32 bits gives 128 x 32 = 4096 bytes.
  Header.biSizeImage =
      DWORD(((int64_t(Header.biWidth) * Header.biBitCount + 31) / 32) * 4 * std::abs(int64_t(Header.biHeight)));
}

void GetIconDIBSizes(HBITMAP Bitmap, int32_t Colours, uint32_t& InfoHeaderSize, uint32_t& ImageSize) {
  BITMAPINFOHEADER header;
  InitIconBitmapInfoHeader(Bitmap, header, Colours);
  // Four bytes follow the header for each table entry.
  InfoHeaderSize = uint32_t(sizeof(BITMAPINFOHEADER) + 4 * TableEntries(header));
  ImageSize = header.biSizeImage;
}

bool GetIconDIB(HBITMAP Bitmap, int32_t Colours, void* Info, void* Bits) {
  auto* header = static_cast<BITMAPINFOHEADER*>(Info);
  InitIconBitmapInfoHeader(Bitmap, *header, Colours);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  const int lines = GetDIBits(dc, Bitmap, 0, UINT(std::abs(header->biHeight)), Bits, static_cast<BITMAPINFO*>(Info),
                              DIB_RGB_COLORS);
  DeleteDC(dc);
  // It succeeds only when every row was copied.
  return lines == std::abs(header->biHeight);
}

bool TryWriteIconToStream(vcl::TStream* Stream, HICON Icon) {
  if (!Icon) return false;
  ICONINFO info{};
  if (!GetIconInfo(Icon, &info)) return false;
  bool ok = false;
  if (info.hbmColor && info.hbmMask) {
    uint32_t colourHeaderSize = 0, colourSize = 0, maskHeaderSize = 0, maskSize = 0;
    GetIconDIBSizes(info.hbmColor, 256, colourHeaderSize, colourSize);
    GetIconDIBSizes(info.hbmMask, 2, maskHeaderSize, maskSize);
    // The extra bytes past the header hold 256 four-byte entries, which is room for whatever
    // GetDIBits writes after the header.
    std::vector<uint8_t> colourInfo(colourHeaderSize + 1024), colourBits(colourSize);
    std::vector<uint8_t> maskInfo(maskHeaderSize + 1024), maskBits(maskSize);
    if (colourSize > 0 && maskSize > 0 && GetIconDIB(info.hbmColor, 256, colourInfo.data(), colourBits.data()) &&
        GetIconDIB(info.hbmMask, 2, maskInfo.data(), maskBits.data())) {
      auto* header = reinterpret_cast<BITMAPINFOHEADER*>(colourInfo.data());
      const int32_t width = header->biWidth;
      const int32_t height = std::abs(header->biHeight);
      const uint32_t dataSize = colourHeaderSize + colourSize + maskSize;
      // A 6-byte header (reserved, type 1, one image) is followed by a single 16-byte entry, so
      // the image data starts at offset 22; a size of 256 is stored in its low byte as 0.
      uint8_t directory[22] = {0, 0, 1, 0, 1, 0};
      directory[6] = uint8_t(width & 255);
      directory[7] = uint8_t(height & 255);
      vcl::le::Store16(directory + 10, 1);
      vcl::le::Store16(directory + 12, header->biBitCount);
      vcl::le::Store32(directory + 14, dataSize);
      vcl::le::Store32(directory + 18, 22);
      // The icon's own header counts the colour and the mask rows together.
      header->biHeight = height * 2;
      header->biSizeImage = colourSize + maskSize;
      Stream->WriteBuffer(directory, 22);
      Stream->WriteBuffer(colourInfo.data(), int32_t(colourHeaderSize));
      Stream->WriteBuffer(colourBits.data(), int32_t(colourSize));
      // The mask's rows follow the colour rows with no header of their own, as the doubled height
      // and the summed image size expect.
      Stream->WriteBuffer(maskBits.data(), int32_t(maskSize));
      ok = true;
    }
  }
  // GetIconInfo hands both bitmaps to the caller, so they are deleted on every path.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return ok;
}

void WriteIconToStream(vcl::TStream* Stream, HICON Icon) { TryWriteIconToStream(Stream, Icon); }

void IconToIEBitmap(HICON Icon, TIEBitmap* Bitmap) {
  try {
    vcl::TMemoryStream stream;
    const bool written = TryWriteIconToStream(&stream, Icon);
    // The alpha channel goes before the read, so a failed write leaves a bitmap without alpha.
    Bitmap->RemoveAlphaChannel(false, 0);
    if (!written) return;
    stream.SetPosition(0);
    TIOParamsVals params(nullptr);
    std::atomic<bool> aborting{false};
    TCodecProgress progress;
    progress.Aborting = &aborting;
    TIEMask* mask = nullptr;
    ReadICOStream(&stream, Bitmap, params, false, progress, mask, false);
    // The mask is owned here whatever the read did, but it becomes the alpha channel only when the
    // decode was not aborted.
    std::unique_ptr<TIEMask> owned(mask);
    if (owned && !aborting) Bitmap->GetAlphaChannel()->CopyFromMask(owned.get());
  } catch (...) {
    // A shell icon is a nicety: no failure of its own reaches the caller.
  }
}

void GetFileIconBitmap(const std::string& FileName, TIEBitmap* Bitmap) {
  HICON icon = GetFileIconHandle(FileName);
  IconToIEBitmap(icon, Bitmap);
  // The icon from SHGFI_ICON belongs to the caller and is destroyed once it has been converted.
  if (icon) DestroyIcon(icon);
}

}  // namespace imaging
