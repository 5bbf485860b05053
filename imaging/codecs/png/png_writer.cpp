#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "clib/png_bridge.h"
#include "imaging/codecs/png/png_codec.h"
#include "imaging/codecs/png/png_raw_profile.h"
#include "imaging/codecs/tiff/exif_buffer.h"
#include "imaging/codecs/writer_bitmaps.h"
#include "imaging/metadata/jpeg_metadata_segments.h"
#include "imaging/codecs/written_profile.h"
#include "imaging/model/icc_profile.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/model/routines/colour_reduction.h"
#include "imaging/model/routines/colour_routines.h"
#include "imaging/model/routines/quantizer.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

namespace {

struct TWriteTarget {
  vcl::TStream* stream;
  bool failed = false;
};

// libpng's write callback: no exception may pass through libpng's C frames.
int WritePNGTarget(void* target, const void* buffer, int count) {
  auto* t = static_cast<TWriteTarget*>(target);
  try {
    const int written = t->stream->Write(buffer, count);
    if (written != count) t->failed = true;
    return written;
  } catch (...) {
    t->failed = true;
    return -1;
  }
}

uint32_t PNGPixelsPerMetre(int32_t dpi) { return dpi > 0 ? uint32_t(std::nearbyint(dpi * 100 / 2.54)) : 0; }

// The pHYs chunk: the resolution to write where pHYs holds it exactly, per metre or as an
// aspect ratio; none for a file that stored none; else the dpi, to the nearest pixel per metre.
void SetPHYs(const TIOParamsVals& params, png_lib_write_info& info) {
  const TStoredResolution resolution = params.ResolutionToWrite(params.StoredResolution);
  info.resolution_x = info.resolution_y = 0;
  if (!resolution.HasBoth()) return;
  for (const int32_t unit : {kResolutionUnitMetre, kResolutionUnitNone})
    if (const auto whole = resolution.WholeIn(unit, UINT32_MAX >> 1); whole && whole->first > 0 && whole->second > 0) {
      info.resolution_x = whole->first, info.resolution_y = whole->second;
      info.resolution_aspect_only = unit == kResolutionUnitNone;
      return;
    }
  info.resolution_x = PNGPixelsPerMetre(params.DpiX);
  info.resolution_y = PNGPixelsPerMetre(params.DpiY);
}

// The file's layout and what its rows are made from.
struct TPNGPlan {
  png_lib_write_info info{};
  std::vector<uint8_t> palette;  // red, green, blue
  std::vector<uint8_t> alphaEntries;
  std::unique_ptr<TIEQuantizer> quantizer;
  std::vector<TRGB> colours = std::vector<TRGB>(256, TRGB{0, 0, 0});
  bool grayQuantized = false;
  bool backgroundAtZero = false;  // entry 0 is the background and the transparent pixels' index
  // Graded alpha in a palette: each (colour, alpha) pair, packed alpha << 24 | RGB, to its entry.
  std::unordered_map<uint32_t, uint8_t> pairEntries;
  int32_t channels = 1;
  size_t sampleBytes = 1;
  struct TText {
    std::string key, value, language, translatedKey;
    int kind = PNG_LIB_TEXT_LATIN1;
  };
  std::vector<TText> texts;
  std::vector<const char*> keyPointers, valuePointers, languagePointers, translatedKeyPointers;
  std::vector<int> kinds;
  std::vector<uint8_t> exif;  // the TIFF structure of the eXIf chunk
};

// The source: what the chosen layout can take, as a copy when the bitmap is not so. Two
// colours other than black and white for 1 bit go to `twoColours` with `twoColourPalette` set.
TIEBitmap* ChooseSource(TIEBitmap* Bitmap, const TIOParamsVals& Params, bool transparency,
                        std::unique_ptr<TIEBitmap>& copy, TRGB* twoColours, bool& twoColourPalette) {
  TIEBitmap* source = Bitmap;
  const TIEPixelFormat format = Bitmap->PixelFormat();
  if (Params.BitsPerSample == 1) {
    if (format != ie1g) {
      copy = ConvertToBilevelKeepingColours(Bitmap, twoColours[0], twoColours[1]);
      if (copy)
        twoColourPalette = !(twoColours[0].r == 0 && twoColours[0].g == 0 && twoColours[0].b == 0 &&
                             twoColours[1].r == 255 && twoColours[1].g == 255 && twoColours[1].b == 255);
      else
        copy = ConvertedCopy(Bitmap, ie1g);
      source = copy.get();
    }
  } else if (Params.SamplesPerPixel == 1) {
    // Grey samples are kept as they are; an index image with transparency is quantized anew so
    // that entry 0 can stand for the transparent pixels.
    const bool keep = format == ie8g || format == ie16g || (format == ie8p && !transparency) || format == ie24RGB;
    if (!keep) source = (copy = ConvertedCopy(Bitmap, ie24RGB)).get();
  } else if (!(format == ie24RGB || (format == ieRGB48 && !transparency))) {
    source = (copy = ConvertedCopy(Bitmap, ie24RGB)).get();
  }
  return source;
}

uint32_t PNGColourAlphaPair(const TRGB& colour, uint8_t alpha) { return uint32_t(alpha) << 24 | uint32_t(PackRGB(colour)); }

bool PNGAlphaIsBinary(TIEMask* mask, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t alpha = mask->GetPixel(x, y);
      if (alpha != 0 && alpha != 255) return false;
    }
  return true;
}

