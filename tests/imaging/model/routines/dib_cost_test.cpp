// A packed DIB costs what its stored pixel bytes can fill: a header that declares a huge picture
// over a few bytes of data is refused before its picture or its index rows are allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/model/dib_bitmap.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/dib_import.h"
#include "tests/support/peak_memory.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

// A header of width x height at `bits`, a full colour table for up to 8 bits (masks for bit
// fields), then `pixels`; `sizeImage` is what the header says the pixels take.
std::vector<uint8_t> CostlyDib(int32_t width, int32_t height, int bits, uint32_t compression, uint32_t sizeImage,
                               const std::vector<uint8_t>& pixels) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = WORD(bits);
  h.biCompression = compression;
  h.biSizeImage = sizeImage;
  std::vector<uint8_t> dib(sizeof h);
  std::memcpy(dib.data(), &h, sizeof h);
  if (compression == BI_BITFIELDS) {
    const uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
    dib.insert(dib.end(), reinterpret_cast<const uint8_t*>(masks), reinterpret_cast<const uint8_t*>(masks) + 12);
  }
  if (bits <= 8) dib.resize(dib.size() + (size_t(4) << bits), 0x40);
  dib.insert(dib.end(), pixels.begin(), pixels.end());
  return dib;
}

// Runs of 255 pixels that stop before the end-of-bitmap code, as a damaged clipboard DIB had.
std::vector<uint8_t> TruncatedRuns(int runs) {
  std::vector<uint8_t> codes;
  for (int run = 0; run < runs; ++run) codes.insert(codes.end(), {0xFF, uint8_t(run)});
  return codes;
}

// Codes that paint the first pixels and then end the bitmap, leaving the rest of the ground.
std::vector<uint8_t> FewRunsThenEnd() { return {0x04, 0x11, 0x00, 0x01}; }

constexpr int32_t kHugeWidth = 0x02000007;  // 33,554,439 pixels: 160 MiB of 8-bit rows at height 5
constexpr uint64_t kMostDibBytes = uint64_t{16} << 20;

TEST(DibImportCost, AHugeHeaderOverLittleDataIsRefusedBeforeItsPicture) {
  struct Case {
    const char* what;
    std::vector<uint8_t> dib;
    bool refusedByBudget;  // false: the header's own checks refuse it first
  } cases[] = {
      {"8-bit runs cut short", CostlyDib(kHugeWidth, 5, 8, BI_RLE8, 40, TruncatedRuns(20)), true},
      {"8-bit runs ended early", CostlyDib(kHugeWidth, 5, 8, BI_RLE8, 4, FewRunsThenEnd()), true},
      {"4-bit runs ended early", CostlyDib(kHugeWidth, 5, 4, BI_RLE4, 4, FewRunsThenEnd()), true},
      {"runs whose size claims more than the block", CostlyDib(kHugeWidth, 5, 8, BI_RLE8, 0x7FFFFFFF, FewRunsThenEnd()),
       true},
      {"32-bit bit fields", CostlyDib(kHugeWidth / 4, 5, 32, BI_BITFIELDS, 0, std::vector<uint8_t>(64, 1)), false},
      {"plain rows whose size claims them all",
       CostlyDib(kHugeWidth / 3, 5, 24, BI_RGB, 0x7FFFFFF0, std::vector<uint8_t>(64, 1)), false},
  };
  for (const Case& c : cases) {
    TIEBitmap target(3, 2, ie24RGB);
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    EXPECT_THROW(PackedDIBToIEBitmap(c.dib.data(), c.dib.size(), &target), vcl::EInvalidGraphic) << c.what;
    EXPECT_EQ(target.Width(), 3) << c.what;
    if (c.refusedByBudget) {
      EXPECT_NE(vcl::LastDecodeCounters().Refusal.find("DIB"), std::string::npos) << c.what;
      EXPECT_EQ(vcl::LastDecodeCounters().PeakBytes, 0u) << c.what;
    }
    TIEDibbitmap drawn;
    EXPECT_THROW(PackedDIBToDibbitmap(c.dib.data(), c.dib.size(), &drawn), vcl::EInvalidGraphic) << c.what;
    if (c.refusedByBudget) {
      EXPECT_NE(vcl::LastDecodeCounters().Refusal.find("DIB"), std::string::npos) << c.what;
    }
    EXPECT_LT(test_files::PeakMemoryBytes() - before, kMostDibBytes) << c.what;
  }
}

// A picture its runs can fill is still decoded whole: a ground left empty by the codes stays the
// table's first colour.
TEST(DibImportCost, RunsThatCanFillThePictureAreDecoded) {
  const std::vector<uint8_t> dib = CostlyDib(2000, 40, 8, BI_RLE8, 4, FewRunsThenEnd());
  TIEBitmap target;
  EXPECT_EQ(PackedDIBToIEBitmap(dib.data(), dib.size(), &target), 8);
  ASSERT_EQ(target.Width(), 2000);
  ASSERT_EQ(target.Height(), 40);
  EXPECT_TRUE(vcl::LastDecodeCounters().Refusal.empty());
}

}  // namespace
