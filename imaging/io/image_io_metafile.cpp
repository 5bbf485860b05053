// TImageIO's metafile import: a WMF or EMF is played through the graphics layer's metafile onto
// 24-bit DIB bands at the size asked for; optionally what it leaves untouched becomes transparent.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "imaging/base/wide_file.h"
#include "imaging/io/image_io.h"
#include "imaging/model/dib_bitmap.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/access_scope.h"
#include "imaging/params/io_settings.h"
#include "vcl/graphics/metafile.h"
#include "vcl/graphics/metafile_playback.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/win.h"

namespace imaging {

namespace {

// A colour no drawing is likely to use: pixels still holding it after a second playback were
// not drawn on.
constexpr COLORREF kKeyColour = RGB(3, 2, 1);

// The picture is played a band of rows at a time into one small DIB, reused for every band and
// both passes, and each band copied into the target: a large picture then costs what filling
// it costs. Played at full size, each pass first touched a fresh DIB as large as the picture,
// which took far longer than the drawing, and the picture was held three times.
constexpr int64_t kMetafileBandBytes = int64_t{8} << 20;

// Rows of one band for a picture of the size, at least one.
int32_t MetafileBandRows(int32_t width, int32_t height) {
  const int64_t rowBytes = (int64_t{width} * 3 + 3) / 4 * 4;
  return int32_t(std::clamp<int64_t>(kMetafileBandBytes / rowBytes, 1, height));
}

// Fills the band with `colour` and plays the metafile as over the whole picture of
// width x height, of which the band shows the rows from `top`. Every band's records are counted
// against the one budget of the import; false when it refused one.
bool PlayBand(TIEDibbitmap& band, vcl::TMetafile& metafile, COLORREF colour, int32_t top, int32_t width,
              int32_t height, vcl::TDecodeBudget& budget) {
  const RECT bandRect{0, 0, band.GetWidth(), band.GetHeight()};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(band.DC(), &bandRect, brush);
  DeleteObject(brush);
  const RECT picture{0, -top, width, height - top};
  const bool played = vcl::PlayMetafileWithinBudget(band.DC(), metafile.Handle(), picture, bandRect, budget);
  GdiFlush();
  return played;
}

// The size to render at: as asked, one side following the other's ratio (-1), or the
// metafile's own; each side at least 1 and at most the limit, the ratio kept when limited.
// 64-bit arithmetic: sizes of a large metafile times the limit overflow 32 bits.
void RenderSize(int64_t metafileWidth, int64_t metafileHeight, int32_t width, int32_t height, int32_t& outWidth,
                int32_t& outHeight) {
  int64_t w = metafileWidth, h = metafileHeight;
  if (width >= 1 && height >= 1) {
    w = width;
    h = height;
  } else if (width < 0 && height > 0) {
    w = height * metafileWidth / metafileHeight;
    h = height;
  } else if (height < 0 && width > 0) {
    h = metafileHeight * width / metafileWidth;
    w = width;
  }
  const int64_t limit = std::max<int32_t>(IEMetafileMaxSize, 1);
  if (w > limit || h > limit) {
    if (w < h) {
      w = w * limit / h;
      h = limit;
    } else {
      h = h * limit / w;
      w = limit;
    }
  }
  outWidth = static_cast<int32_t>(std::clamp<int64_t>(w, 1, limit));
  outHeight = static_cast<int32_t>(std::clamp<int64_t>(h, 1, limit));
}

}  // namespace

void TImageIO::RenderMetafile(vcl::TMetafile& metafile, int32_t width, int32_t height, bool withAlpha) {
  SetAborting(false);
  if (metafile.Empty() || metafile.Width() <= 0 || metafile.Height() <= 0) {
    SetAborting(true);
    return;
  }
  if (width == 0 || height == 0 || !CheckBitmap()) return;
  int32_t w = 0, h = 0;
  RenderSize(metafile.Width(), metafile.Height(), width, height, w, h);
  TIEDibbitmap band;
  std::unique_ptr<TIEBitmap> alpha;
  if (withAlpha) alpha = TIEBitmap::CreateAlphaChannel(w, h, ieMemory);
  // Played into a picture of its own, which takes the bitmap's place only once whole, as every
  // load does: a playback stopped by damage or by the budget leaves the caller's picture and
  // parameters as they were.
  TIEBitmap picture;
  picture.SetMemoryThreshold(ieBitmap_->MemoryThreshold());
  if (!band.AllocateDIB(w, MetafileBandRows(w, h), 24) || (alpha && alpha->Width() != w) ||
      !picture.AllocateToOverwrite(w, h, ie24RGB)) {
    SetAborting(true);
    return;
  }
  {
    TIEAccessScope access(&picture, ieaWrite);
    std::optional<TIEAccessScope> alphaAccess;
    if (alpha) alphaAccess.emplace(alpha.get(), ieaWrite);
    const COLORREF background = vcl::ColorToRGB(GetBackground());
    const size_t rowBytes = size_t(w) * 3;
    // One budget for every band of both passes: a record is played once per band.
    vcl::TDecodeBudget budget(vcl::MetafileBytes(metafile.Handle()), vcl::MetafilePlaybackCeilings());
    budget.SetOutputPixels(uint64_t(w) * uint64_t(h) * (alpha ? 2 : 1));
    for (int32_t top = 0; top < h; top += band.GetHeight()) {
      const int32_t rows = std::min(band.GetHeight(), h - top);
      if (!PlayBand(band, metafile, background, top, w, h, budget)) {
        SetAborting(true);
        return;
      }
      for (int32_t y = 0; y < rows; ++y) std::memcpy(picture.GetScanline(top + y), band.GetScanline(y), rowBytes);
      if (!alpha) continue;
      // The mask of what was drawn, from a second playback over the key colour.
      if (!PlayBand(band, metafile, kKeyColour, top, w, h, budget)) {
        SetAborting(true);
        return;
      }
      for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(band.GetScanline(y));
        uint8_t* out = static_cast<uint8_t*>(alpha->GetScanline(top + y));
        for (int32_t x = 0; x < w; ++x, row += 3)
          out[x] = row[0] == 1 && row[1] == 2 && row[2] == 3 ? 0 : 255;
      }
    }
  }
  if (ieBitmap_->Location() == ieTBitmap || ieBitmap_->MemoryExternal()) {
    // The pixels stay in the platform bitmap or memory the bitmap shows.
    ieBitmap_->RemoveAlphaChannel(false, 0);
    ieBitmap_->Assign(&picture);
  } else {
    picture.MoveContentTo(ieBitmap_);
  }
  params_->ResetInfo();
  TIOParamsVals& p = *params_;
  p.FileName.clear();
  p.FileType = metafile.Enhanced() ? 10 : 9;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.Width = p.StoredWidth = w;
  p.Height = p.StoredHeight = h;
  p.DpiX = IEDefaultDpiX;
  p.DpiY = IEDefaultDpiY;
  p.FreeColorMap();
  ieBitmap_->RemoveAlphaChannel(false, 0);
  if (alpha) {
    alpha->SetIsAlphaChannel(true);
    ieBitmap_->AttachAlphaChannel(std::move(alpha));
    ieBitmap_->AlphaChannel()->UpdateFullFlag();
  }
  if (UpdateViewDPI(p.DpiX, p.DpiY)) UpdateAttached();
}