// A palette for a picture with graded alpha: its (colour, alpha) pairs when at most `entries`,
// those with alpha below 255 first so that tRNS holds only them. False when they do not fit.
bool PNGCollectColourAlphaPairs(TIEBitmap* source, TIEMask* mask, int32_t entries, TPNGPlan& plan) {
  std::vector<uint32_t> translucent, opaque;
  std::unordered_map<uint32_t, bool> seen;
  for (int32_t y = 0; y < source->Height(); ++y) {
    const auto* row = static_cast<const TRGB*>(source->GetScanline(y));
    for (int32_t x = 0; x < source->Width(); ++x) {
      const uint8_t alpha = uint8_t(mask->GetPixel(x, y));
      const uint32_t pair = PNGColourAlphaPair(row[x], alpha);
      if (!seen.emplace(pair, true).second) continue;
      if (int32_t(seen.size()) > entries) return false;
      (alpha == 255 ? opaque : translucent).push_back(pair);
    }
  }
  translucent.insert(translucent.end(), opaque.begin(), opaque.end());
  for (size_t i = 0; i < translucent.size(); ++i) {
    const uint32_t pair = translucent[i];
    plan.pairEntries.emplace(pair, uint8_t(i));
    plan.colours[i] = TRGB{uint8_t(pair), uint8_t(pair >> 8), uint8_t(pair >> 16)};
    plan.palette.insert(plan.palette.end(), {plan.colours[i].r, plan.colours[i].g, plan.colours[i].b});
    if (pair >> 24 != 255) plan.alphaEntries.push_back(uint8_t(pair >> 24));
  }
  return true;
}

