// The rotations' exact bytes, pinned by hashes over a table of cases: the bilinear, nearest and
// three-shear rotations keep giving the bytes they gave before their loops were made faster, at
// 1, 2 and 8 worker threads. The pictures are noise, so that every rounding of every sample
// shows. A changed hash is printed in full so that a deliberate change of result can update it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "imaging/model/routines/interpolated_rotation.h"
#include "imaging/model/routines/nearest_rotation.h"
#include "imaging/model/routines/shear_rotation.h"
#include "tests/imaging/model/routines/routines_test_support.h"
#include "vcl/runtime/parallel_bands.h"

using namespace imaging;
using namespace routines_test;

namespace {

// A bitmap of the format filled with noise; its alpha channel (when asked for) is noise too.
std::unique_ptr<TIEBitmap> Noise(int32_t width, int32_t height, TIEPixelFormat format, bool alpha, uint32_t seed) {
  auto bitmap = MakeBitmap(width, height, format);
  uint32_t state = seed;
  // Each draw is a linear congruential step on 32 bits, where the multiply and add wrap modulo
  // 2^32, and only the top byte is returned because the low bits of such a generator repeat with
  // short periods.
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return uint8_t(state >> 24);
  };
  // Only bytes that hold pixels are filled: (301 × 24 + 7) / 8 = 903 for a 301-wide 24-bit row,
  // and (301 + 7) / 8 = 38 for a 1-bit one.
  const int32_t bytes = (width * bitmap->BitCount() + 7) / 8;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(bitmap->GetScanline(y));
    for (int32_t x = 0; x < bytes; ++x) row[x] = next();
  }
  // The alpha values continue the same sequence after the pixel bytes, so a case's alpha depends
  // on its size and format as well as on its seed.
  if (alpha)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) bitmap->GetAlphaChannel()->SetPixel8(x, y, next());
  return bitmap;
}

// FNV-1a over the size, the format and the pixel bytes of each row (padding aside), then the
// alpha channel's the same way.
uint64_t PixelAndAlphaHash(TIEBitmap* bitmap) {
  // The hash starts from the 64-bit FNV offset basis, and each byte is xored in and then
  // multiplied by the FNV prime, with uint64_t wrapping.
  uint64_t hash = 14695981039346656037ull;
  auto add = [&](uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
  auto addBitmap = [&](TIEBitmap* b) {
    // Width, height and format go in first as four bytes each, lowest first, so the same bytes in
    // another shape (203x301 rather than 301x203) still give another hash.
    for (int32_t v : {b->Width(), b->Height(), int32_t(b->PixelFormat())})
      for (int32_t i = 0; i < 4; ++i) add(uint8_t(v >> (8 * i)));
    // Row padding is left out, so only bytes that carry pixels decide the hash.
    const int32_t bytes = (b->Width() * b->BitCount() + 7) / 8;
    for (int32_t y = 0; y < b->Height(); ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(b->GetScanline(y));
      for (int32_t x = 0; x < bytes; ++x) add(row[x]);
    }
  };
  addBitmap(bitmap);
  // The alpha channel goes through the same lambda with its own size and format, so an alpha of
  // the wrong size changes the hash even when its bytes match.
  if (bitmap->HasAlphaChannel()) addBitmap(bitmap->GetAlphaChannel());
  return hash;
}

// Each row of a table gives a picture's size, its format and whether it has alpha, the in-place
// turn to apply, and the hash the result must have.
struct THashCase {
  const char* name;
  int32_t width, height;
  TIEPixelFormat format;
  bool alpha;
  std::function<void(TIEBitmap*)> turn;  // in place
  uint64_t hash;
};

// Each case is checked at 1, 2 and 8 threads against a single expected hash, so a difference
// between thread counts fails just as a change of rounding does.
void ExpectHashes(const THashCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const THashCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // The seed is 7 plus the case's index, so inserting or moving a case changes the picture, and
    // therefore the expected hash, of every case whose index shifts.
    const std::unique_ptr<TIEBitmap> source = Noise(c.width, c.height, c.format, c.alpha, 7u + uint32_t(i));
    for (int32_t threads : {1, 2, 8}) {
      vcl::SetParallelRowThreadLimit(threads);
      TIEBitmap turned;
      // Each thread count turns its own copy of the one source, because the turn works in place.
      turned.Assign(source.get());
      c.turn(&turned);
      const uint64_t hash = PixelAndAlphaHash(&turned);
      // The actual hash is printed in hex so that a deliberate change can be pasted into the
      // table.
      EXPECT_EQ(hash, c.hash) << c.name << " at " << threads << " threads: 0x" << std::hex << hash;
    }
  }
  // The limit is set back to 0 once all cases have run, so the last limit of 8 does not carry over
  // into other tests.
  vcl::SetParallelRowThreadLimit(0);
}

