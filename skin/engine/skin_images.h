// Images of a skin: read from the packed container's items or from the skin folder.
#pragma once

#include <memory>
#include <string>

#include "skin/engine/skin_load_budget.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/runtime/streams.h"

namespace skin {

class TacSkinConvertor;

// Fills `bitmap` from PNG data through the engine's own PNG reader, white transparent pixels
// cleared; raises on damaged data.
bool LoadSkinPngImage(vcl::TStream* data, vcl::TBitmap& bitmap);

// The image named `name` (a BMP, or a PNG when allowPng), from the container item of that name
// (without case), or from the file (prefixed with `folder` when it has no
// ":"). Null when it is missing, unreadable, 0 pixels wide or its header tells no size. Its
// bytes (once per file) and pixels (once per key, each key holding its own picture) are
// counted against the skin's budget before it is decoded: past either ceiling, or when the
// picture decodes larger than its header said, it raises ESkinTooLarge. A file is decoded
// once per load however many keys name it; the first key is given that picture, the others
// copies of it.
std::shared_ptr<vcl::TBitmap> LoadSkinImage(const std::string& name, TacSkinConvertor* container,
                                            const std::string& folder, bool allowPng, TSkinLoadBudget& budget);
// The JPEG of that name, found, counted and decoded once the same way, every key naming the
// file sharing the one picture; null when missing, unreadable or empty.
// A picture of more scans than the decoder takes raises ESkinTooLarge with the reason.
std::shared_ptr<vcl::TJPEGImage> LoadSkinJpeg(const std::string& name, TacSkinConvertor* container,
                                              const std::string& folder, TSkinLoadBudget& budget);

}  // namespace skin