// Colour type, depth and palette for the source's format.
void ChooseColourType(TIEBitmap* source, const TIOParamsVals& Params, bool transparency, TIEMask* AlphaMask,
                      const TRGB* twoColours, bool twoColourPalette, TPNGPlan& plan) {
  png_lib_write_info& info = plan.info;
  std::vector<uint8_t>& palette = plan.palette;
  std::vector<TRGB>& colours = plan.colours;
  const TIEPixelFormat sourceFormat = source->PixelFormat();
  if (sourceFormat == ie1g) {
    if (twoColourPalette) {
      info.color_type = PNG_LIB_PALETTE;
      for (int32_t i = 0; i < 2; ++i) palette.insert(palette.end(), {twoColours[i].r, twoColours[i].g, twoColours[i].b});
    } else {
      info.color_type = PNG_LIB_GRAY;
    }
    info.bit_depth = 1;
  } else if (sourceFormat == ie16g) {
    info.color_type = PNG_LIB_GRAY, info.bit_depth = 16, plan.sampleBytes = 2;
  } else if (sourceFormat == ie8g) {
    info.color_type = PNG_LIB_GRAY, info.bit_depth = 8;
  } else if (Params.SamplesPerPixel == 1) {
    info.bit_depth = 8;
    info.color_type = PNG_LIB_PALETTE;
    const int32_t entries = 1 << std::min(Params.BitsPerSample, 8);
    if (transparency && !PNGAlphaIsBinary(AlphaMask, int32_t(info.width), int32_t(info.height))) {
      // Graded alpha keeps its levels: one tRNS value per entry where the pairs fit, else RGBA.
      if (!PNGCollectColourAlphaPairs(source, AlphaMask, entries, plan)) {
        info.color_type = PNG_LIB_RGB_ALPHA;
        plan.channels = 4;
      }
    } else if (transparency) {
      const int32_t count = std::min(entries, 255);
      plan.quantizer = std::make_unique<TIEQuantizer>(source, std::span<TRGB>(colours.data() + 1, count), count);
      colours[0] = Params.PNGBackground;
      for (int32_t i = 0; i <= count; ++i) palette.insert(palette.end(), {colours[i].r, colours[i].g, colours[i].b});
      plan.alphaEntries.push_back(0);
      plan.backgroundAtZero = true;
    } else if (sourceFormat == ie8p) {
      for (int32_t i = 0; i < 256; ++i) colours[i] = source->GetPaletteColor(i);
      for (const TRGB& c : colours) palette.insert(palette.end(), {c.r, c.g, c.b});
    } else {
      plan.quantizer =
          std::make_unique<TIEQuantizer>(source, std::span<TRGB>(colours.data(), 256), 256, TGreyIndexes::EvenLevels);
      if (plan.quantizer->IsGray()) {
        info.color_type = PNG_LIB_GRAY;
        plan.grayQuantized = true;
      } else {
        for (const TRGB& c : colours) palette.insert(palette.end(), {c.r, c.g, c.b});
      }
    }
  } else if (sourceFormat == ieRGB48) {
    info.color_type = PNG_LIB_RGB, info.bit_depth = 16, plan.channels = 3, plan.sampleBytes = 2;
  } else {
    info.color_type = transparency ? PNG_LIB_RGB_ALPHA : PNG_LIB_RGB;
    info.bit_depth = 8;
    plan.channels = transparency ? 4 : 3;
  }
  info.palette_count = int(palette.size() / 3);
  info.palette = palette.data();
  info.transparency_count = int(plan.alphaEntries.size());
  info.transparency = plan.alphaEntries.data();
}

// A keyword or text in Latin-1 when every character is one of its 256; false otherwise.
bool PNGToLatin1(const std::u16string& wide, std::string& latin1) {
  latin1.clear();
  for (char16_t c : wide) {
    if (c > 0xFF) return false;
    latin1.push_back(char(c));
  }
  return true;
}

// The text chunks of the lists. An entry the program left as the load gave it goes back as its
// chunk was (kind, bytes, language); any other is tEXt when Latin-1 holds it and iTXt in UTF-8
// otherwise, so that no tEXt chunk receives bytes of another encoding.
// The IPTC list goes into its raw-profile text chunk when the program changed it (or gave one
// to a file that had none), in place of the list's resource in the chunk it came in: the other
// Photoshop resources there stay. A chunk that is no profile stays as it was.
struct TIPTCText {
  bool changed = false;
  std::vector<uint8_t> read;  // the block of the chunk the list came in, if any
  std::string profile;        // the chunk's new text; empty: no resource is left
  bool written = false;       // in place of the chunk it came in, or that chunk dropped
};