// These factories capture the angle and background by value and return in-place turns of the shape
// THashCase::turn takes; the defaults are the backgrounds most cases share.
auto Bilinear(double angle, vcl::TColor background = 0x102030) {
  return [=](TIEBitmap* b) { RotateInterpolated24(b, background, rqBilinear, nullptr, angle); };
}
auto BilinearGrey(double angle, uint8_t background = 9) {
  return [=](TIEBitmap* b) { RotateInterpolated8(b, background, rqBilinear, angle); };
}
auto Nearest(double angle, double background = 77) {
  return [=](TIEBitmap* b) { RotateBitmapInPlace(b, background, nullptr, angle); };
}
// Both shear factories fix the background, MakeRGB(1, 2, 3) for colour and 4 for grey, and leave
// only the angle and antialiasing to choose.
auto Shear(double angle, bool antialias) {
  return [=](TIEBitmap* b) { ShearRotateBitmap(b, antialias, nullptr, MakeRGB(1, 2, 3), angle); };
}
auto ShearGrey(double angle, bool antialias) {
  return [=](TIEBitmap* b) { ShearRotateGray8(b, antialias, 4, nullptr, angle); };
}

// The cases mix odd and even sizes, angles past 90 and below zero, pictures one pixel wide or
// tall, pictures with alpha, and an 8-bit palette picture sent through the 8-bit routine.
TEST(RotationHashes, BilinearKeepsItsBytes) {
  const THashCase cases[] = {
      {"24-bit 301x203 at 10", 301, 203, ie24RGB, false, Bilinear(10), 0x11a804bea0b89af4ull},
      {"24-bit 301x203 at -37.5 with alpha", 301, 203, ie24RGB, true, Bilinear(-37.5), 0xcf9fd174a57a2919ull},
      {"24-bit 300x200 at 123.4", 300, 200, ie24RGB, false, Bilinear(123.4, 0xFFFFFF), 0xc37081eedce9d994ull},
      {"24-bit 257x129 at 0.3", 257, 129, ie24RGB, false, Bilinear(0.3), 0xed09feb8f1ace2fcull},
      {"24-bit 64x64 at 45", 64, 64, ie24RGB, false, Bilinear(45), 0x92e71b1740cc5fd2ull},
      {"24-bit 1x9 at 30", 1, 9, ie24RGB, false, Bilinear(30), 0x19e24aa779dbd636ull},
      {"24-bit 9x1 at -200.5", 9, 1, ie24RGB, false, Bilinear(-200.5), 0x87ea28b0cea9d8d9ull},
      {"24-bit 2x2 at 90", 2, 2, ie24RGB, false, Bilinear(90), 0xee1d5dfd8dccb73aull},
      {"grey 301x203 at 10", 301, 203, ie8g, false, BilinearGrey(10), 0x2191d4dc97f75862ull},
      {"grey 301x203 at 200.5 with alpha", 301, 203, ie8g, true, BilinearGrey(200.5, 250), 0x5857624fd0a261ccull},
      {"grey 33x97 at -71", 33, 97, ie8g, false, BilinearGrey(-71), 0x1a35d2905331a2f6ull},
      {"grey 1x9 at 12", 1, 9, ie8g, false, BilinearGrey(12), 0xbcb76a4db0506484ull},
      {"palette 40x30 at 5", 40, 30, ie8p, false, BilinearGrey(5), 0x5ea15ff6216c97e3ull},
  };
  ExpectHashes(cases, std::size(cases));
}