namespace {

// Reads `count` bytes at the position into a zeroed buffer and goes back; false when fewer were
// there.
bool PeekBytes(vcl::TStream* stream, uint8_t* buffer, int32_t count) {
  const int64_t start = stream->Position();
  std::fill(buffer, buffer + count, 0);
  const bool complete = stream->Read(buffer, count) == count;
  stream->SetPosition(start);
  return complete;
}

}  // namespace

bool TImageIO::IsWMFStream(vcl::TStream* stream) {
  uint8_t head[18];
  if (!PeekBytes(stream, head, sizeof head)) return false;
  if (vcl::le::U32(head) == 0x9AC6CDD7u) return true;
  // A plain metafile header: in memory (1) or on disk (2), nine words long, version 1 or 3.
  const uint16_t type = vcl::le::U16(head), size = vcl::le::U16(head + 2), version = vcl::le::U16(head + 4);
  return (type == 1 || type == 2) && size == 9 && (version == 0x0100 || version == 0x0300);
}

bool TImageIO::IsEMFStream(vcl::TStream* stream) {
  uint8_t head[44];
  if (!PeekBytes(stream, head, sizeof head)) return false;
  return vcl::le::U32(head) == 1 && vcl::le::U32(head + 40) == 0x464D4520u;
}

void TImageIO::ReadMetafileParams(vcl::TStream* stream) {
  vcl::TMetafile metafile;
  metafile.LoadFromStream(stream);
  TIOParamsVals& p = *params_;
  p.FileName.clear();
  p.FileType = metafile.Enhanced() ? 10 : 9;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.Width = p.StoredWidth = metafile.Width();
  p.Height = p.StoredHeight = metafile.Height();
  p.DpiX = p.DpiY = 300;
  p.FreeColorMap();
}

void TImageIO::ImportMetafileFromFile(const std::u16string& name, int32_t width, int32_t height, bool withAlpha) {
  if (HandToWorker([this, name, width, height, withAlpha] { ImportMetafileFromFile(name, width, height, withAlpha); }))
    return;
  try {
    SetAborting(true);
    TIEWideFileStream file(name, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    vcl::TMetafile metafile;
    metafile.LoadFromStream(&file);
    RenderMetafile(metafile, width, height, withAlpha);
    if (!Aborting()) params_->FileName = name;
  } catch (...) {
    SetAborting(true);
    DoFinishWork();
    throw;
  }
  DoFinishWork();
}

void TImageIO::ImportMetafileFromStream(vcl::TStream* stream, int32_t width, int32_t height, bool withAlpha) {
  try {
    SetAborting(true);
    vcl::TMetafile metafile;
    metafile.LoadFromStream(stream);
    RenderMetafile(metafile, width, height, withAlpha);
  } catch (...) {
    SetAborting(true);
    DoFinishWork();
    throw;
  }
  DoFinishWork();
}

}  // namespace imaging
