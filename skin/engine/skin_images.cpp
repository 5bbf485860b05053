#include "skin/engine/skin_images.h"

#include "skin/engine/png/png_drawing.h"
#include "skin/engine/png/png_graphic.h"
#include "skin/engine/skin_convertor.h"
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

// The bytes of the named image, from the container or the folder; null when absent. A file's
// size is counted against the budget before it is read; the container counted its own.
std::unique_ptr<vcl::TMemoryStream> FindImageData(const std::string& name, TacSkinConvertor* container,
                                                  const std::string& folder, TSkinLoadBudget& budget) {
  auto data = std::make_unique<vcl::TMemoryStream>();
  if (container) {
    TacImageItem* item = container->FindImage(name);
    if (!item || !item->Data) return nullptr;
    data->LoadFromStream(item->Data.get());
  } else {
    if (name.empty()) return nullptr;
    std::string path = name.find(':') == std::string::npos ? folder + name : name;
    if (!vcl::FileExists(path)) return nullptr;
    ReadSkinFile(path, *data, budget);
  }
  data->SetPosition(0);
  return data;
}

// Counts the image's pixels from its header; false when the header tells no size (the image
// is then left out as unreadable, without decoding it).
bool SpendImagePixels(const std::string& name, vcl::TMemoryStream& data, TSkinLoadBudget& budget) {
  int64_t width = 0, height = 0;
  if (!ReadSkinImageSize(static_cast<const uint8_t*>(data.Memory()), size_t(data.Size()), width, height))
    return false;
  budget.SpendPixels(name, width, height);
  return true;
}

}  // namespace

void ReadSkinFile(const std::string& path, vcl::TMemoryStream& data, TSkinLoadBudget& budget) {
  vcl::TFileStream file(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  const int64_t size = file.Size();
  budget.SpendBytes(size);
  data.SetSize(size);
  if (size > 0) file.ReadBuffer(data.Memory(), int32_t(size));
  data.SetPosition(0);
}

std::shared_ptr<vcl::TBitmap> LoadSkinImage(const std::string& name, TacSkinConvertor* container,
                                            const std::string& folder, bool allowPng, TSkinLoadBudget& budget) {
  // A damaged image loses only its own mask, never the whole skin; a skin past its ceiling is
  // refused whole.
  try {
    auto data = FindImageData(name, container, folder, budget);
    if (!data || !SpendImagePixels(name, *data, budget)) return nullptr;
    auto bitmap = std::make_shared<vcl::TBitmap>();
    if (vcl::UpperCase(name).find(".PNG") != std::string::npos) {
      if (!allowPng || !LoadSkinPngImage(data.get(), *bitmap)) return nullptr;
    } else {
      bitmap->LoadFromStream(data.get());
    }
    if (bitmap->Width() <= 0 || bitmap->Height() <= 0) return nullptr;
    return bitmap;
  } catch (const ESkinTooLarge&) {
    throw;
  } catch (const vcl::Exception&) {
    return nullptr;
  }
}

std::shared_ptr<vcl::TJPEGImage> LoadSkinJpeg(const std::string& name, TacSkinConvertor* container,
                                              const std::string& folder, TSkinLoadBudget& budget) {
  try {
    auto data = FindImageData(name, container, folder, budget);
    if (!data || !SpendImagePixels(name, *data, budget)) return nullptr;
    auto jpeg = std::make_shared<vcl::TJPEGImage>();
    jpeg->LoadFromStream(data.get());
    if (jpeg->Width() <= 0 || jpeg->Height() <= 0) return nullptr;
    return jpeg;
  } catch (const ESkinTooLarge&) {
    throw;
  } catch (const vcl::Exception&) {
    return nullptr;
  }
}

}  // namespace skin