// Besides 24-bit and grey, the nearest routine is pinned for 1-bit, 16-bit grey, 32-bit and 48-bit
// pictures, each with its own background value.
TEST(RotationHashes, NearestKeepsItsBytes) {
  const THashCase cases[] = {
      {"24-bit 301x203 at 10", 301, 203, ie24RGB, false, Nearest(10), 0x8a2b7f7b0234b37aull},
      {"24-bit 301x203 at -37.5 with alpha", 301, 203, ie24RGB, true, Nearest(-37.5, 0x405060), 0x403aee3febb2af13ull},
      {"24-bit 300x200 at 123.4", 300, 200, ie24RGB, false, Nearest(123.4), 0x4a734fefc51147dfull},
      {"24-bit 257x129 at 0.3", 257, 129, ie24RGB, false, Nearest(0.3), 0x1ad324a8d371917bull},
      {"24-bit 64x64 at 45", 64, 64, ie24RGB, false, Nearest(45), 0x7eea9c97dc6ed07full},
      {"24-bit 1x9 at 30", 1, 9, ie24RGB, false, Nearest(30), 0x8446ba7fd21b5d5ull},
      {"24-bit 9x1 at -200.5", 9, 1, ie24RGB, false, Nearest(-200.5), 0xfba23bbf00580969ull},
      {"grey 301x203 at 10", 301, 203, ie8g, false, Nearest(10, 5), 0x59c95337232a0a3cull},
      {"grey 301x203 at -123.4 with alpha", 301, 203, ie8g, true, Nearest(-123.4, 5), 0x9ee1cf183dc04549ull},
      {"grey 1x9 at 12", 1, 9, ie8g, false, Nearest(12, 5), 0x83b135a5024cdb69ull},
      {"one bit 301x203 at 33", 301, 203, ie1g, false, Nearest(33, 1), 0xf1972eeff321080eull},
      {"16-bit grey 101x77 at 21", 101, 77, ie16g, false, Nearest(21, 0.5), 0x7e73122373c91041ull},
      {"32-bit 101x77 at -8", 101, 77, ie32RGB, false, Nearest(-8), 0xf8cf48d2d8886377ull},
      {"48-bit 51x37 at 63", 51, 37, ieRGB48, false, Nearest(63), 0xd21687c02f0f64abull},
  };
  ExpectHashes(cases, std::size(cases));
}

// Antialiased and plain shears are both pinned, for colour and for grey, with alpha at negative
// angles.
TEST(RotationHashes, ShearKeepsItsBytes) {
  const THashCase cases[] = {
      {"24-bit 301x203 at 10 antialiased", 301, 203, ie24RGB, false, Shear(10, true), 0xa31ed2612ba05855ull},
      {"24-bit 301x203 at -37.5 antialiased with alpha", 301, 203, ie24RGB, true, Shear(-37.5, true),
       0x6314a6e09e8c7620ull},
      {"24-bit 300x200 at 123.4 antialiased", 300, 200, ie24RGB, false, Shear(123.4, true), 0x4ab24d45d408378cull},
      {"24-bit 257x129 at 0.3 plain", 257, 129, ie24RGB, false, Shear(0.3, false), 0x6489dfdf917a5ed4ull},
      {"24-bit 64x64 at 44.999 antialiased", 64, 64, ie24RGB, false, Shear(44.999, true), 0x7760c654cdce9942ull},
      {"24-bit 1x9 at 30 antialiased", 1, 9, ie24RGB, false, Shear(30, true), 0x93989d6552ea5828ull},
      {"24-bit 9x1 at -20.5 antialiased", 9, 1, ie24RGB, false, Shear(-20.5, true), 0xa704a8ef3bfd4920ull},
      {"grey 301x203 at 10 antialiased", 301, 203, ie8g, false, ShearGrey(10, true), 0x33ca996a40d33cbull},
      {"grey 301x203 at -77 antialiased with alpha", 301, 203, ie8g, true, ShearGrey(-77, true), 0xe2f41e56d0d10d51ull},
      {"grey 130x70 at 3 plain", 130, 70, ie8g, false, ShearGrey(3, false), 0x292e6b898fa16bc7ull},
      {"grey 1x9 at 12 antialiased", 1, 9, ie8g, false, ShearGrey(12, true), 0x6e8f4b7dc01ccf58ull},
  };
  ExpectHashes(cases, std::size(cases));
}

}  // namespace
