#include "imaging/vect/vect_io_formats.h"

#include <algorithm>

#include "imaging/io/view_formats.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "imaging/vect/image_vect.h"
#include "imaging/view/view_io_formats.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

constexpr int32_t kObjectsType = 25;
constexpr int32_t kLayersAndObjectsType = 27;

TImageVect* VectOf(TIEAttachedView* view) {
  return view ? dynamic_cast<TImageVect*>(view->ViewComponent()) : nullptr;
}

bool TakesVectorView(TIEAttachedView* view) { return VectOf(view) != nullptr; }

// The largest picture objects alone are drawn onto. Their positions come from the file and
// no stored pixel fills the white under them, while drawing an object costs more per pixel
// than composing layers: their picture is held smaller than a composition may be.
constexpr int64_t kLargestObjectsArea = int64_t(1) << 24;

// The white picture objects alone are drawn onto, just large enough for all of them, taken
// from a budget of the stream's bytes. Raises vcl::EDecodeBudget past kLargestComposedSide or
// kLargestObjectsArea; answers the picture's size.
vcl::TSize TakeObjectsPicture(TImageVect& vect, uint64_t inputBytes) {
  const vcl::TRect extent = vect.GetObjectsExtent();
  const int64_t width = std::max<int64_t>(1, extent.right), height = std::max<int64_t>(1, extent.bottom);
  if (width > kLargestComposedSide || height > kLargestComposedSide || width * height > kLargestObjectsArea)
    throw vcl::EDecodeBudget("The objects lie too far out for a picture under them");
  vcl::TDecodeBudget budget(inputBytes);
  budget.SetOutputPixels(uint64_t(width * height));
  budget.Take(ComposedPictureBytes(width, height), "The picture under the objects");
  return vcl::TSize{int32_t(width), int32_t(height)};
}

// Objects alone have no picture under them: a white one just large enough for all of them.
void SizeToObjects(TImageVect& vect, uint64_t inputBytes) {
  const vcl::TSize size = TakeObjectsPicture(vect, inputBytes);
  TIEBitmap* image = vect.GetIEBitmap();
  image->Allocate(size.cx, size.cy, ie24RGB);
  image->Fill(static_cast<double>(vcl::clWhite));
}

uint64_t StreamBytes(vcl::TStream* stream) { return uint64_t(std::max<int64_t>(stream->Size(), 0)); }

// Loads the data into a vector view of its own and gives its picture with the objects drawn.
// The drawing is held to what the stream's bytes pay for; objects left out fail the load.
template <class Load>
void ReadFlattened(vcl::TStream* stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                   bool preview, Load load) {
  TImageVect vect(nullptr);
  vect.SetLegacyBitmap(false);
  const uint64_t storedBytes = uint64_t(std::max<int64_t>(stream->Size() - stream->Position(), 0));
  ReadComposedPicture(bitmap, params, progress, preview, [&vect, &load, storedBytes]() -> TIEBitmap* {
    if (!load(vect)) return nullptr;
    vect.DrawLoadedObjectsOnBackground(true, storedBytes);
    return vect.GetIEBitmap();
  });
}

bool TryObjects(vcl::TStream* stream, int32_t) { return IsIEVStream(stream); }

void ReadObjects(vcl::TStream* stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                 bool preview) {
  ReadFlattened(stream, bitmap, params, progress, preview, [stream](TImageVect& vect) {
    if (!vect.LoadObjectsFromStream(stream)) return false;
    SizeToObjects(vect, StreamBytes(stream));
    return true;
  });
}

bool ReadObjectsIntoView(TIEAttachedView* view, vcl::TStream* stream) {
  try {
    TImageVect* vect = VectOf(view);
    // Objects too far out for a picture under them are refused before the view takes them.
    {
      TImageVect probe(nullptr);
      probe.SetLegacyBitmap(false);
      const int64_t start = stream->Position();
      if (!probe.LoadObjectsFromStream(stream)) return false;
      TakeObjectsPicture(probe, StreamBytes(stream));
      stream->SetPosition(start);
    }
    // The load's events may free the layer, and the I/O object with it: the load ends there, as
    // a load the object's progress handler ended.
    const std::shared_ptr<const bool> alive = vect->AliveFlag();
    if (!vect->LoadObjectsFromStream(stream) || !*alive) return false;
    // The objects are what was loaded: the picture under them is white and wholly transparent.
    SizeToObjects(*vect, StreamBytes(stream));
    vect->GetIEBitmap()->GetAlphaChannel()->Fill(0);
    vect->Update();
    return *alive;
  } catch (const vcl::Exception&) {
    return false;
  }
}

bool TryLayersAndObjects(vcl::TStream* stream, int32_t) { return IsLayersAndObjectsStream(stream); }

void ReadLayersAndObjects(vcl::TStream* stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                          bool preview) {
  ReadFlattened(stream, bitmap, params, progress, preview, [stream](TImageVect& vect) {
    {
      vcl::TDecodeBudget budget(StreamBytes(stream));
      if (!vect.LoadLayersAndObjectsFromStream(stream)) return false;
      TakeComposedLayers(vect, budget);
    }
    vect.FlattenLayers();
    return true;
  });
}

bool ReadLayersAndObjectsIntoView(TIEAttachedView* view, vcl::TStream* stream) {
  try {
    TImageVect* vect = VectOf(view);
    const std::shared_ptr<const bool> alive = vect->AliveFlag();
    return vect->LoadLayersAndObjectsFromStream(stream) && *alive;
  } catch (const vcl::Exception&) {
    return false;
  }
}

}  // namespace

void RegisterVectIOFormats() {
  TIEViewFormat objects;
  objects.FileType = kObjectsType;
  objects.Test = TryObjects;
  objects.Read = ReadObjects;
  objects.TakesView = TakesVectorView;
  objects.ReadIntoView = ReadObjectsIntoView;
  RegisterViewFormat(objects);

  TIEViewFormat both;
  both.FileType = kLayersAndObjectsType;
  both.Test = TryLayersAndObjects;
  both.Read = ReadLayersAndObjects;
  both.TakesView = TakesVectorView;
  both.ReadIntoView = ReadLayersAndObjectsIntoView;
  RegisterViewFormat(both);
}

}  // namespace imaging
