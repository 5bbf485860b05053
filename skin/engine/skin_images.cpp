#include "skin/engine/skin_images.h"

#include "clib/jpeg_bridge.h"
#include "skin/engine/png/png_drawing.h"
#include "skin/engine/png/png_graphic.h"
#include "skin/engine/skin_convertor.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

bool LoadSkinPngImage(vcl::TStream* data, vcl::TBitmap& bitmap) {
  // A damaged PNG raises; the caller leaves the image out as if it were missing.
  png::TPNGGraphic image;
  image.LoadFromStream(data);
  bitmap.Assign(&image);
  png::ClearWhiteTransparent(&bitmap);
  return true;
}

namespace {

// The bytes of the named image, from the container or the folder; null when absent. A file is
// read and its size counted once, however many keys name it; the container counted its own.
vcl::TMemoryStream* FindImageData(const std::string& name, TacSkinConvertor* container, const std::string& folder,
                                  TSkinLoadBudget& budget) {
  if (container) {
    TacImageItem* item = container->FindImage(name);
    if (!item || !item->Data) return nullptr;
    item->Data->SetPosition(0);
    return item->Data.get();
  }
  if (name.empty()) return nullptr;
  std::string path = name.find(':') == std::string::npos ? folder + name : name;
  if (!vcl::FileExists(path)) return nullptr;
  return &budget.ReadFile(path);
}

// The cost the image's header gives; false when it tells none (the image is then left out as
// unreadable, without decoding it).
bool ReadCountedCost(vcl::TMemoryStream& data, TSkinPictureCost& cost) {
  return ReadSkinPictureCost(static_cast<const uint8_t*>(data.Memory()), size_t(data.Size()), cost);
}

// The kinds a file's bytes are decoded as, each kept once per load.
constexpr int kSkinBmpPicture = 0, kSkinPngPicture = 1, kSkinJpegPicture = 2;

// Whether the decoder refused the picture for taking more scans than a picture may.
bool TooManyScans(const vcl::Exception& e) {
  return e.Message() == vcl::JpegErrorMessage(jpeg_lib_too_many_scans_code());
}

}  // namespace

std::shared_ptr<vcl::TBitmap> LoadSkinImage(const std::string& name, TacSkinConvertor* container,
                                            const std::string& folder, bool allowPng, TSkinLoadBudget& budget) {
  // A damaged image loses only its own mask, never the whole skin; a skin past its ceiling is
  // refused whole.
  try {
    vcl::TMemoryStream* data = FindImageData(name, container, folder, budget);
    TSkinPictureCost counted;
    if (!data || !ReadCountedCost(*data, counted)) return nullptr;
    budget.SpendPicture(name, counted);
    const bool png = vcl::UpperCase(name).find(".PNG") != std::string::npos;
    if (png && !allowPng) return nullptr;
    bool fresh = false;
    std::shared_ptr<vcl::TBitmap> decoded = budget.Decoded<vcl::TBitmap>(
        data, png ? kSkinPngPicture : kSkinBmpPicture,
        [&] {
          auto bitmap = std::make_shared<vcl::TBitmap>();
          data->SetPosition(0);
          if (png)
            LoadSkinPngImage(data, *bitmap);
          else
            bitmap->LoadFromStream(data);
          CheckDecodedSize(name, counted.width, counted.height, bitmap->Width(), bitmap->Height());
          return bitmap;
        },
        fresh);
    if (!decoded || decoded->Width() <= 0 || decoded->Height() <= 0) return nullptr;
    if (fresh) return decoded;
    // Each key holds a picture of its own (its pixels counted above): a copy of the one decoded,
    // as the first key left it (a bitmap made 24-bit keeps every colour).
    auto copy = std::make_shared<vcl::TBitmap>();
    copy->Assign(decoded.get());
    return copy;
  } catch (const ESkinTooLarge&) {
    throw;
  } catch (const vcl::Exception&) {
    return nullptr;
  }
}

std::shared_ptr<vcl::TJPEGImage> LoadSkinJpeg(const std::string& name, TacSkinConvertor* container,
                                              const std::string& folder, TSkinLoadBudget& budget) {
  try {
    vcl::TMemoryStream* data = FindImageData(name, container, folder, budget);
    TSkinPictureCost counted;
    if (!data || !ReadCountedCost(*data, counted)) return nullptr;
    budget.SpendPicture(name, counted);
    bool fresh = false;
    // Patterns only draw their picture: every key naming the file shares the one decoded.
    std::shared_ptr<vcl::TJPEGImage> jpeg = budget.Decoded<vcl::TJPEGImage>(
        data, kSkinJpegPicture,
        [&] {
          auto decoded = std::make_shared<vcl::TJPEGImage>();
          data->SetPosition(0);
          try {
            decoded->LoadFromStream(data);
          } catch (const vcl::Exception& e) {
            // Too many scans is a cost past the skin's bound, not damage: the skin is refused.
            if (TooManyScans(e)) throw ESkinTooLarge(SkinScansTooManyMessage(name));
            throw;
          }
          CheckDecodedSize(name, counted.width, counted.height, decoded->Width(), decoded->Height());
          return decoded;
        },
        fresh);
    if (!jpeg || jpeg->Width() <= 0 || jpeg->Height() <= 0) return nullptr;
    return jpeg;
  } catch (const ESkinTooLarge&) {
    throw;
  } catch (const vcl::Exception&) {
    return nullptr;
  }
}

}  // namespace skin