TIPTCText PlanIPTCText(const TIOParamsVals& Params, int32_t texts) {
  const TIEIPTCInfoList& list = Params.IPTCInfoList;
  TIPTCText plan;
  bool inText = false;
  for (int32_t i = 0; i < texts && !inText; ++i)
    inText = IsPNGIPTCProfileKey(Params.PNGTextKeys.Strings(i)) &&
             DecodePNGIPTCProfile(Params.PNGTextValues.Strings(i), plan.read);
  plan.changed = list.UserChanged || (list.GetCount() > 0 && !inText);
  if (!plan.changed) return plan;
  // Bare records in the chunk are the list's own: only a Photoshop block has others to keep.
  const bool photoshop = IsPhotoshopSegment(plan.read.data(), int32_t(std::min<size_t>(plan.read.size(), INT32_MAX)));
  const std::vector<uint8_t> resources =
      ReplaceIPTCResource(photoshop ? plan.read : std::vector<uint8_t>{}, list.SaveToBuffer(true));
  if (!resources.empty()) plan.profile = EncodePNGIPTCProfile(resources);
  return plan;
}

void SetTextChunks(const TIOParamsVals& Params, TPNGPlan& plan) {
  const int32_t texts = std::min(Params.PNGTextKeys.Count(), Params.PNGTextValues.Count());
  std::vector<bool> loadedUsed(Params.PNGLoadedTexts.size(), false);
  TIPTCText iptc = PlanIPTCText(Params, texts);
  for (int32_t i = 0; i < texts; ++i) {
    const std::string key = Params.PNGTextKeys.Strings(i), value = Params.PNGTextValues.Strings(i);
    std::vector<uint8_t> read;
    if (iptc.changed && IsPNGIPTCProfileKey(key) && DecodePNGIPTCProfile(value, read)) {
      if (!iptc.profile.empty() && !iptc.written)
        plan.texts.push_back(TPNGPlan::TText{kPNGIPTCProfileKey, iptc.profile, "", "", PNG_LIB_TEXT_LATIN1});
      iptc.written = true;
      continue;
    }
    TPNGPlan::TText text;
    bool asLoaded = false;
    for (size_t k = 0; k < Params.PNGLoadedTexts.size() && !asLoaded; ++k) {
      const TIOParamsVals::TPNGLoadedText& loaded = Params.PNGLoadedTexts[k];
      if (loadedUsed[k] || loaded.key != key || loaded.value != value) continue;
      loadedUsed[k] = asLoaded = true;
      text.key = loaded.storedKey;
      text.value = loaded.storedText;
      text.kind = loaded.kind == PNG_LIB_TEXT_UTF8 ? PNG_LIB_TEXT_UTF8 : PNG_LIB_TEXT_LATIN1;
      text.language = loaded.language;
      text.translatedKey = loaded.translatedKey;
    }
    if (!asLoaded) {
      // Keywords are Latin-1 in every kind of chunk; a character outside it has no place there.
      const std::u16string wideKey = vcl::AnsiToUtf16(key);
      for (char16_t c : wideKey) text.key.push_back(c > 0xFF ? '?' : char(c));
      const std::u16string wideValue = vcl::AnsiToUtf16(value);
      if (PNGToLatin1(wideValue, text.value)) {
        text.kind = PNG_LIB_TEXT_LATIN1;
      } else {
        text.kind = PNG_LIB_TEXT_UTF8;
        text.value = vcl::Utf16ToUtf8(wideValue);
      }
    }
    plan.texts.push_back(std::move(text));
  }
  if (iptc.changed && !iptc.profile.empty() && !iptc.written)
    plan.texts.push_back(TPNGPlan::TText{kPNGIPTCProfileKey, iptc.profile, "", "", PNG_LIB_TEXT_LATIN1});
  for (const TPNGPlan::TText& text : plan.texts) {
    plan.keyPointers.push_back(text.key.c_str());
    plan.valuePointers.push_back(text.value.c_str());
    plan.languagePointers.push_back(text.language.c_str());
    plan.translatedKeyPointers.push_back(text.translatedKey.c_str());
    plan.kinds.push_back(text.kind);
  }
  png_lib_write_info& info = plan.info;
  info.text_count = int(plan.texts.size());
  info.text_keys = plan.keyPointers.data();
  info.text_values = plan.valuePointers.data();
  info.text_kinds = plan.kinds.data();
  info.text_languages = plan.languagePointers.data();
  info.text_translated_keys = plan.translatedKeyPointers.data();
}

