#include "imaging/view/view_io_formats.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/io/view_formats.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "imaging/view/image_view.h"
#include "imaging/view/layer.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

constexpr int32_t kLayersType = 26;

TImageView* ImageViewOf(TIEAttachedView* view) {
  return view ? dynamic_cast<TImageView*>(view->ViewComponent()) : nullptr;
}

bool TakesImageView(TIEAttachedView* view) { return ImageViewOf(view) != nullptr; }

bool TryLayers(vcl::TStream* stream, int32_t) { return IsLayersStream(stream); }

// The layers composed over the background into one picture, in a view of their own.
void ReadLayersComposed(vcl::TStream* stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                        bool preview) {
  TImageView view(nullptr);
  view.SetLegacyBitmap(false);
  ReadComposedPicture(bitmap, params, progress, preview, [&view, stream]() -> TIEBitmap* {
    vcl::TDecodeBudget budget(uint64_t(std::max<int64_t>(stream->Size(), 0)));
    if (!view.LoadLayersFromStream(stream)) return nullptr;
    TakeComposedLayers(view, budget);
    view.FlattenLayers();
    return view.GetIEBitmap();
  });
}

// False also when the view went in the load: its last update may free it after the layers
// are in.
bool ReadLayersIntoView(TIEAttachedView* attached, vcl::TStream* stream) {
  TImageView* view = ImageViewOf(attached);
  const std::shared_ptr<const bool> alive = view->AliveFlag();
  try {
    return view->LoadLayersFromStream(stream) && *alive;
  } catch (const vcl::Exception&) {
    return false;
  }
}

// ---- PSD layers ----

bool ClearViewLayers(TIEAttachedView* attached) { return ImageViewOf(attached)->ClearLayers(); }

// The layer's settings; its pixels go into the view's current bitmap.
void CopyPSDLayer(const TPSDLayer& source, TIELayer* layer) {
  layer->PosX = source.PosX;
  layer->PosY = source.PosY;
  layer->Transparency = source.Transparency;
  layer->Name = source.Name;
  layer->Visible = source.Visible;
  layer->Cropped = source.Cropped;
  layer->IsMask = source.IsMask;
  layer->Width = source.Width;
  layer->Height = source.Height;
  layer->UseResampleFilter = source.UseResampleFilter;
  layer->ResampleFilter = source.ResampleFilter;
}

// Adding a layer and making one current run the view's handlers (its update, the layer and
// change notices), which may free the view: each step ends the import when it went.
bool ImportPSDLayers(TIEAttachedView* attached, TPSDLayers& layers, bool replace, int32_t width, int32_t height) {
  TImageView* view = ImageViewOf(attached);
  if (!view) return false;
  if (layers.empty()) return true;
  const std::shared_ptr<const bool> alive = view->AliveFlag();
  int32_t index = replace ? 0 : view->AddLayer();
  if (!*alive || !view->SetLayersCurrent(index)) return false;
  if (layers[0].PosX != 0 || layers[0].PosY != 0) {
    // A first layer that does not start at the corner lies over a transparent background of
    // the file's size.
    TIELayer* background = view->GetLayer(index);
    background->ResetDefaults();
    background->VisibleBox = false;
    background->Locked = true;
    TIEBitmap* canvas = view->GetIEBitmap();
    canvas->Allocate(width, height, ie24RGB);
    canvas->Fill(0);
    canvas->GetAlphaChannel()->Fill(0);
    index = view->AddLayer();
    if (!*alive) return false;
  }
  for (size_t i = 0; i < layers.size(); ++i) {
    if (i > 0) index = view->AddLayer();
    if (!*alive || !view->SetLayersCurrent(index)) return false;
    CopyPSDLayer(layers[i], view->GetLayer(index));
    // The current layer's bitmap is the view's.
    if (layers[i].Bitmap) view->GetIEBitmap()->Assign(layers[i].Bitmap.get());
  }
  if (!view->SetLayersCurrent(0)) return false;
  view->Update();
  return *alive;
}

