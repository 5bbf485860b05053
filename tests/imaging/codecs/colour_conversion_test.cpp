/*
 * Tests the row colour converter IEConvertColorRow: arithmetic conversions chosen by a numeric
 * pair of source and target formats, pairs and inputs it leaves alone, the single-colour CMYK
 * converters, and conversions through ICC profiles picked from a parameter block. A small RGB
 * profile with linear tone curves is built in memory so that a profile's effect shows: stored mid
 * grey 128 reads as about 188. The codec tests replace the global IEConvertColorHook with a
 * recorder that notes each distinct format pair before forwarding to IEConvertColorRow, and
 * restore it afterwards. IEEnableCMS is a global shared by every test, so each test that turns it
 * on sets it back to false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/colour_conversion.h"
#include "imaging/params/io_params.h"
#include "imaging/model/cmyk_conversion.h"
#include "imaging/model/icc_profile.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/metadata/tiff_types.h"
#include "tests/imaging/codecs/tiff_reader_test_util.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using test_files::Bytes;
using test_files::PutBE16;
using test_files::PutBE32;

namespace {

// A display profile with sRGB's primaries but linear tone curves: mid grey 128 stands for
// half the light, which sRGB shows as about 188. Small enough to build here.
Bytes LinearRGBProfile() {
  // Appends the characters of t without the terminating zero.
  auto text = [](Bytes& b, const char* t) { b.insert(b.end(), t, t + std::strlen(t)); };
  // Writes v as a big-endian signed fixed-point number with 16 fraction bits: v × 65536 rounded,
  // so 1.0 becomes 0x00010000 and 0.5 becomes 0x00008000.
  auto s15 = [](Bytes& b, double v) { PutBE32(b, uint32_t(int32_t(std::lround(v * 65536)))); };
  // An XYZ tag is 20 bytes: the type signature, a reserved zero word, then the three fixed-point
  // values.
  auto xyz = [&](double x, double y, double z) {
    Bytes b;
    text(b, "XYZ ");
    PutBE32(b, 0);
    s15(b, x), s15(b, y), s15(b, z);
    return b;
  };
  // A curve tag is 12 bytes: the type signature, a reserved word and the entry count.
  Bytes identityCurve;
  text(identityCurve, "curv");
  PutBE32(identityCurve, 0);
  PutBE32(identityCurve, 0);  // no entries: output = input
  // Text description tag: the type, a reserved word, the ASCII count 7 (six letters plus the
  // terminator), then the letters. The resize brings it to 97 bytes, which are padded to 100 in
  // the data area.
  Bytes description;
  text(description, "desc");
  PutBE32(description, 0);
  PutBE32(description, 7);
  text(description, "Linear");
  description.resize(description.size() + 1 + 8 + 3 + 67, 0);  // end, Unicode and ScriptCode parts empty
  // The tag table lists the tags in this order.
  const std::vector<std::pair<const char*, Bytes>> tags = {
      {"desc", description},
      {"wtpt", xyz(0.9642, 1.0, 0.8249)},
      {"rXYZ", xyz(0.4361, 0.2225, 0.0139)},
      {"gXYZ", xyz(0.3851, 0.7169, 0.0971)},
      {"bXYZ", xyz(0.1431, 0.0606, 0.7139)},
      {"rTRC", identityCurve},
      {"gTRC", identityCurve},
      {"bTRC", identityCurve}};
  // The table holds the tag count and then one 12-byte entry per tag (signature, offset, size).
  // The data holds the tag bodies, each padded to a multiple of 4 bytes.
  Bytes table, data;
  PutBE32(table, uint32_t(tags.size()));
  // Offsets count from the start of the profile: 128 header bytes + 4 for the count + 12 × 8
  // entries = 228, where the first body starts.
  const uint32_t dataStart = 128 + 4 + 12 * uint32_t(tags.size());
  for (const auto& [signature, bytes] : tags) {
    text(table, signature);
    // The offset is taken before the body is appended, so it points at this tag. Since 228 is a
    // multiple of 4 and each body is padded, every offset stays 4-aligned.
    PutBE32(table, dataStart + uint32_t(data.size()));
    PutBE32(table, uint32_t(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
    while (data.size() % 4) data.push_back(0);
  }
  // The 128-byte header: total size, a zero word, the version, class and colour spaces, zeros up
  // to the "acsp" signature at 36, zeros up to the illuminant at 68, then zeros to 128.
  Bytes profile;
  // The size covers the whole profile: header, table and data.
  PutBE32(profile, uint32_t(128 + table.size() + data.size()));
  PutBE32(profile, 0);
  PutBE32(profile, 0x02100000);  // version 2.1
  // Device class, data colour space and connection space, 12 bytes starting at offset 12.
  text(profile, "mntrRGB XYZ ");
  profile.resize(36, 0);
  text(profile, "acsp");
  profile.resize(68, 0);
  // The same white as the wtpt tag, as three fixed-point values.
  s15(profile, 0.9642), s15(profile, 1.0), s15(profile, 0.8249);  // illuminant
  profile.resize(128, 0);
  profile.insert(profile.end(), table.begin(), table.end());
  profile.insert(profile.end(), data.begin(), data.end());
  return profile;
}

// The profile is built once (a function-local static, set up on the first call) and loaded into
// the given object on every call.
void LoadLinear(TIEICC* icc) {
  static const Bytes profile = LinearRGBProfile();
  icc->LoadFromBuffer(profile.data(), int32_t(profile.size()));
}

// What sRGB shows for linear mid grey 128 (0.502 of the light).
constexpr int kLinearGreyShown = 188;

// Colour management switched on for one test, and off again however it ends.
struct CMSOn {
  CMSOn() { IEEnableCMS = true; }
  // Resets to false rather than to the earlier value, so tests assume colour management starts
  // off.
  ~CMSOn() { IEEnableCMS = false; }
};

using codec_runs::CMYKProfileOff;

// Each value is narrowed to a byte, so callers keep to 0..255.
Bytes Row(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes) b.push_back(uint8_t(v));
  return b;
}

// Three bytes per pixel, all at the same level: GreyRow(4, 128) is 12 bytes of 128.
Bytes GreyRow(int pixels, uint8_t level) { return Bytes(size_t(pixels) * 3, level); }

// ---- the arithmetic conversions ----

TEST(ColourConversion, ArithmeticConversionsByFormatPair) {
  // Kept for the whole test so that the CMYK cases take the arithmetic path.
  CMYKProfileOff arithmeticCMYK;
  // Copied into bytes unchanged, so format 6 sees the words in host order. The expected BGR keeps
  // each word's high byte: blue 0x00FF gives 0x00, green 0xABCD gives 0xAB, red 0x1234 gives 0x12.
  const uint16_t words[3] = {0x1234, 0xABCD, 0x00FF};  // red, green, blue in the machine's order
  Bytes machineWords(6);
  std::memcpy(machineWords.data(), words, 6);
  // White's Lab comes from the library's own RGBToCIELab, with a and b cast to bytes, so the case
  // checks agreement with it rather than fixed numbers.
  const TCIELab white = RGBToCIELab(MakeRGB(255, 255, 255));
  struct Case {
    // Format numbers, as the case names use them: 0 RGB, 1 BGR, 2 CMYK, 4 CIELab, 5 grey, 6 and 7
    // 48-bit in machine and high-first order, 8 YCbCr. For grey, BGR 50, 100, 200 gives (200×21 +
    // 100×71 + 50×8) / 100 = 117.
    const char* what;
    int32_t from, to;
    Bytes source;
    Bytes expected;
  } cases[] = {
      {"RGB to BGR swaps red and blue", 0, 1, Row({10, 20, 30, 40, 50, 60}), Row({30, 20, 10, 60, 50, 40})},
      {"BGR to BGR copies", 1, 1, Row({1, 2, 3, 250, 251, 252}), Row({1, 2, 3, 250, 251, 252})},
      // k = the largest of red, green, blue; each ink byte = channel x 255 / k; black keeps k 1.
      {"BGR to CMYK", 1, 2, Row({50, 100, 200, 0, 0, 0}), Row({255, 127, 63, 200, 0, 0, 0, 1})},
      {"BGR to CIELab", 1, 4, Row({255, 255, 255, 0, 0, 0}),
       Row({white.l, uint8_t(white.a), uint8_t(white.b), 0, 0, 0})},
      // (red 21 + green 71 + blue 8) / 100
      {"BGR to grey", 1, 5, Row({50, 100, 200, 255, 255, 255}), Row({117, 255})},
      {"CMYK to BGR", 2, 1, Row({255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 255}),
       Row({255, 255, 255, 0, 0, 0, 255, 255, 0})},
      {"CIELab to BGR", 4, 1, Row({255, 0, 0, 0, 0, 0}), Row({255, 255, 255, 0, 0, 0})},
      {"48-bit machine order to BGR", 6, 1, machineWords, Row({0x00, 0xAB, 0x12})},
      {"48-bit high byte first to BGR", 7, 1, Row({0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}), Row({0x00, 0xAB, 0x12})},
      // Y 128 with Cr 255: red 128 + 1.402 x 127 clamps, green 128 - 0.71414 x 127 truncates to 37.
      {"YCbCr to BGR", 8, 1, Row({100, 128, 128, 128, 128, 255}), Row({100, 100, 100, 128, 37, 255})},
  };
  for (const Case& c : cases) {
    // Prefilled with 0xAA, so any target byte the converter leaves unwritten shows up as a
    // mismatch.
    Bytes target(c.expected.size(), 0xAA);
    // Pixel count from the source size: 4 bytes per pixel for CMYK, 6 for the 48-bit formats, 3
    // otherwise. The CMYK row's 12 bytes give 3 pixels and the 48-bit row's 6 bytes give 1.
    const int32_t count = int32_t(c.source.size()) / (c.from == 2 ? 4 : c.from >= 6 && c.from <= 7 ? 6 : 3);
    // No parameter block, so no profile can take part.
    IEConvertColorRow(c.source.data(), c.from, target.data(), c.to, count, nullptr);
    EXPECT_EQ(target, c.expected) << c.what;
  }
}

TEST(ColourConversion, PairsWithoutAConversionLeaveTheTargetAlone) {
  const Bytes source(16, 77);
  // Each pair has no conversion, including the format numbers 9 and -1.
  const std::pair<int32_t, int32_t> pairs[] = {{2, 5}, {0, 2}, {5, 1}, {4, 2}, {6, 6}, {8, 4}, {1, 6}, {9, 1}, {-1, 1}};
  // Two pixels with 16-byte buffers keep even 6-byte formats in bounds: 2 × 6 = 12.
  for (auto [from, to] : pairs) {
    Bytes target(16, 0xAA);
    IEConvertColorRow(source.data(), from, target.data(), to, 2, nullptr);
    EXPECT_EQ(target, Bytes(16, 0xAA)) << from << " to " << to;
  }
  // Nothing to convert: no pixels, or no rows.
  Bytes target(6, 0xAA);
  // A count of zero, a negative count, a null source and a null target must each leave the target
  // as it was.
  IEConvertColorRow(source.data(), 0, target.data(), 1, 0, nullptr);
  IEConvertColorRow(source.data(), 0, target.data(), 1, -3, nullptr);
  IEConvertColorRow(nullptr, 0, target.data(), 1, 2, nullptr);
  IEConvertColorRow(source.data(), 0, nullptr, 1, 2, nullptr);
  EXPECT_EQ(target, Bytes(6, 0xAA));
}

// With the CMYK profile switched off the single-colour converters give their arithmetic
// results, whether or not a built-in profile is there and prepared.
TEST(ColourConversion, CMYKConvertersAreArithmeticWithTheProfileSwitchedOff) {
  InitCMYKProfiles();
  CMYKProfileOff arithmeticCMYK;
  struct Case {
    uint32_t cmyk;
    TRGB rgb;
  } cases[] = {{0xFFFFFFFF, MakeRGB(255, 255, 255)}, {0x00FFFFFF, MakeRGB(0, 0, 0)}, {0xFFFFFF00, MakeRGB(0, 255, 255)}};
  for (const Case& c : cases) {
    // Starts from 1, 2, 3 so that a converter that leaves the pixel unwritten fails.
    TRGB pixel{1, 2, 3};
    // The packed value goes in as a signed word. In the cases, all ones gives white, a cleared top
    // byte gives black, and a cleared low byte leaves red at 0.
    IECMYKToRGB(int32_t(c.cmyk), pixel);
    EXPECT_EQ(std::tie(pixel.r, pixel.g, pixel.b), std::tie(c.rgb.r, c.rgb.g, c.rgb.b)) << std::hex << c.cmyk;
  }
  // Black gives a top byte of 1, matching the row converter's k of 1 for black.
  EXPECT_EQ(IERGBToCMYK(0), 0x01000000);
}

// ---- through profiles ----

// The system sRGB profile into the sRGB output profile changes (nearly) nothing, and the row
// did go through a profile transform.
TEST(ColourConversion, SRGBRowThroughTheProfilesComesBackUnchanged) {
  CMSOn cms;
  TIOParamsVals params(nullptr);
  params.GetInputICCProfile()->LoadStandardSRGB();
  // Fails the test outright when the system has no sRGB profile to load.
  ASSERT_TRUE(params.InputICCProfile->HasProfile()) << "no system sRGB profile";
  Bytes source;
  // 64 pixels spread over each channel's range. In BGR order, byte 0 is blue (0 to 252 in steps of
  // 4), then green (255 down in steps of 3), then red ((i × 37) mod 256).
  for (int i = 0; i < 64; ++i) {
    source.push_back(uint8_t(i * 4));
    source.push_back(uint8_t(255 - i * 3));
    source.push_back(uint8_t((i * 37) % 256));
  }
  Bytes target(source.size(), 0);
  IEConvertColorRow(source.data(), kICCFormatBGR, target.data(), kICCFormatBGR, 64, &params);
  // Equal bytes alone would also come from a plain copy. The transform shows that the profile path
  // was taken.
  EXPECT_TRUE(params.InputICCProfile->HasTransform());
  // Allows 2 steps for rounding through the profile transform.
  for (size_t i = 0; i < source.size(); ++i) EXPECT_NEAR(target[i], source[i], 2) << "byte " << i;
}

// Which profile a row goes through, seen on linear mid grey: through the linear profile it
// comes out near 188, through sRGB or without profiles it stays 128.
TEST(ColourConversion, ProfileChoice) {
  // None leaves the slot null; Empty makes a profile object with nothing loaded.
  enum Profile { None, Empty, Linear, SRGB };
  auto make = [](std::unique_ptr<TIEICC>& slot, Profile p) {
    if (p == None) return;
    slot = std::make_unique<TIEICC>();
    if (p == Linear) LoadLinear(slot.get());
    if (p == SRGB) slot->LoadStandardSRGB();
  };
  // applied marks the input profile as already applied, noOutput clears the output profile, and
  // withParams false passes no block at all.
  struct Case {
    const char* what;
    bool cms;
    Profile input, fallback;
    bool applied, noOutput, withParams;
    int expected;
  } cases[] = {
      {"the embedded profile", true, Linear, None, false, false, true, kLinearGreyShown},
      {"no embedded profile: the default one", true, None, Linear, false, false, true, kLinearGreyShown},
      {"an unusable embedded profile: the default one", true, Empty, Linear, false, false, true, kLinearGreyShown},
      {"a usable embedded profile wins over the default", true, SRGB, Linear, false, false, true, 128},
      {"an empty embedded profile without a default", true, Empty, None, false, false, true, 128},
      {"a profile already applied", true, Linear, None, true, false, true, 128},
      {"no output profile", true, Linear, None, false, true, true, 128},
      {"no parameter block", true, Linear, None, false, false, false, 128},
      {"colour management off", false, Linear, Linear, false, false, true, 128},
  };
  for (const Case& c : cases) {
    // Set directly for each case and put back to false after the loop.
    IEEnableCMS = c.cms;
    TIOParamsVals params(nullptr);
    make(params.InputICCProfile, c.input);
    make(params.DefaultICCProfile, c.fallback);
    // Only done when the case made an input profile.
    if (params.InputICCProfile) params.InputICCProfile->SetApplied(c.applied);
    if (c.noOutput) params.GetOutputICCProfile()->Clear();
    const Bytes source = GreyRow(4, 128);
    Bytes target(source.size(), 0);
    IEConvertColorRow(source.data(), kICCFormatBGR, target.data(), kICCFormatBGR, 4, c.withParams ? &params : nullptr);
    for (uint8_t v : target) EXPECT_NEAR(v, c.expected, 3) << c.what;
  }
  IEEnableCMS = false;
}

// YCbCr samples are not RGB: the profile is applied to the colours they stand for.
TEST(ColourConversion, YCbCrRowGoesThroughTheProfileAsColours) {
  CMSOn cms;
  TIOParamsVals params(nullptr);
  LoadLinear(params.GetInputICCProfile());
  // The second pixel, Y 128 with Cr 255, is red 255, green 37, blue 128 by the arithmetic in the
  // first test.
  const Bytes source = Row({128, 128, 128, 128, 128, 255});  // grey 128, then red clamped
  Bytes target(6, 0);
  // Format 8 straight to BGR with the parameter block, so the YCbCr conversion and the profile
  // both take part.
  IEConvertColorRow(source.data(), 8, target.data(), kICCFormatBGR, 2, &params);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(target[i], kLinearGreyShown, 3);
  // The second pixel is red-dominant; YCbCr taken for red, green, blue would give a bluish
  // pixel with red well below full.
  EXPECT_GT(target[5], 250);
  // In BGR order, byte 3 is blue and byte 5 is red.
  EXPECT_LT(target[3], target[5] - 30);
}

// ---- the codecs on the hook ----

struct Call {
  // The defaulted == compares all three fields.
  int32_t from, to;
  bool withParams;
  bool operator==(const Call&) const = default;
};
// A global, so that the plain-function hook can reach it.
std::vector<Call> calls;

void RecordingHook(const void* source, int32_t from, void* target, int32_t to, int32_t count, TIOParamsVals* params) {
  // Appends only when the call differs from the last one recorded, so a page converted row by row
  // leaves a single entry.
  if (calls.empty() || !(calls.back() == Call{from, to, params != nullptr})) calls.push_back({from, to, params != nullptr});
  // Forwards the call, so the codec still gets converted pixels.
  IEConvertColorRow(source, from, target, to, count, params);
}

class ColourHook : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    // Installed for each test; TearDown puts IEConvertColorRow back so other tests use the
    // default.
    IEConvertColorHook = RecordingHook;
  }
  void TearDown() override { IEConvertColorHook = IEConvertColorRow; }
};

Bytes ColourSamples(int32_t count, uint8_t value) { return Bytes(size_t(count), value); }

// Every sample holds value as 16 bits in the file's byte order. The tags are width, length, bits
// per sample, no compression, RGB photometric, samples per pixel and rows per strip equal to h, so
// there is a single strip.
tiff_test::TiffBuilder Image16(int32_t w, int32_t h, bool bigEndian, uint32_t spp, uint16_t value) {
  Bytes samples;
  for (int32_t i = 0; i < w * h * int32_t(spp); ++i)
    bigEndian ? PutBE16(samples, value) : (samples.push_back(uint8_t(value)), samples.push_back(uint8_t(value >> 8)));
  tiff_test::TiffBuilder b(bigEndian);
  b.Page()
      .Add(256, ttLong, {uint32_t(w)})
      .Add(257, ttLong, {uint32_t(h)})
      .Add(258, ttShort, std::vector<uint32_t>(spp, 16))
      .Add(259, ttShort, {1})
      .Add(262, ttShort, {2})
      .Add(277, ttShort, {spp})
      .Add(278, ttLong, {uint32_t(h)})
      .Strips({samples});
  return b;
}

tiff_test::TiffBuilder YCbCrImage(int32_t w, int32_t h) {
  // Horizontal subsampling by 2 stores each pair of pixels as two Y samples plus Cb and Cr, 4
  // bytes. Width 5 is 3 pairs, 12 bytes per row, 36 for 3 rows.
  tiff_test::TiffBuilder b = tiff_test::SimpleImage(w, h, 3, 6, ColourSamples((w + 1) / 2 * 4 * h, 128));
  // Tag 530 holds the subsampling factors 2 and 1.
  b.Add(530, ttShort, {2, 1});
  return b;
}

TEST_F(ColourHook, TIFFReaderConvertsColourRowsThroughTheHookWithItsParameters) {
  struct Case {
    const char* what;
    tiff_test::TiffBuilder file;
    Call expected;
  } cases[] = {
      {"RGB", tiff_test::SimpleImage(5, 3, 3, 2, ColourSamples(45, 90)), {0, 1, true}},
      {"RGB with a skipped fourth sample", tiff_test::SimpleImage(5, 3, 4, 2, ColourSamples(60, 90)), {0, 1, true}},
      {"CMYK", tiff_test::SimpleImage(5, 3, 4, 5, ColourSamples(60, 90)), {2, 1, true}},
      {"CIELab", tiff_test::SimpleImage(5, 3, 3, 8, ColourSamples(45, 90)), {4, 1, true}},
      {"48-bit little-endian", Image16(5, 3, false, 3, 0x8000), {6, 1, true}},
      {"48-bit big-endian", Image16(5, 3, true, 3, 0x8000), {7, 1, true}},
      {"64-bit RGBA big-endian", Image16(5, 3, true, 4, 0x8000), {7, 1, true}},
      {"YCbCr 4:2:2", YCbCrImage(5, 3), {8, 1, true}},
  };
  for (Case& c : cases) {
    calls.clear();
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    tiff_test::ReadResult result;
    tiff_test::Read(c.file.Build(), bitmap, params, result, false, true);
    EXPECT_FALSE(result.aborting) << c.what;
    // Each file must yield exactly one distinct call, carrying the reader's parameter block.
    EXPECT_EQ(calls, std::vector<Call>{c.expected}) << c.what;
  }
}

// The bytes a writer puts into a memory stream, which must not fail.
template <class Writer>
Bytes Written(Writer write) {
  vcl::TMemoryStream stream;
  // The writer must leave the flag false; the check comes after the write.
  std::atomic<bool> aborting{false};
  TCodecProgress progress;
  progress.Aborting = &aborting;
  write(&stream, progress);
  EXPECT_FALSE(aborting);
  Bytes bytes(size_t(stream.Size()));
  // Rewinds before copying, because writing leaves the position at the end.
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), int32_t(bytes.size()));
  return bytes;
}

Bytes ColourWriteTIFF(TIEBitmap* bitmap, TIOParamsVals& params) {
  return Written([&](vcl::TStream* s, TCodecProgress& p) { WriteTIFFStream(s, false, bitmap, params, p); });
}

Bytes ColourWriteJPEG(TIEBitmap* bitmap, TIOParamsVals& params) {
  return Written([&](vcl::TStream* s, TCodecProgress& p) { WriteJPEGStream(s, bitmap, params, p); });
}

void ColourReadJPEG(const Bytes& file, TIEBitmap& bitmap, TIOParamsVals& params) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), int32_t(file.size()));
  // Rewinds so that the reader starts at the first byte written.
  stream.SetPosition(0);
  std::atomic<bool> aborting{false};
  TCodecProgress progress;
  progress.Aborting = &aborting;
  ReadJPEGStream(&stream, nullptr, &bitmap, params, progress, false, false, false, true, false, true, -1, false);
  EXPECT_FALSE(aborting);
}

std::unique_ptr<TIEBitmap> Grey(int32_t w, int32_t h, uint8_t level) {
  // A 24-bit bitmap with every pixel at the same grey.
  auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->SetPixel24(x, y, MakeRGB(level, level, level));
  return b;
}

// The writers convert the bitmap's own colours, without profiles.
TEST_F(ColourHook, WritersConvertCMYKAndCIELabRowsWithoutParameters) {
  auto bitmap = Grey(6, 4, 100);
  // The two photometric settings expected to ask for BGR to CMYK and BGR to CIELab; the writer
  // passes no parameter block.
  for (auto [photometric, expected] : {std::pair{5, Call{1, 2, false}}, std::pair{7, Call{1, 4, false}}}) {
    calls.clear();
    TIOParamsVals params(nullptr);
    params.TIFFPhotometric = uint8_t(photometric);
    ColourWriteTIFF(bitmap.get(), params);
    EXPECT_EQ(calls, std::vector<Call>{expected}) << "TIFF photometric " << photometric;
  }
  calls.clear();
  TIOParamsVals params(nullptr);
  // Colour space 3 makes the writer convert to CMYK, as the recorded call 1 to 2 shows.
  params.JPEGColorSpace = 3;
  const Bytes cmykJPEG = ColourWriteJPEG(bitmap.get(), params);
  EXPECT_EQ(calls, (std::vector<Call>{{1, 2, false}}));

  // Reading the CMYK JPEG back into 24 bits goes through the hook with the block.
  calls.clear();
  TIEBitmap back;
  TIOParamsVals readParams(nullptr);
  ColourReadJPEG(cmykJPEG, back, readParams);
  EXPECT_EQ(calls, (std::vector<Call>{{2, 1, true}}));
}

// ---- files carrying a profile ----

Bytes ICCMarker(const Bytes& profile) {
  // The identifier, its terminating zero, then chunk 1 of 1. The explicit length 14 is needed
  // because the string would otherwise end at the embedded zero.
  Bytes marker = test_files::ToBytes(std::string("ICC_PROFILE\0\1\1", 14));
  marker.insert(marker.end(), profile.begin(), profile.end());
  return marker;
}

// A picture of linear mid grey carrying the linear profile reads as the lighter grey sRGB
// shows for it when colour management is on, and as stored when it is off.
TEST(ColourConversion, EmbeddedProfileAppliesWhenReadingFiles) {
  const Bytes profile = LinearRGBProfile();
  Bytes jpegWithProfile;
  {
    auto grey = Grey(16, 8, 128);
    TIOParamsVals params(nullptr);
    params.JPEGQuality = 100;
    const Bytes marker = ICCMarker(profile);
    // Marker 0xE2 is APP2, where JPEG files carry an ICC profile.
    params.JPEGMarkerList.AddMarker(0xE2, marker.data(), uint16_t(marker.size()));
    jpegWithProfile = ColourWriteJPEG(grey.get(), params);
  }
  // Tag 34675 holds an ICC profile; it is added as raw undefined bytes.
  auto withProfile = [&](tiff_test::TiffBuilder b) { return b.AddRaw(34675, ttUndefined, profile).Build(); };
  // The 16-bit file stores 0x8080, whose high byte is 128, so the same grey is expected as from
  // the 8-bit files.
  struct Case {
    const char* what;
    Bytes file;
    bool jpeg;
  } cases[] = {
      {"RGB TIFF", withProfile(tiff_test::SimpleImage(6, 4, 3, 2, ColourSamples(72, 128))), false},
      {"48-bit big-endian TIFF", withProfile(Image16(6, 4, true, 3, 0x8080)), false},
      {"YCbCr TIFF", withProfile(YCbCrImage(6, 4)), false},
      {"JPEG", jpegWithProfile, true},
  };
  for (const Case& c : cases) {
    // Each file is read twice: colour management off, then on.
    for (bool cms : {false, true}) {
      IEEnableCMS = cms;
      TIEBitmap bitmap;
      TIOParamsVals params(nullptr);
      if (c.jpeg) {
        ColourReadJPEG(c.file, bitmap, params);
      } else {
        tiff_test::ReadResult result;
        tiff_test::Read(c.file, bitmap, params, result);
        EXPECT_FALSE(result.aborting) << c.what;
      }
      // Reset right after the read, so that the ASSERTs below cannot leave colour management on
      // for later tests.
      IEEnableCMS = false;
      ASSERT_TRUE(params.InputICCProfile && params.InputICCProfile->HasProfile()) << c.what;
      ASSERT_EQ(bitmap.PixelFormat(), ie24RGB) << c.what;
      // Off, the stored 128 comes through; on, the linear profile gives about 188.
      const int expected = cms ? kLinearGreyShown : 128;
      for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
          const TRGB p = bitmap.GetPixelRGB(x, y);
          EXPECT_NEAR(p.r, expected, 3) << c.what << " cms " << cms << " at " << x << "," << y;
          EXPECT_NEAR(p.g, expected, 3) << c.what << " cms " << cms;
          EXPECT_NEAR(p.b, expected, 3) << c.what << " cms " << cms;
        }
      // The TIFF reader marks the profile applied once it has converted the page with it.
      if (!c.jpeg) {
        // When colour management is off, the profile stays unapplied.
        EXPECT_EQ(params.InputICCProfile->Applied(), cms) << c.what;
      }
    }
  }
}

}  // namespace
