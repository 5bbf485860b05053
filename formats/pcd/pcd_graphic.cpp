/*
 * Reads the base image of a Photo CD file. The header gives the size and the rotation, and 256
 * stored blocks each give two rows of luma and one half-width row of each chroma plane. The chroma
 * planes are then doubled in place by InterpolatePlane, and each row is converted from PhotoYCC to
 * BGR into the bitmap, turned a quarter where the rotation code asks. LoadFromStream calls
 * ReadImageProperties first, since the rotation and the overview test come from it. Every stage
 * reports progress and draws on one decode budget, and a refusal from that budget empties the
 * bitmap.
 */
#include "formats/pcd/pcd_graphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace formats {

namespace {

constexpr int kSector = 2048;
constexpr int kProbeSize = 6144;
constexpr uint32_t kBaseWidth = 768, kBaseHeight = 512;
constexpr int kBaseSector = 96;

// A stream passes the probe on either signature: an overview file starts with its tag, and an
// image pack has its tag one sector in.
bool IsOverview(const uint8_t* b) { return std::memcmp(b, "PCD_OPA", 7) == 0; }
bool IsImagePack(const uint8_t* b) { return std::memcmp(b + kSector, "PCD", 3) == 0; }

}  // namespace

TPCDGraphic::TPCDGraphic() = default;
TPCDGraphic::~TPCDGraphic() = default;

bool TPCDGraphic::CanLoadStream(vcl::TStream* stream) {
  const int64_t at = stream->Position();
  uint8_t b[kSector + 3];
  // Demands more than kProbeSize bytes after the position, although only a sector and three bytes
  // are read, so a stream that passes also has room for the 6144-byte read of ReadImageProperties.
  const bool ok = stream->Size() - at > kProbeSize && stream->Read(b, sizeof b) == sizeof b &&
                  (IsOverview(b) || IsImagePack(b));
  stream->SetPosition(at);
  return ok;
}

bool TPCDGraphic::ReadImageProperties(vcl::TStream* stream, uint32_t imageIndex) {
  // The base call clears ImageProps first, so a false answer below leaves the properties cleared.
  inherited::ReadImageProperties(stream, imageIndex);
  std::vector<uint8_t> b(kProbeSize);
  if (stream->Read(b.data(), kProbeSize) != kProbeSize || !(IsOverview(b.data()) || IsImagePack(b.data())))
    return false;
  ImageProps.IsOverview = IsOverview(b.data());
  // Only the low two bits are kept, giving a rotation code from 0 to 3.
  ImageProps.Rotation = b[3586] & 3;
  // Each level doubles both sides of 192 by 128: level 2 is 768 by 512 and level 5 is 6144 by
  // 4096, and an overview stays at level 0 whatever index is asked.
  const uint32_t level = ImageProps.IsOverview ? 0 : std::min<uint32_t>(imageIndex, 5);
  ImageProps.ImageWidth = 192u << level;
  ImageProps.ImageHeight = 128u << level;
  // Codes 1 and 3 are quarter turns, so the sides of the shown picture are swapped.
  if (ImageProps.Rotation == 1 || ImageProps.Rotation == 3) std::swap(ImageProps.ImageWidth, ImageProps.ImageHeight);
  ImageProps.Scheme = scPhotoYCC;
  ImageProps.SampleBits = 8;
  ImageProps.SampleCount = 3;
  ImageProps.PixelBits = 24;
  // Levels 0 to 2 are marked unpacked; levels 3 and up are marked pkPhotoCD.
  ImageProps.Packing = level < 3 ? pkNone : pkPhotoCD;
  ImageProps.SubImageCount = vcl::be::U16(b.data() + 10);
  return true;
}