// The background, resolution, gamma, sRGB, time, filter, level, text and colour profile chunks.
void SetAncillaryChunks(const TIOParamsVals& Params, TPNGPlan& plan) {
  png_lib_write_info& info = plan.info;
  // The background at the file's depth: an index of the palette, or samples.
  const TRGB background = Params.PNGBackground;
  info.has_background = Params.PNGBackgroundStored || PackRGB(background) != PackRGB(TRGB{0, 0, 0});
  if (info.color_type == PNG_LIB_PALETTE) {
    int32_t index = plan.backgroundAtZero ? 0 : plan.quantizer ? plan.quantizer->GetColorIndex(background) : -1;
    if (index < 0) index = FindNearestPaletteIndex(plan.colours.data(), info.palette_count, PackRGB(background));
    info.background_index = index;
  } else {
    const unsigned top = (1u << info.bit_depth) - 1;
    auto scale = [&](uint8_t v) { return unsigned(v) * top / 255; };
    info.background_gray = scale(uint8_t(RGBToGrayLevel(PackRGB(background))));
    info.background_red = scale(background.r);
    info.background_green = scale(background.g);
    info.background_blue = scale(background.b);
  }
  SetPHYs(Params, info);
  info.kept = Params.PNGKeptChunks;
  info.filter = Params.PNGFilter <= 2 ? Params.PNGFilter : -1;
  info.compression_level = std::clamp(Params.PNGCompression, 0, 9);
  SetTextChunks(Params, plan);
  const TIEICC* profile = Params.InputICCProfile.get();
  const bool grey = info.color_type == PNG_LIB_GRAY || info.color_type == PNG_LIB_GRAY_ALPHA;
  if (profile && profile->HasProfile() && !profile->Applied() &&
      ProfileFitsSamples(profile, grey ? TSampleSpace::Grey : TSampleSpace::RGB)) {
    info.icc_profile = profile->Raw();
    info.icc_length = unsigned(profile->RawLength());
    info.icc_name = Params.PNGICCProfileName.c_str();
  }
  info.bgr = plan.channels >= 3 && plan.sampleBytes == 1;
  info.swap_16 = plan.sampleBytes == 2;
}

