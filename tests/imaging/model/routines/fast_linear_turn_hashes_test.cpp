// The fast linear resampler's and the quarter turns' bytes over a table of cases, held to hashes
// of the results they gave before their loops were vectorised: a faster loop must give the same
// bytes, at every thread count, for every size, pixel format and turn.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "imaging/model/routines/quarter_turns.h"
#include "imaging/model/routines/resample_fast.h"
#include "tests/imaging/model/routines/routines_test_support.h"
#include "vcl/runtime/parallel_bands.h"

using namespace imaging;
using namespace routines_test;

namespace {

// FNV-1a over the pixel bytes of every row, top first (the rows' padding left out), after the size.
uint64_t PixelHash(TIEBitmap* bitmap) {
  // Starts from the 64-bit FNV offset basis; each byte is XORed in and the result multiplied by
  // the 64-bit FNV prime, the product wrapping modulo 2^64 through unsigned arithmetic.
  uint64_t hash = 14695981039346656037ull;
  auto add = [&](const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  // The width and height go in first, in their in-memory byte order, so results whose row bytes
  // agree but whose shapes differ (a 2x3 and a 3x2 of equal bytes) still hash differently.
  const int32_t size[2] = {bitmap->Width(), bitmap->Height()};
  add(reinterpret_cast<const uint8_t*>(size), sizeof size);
  // Only the bytes a row really uses, rounded up to a whole byte: a 37-pixel 1-bit row gives (37 +
  // 7) / 8 = 5 bytes, a 37-pixel 24-bit row 888 bits = 111 bytes. Any padding after them is never
  // read, so the hash does not depend on how rows are aligned or what the padding holds.
  const size_t rowBytes = (size_t(bitmap->Width()) * bitmap->BitCount() + 7) / 8;
  // Rows are fetched by index through GetScanline rather than by stepping a pointer, so the order
  // hashed is row 0 upward however the bitmap lays its rows out in memory.
  for (int32_t y = 0; y < bitmap->Height(); ++y) add(static_cast<const uint8_t*>(bitmap->GetScanline(y)), rowBytes);
  return hash;
}

// A bitmap of noise: every byte of the pixels from one generator, so that neighbouring bytes,
// pixels and rows all differ.
std::unique_ptr<TIEBitmap> NoiseBitmap(int32_t width, int32_t height, TIEPixelFormat format, uint32_t seed) {
  auto bitmap = MakeBitmap(width, height, format);
  // The same byte count PixelHash reads, so every byte the hash sees is written here and the
  // padding stays as MakeBitmap left it.
  const size_t rowBytes = (size_t(width) * bitmap->BitCount() + 7) / 8;
  // The noise depends only on the seed, so a case gets the same source on every run and at every
  // thread count; changing a caller's seed formula changes every recorded hash of that test.
  uint32_t state = seed;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(bitmap->GetScanline(y));
    for (size_t i = 0; i < rowBytes; ++i) {
      // A 32-bit linear congruential step; unsigned arithmetic makes it wrap modulo 2^32.
      state = state * 1664525u + 1013904223u;
      // Only the top 8 bits are kept, since the low bits of this generator repeat with short
      // periods: with an odd increment and a multiplier of 1 mod 4, the lowest bit simply
      // alternates.
      row[i] = uint8_t(state >> 24);
    }
  }
  return bitmap;
}

// Every hash of `results` (made at 1, 2 and 8 threads) equals the recorded one of its case;
// a missing or differing one is printed in the table's form.
void ExpectRecordedHashes(const std::map<std::string, uint64_t>& recorded,
                          const std::function<void(const std::function<void(const std::string&, uint64_t)>&)>& results) {
  // Every case is run in full at each of the three limits, and all three must match the one
  // recorded hash, so a result that depends on how the rows are split among threads fails at some
  // count.
  for (int32_t threads : {1, 2, 8}) {
    // The limit is set before the pass, so every case that `results` runs during this pass uses
    // it.
    vcl::SetParallelRowThreadLimit(threads);
    // `results` is the caller's loop over its cases; it calls this checker once per case with the
    // case's name and the hash of its output.
    results([&](const std::string& name, uint64_t hash) {
      const auto found = recorded.find(name);
      // One check covers both a name absent from the table and a differing hash; the message
      // prints the thread count and then the entry in the table's own form, so the line for the
      // case can be read straight from the output.
      EXPECT_TRUE(found != recorded.end() && found->second == hash)
          << threads << " threads: {\"" << name << "\", 0x" << std::hex << hash << "ull},";
    });
  }
  // The limit goes back to 0 after the last pass, so later tests do not run under the limit of 8
  // left by it.
  vcl::SetParallelRowThreadLimit(0);
}

// Each of the 15 sizes is resampled in 24-bit RGB and in 8-bit grey, giving the 30 names recorded
// below.
TEST(FastLinearHashes, SameBytesAsRecordedForEverySizeAndDepth) {
  // Keys must match the names built in the loop character for character, such as "24 301x203 to
  // 100x67"; a case with no key fails like one with a wrong hash.
  const std::map<std::string, uint64_t> recorded = {
      {"24 1x1 to 3x2", 0x79aa1edb298bf1fcull},
      {"24 1x9 to 1x4", 0xd88ee381353d3164ull},
      {"24 9x1 to 4x1", 0x87f4450666b6a59cull},
      {"24 9x1 to 4x3", 0x4bbb75e63f2576e2ull},
      {"24 301x203 to 100x67", 0xff8e2a6cf04d19b2ull},
      {"24 301x203 to 150x101", 0xb1b4645613cca5ull},
      {"24 301x203 to 77x203", 0x6f1d43cd5c8a2e99ull},
      {"24 301x203 to 301x50", 0x1237762e9569d30full},
      {"24 301x203 to 517x409", 0x2493993148c6ad79ull},
      {"24 301x203 to 37x29", 0x94a6f6cc5aa90478ull},
      {"24 301x203 to 640x31", 0x56b50c1e3deb13a4ull},
      {"24 1200x900 to 400x300", 0x95f9f2396f018677ull},
      {"24 1201x901 to 400x300", 0xca35a1ba22bec7d0ull},
      {"24 4000x7 to 1333x2", 0x8a4d5203d6c35dc4ull},
      {"24 9000x2 to 2x1", 0xbac45dc5dd2fd618ull},
      {"8 1x1 to 3x2", 0x3c3c35ad169952c8ull},
      {"8 1x9 to 1x4", 0x88c4d24a825a5abaull},
      {"8 9x1 to 4x1", 0x7ab107b3cca38b77ull},
      {"8 9x1 to 4x3", 0x626cea10748bacddull},
      {"8 301x203 to 100x67", 0xad0cbe1e23c10673ull},
      {"8 301x203 to 150x101", 0x3c06bc445d1f0cc0ull},
      {"8 301x203 to 77x203", 0x7be52bdda664294ull},
      {"8 301x203 to 301x50", 0x8e6c852e9b02c6ecull},
      {"8 301x203 to 517x409", 0x765a79c968e9dd4eull},
      {"8 301x203 to 37x29", 0xd5edcb01b57059f1ull},
      {"8 301x203 to 640x31", 0x84b641b10fbf2d15ull},
      {"8 1200x900 to 400x300", 0xbabca7239b4f661full},
      {"8 1201x901 to 400x300", 0x93fd3ff24167ef1cull},
      {"8 4000x7 to 1333x2", 0x24905ebbb4c807f3ull},
      {"8 9000x2 to 2x1", 0xc03a36a03b178c09ull},
  };
  // Reductions by whole and broken factors (the 4000 -> 1333 columns of a 12 MP reduction among
  // them), enlargements, one axis kept, one row or column, and boxes too wide for the reciprocal.
  const struct {
    int32_t srcW, srcH, dstW, dstH;
  } sizes[] = {{1, 1, 3, 2},       {1, 9, 1, 4},       {9, 1, 4, 1},       {9, 1, 4, 3},
               {301, 203, 100, 67}, {301, 203, 150, 101}, {301, 203, 77, 203}, {301, 203, 301, 50},
               {301, 203, 517, 409}, {301, 203, 37, 29},  {301, 203, 640, 31},  {1200, 900, 400, 300},
               {1201, 901, 400, 300}, {4000, 7, 1333, 2}, {9000, 2, 2, 1}};
  // The generic lambda is the caller's loop; `result` is the checker that ExpectRecordedHashes
  // passes in on each of its three passes.
  ExpectRecordedHashes(recorded, [&](const auto& result) {
    for (TIEPixelFormat format : {ie24RGB, ie8g})
      for (const auto& s : sizes) {
        // The seed depends only on the source size: 301x203 gives 301 x 7919 + 203 = 2,383,822,
        // and 9000 x 7919 = 71,271,000 still fits in int32 before the cast. The 24-bit and 8-bit
        // runs of one size share a seed, but a 24-bit row takes three times as many generator
        // bytes.
        auto source = NoiseBitmap(s.srcW, s.srcH, format, uint32_t(s.srcW * 7919 + s.srcH));
        // The call below is given no target size, so the destination bitmap's own size is the only
        // place the output size comes from.
        auto dest = MakeBitmap(s.dstW, s.dstH, format);
        // The format picks the 24-bit or the 8-bit routine; the third argument is left null for
        // every case.
        if (format == ie24RGB)
          ResampleFastLinear24(source.get(), dest.get(), nullptr);
        else
          ResampleFastLinear8(source.get(), dest.get(), nullptr);
        // The name reads "<depth> <srcW>x<srcH> to <dstW>x<dstH>", as in "8 4000x7 to 1333x2", and
        // is looked up in `recorded`.
        result(std::string(format == ie24RGB ? "24 " : "8 ") + std::to_string(s.srcW) + "x" + std::to_string(s.srcH) +
                   " to " + std::to_string(s.dstW) + "x" + std::to_string(s.dstH),
               PixelHash(dest.get()));
      }
  });
}

// Eight formats, six sizes and three turns give 144 cases, each with an entry below.
TEST(QuarterTurnHashes, SameBytesAsRecordedForEveryFormatSizeAndTurn) {
  // The three 1x1 entries of each format share one hash: a single pixel is the same after any turn
  // and its size stays 1x1.
  const std::map<std::string, uint64_t> recorded = {
      {"1g 1x1 cw", 0x5f4910070d449e0full},
      {"1g 1x1 ccw", 0x5f4910070d449e0full},
      {"1g 1x1 half", 0x5f4910070d449e0full},
      {"1g 1x37 cw", 0x4f3e978c505156c9ull},
      {"1g 1x37 ccw", 0x71b6b2903e00e34aull},
      {"1g 1x37 half", 0x7efda003fb850553ull},
      {"1g 37x1 cw", 0x4e2c830598ced453ull},
      {"1g 37x1 ccw", 0x412e0130f895df53ull},
      {"1g 37x1 half", 0x8a21ed7821073fb2ull},
      {"1g 65x63 cw", 0x45eecc628fa31f31ull},
      {"1g 65x63 ccw", 0x12183b91d3fafdb9ull},
      {"1g 65x63 half", 0x97ee79cc7577ef9aull},
      {"1g 130x67 cw", 0x4e02413cc050d2b2ull},
      {"1g 130x67 ccw", 0xd143ad0e095d87aeull},
      {"1g 130x67 half", 0xda2763084e9ef7b5ull},
      {"1g 517x259 cw", 0x6aec4a9a5fc7b870ull},
      {"1g 517x259 ccw", 0xd4276566fc47db92ull},
      {"1g 517x259 half", 0x20b629bd81be7a37ull},
      {"8g 1x1 cw", 0x5f48e5070d4454feull},
      {"8g 1x1 ccw", 0x5f48e5070d4454feull},
      {"8g 1x1 half", 0x5f48e5070d4454feull},
      {"8g 1x37 cw", 0x6e42b102889c06baull},
      {"8g 1x37 ccw", 0x662f1648f808f3aeull},
      {"8g 1x37 half", 0xff09422ea98e977aull},
      {"8g 37x1 cw", 0xa14178d8424a350eull},
      {"8g 37x1 ccw", 0xdc6891824ca928d6ull},
      {"8g 37x1 half", 0x92bd393766217f16ull},
      {"8g 65x63 cw", 0x1213d151fa832b3ull},
      {"8g 65x63 ccw", 0x9e1cc6994907b167ull},
      {"8g 65x63 half", 0xfddf1d6e3cb126a7ull},
      {"8g 130x67 cw", 0xab942c0e2004c0ccull},
      {"8g 130x67 ccw", 0xa6af35ae6628a5bcull},
      {"8g 130x67 half", 0xac5dd8df2fd49052ull},
      {"8g 517x259 cw", 0xd371e719af7793c6ull},
      {"8g 517x259 ccw", 0x41b872f7b068b08eull},
      {"8g 517x259 half", 0x63b070e6f3edc6eull},
      {"16g 1x1 cw", 0x2e9d3ffb8c50718cull},
      {"16g 1x1 ccw", 0x2e9d3ffb8c50718cull},
      {"16g 1x1 half", 0x2e9d3ffb8c50718cull},
      {"16g 1x37 cw", 0xf79980a4dfe9c486ull},
      {"16g 1x37 ccw", 0x4e2910dbf2892722ull},
      {"16g 1x37 half", 0x6db88e33ef313446ull},
      {"16g 37x1 cw", 0x1e414bcfb706ed14ull},
      {"16g 37x1 ccw", 0xc6f8e6ef84dbb4b8ull},
      {"16g 37x1 half", 0xcf0c00a9e3386e78ull},
      {"16g 65x63 cw", 0x588921a8ae71f2beull},
      {"16g 65x63 ccw", 0xfff97cff16e1966eull},
      {"16g 65x63 half", 0x569ba936f55b38caull},
      {"16g 130x67 cw", 0x1acca8950d412a3bull},
      {"16g 130x67 ccw", 0x7b499e117f8c6a4full},
      {"16g 130x67 half", 0x419f1323226d741full},
      {"16g 517x259 cw", 0x63c75295fbc3a299ull},
      {"16g 517x259 ccw", 0x8f0747ced738afb9ull},
      {"16g 517x259 half", 0xbc301f6e21f198edull},
      {"24RGB 1x1 cw", 0x8630736f6d271030ull},
      {"24RGB 1x1 ccw", 0x8630736f6d271030ull},
      {"24RGB 1x1 half", 0x8630736f6d271030ull},
      {"24RGB 1x37 cw", 0x965a96386301af7eull},
      {"24RGB 1x37 ccw", 0x1a59591d7e8e2e02ull},
      {"24RGB 1x37 half", 0x798302dfb58255beull},
      {"24RGB 37x1 cw", 0x9c937eac4e43be6dull},
      {"24RGB 37x1 ccw", 0xee2198ea74134d59ull},
      {"24RGB 37x1 half", 0x79b7b1b3197e0299ull},
      {"24RGB 65x63 cw", 0xb664fd1447c41a01ull},
      {"24RGB 65x63 ccw", 0xc66e8434e7903175ull},
      {"24RGB 65x63 half", 0xa38d3ccac2e5d15ull},
      {"24RGB 130x67 cw", 0xf44c9be94de666bbull},
      {"24RGB 130x67 ccw", 0x9ec5b116eac88cedull},
      {"24RGB 130x67 half", 0x9be75d6cabe7e2e7ull},
      {"24RGB 517x259 cw", 0xa6349f28cccc1562ull},
      {"24RGB 517x259 ccw", 0x816573719a3e0606ull},
      {"24RGB 517x259 half", 0xe31eb59bb1a37062ull},
      {"32RGB 1x1 cw", 0xd174fa588a07bd40ull},
      {"32RGB 1x1 ccw", 0xd174fa588a07bd40ull},
      {"32RGB 1x1 half", 0xd174fa588a07bd40ull},
      {"32RGB 1x37 cw", 0x9486c36a200581a8ull},
      {"32RGB 1x37 ccw", 0x635179887ceefb2cull},
      {"32RGB 1x37 half", 0x15660713f527e8ull},
      {"32RGB 37x1 cw", 0x9e60ffcd9ec94b82ull},
      {"32RGB 37x1 ccw", 0xa9830c98eff47c2ull},
      {"32RGB 37x1 half", 0x931e72ef05040982ull},
      {"32RGB 65x63 cw", 0x9839b235c3214575ull},
      {"32RGB 65x63 ccw", 0xaae9cceefa227489ull},
      {"32RGB 65x63 half", 0x7d9b3c87362af371ull},
      {"32RGB 130x67 cw", 0xa3fa545024a79621ull},
      {"32RGB 130x67 ccw", 0x4f0158aa53f38365ull},
      {"32RGB 130x67 half", 0x79c11c23749021f5ull},
      {"32RGB 517x259 cw", 0xfcd5fba5260c4c56ull},
      {"32RGB 517x259 ccw", 0x556df2b8d5f2512ull},
      {"32RGB 517x259 half", 0xdeb18d31cb2fc3e2ull},
      {"32f 1x1 cw", 0x7941d256a574295dull},
      {"32f 1x1 ccw", 0x7941d256a574295dull},
      {"32f 1x1 half", 0x7941d256a574295dull},
      {"32f 1x37 cw", 0xf8da671e65429bf6ull},
      {"32f 1x37 ccw", 0x16ee4416277cf81aull},
      {"32f 1x37 half", 0xc38c016191aa05b6ull},
      {"32f 37x1 cw", 0x906834d71332fda5ull},
      {"32f 37x1 ccw", 0x36e1dff1c74abc2dull},
      {"32f 37x1 half", 0xafb62c113ea496edull},
      {"32f 65x63 cw", 0x9fb850427998a85dull},
      {"32f 65x63 ccw", 0xfd65436272b50075ull},
      {"32f 65x63 half", 0x8af32b1a087e47c5ull},
      {"32f 130x67 cw", 0x574dabc751d5183aull},
      {"32f 130x67 ccw", 0x6094c398b00827b2ull},
      {"32f 130x67 half", 0xaac9144b69297ce6ull},
      {"32f 517x259 cw", 0xe32611abcc9185c3ull},
      {"32f 517x259 ccw", 0x6b17b33246d05d2bull},
      {"32f 517x259 half", 0xe39febfa06be943bull},
      {"CMYK 1x1 cw", 0x86815454f9a15e6cull},
      {"CMYK 1x1 ccw", 0x86815454f9a15e6cull},
      {"CMYK 1x1 half", 0x86815454f9a15e6cull},
      {"CMYK 1x37 cw", 0x64f6e005189ad985ull},
      {"CMYK 1x37 ccw", 0x1a53b170016f2911ull},
      {"CMYK 1x37 half", 0xaa286ae7f3cbd4c5ull},
      {"CMYK 37x1 cw", 0xdb3609c38fc5ede9ull},
      {"CMYK 37x1 ccw", 0x8bc6c258e2540781ull},
      {"CMYK 37x1 half", 0xa74d23e2cc8546c1ull},
      {"CMYK 65x63 cw", 0x1793b4e94be94d68ull},
      {"CMYK 65x63 ccw", 0xbaf7018cda0c7dd8ull},
      {"CMYK 65x63 half", 0x607b71e5dd841c28ull},
      {"CMYK 130x67 cw", 0x458143c669515847ull},
      {"CMYK 130x67 ccw", 0x4b6f126313d7e4ffull},
      {"CMYK 130x67 half", 0x9337e6228f14dbfull},
      {"CMYK 517x259 cw", 0xfd1ebac41f54ea1eull},
      {"CMYK 517x259 ccw", 0x3caa5c25ef95244eull},
      {"CMYK 517x259 half", 0x52fbd58ec65a5f6ull},
      {"RGB48 1x1 cw", 0xa052fe491a78c52dull},
      {"RGB48 1x1 ccw", 0xa052fe491a78c52dull},
      {"RGB48 1x1 half", 0xa052fe491a78c52dull},
      {"RGB48 1x37 cw", 0x7b24e83282297d65ull},
      {"RGB48 1x37 ccw", 0x5197889e0cfb21d5ull},
      {"RGB48 1x37 half", 0x1f913684f86c72a5ull},
      {"RGB48 37x1 cw", 0xfb19e7db158fa76ull},
      {"RGB48 37x1 ccw", 0x4d8c2fab8313c39aull},
      {"RGB48 37x1 half", 0x2476db2c62d919daull},
      {"RGB48 65x63 cw", 0xba9ec4ff4b84a5e2ull},
      {"RGB48 65x63 ccw", 0x56e77a5801eaf566ull},
      {"RGB48 65x63 half", 0xc571a1c93ca41edaull},
      {"RGB48 130x67 cw", 0xddf4a5c81fe7574eull},
      {"RGB48 130x67 ccw", 0x77f1c49ac68052b6ull},
      {"RGB48 130x67 half", 0x6972a35c7d2c05aaull},
      {"RGB48 517x259 cw", 0x395860b8c5341cd6ull},
      {"RGB48 517x259 ccw", 0xae139ab820068ee2ull},
      {"RGB48 517x259 half", 0xf7577e19ce2e18caull},
  };
  const struct {
    TIEPixelFormat format;
    const char* name;
  } formats[] = {{ie1g, "1g"},       {ie8g, "8g"},     {ie16g, "16g"},   {ie24RGB, "24RGB"},
                 {ie32RGB, "32RGB"}, {ie32f, "32f"},   {ieCMYK, "CMYK"}, {ieRGB48, "RGB48"}};
  // One row, one column, and widths just past multiples of 64 and 512 (65, 130, 517): a 65-pixel
  // 1-bit row takes 9 bytes with one bit used in the last, so partly filled bytes and odd row ends
  // are exercised at every depth.
  const struct {
    int32_t width, height;
  } sizes[] = {{1, 1}, {1, 37}, {37, 1}, {65, 63}, {130, 67}, {517, 259}};
  const struct {
    TQuarterTurn turn;
    const char* name;
  } turns[] = {{TQuarterTurn::Clockwise, "cw"}, {TQuarterTurn::CounterClockwise, "ccw"}, {TQuarterTurn::Half, "half"}};
  ExpectRecordedHashes(recorded, [&](const auto& result) {
    for (const auto& f : formats)
      for (const auto& s : sizes)
        for (const auto& t : turns) {
          // The seed mixes the width, the height and the format's enum value, so formats of the
          // same size start from different noise; the enum converts to an integer in the sum.
          auto source = NoiseBitmap(s.width, s.height, f.format, uint32_t(s.width * 31 + s.height + f.format));
          // The destination starts 1x1 and 24-bit for every case, so any other size or format that
          // PixelHash sees comes from TurnBitmap.
          auto dest = MakeBitmap(1, 1, ie24RGB);
          TurnBitmap(source.get(), dest.get(), t.turn);
          // The name uses the source's size before the turn, as in "CMYK 130x67 ccw", and must
          // match a key of `recorded` exactly.
          result(std::string(f.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) + " " + t.name,
                 PixelHash(dest.get()));
        }
  });
}

}  // namespace