// Doubles a width by height plane in place to 2·width by 2·height. The stride must be at least
// 2·width and the buffer must hold 2·height rows; for example, 384 by 256 at stride 768 becomes
// 768 by 512.
void TPCDGraphic::InterpolatePlane(uint32_t width, uint32_t height, uint32_t stride, uint8_t* plane) {
  if (width == 0 || height == 0) return;
  auto at = [&](uint32_t x, uint32_t y) -> uint8_t& { return plane[size_t{y} * stride + x]; };
  // Rows first widened, each into its doubled place, from the bottom up.
  for (uint32_t y = height; y-- > 0;)
    for (uint32_t x = width; x-- > 0;) {
      // Rows run bottom up and columns right to left, so each target lands at or beyond its source
      // and is written only after that source and its right neighbour have been read.
      const uint8_t a = at(x, y);
      const uint8_t b = x + 1 < width ? at(x + 1, y) : a;
      // The new pixel between two old ones is their rounded mean, so 10 and 13 give 12; the last
      // column has no right neighbour and repeats its own value.
      at(2 * x + 1, 2 * y) = static_cast<uint8_t>((a + b + 1) / 2);
      at(2 * x, 2 * y) = a;
    }
  // Odd rows between two doubled rows.
  for (uint32_t y = 0; y + 1 < height; ++y) {
    const uint32_t above = 2 * y, below = 2 * y + 2, row = 2 * y + 1;
    for (uint32_t x = 0; x < width; ++x) {
      at(2 * x, row) = static_cast<uint8_t>((at(2 * x, above) + at(2 * x, below) + 1) / 2);
      // An inner pixel of an odd row averages the four doubled neighbours, with rounding. The last
      // column has no right neighbour, so it takes the mean of the filled column above and below
      // it.
      if (x + 1 < width)
        at(2 * x + 1, row) = static_cast<uint8_t>(
            (at(2 * x, above) + at(2 * x + 2, above) + at(2 * x, below) + at(2 * x + 2, below) + 2) / 4);
      else
        at(2 * x + 1, row) = static_cast<uint8_t>((at(2 * x + 1, above) + at(2 * x + 1, below) + 1) / 2);
    }
  }
  // The last row has no row below it, so it copies the row above, all 2·width bytes.
  std::memcpy(&at(0, 2 * height - 1), &at(0, 2 * height - 2), 2 * width);
}