bool ExportPSDLayers(TIEAttachedView* attached, TPSDLayers& layers, TIEBitmap& merged) {
  TImageView* view = ImageViewOf(attached);
  if (!view) return true;
  // The composition of the visible layers over the background, in the first layer's pixel
  // format.
  TIEBitmap* base = view->LayersCurrent() == 0 ? view->GetIEBitmap() : view->GetLayer(0)->Bitmap();
  if (!base || base->IsEmpty()) return true;
  merged.Allocate(base->Width(), base->Height(), ie24RGB);
  merged.Fill(static_cast<double>(vcl::ColorToRGB(view->Background())));
  // A handler run by the composition may free the view: nothing more of it is read then.
  if (!view->RenderLayersTo(&merged)) return false;
  const int32_t current = view->LayersCurrent();
  for (int32_t i = 0; i < view->LayersCount(); ++i) {
    TIELayer* layer = view->GetLayer(i);
    TIEBitmap* pixels = i == current ? view->GetIEBitmap() : layer->Bitmap();
    TPSDLayer record;
    record.Bitmap = std::make_unique<TIEBitmap>();
    if (pixels) record.Bitmap->Assign(pixels);
    record.PosX = layer->PosX;
    record.PosY = layer->PosY;
    record.Transparency = layer->Transparency;
    record.Name = layer->Name;
    record.Visible = layer->Visible;
    record.Cropped = layer->Cropped;
    record.IsMask = layer->IsMask;
    record.Width = layer->Width;
    record.Height = layer->Height;
    record.UseResampleFilter = layer->UseResampleFilter;
    record.ResampleFilter = layer->ResampleFilter;
    layers.push_back(std::move(record));
  }
  if (!layers.empty() && layers[0].Bitmap && !merged.IsEmpty() &&
      merged.PixelFormat() != layers[0].Bitmap->PixelFormat())
    merged.ConvertTo(layers[0].Bitmap->PixelFormat());
  return true;
}

}  // namespace

uint64_t ComposedPictureBytes(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t row = (vcl::TDecodeBudget::MostFrom(uint64_t(width), 3) + 3) & ~uint64_t(3);
  return vcl::TDecodeBudget::MostFrom(row, uint64_t(height));
}

void TakeComposedLayers(TImageView& view, vcl::TDecodeBudget& budget) {
  struct TShown {
    int64_t area;    // the pixels the layer is shown over
    int64_t pixels;  // the pixels it holds
  };
  std::vector<TShown> shown;
  TIELayer* base = view.GetLayer(0);
  int64_t left = std::min<int64_t>(0, base->PosX), top = std::min<int64_t>(0, base->PosY);
  int64_t right = int64_t(base->PosX) + base->GetWidth(), bottom = int64_t(base->PosY) + base->GetHeight();
  for (int32_t i = 0; i < view.LayersCount(); ++i) {
    TIELayer* layer = view.GetLayer(i);
    if (i > 0 && !layer->Cropped) {
      left = std::min<int64_t>(left, layer->PosX);
      top = std::min<int64_t>(top, layer->PosY);
      right = std::max<int64_t>(right, int64_t(layer->PosX) + layer->GetWidth());
      bottom = std::max<int64_t>(bottom, int64_t(layer->PosY) + layer->GetHeight());
    }
    // The current layer's pixels are the view's bitmap.
    TIEBitmap* pixels = i == view.LayersCurrent() ? view.GetIEBitmap() : layer->Bitmap();
    shown.push_back({std::abs(int64_t(layer->GetWidth())) * std::abs(int64_t(layer->GetHeight())),
                     pixels ? int64_t(pixels->Width()) * pixels->Height() : 0});
  }
  const int64_t width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0 || width > kLargestComposedSide || height > kLargestComposedSide)
    throw vcl::EDecodeBudget("The layers compose into no picture a bitmap can hold");
  const int64_t picture = width * height;
  budget.SetOutputPixels(uint64_t(picture));
  // A layer stretched over more than it holds adds no data: what it fills beyond its pixels is
  // as empty as the background between layers.
  uint64_t filled = 0;
  for (const TShown& layer : shown) {
    filled = std::min<uint64_t>(filled + uint64_t(std::min(layer.area, layer.pixels)), uint64_t(picture));
    budget.Spend(uint64_t(std::min(layer.area, picture)));
  }
  budget.TakeFilled(ComposedPictureBytes(width, height), ComposedPictureBytes(int64_t(filled), 1),
                    "The composed layers");
}

void RegisterViewIOFormats() {
  TIEViewFormat layers;
  layers.FileType = kLayersType;
  layers.Test = TryLayers;
  layers.Read = ReadLayersComposed;
  layers.TakesView = TakesImageView;
  layers.ReadIntoView = ReadLayersIntoView;
  RegisterViewFormat(layers);

  TIEPSDLayerExchange psd;
  psd.TakesView = TakesImageView;
  psd.ClearLayers = ClearViewLayers;
  psd.ImportLayers = ImportPSDLayers;
  psd.ExportLayers = ExportPSDLayers;
  RegisterPSDLayerExchange(psd);
}

}  // namespace imaging