// The rows as libpng takes them. Rows the source already holds so are handed over where they
// lie when they stay put in memory (libpng copies each row before working on it). False when
// the progress aborts.
bool PrepareRows(TIEBitmap* source, const TPNGPlan& plan, bool transparency, TIEMask* AlphaMask,
                 TCodecProgress& Progress, std::vector<uint8_t>& pixels, std::vector<unsigned char*>& rows) {
  const png_lib_write_info& info = plan.info;
  const int32_t width = int32_t(info.width), height = int32_t(info.height), channels = plan.channels;
  auto maskAt = [&](int32_t x, int32_t y) { return uint8_t(AlphaMask->GetPixel(x, y)); };
  const size_t rowBytes =
      info.bit_depth == 1 ? (size_t(width) + 7) / 8 : size_t(width) * channels * plan.sampleBytes;
  const bool asStored = !(info.color_type == PNG_LIB_PALETTE && info.bit_depth == 8) && !plan.grayQuantized &&
                        channels != 4;
  const bool direct = asStored && source->Location() == ieMemory && rowBytes <= size_t(source->RowLen());
  pixels.assign(direct ? 0 : rowBytes * size_t(height), 0);
  rows.assign(static_cast<size_t>(height), nullptr);
  Progress.Val = 0;
  Progress.Per1 = 100.0 / height;
  for (int32_t y = 0; y < height; ++y) {
    const auto* in = static_cast<const uint8_t*>(source->GetScanline(y));
    if (direct) {
      rows[y] = const_cast<uint8_t*>(in);
      ++Progress.Val;
      Progress.Report();
      if (Progress.IsAborting()) return false;
      continue;
    }
    uint8_t* out = rows[y] = pixels.data() + rowBytes * size_t(y);
    if (info.color_type == PNG_LIB_PALETTE && info.bit_depth == 8) {
      for (int32_t x = 0; x < width; ++x) {
        if (!plan.pairEntries.empty()) {
          out[x] = plan.pairEntries.at(PNGColourAlphaPair(*reinterpret_cast<const TRGB*>(in + x * 3), maskAt(x, y)));
          continue;
        }
        if (!plan.quantizer) {
          out[x] = in[x];
          continue;
        }
        const int32_t index =
            std::max(0, plan.quantizer->GetColorIndex(*reinterpret_cast<const TRGB*>(in + x * 3)));
        out[x] = transparency ? (maskAt(x, y) == 255 ? uint8_t(index + 1) : 0) : uint8_t(index);
      }
    } else if (plan.grayQuantized) {
      for (int32_t x = 0; x < width; ++x) out[x] = uint8_t(RGBToGrayLevel(PackRGB(*reinterpret_cast<const TRGB*>(in + x * 3))));
    } else if (channels == 4) {
      for (int32_t x = 0; x < width; ++x) {
        std::memcpy(out + x * 4, in + x * 3, 3);
        out[x * 4 + 3] = maskAt(x, y);
      }
    } else {
      std::memcpy(out, in, rowBytes);
    }
    ++Progress.Val;
    Progress.Report();
    if (Progress.IsAborting()) return false;
  }
  return true;
}

}  // namespace

void WritePNGStream(vcl::TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TCodecProgress& Progress,
                    TIEMask* AlphaMask) {
  const int32_t width = Bitmap->Width();
  const int32_t height = Bitmap->Height();
  if (width <= 0 || height <= 0) return Progress.Abort();
  if (Params.SamplesPerPixel == 1 && Params.BitsPerSample != 1 && Params.BitsPerSample != 8 &&
      Params.BitsPerSample != 16)
    Params.BitsPerSample = 8;
  const bool transparency = AlphaMask && !AlphaMask->Full() && AlphaMask->Width() >= width &&
                            AlphaMask->Height() >= height;

  std::unique_ptr<TIEBitmap> copy;
  TRGB twoColours[2] = {{0, 0, 0}, {255, 255, 255}};
  bool twoColourPalette = false;
  TIEBitmap* source = ChooseSource(Bitmap, Params, transparency, copy, twoColours, twoColourPalette);

  TPNGPlan plan;
  plan.info.width = unsigned(width);
  plan.info.height = unsigned(height);
  plan.info.interlaced = Params.PNGInterlaced;
  ChooseColourType(source, Params, transparency, AlphaMask, twoColours, twoColourPalette, plan);
  SetAncillaryChunks(Params, plan);
  // The EXIF fields go back in an eXIf chunk, as a load found them.
  if (Params.EXIFPresent) {
    SaveExifToBuffer(Params, plan.exif, false);
    plan.info.exif = plan.exif.data();
    plan.info.exif_length = unsigned(plan.exif.size());
  }

  std::vector<uint8_t> pixels;
  std::vector<unsigned char*> rows;
  if (!PrepareRows(source, plan, transparency, AlphaMask, Progress, pixels, rows)) return;
  TWriteTarget target{Stream};
  const int ok = png_lib_write(&target, WritePNGTarget, &plan.info, rows.data());
  if (target.failed) return Progress.Abort();
  if (!ok) throw vcl::EInvalidGraphic("Error on creating PNG");
}

}  // namespace imaging