void TPCDGraphic::LoadFromStream(vcl::TStream* stream) {
  SetHandle(nullptr);
  StartOffset = stream->Position();
  // Index 2 asks for the 768 by 512 base level, and an overview file is refused.
  if (!ReadImageProperties(stream, 2) || ImageProps.IsOverview)
    RaiseGraphicErrorFmt(messages::gesInvalidImage, "PCD");
  // Quarter-size chroma adds half the luma bytes: 768·512·3/2 = 589824. These come after 96
  // sectors of 2048 bytes, so 786432 bytes are needed from StartOffset.
  const uint64_t dataBytes = uint64_t{kBaseWidth} * kBaseHeight * 3 / 2;
  if (stream->Size() - StartOffset < int64_t{kBaseSector} * kSector + static_cast<int64_t>(dataBytes))
    RaiseGraphicErrorFmt(messages::gesStreamReadError, "PCD");
  const uint8_t rotation = ImageProps.Rotation;
  const bool portrait = rotation == 1 || rotation == 3;
  // The width here is the rotated width read above, taken before ImageProps is reset to the stored
  // size.
  ProgressArea = vcl::Rect(0, 0, static_cast<int>(ImageProps.ImageWidth), 1);
  ProgressStarting(messages::gesPreparing);
  ImageProps.ImageWidth = kBaseWidth;
  ImageProps.ImageHeight = kBaseHeight;
  const size_t plane = size_t{kBaseWidth} * kBaseHeight;
  // The base image is always the same size and stored whole; its planes and picture are taken
  // from the budget all the same, and its rows are its work.
  vcl::TDecodeBudget budget(DecodeInputBytes(stream), vcl::RunWalkCeilings());
  budget.SetOutputPixels(plane);
  budget.CountStored(uint64_t{kBaseSector} * kSector, dataBytes);
  std::vector<uint8_t> luma, chroma1, chroma2;
  try {
    budget.Take(3 * plane, "the planes");
  } catch (const vcl::EDecodeBudget& refusal) {
    RaiseDecodeBudgetError(refusal, "PCD");
  }
  luma.resize(plane), chroma1.resize(plane), chroma2.resize(plane);
  stream->SetPosition(StartOffset + int64_t{kBaseSector} * kSector);

  TColorManager* cm = ColourConverter();
  cm->SourceOptions = TColorOptions{};
  cm->TargetOptions = TColorOptions{};
  cm->SetSourceScheme(scPhotoYCC);
  cm->SetTargetScheme(scBGR);
  cm->SetSourceBitsPerSample(8);
  cm->SetTargetBitsPerSample(8);
  cm->SetSourceSampleCount(3);
  cm->SetTargetSampleCount(3);
  const float coefficients[3] = {0.2125f, 0.7154f, 0.0721f};
  cm->SetYCbCrSettings(coefficients, 2, 2);
  try {
    SetPixelFormat(vcl::pf24bit);
    ProgressEnding();
    ProgressStarting(messages::gesLoadingData);
    // Each stored block is 2304 bytes: two luma rows of 768 bytes, then 384 bytes of each chroma
    // plane.
    std::vector<uint8_t> pair(kBaseWidth * 3);
    for (uint32_t y = 0; y < kBaseHeight / 2; ++y) {
      budget.Spend(1);
      // Reports y·200/512 percent, so block 128 reports 50.
      Progress(this, vcl::psRunning, static_cast<uint8_t>(y * 2 * 100 / kBaseHeight), false, ProgressArea, "");
      stream->ReadBuffer(pair.data(), static_cast<int32_t>(pair.size()));
      std::memcpy(luma.data() + size_t{2 * y} * kBaseWidth, pair.data(), 2 * kBaseWidth);
      // Chroma rows are placed at the full stride of 768 but hold only 384 bytes, which leaves the
      // room InterpolatePlane fills when it doubles them.
      std::memcpy(chroma1.data() + size_t{y} * kBaseWidth, pair.data() + 2 * kBaseWidth, kBaseWidth / 2);
      std::memcpy(chroma2.data() + size_t{y} * kBaseWidth, pair.data() + 2 * kBaseWidth + kBaseWidth / 2,
                  kBaseWidth / 2);
    }
    ProgressEnding();
    ProgressStarting(messages::gesUpsampling);
    InterpolatePlane(kBaseWidth / 2, kBaseHeight / 2, kBaseWidth, chroma1.data());
    Progress(this, vcl::psRunning, 80, false, ProgressArea, "");
    InterpolatePlane(kBaseWidth / 2, kBaseHeight / 2, kBaseWidth, chroma2.data());
    Progress(this, vcl::psRunning, 100, false, ProgressArea, "");
    ProgressEnding();

    ProgressArea = vcl::Rect(0, 0, static_cast<int>(portrait ? kBaseHeight : kBaseWidth), 1);
    ProgressStarting(messages::gesTransfering);
    // A portrait picture gets a bitmap 512 wide and 768 high.
    SetSizeWithinBudget(budget, portrait ? kBaseHeight : kBaseWidth, portrait ? kBaseWidth : kBaseHeight);
    std::vector<uint8_t> work(kBaseWidth * 3);
    for (uint32_t y = 0; y < kBaseHeight; ++y) {
      budget.Spend(1);
      const size_t at = size_t{y} * kBaseWidth;
      const void* sources[3] = {luma.data() + at, chroma1.data() + at, chroma2.data() + at};
      if (!portrait) {
        // Unrotated rows convert straight into the scan line; turned rows are converted into work
        // and then placed one pixel at a time.
        cm->ConvertLine(sources, ScanLine(static_cast<int>(y)), kBaseWidth);
      } else {
        cm->ConvertLine(sources, work.data(), kBaseWidth);
        for (uint32_t x = 0; x < kBaseWidth; ++x) {
          // Code 1 turns the picture a quarter anticlockwise, code 3 clockwise.
          const uint32_t row = rotation == 1 ? kBaseWidth - 1 - x : x;
          // Code 1 puts stored pixel (0,0) at row 767, column 0; code 3 puts it at row 0, column
          // 511.
          const uint32_t column = rotation == 1 ? y : kBaseHeight - 1 - y;
          auto* line = static_cast<uint8_t*>(ScanLine(static_cast<int>(row)));
          std::memcpy(line + column * 3, work.data() + x * 3, 3);
        }
      }
      ProgressRow(y);
    }
    ProgressEnding();
  } catch (const vcl::EDecodeBudget& refusal) {
    // A budget refusal empties the bitmap and is raised as the readers' ordinary PCD error.
    SetHandle(nullptr);
    RaiseDecodeBudgetError(refusal, "PCD");
  } catch (const vcl::EGraphicFreed&) {
    throw;  // a progress handler freed the graphic: there is nothing left to empty
  } catch (...) {
    // Any other failure empties the bitmap and propagates unchanged.
    SetHandle(nullptr);
    throw;
  }
}

}  // namespace formats
