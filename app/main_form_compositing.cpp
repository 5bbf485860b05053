// TForm1's compositing: loading the three slots, the merge of the overlay over the base
// through one bitmap layer, the flatten, the hand-over to the result view, and the opacity,
// blend-mode, overlay-mode, mask-preset and transfer commands with the sequences they share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/immediate_repaint.h"
#include "app/main_form.h"
#include "app/one_change.h"
#include "app/picture_file_size.h"
#include "app/picture_memory.h"
#include "bitmap/engine/blend_modes.h"
#include "bitmap/engine/colour32.h"
#include "bitmap/engine/filters.h"
#include "bitmap/engine/parallel_rows.h"
#include "bitmap/engine/transfer.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/runtime/sysutils.h"

namespace app {

namespace {
// What "None (Clear)" fills a loaded mask with: intensity 248, so the overlay keeps 248/255
// of its strength.
constexpr bitmap::TColor32 kClearedMask = 0x00F8F8F8;
constexpr int kPresetCount = 5;
constexpr int kClearMaskItem = 5;

// Reads the file chosen for a slot. The picture loader takes an empty bitmap file for an empty
// picture; a slot refuses it as the loader refuses a damaged bitmap, before anything changes.
// No slot saves or draws its file again, only the pixels it takes: a JPEG picture keeps no
// copy of the file, and its decode never holds the whole file beside the picture.
void ReadSlotPicture(const std::u16string& file, vcl::TStream& opened, vcl::TPicture& picture) {
  opened.SetPosition(0);
  picture.LoadFromOpenFile(file, &opened, [](vcl::TGraphic& graphic) {
    if (auto* jpeg = dynamic_cast<vcl::TJPEGImage*>(&graphic)) jpeg->SetKeepsFile(false);
  });
  if (picture.Width() <= 0 || picture.Height() <= 0) throw vcl::EInvalidGraphic("Bitmap image is not valid");
}

// A slot takes the picture's pixels. A 32-bit bitmap file's fourth byte is alpha only where a
// program wrote one: many leave it unused, zero throughout, and such a picture kept as wholly
// clear would vanish from the merge. One with no alpha anywhere is taken as opaque.
void AssignSlotPicture(bitmap::TBitmap32* slot, vcl::TPicture& picture) {
  slot->Assign(&picture);
  const vcl::TGraphic* graphic = picture.Graphic();
  const bool plainBitmapFile = graphic && graphic->ClassType() == vcl::TBitmap::StaticClass();
  if (!plainBitmapFile || static_cast<const vcl::TBitmap*>(graphic)->PixelFormat() != vcl::pf32bit) return;
  if (slot->IsEmpty()) return;
  const bitmap::TColor32* pixels = slot->Bits();
  const size_t count = size_t(slot->Width()) * size_t(slot->Height());
  if (std::all_of(pixels, pixels + count, [](bitmap::TColor32 c) { return (c >> 24) == 0; })) slot->ResetAlpha();
}

// Runs a step of reading a slot's file: a refusal of the file names it, as a user who chose
// among many must see which one is refused, before the reader's reason. Memory a picture cannot
// have is said by the picture's size, a file that cannot be opened is named by its own message,
// and a load a reader abandons silently stays silent.
template <class TStep>
void NamingRefusedFile(const std::u16string& file, TStep&& step) {
  try {
    step();
  } catch (const vcl::EOutOfMemory&) {
    throw;
  } catch (const vcl::EFOpenError&) {
    throw;
  } catch (const vcl::EAbort&) {
    throw;
  } catch (const vcl::Exception& e) {
    throw vcl::EInvalidGraphic(u"Cannot load file \"" + vcl::WideFileNameForMessage(file) + u"\". " + e.WideMessage());
  }
}

// The settings a bitmap's copy takes over with its pixels.
void TakeCopySettings(bitmap::TBitmap32& copy, const bitmap::TBitmap32& source) {
  copy.SetDrawMode(source.DrawMode());
  copy.SetMasterAlpha(source.MasterAlpha());
  copy.SetStretchFilter(source.StretchFilter());
  copy.SetOuterColor(source.OuterColor());
}

// An image control repaints its whole picture for any alignment it is given: one it has
// already changes nothing it shows.
void AlignBitmap(bitmap::TImage32* image, bitmap::TBitmapAlign align) {
  if (image->BitmapAlign() != align) image->SetBitmapAlign(align);
}
}  // namespace

uint32_t TForm1::Opacity() { return static_cast<uint32_t>(OpacityBar->Position()); }

std::u16string TForm1::ChooseFile(vcl::TOpenDialog* dialog) {
  FocusView();
  if (!dialog->Execute()) return {};
  // The name as the user chose it: its code-page form may lack letters, or stand for another file.
  return dialog->WideFileName();
}

std::unique_ptr<TPictureHold> TForm1::ReadSlotFile(const std::u16string& file, vcl::TPicture& picture,
                                                   const TLoadPictures& pictures) {
  // Opened once: what is measured is what is decoded, whatever the name leads to meanwhile.
  vcl::TFileStream opened(file, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  // The limits are asked for the size the header declares before the decoder takes anything:
  // the decoded picture, at most 4 bytes a pixel, and the load's own pictures beside it.
  TPictureSize declared;
  NamingRefusedFile(file, [&] { declared = PictureFileSize(opened); });
  if (declared.width > 0) {
    TPictureHold guard(declared.width, declared.height);
    pictures(guard, declared.width, declared.height);
    guard.Bytes(uint64_t(declared.width) * uint64_t(declared.height) * 4);
    guard.Check();
  }
  // A decode that finds no memory for its picture is named as the guard names it.
  NamingRefusedFile(file, [&] {
    if (declared.width > 0)
      NamingShortMemory(declared.width, declared.height, [&] { ReadSlotPicture(file, opened, picture); });
    else
      ReadSlotPicture(file, opened, picture);
  });
  auto hold = std::make_unique<TPictureHold>(picture.Width(), picture.Height());
  // A JPEG file's rows were decoded into the storage the slot takes as they are (each load
  // asks for its slot's bitmap first).
  if (const auto* jpeg = dynamic_cast<const vcl::TJPEGImage*>(picture.Graphic()); jpeg && jpeg->HoldsDecodedSection())
    hold->AlreadyHad(picture.Width(), picture.Height());
  pictures(*hold, picture.Width(), picture.Height());
  hold->Take();
  return hold;
}

void TForm1::CopyBuffer(bitmap::TImage32* source, int32_t pictureWidth, int32_t pictureHeight,
                        bitmap::TBitmap32* dest) {
  bitmap::TBitmap32* buffer = source->Buffer();
  // A buffer keeps its size while its control shrinks a little (and a control keeps its size
  // when its bitmap empties): only the picture's own part of the buffer is copied.
  const int32_t width = std::clamp(pictureWidth, 0, buffer->Width());
  const int32_t height = std::clamp(pictureHeight, 0, buffer->Height());
  if (width == buffer->Width() && height == buffer->Height()) {
    dest->Assign(buffer);
    return;
  }
  bitmap::TBitmap32 cropped;
  cropped.SetSize(width, height);
  for (int32_t y = 0; y < cropped.Height(); ++y)
    std::memcpy(cropped.ScanLine(y), buffer->ScanLine(y), sizeof(bitmap::TColor32) * cropped.Width());
  TakeCopySettings(cropped, *buffer);
  dest->Assign(&cropped);
}

bitmap::TBitmap32& TForm1::Scratch(std::unique_ptr<bitmap::TBitmap32>& kept) {
  if (!kept) kept = std::make_unique<bitmap::TBitmap32>();
  // A fresh bitmap's settings each time: only the storage is kept.
  kept->SetDrawMode(bitmap::dmOpaque);
  kept->SetMasterAlpha(255);
  kept->SetStretchFilter(bitmap::sfNearest);
  kept->SetOuterColor(0);
  kept->OnPixelCombine = {};
  return *kept;
}

bitmap::TBitmap32* TForm1::MaskToCopyWith(bitmap::TBitmap32* source, int32_t width, int32_t height) {
  bitmap::TBitmap32* mask = MaskImg->Bitmap();
  // An opaque mask of the copy's size is laid over it 1:1 (see ApplyMaskToCopy): its intensity
  // can become the alpha while the pixels are copied, instead of in a second pass.
  const bool oneToOne = !mask->IsEmpty() && mask->DrawMode() == bitmap::dmOpaque && mask->Width() == width &&
                        mask->Height() == height && source->Width() == width && source->Height() == height;
  return oneToOne && mask != source ? mask : nullptr;
}

void TForm1::NoteMaskOnCopy(const bitmap::TBitmap32* maskSource, bool inMerge) {
  layerCopy_.masked = true;
  layerCopy_.maskInMerge = inMerge;
  layerCopy_.mask = maskSource;
  layerCopy_.maskStamp = maskSource->ChangeStamp();
  layerCopy_.maskPixelStamp = maskSource->PixelStamp();
}

bool TForm1::LayOutTiles(bitmap::TBitmap32* copy) {
  bitmap::TBitmap32* overlay = OverlayImg->Bitmap();
  const bitmap::TDrawMode drawMode = overlay->DrawMode();
  // An opaque overlay is copied as it is: its master alpha (the opacity) does not reach the
  // laid-out pixels.
  const TTileLayout wanted{overlay, overlay->PixelStamp(), drawMode, drawMode == bitmap::dmOpaque ? 255u : overlay->MasterAlpha(),
                           bitmap::ColorToColor32(TileImg->Color()), TileImg->Width(), TileImg->Height()};
  const bool current = layerCopy_.tiles && wanted == tileLayout_ && layerCopy_.copyStamp == copy->ChangeStamp() &&
                       copy->Width() == wanted.width && copy->Height() == wanted.height;
  if (!current) {
    layerCopy_ = {};
    // One change for the whole layout.
    AsOneChange(copy, [&] {
      copy->SetSize(wanted.width, wanted.height);
      // As the tile image paints a tiled bitmap: its background where the bitmap does not
      // cover it, then the bitmap at 1:1 from the top-left, tile after tile.
      copy->SetDrawMode(bitmap::dmOpaque);
      copy->SetMasterAlpha(255);
      copy->SetOuterColor(0);
      copy->OnPixelCombine = {};
      const int32_t w = overlay->Width(), h = overlay->Height();
      // An opaque overlay of the base's size is one tile, a plain copy of its pixels.
      bitmap::TBitmap32* mask = drawMode == bitmap::dmOpaque ? MaskToCopyWith(overlay, wanted.width, wanted.height) : nullptr;
      if (mask) {
        bitmap::CopyWithIntensityAsAlpha(copy, overlay, mask);
      } else {
        if (overlay->IsEmpty() || drawMode != bitmap::dmOpaque) copy->FillColor(wanted.background);
        if (!overlay->IsEmpty())
          for (int32_t y = 0; y < wanted.height; y += h)
            for (int32_t x = 0; x < wanted.width; x += w) overlay->DrawToRect(copy, bitmap::TRect{x, y, x + w, y + h});
      }
      if (mask) NoteMaskOnCopy(mask);
    });
    tileLayout_ = wanted;
    layerCopy_.tiles = true;
  }
  // The settings the laid-out overlay takes as the merge's source.
  copy->SetMasterAlpha(tileOpacity_);
  copy->SetOuterColor(0);
  copy->SetStretchFilter(bitmap::sfLanczos);
  return current;
}

void TForm1::DropTileLayout() {
  tileLayout_ = {};
  // The merge layer's copy holds the layout no longer: it is made again from the overlay.
  if (layerCopy_.tiles) layerCopy_ = {};
}

void TForm1::UpdateImgBtnClick(vcl::TObject*) {
  // The merge image holds exactly the one layer the merge rebuilds. Its bitmap is reused when
  // the overlay keeps its size: a new platform bitmap of a large picture costs far more than
  // copying the pixels into one that exists.
  bitmap::TLayerCollection* layers = MergeImg->Layers();
  auto* layer = layers->Count() == 1 ? dynamic_cast<bitmap::TBitmapLayer*>(layers->Items(0)) : nullptr;
  if (!layer) {
    layers->Clear();
    layer = layers->Add<bitmap::TBitmapLayer>();
  }
  bitmap::TBitmap32* maskSource = MaskImg->Bitmap();
  // A masked copy keeps the mask's alpha: without a mask it is made again from its source.
  if (layerCopy_.masked && maskSource->IsEmpty()) layerCopy_ = {};
  // A copy made anew holds no mask unless it was laid on while copying.
  if (OverlayImageMode->ItemIndex() != 0)
    LayOutTiles(layer->Bitmap());
  else
    SetLayerSource(layer, OverlayImg->Bitmap());
  bitmap::TBitmap32* overlay = layer->Bitmap();
  overlay->SetDrawMode(bitmap::dmCustom);
  overlay->OnPixelCombine = bitmap::BlendModeCombineEvent(BlendComboBox->ItemIndex());
  bitmap::TBitmap32* base = MergeImg->Bitmap();
  layer->SetLocation(bitmap::TFloatRect{0, 0, static_cast<float>(base->Width()), static_cast<float>(base->Height())});
  if (!maskSource->IsEmpty() && !MaskOnCopyCurrent(maskSource)) ApplyMaskToCopy(overlay, maskSource);
  // Taken after the mask: an opacity step or a blend change keeps the masked copy as it is.
  layerCopy_.copyStamp = overlay->ChangeStamp();
}

bool TForm1::MaskOnCopyCurrent(const bitmap::TBitmap32* maskSource) const {
  return layerCopy_.masked && layerCopy_.mask == maskSource && layerCopy_.maskStamp == maskSource->ChangeStamp() &&
         layerCopy_.maskPixelStamp == maskSource->PixelStamp();
}

void TForm1::ApplyMaskToCopy(bitmap::TBitmap32* overlay, bitmap::TBitmap32* maskSource) {
  // The mask laid over the overlay's own pixels: its intensity becomes their alpha. Only the
  // alpha changes, so a copy masked before takes a new mask without being copied again.
  // An opaque mask of the overlay's size would be drawn 1:1 as a plain copy of its pixels: its
  // own pixels serve, and no working bitmap of the picture's size is made.
  if (maskSource->DrawMode() == bitmap::dmOpaque && maskSource->Width() == overlay->Width() &&
      maskSource->Height() == overlay->Height()) {
    maskScratch_.reset();
    bitmap::IntensityToAlpha(overlay, maskSource);
  } else if (MaskFitsBands(maskSource, overlay)) {
    maskScratch_.reset();
    ApplyMaskInBands(overlay, maskSource);
  } else {
    bitmap::TBitmap32& mask = Scratch(maskScratch_);
    mask.SetSize(overlay->Width(), overlay->Height());
    // An opaque mask drawn over the whole working bitmap writes every pixel of it: only a mask
    // that blends needs the cleared bitmap under it.
    if (maskSource->DrawMode() != bitmap::dmOpaque) mask.FillColor(0);
    maskSource->DrawToRect(&mask, mask.BoundsRect());
    bitmap::IntensityToAlpha(overlay, &mask);
  }
  NoteMaskOnCopy(maskSource);
}

namespace {
// A band of the stretched mask stays below the size at which a drawing shares its rows out to
// the workers itself (the bands are shared out instead) and within the processor's cache.
int32_t MaskBandRows(int32_t width) { return std::max<int32_t>(1, int32_t(bitmap::kParallelPixels / 2 / std::max(width, 1))); }
}  // namespace

bool TForm1::MaskFitsBands(const bitmap::TBitmap32* maskSource, const bitmap::TBitmap32* overlay) const {
  // Only an opaque mask writes each band's pixels without reading them and without a combiner
  // of its own, which might not run on several threads at once. A mask 16 times a band's size
  // or more would be kept as a reduction band by band, pushing the thumbnails' out.
  const int64_t bandPixels = int64_t(overlay->Width()) * MaskBandRows(overlay->Width());
  return maskSource->DrawMode() == bitmap::dmOpaque && int64_t(maskSource->Width()) * maskSource->Height() < 16 * bandPixels;
}

TForm1::TRefreshSizes TForm1::RefreshSizes() const {
  const bitmap::TBitmap32 *base = MergeImg->Bitmap(), *overlay = OverlayImg->Bitmap(), *mask = MaskImg->Bitmap();
  return {base->Width(),  base->Height(),  overlay->Width(),
          overlay->Height(), mask->Width(), mask->Height(),
          mask->DrawMode() == bitmap::dmOpaque, OverlayImageMode->ItemIndex() != 0};
}

void TForm1::HoldRefresh(TPictureHold& hold, const TRefreshSizes& after) {
  const int32_t width = after.baseWidth, height = after.baseHeight;
  // The merge layer's copy: of the overlay, or of the tiles laid out over the base.
  bitmap::TLayerCollection* layers = MergeImg->Layers();
  auto* layer = layers->Count() == 1 ? dynamic_cast<bitmap::TBitmapLayer*>(layers->Items(0)) : nullptr;
  const int32_t copyWidth = after.tiled ? width : after.overlayWidth;
  const int32_t copyHeight = after.tiled ? height : after.overlayHeight;
  // Without tiles or a mask to lay on, the copy shares the overlay's pixels; a mask of its size
  // and the base's the merge lays on.
  const bool maskInMerge = !after.tiled && after.maskOpaque && after.maskWidth == copyWidth &&
                           after.maskHeight == copyHeight && copyWidth == width && copyHeight == height;
  if (after.tiled || (after.maskWidth > 0 && after.maskHeight > 0 && !maskInMerge))
    hold.Bitmap(layer ? layer->Bitmap() : nullptr, copyWidth, copyHeight);
  // The mask over the copy: its own pixels, bands of the copy's width, or a stretched whole.
  if (after.maskWidth > 0 && after.maskHeight > 0 && copyWidth > 0 && copyHeight > 0) {
    const bool oneToOne = after.maskOpaque && after.maskWidth == copyWidth && after.maskHeight == copyHeight;
    const int32_t bandRows = MaskBandRows(copyWidth);
    if (oneToOne) {
      // Its intensity is read in place.
    } else if (after.maskOpaque && int64_t(after.maskWidth) * after.maskHeight < 16 * int64_t(copyWidth) * bandRows) {
      const size_t workers = size_t(std::max(bitmap::ParallelRowThreads(), 1));
      for (size_t k = 0; k < workers; ++k)
        hold.Bitmap(k < maskBands_.size() ? maskBands_[k].get() : nullptr, copyWidth, bandRows);
    } else {
      hold.Bitmap(maskScratch_.get(), copyWidth, copyHeight);
    }
  }
  // The merge image's buffer and the result (which the view shows as it is).
  hold.Bitmap(MergeImg->Buffer(), width, height);
  hold.Bitmap(FlattenImg->Bitmap(), width, height);
  // The view sizes its selection mask (and alpha) to the result only when it is shown, after
  // the slots changed: that memory is had now, and kept for the view until the command ends.
  hold.Memory(
      ImageView1->PictureMemoryBytes(width, height),
      [this, width, height] { ImageView1->ReservePictureMemory(width, height); },
      [this] { ImageView1->DropPictureReservation(); });
}

std::unique_ptr<TPictureHold> TForm1::HoldRefresh(const TRefreshSizes& after,
                                                  const std::function<void(TPictureHold&)>& slots) {
  auto hold = std::make_unique<TPictureHold>(after.baseWidth, after.baseHeight);
  if (slots) slots(*hold);
  HoldRefresh(*hold, after);
  hold->Take();
  return hold;
}

void TForm1::ApplyMaskInBands(bitmap::TBitmap32* overlay, bitmap::TBitmap32* maskSource) {
  // The mask is drawn over the overlay's size a band of rows at a time, each band's intensity
  // becoming the alpha of the overlay's rows while the band is in the cache: the same pixels as
  // the whole stretched mask gives (a clipped drawing is exactly its part of the whole), without
  // a working bitmap of the picture's size. The band bitmaps are kept, one per worker.
  const int32_t width = overlay->Width(), height = overlay->Height();
  const int32_t bandRows = MaskBandRows(width);
  const size_t workers = size_t(std::max(bitmap::ParallelRowThreads(), 1));
  if (maskBands_.size() != workers) maskBands_.resize(workers);
  for (auto& band : maskBands_) {
    if (!band) band = std::make_unique<bitmap::TBitmap32>();
    band->SetSize(width, bandRows);
  }
  std::vector<bitmap::TBitmap32*> free;
  for (auto& band : maskBands_) free.push_back(band.get());
  overlay->OwnStorage();  // here, not on the first worker to write
  std::mutex freeLock;
  GdiFlush();
  const bitmap::TRect whole{0, 0, width, height};
  const int32_t bands = (height + bandRows - 1) / bandRows;
  bitmap::ParallelRows(
      bands,
      [&](int32_t first, int32_t end) {
        bitmap::TBitmap32* band = nullptr;
        {
          std::lock_guard<std::mutex> hold(freeLock);
          if (!free.empty()) {
            band = free.back();
            free.pop_back();
          }
        }
        // More workers than when the bands were made (the processors allowed changed): one of
        // its own for this share.
        std::unique_ptr<bitmap::TBitmap32> extra;
        if (!band) {
          extra = std::make_unique<bitmap::TBitmap32>();
          extra->SetSize(width, bandRows);
          band = extra.get();
        }
        vcl::TScopeExit giveBack([&] {
          if (extra) return;
          std::lock_guard<std::mutex> hold(freeLock);
          free.push_back(band);
        });
        for (int32_t b = first; b < end; ++b) {
          const int32_t top = b * bandRows, rows = std::min(bandRows, height - top);
          bitmap::TransferRect(band, bitmap::TRect{whole.Left, whole.Top - top, whole.Right, whole.Bottom - top},
                               bitmap::TRect{0, 0, width, rows}, maskSource, maskSource->BoundsRect(),
                               maskSource->StretchFilter(), bitmap::dmOpaque, {});
          for (int32_t y = 0; y < rows; ++y) {
            bitmap::TColor32* d = overlay->ScanLine(top + y);
            bitmap::IntensityAsAlphaRun(d, d, band->ScanLine(y), size_t(width));
          }
        }
      },
      1);
  overlay->Changed();
}

bool TForm1::SetLayerSource(bitmap::TBitmapLayer* layer, bitmap::TBitmap32* source) {
  bitmap::TBitmap32* copy = layer->Bitmap();
  const bool current = layerCopy_.source == source && layerCopy_.sourceStamp == source->ChangeStamp() &&
                       layerCopy_.copyStamp == copy->ChangeStamp() && copy->Width() == source->Width() &&
                       copy->Height() == source->Height();
  auto takeSettings = [&] {
    // The settings a copy takes over with the pixels.
    copy->SetMasterAlpha(source->MasterAlpha());
    copy->SetOuterColor(source->OuterColor());
    copy->SetStretchFilter(source->StretchFilter());
  };
  bitmap::TBitmap32* mask = MaskToCopyWith(source, source->Width(), source->Height());
  // A mask of the overlay's size over a base of that size too is laid on by the merge, in its
  // pass over the rows: the layer shares the overlay's pixels, and no copy of the picture's
  // size is made.
  const bitmap::TBitmap32* base = MergeImg->Bitmap();
  if (mask && base->Width() == source->Width() && base->Height() == source->Height() &&
      MergeImg->Width() == base->Width() && MergeImg->Height() == base->Height() &&
      base->DrawMode() == bitmap::dmOpaque) {
    if (current && copy->ReadBits() == source->ReadBits()) {
      takeSettings();
    } else {
      layerCopy_ = {};
      layer->SetBitmap(source);
    }
    NoteMaskOnCopy(mask, true);
  } else if (current) {
    takeSettings();
    // A mask the merge laid on is laid on the copy now, if any is.
    if (layerCopy_.maskInMerge) layerCopy_.masked = layerCopy_.maskInMerge = false;
  } else if (mask) {
    layerCopy_ = {};
    // As the copy would be made, with the mask laid on in the same pass.
    AsOneChange(copy, [&] {
      bitmap::CopyWithIntensityAsAlpha(copy, source, mask);
      TakeCopySettings(*copy, *source);
    });
    NoteMaskOnCopy(mask);
  } else {
    layerCopy_ = {};
    layer->SetBitmap(source);
  }
  layerCopy_.source = source;
  layerCopy_.sourceStamp = source->ChangeStamp();
  layerCopy_.tiles = false;
  return current;
}

void TForm1::FlattenBtnClick(vcl::TObject*) {
  bitmap::TBitmap32* result = FlattenImg->Bitmap();
  // Without layers the paint stages draw an opaque bitmap onto a copy of itself at 1:1: the
  // picture already is its flattened self, and two copies of a large picture are saved.
  if (FlattenImg->Layers()->Count() == 0 && result->DrawMode() == bitmap::dmOpaque) return;
  MakeResultWhole();
  const int32_t width = result->Width(), height = result->Height();
  bitmap::TBitmap32& flattened = Scratch(flattenScratch_);
  flattened.SetSize(width, height);
  static_cast<bitmap::TCustomImage32*>(FlattenImg)->PaintTo(&flattened, bitmap::TRect{0, 0, width, height});
  FlattenImg->Layers()->Clear();
  result->Assign(&flattened);
}

void TForm1::RefreshSequence(bool focusView, TMergeExtent extent) {
  try {
    UpdateImgBtn->Click();
    MergeIntoResult(extent);
    FlattenBtn->Click();
    RepaintNow(FlattenImg);
  } catch (...) {
    // A step that failed may have moved the result's pixels: the view must not keep reading
    // where they were. The step's own error is the one told.
    try {
      ShowResult();
    } catch (...) {
    }
    throw;
  }
  ShowResult();
  if (focusView) FocusView();
}

void TForm1::ShowResult() {
  bitmap::TBitmap32* result = FlattenImg->Bitmap();
  if (result->IsEmpty()) {
    if (shownResult_) {
      ImageView1->AttachExternalBitmap(nullptr);
      shownResult_.reset();
    }
    ImageView1->Update();
    return;
  }
  if (!shownResult_) shownResult_ = std::make_unique<imaging::TIEBitmap>();
  // The result's rows run top-down, each of its width in 32-bit pixels, as the view reads them.
  // The view only reads them: a write into the picture it shows would reach every bitmap that
  // shares the result's pixels.
  shownResult_->AttachMemory(const_cast<bitmap::TColor32*>(result->ReadBits()), result->Width(), result->Height(),
                             imaging::ie32RGB, false, true);
  ImageView1->AttachExternalBitmap(shownResult_.get());
}

bitmap::TBitmap32* TForm1::WholeOverlay() {
  bitmap::TBitmap32* merged = MergeImg->Bitmap();
  bitmap::TLayerCollection* layers = MergeImg->Layers();
  auto* layer = layers->Count() == 1 ? dynamic_cast<bitmap::TBitmapLayer*>(layers->Items(0)) : nullptr;
  if (!layer || !(layer->Options() & bitmap::loVisible) || merged->DrawMode() != bitmap::dmOpaque) return nullptr;
  bitmap::TBitmap32* overlay = layer->Bitmap();
  const bitmap::TFloatRect& at = layer->Location();
  const bool whole = overlay->Width() == merged->Width() && overlay->Height() == merged->Height() && at.Left == 0 &&
                     at.Top == 0 && at.Right == float(merged->Width()) && at.Bottom == float(merged->Height());
  return whole && overlay != merged ? overlay : nullptr;
}

void TForm1::MergeIntoResult(TMergeExtent extent) {
  // A merge begun again: the rows an earlier one left are made by this one.
  pendingMerge_ = {};
  bitmap::TBitmap32* merged = MergeImg->Bitmap();
  // The merged picture has the base's size.
  const int32_t width = merged->Width(), height = merged->Height();
  bitmap::TBitmap32* buffer = MergeImg->Buffer();
  // The merge image lies behind the view and only this sequence reads its buffer: while that
  // buffer is exactly the merged picture, the merge is painted straight into the result, which
  // saves copying the whole picture. The merge image paints itself as before when shown.
  if (width <= 0 || height <= 0 || MergeImg->Width() != width || MergeImg->Height() != height) {
    if (layerCopy_.maskInMerge) LayMaskOnCopy();
    RepaintNow(MergeImg);
    CopyBuffer(MergeImg, width, height, FlattenImg->Bitmap());
    return;
  }
  bitmap::TBitmap32* result = FlattenImg->Bitmap();
  bitmap::TBitmap32* overlay = WholeOverlay();
  const bool onePass = overlay && overlay != result && merged != result;
  // The merge lays its mask on only where it makes the result in one pass (as the copy's
  // source decided); should the merge image paint itself, the copy takes the mask first.
  if (layerCopy_.maskInMerge && !onePass) LayMaskOnCopy();
  const bitmap::TBitmap32* alphaFrom = layerCopy_.maskInMerge ? layerCopy_.mask : nullptr;
  if (!onePass && merged->DrawMode() == bitmap::dmOpaque && NothingOverBase()) {
    // The merge image's paint stages come to a copy of the base, which covers the picture: the
    // result shares the base's pixels until either is written.
    AsOneChange(result, [&] {
      result->Assign(merged);
      TakeCopySettings(*result, *buffer);
    });
    return;
  }
  // The view's rows first only where the result keeps its size: a result of a new size is
  // shown at a zoom and origin of its own.
  const bool viewRowsFirst = extent == TMergeExtent::ViewRowsFirst && onePass && result->Width() == width &&
                             result->Height() == height;
  bool partial = false;
  // One change for the whole paint.
  AsOneChange(result, [&] {
    result->SetSize(width, height);
    // The base covers the picture and the overlay lies on it 1:1: the merge image's paint
    // stages come to copying the base and drawing the overlay over it, which one pass does.
    if (onePass) {
      partial = viewRowsFirst && MergeViewRowsFirst(result, merged, overlay, alphaFrom);
      if (!partial)
        bitmap::TransferBlockOver(result, merged, overlay, overlay->DrawMode(), overlay->OnPixelCombine, {}, alphaFrom);
    } else {
      static_cast<bitmap::TCustomImage32*>(MergeImg)->PaintTo(result, bitmap::TRect{0, 0, width, height});
    }
    // The settings the buffer's copy took over.
    TakeCopySettings(*result, *buffer);
  });
  if (partial) NotePendingMerge();
}

bool TForm1::NothingOverBase() {
  bitmap::TLayerCollection* layers = MergeImg->Layers();
  if (layers->Count() == 0) return true;
  auto* layer = layers->Count() == 1 ? dynamic_cast<bitmap::TBitmapLayer*>(layers->Items(0)) : nullptr;
  return layer && (layer->Bitmap()->IsEmpty() || !(layer->Options() & bitmap::loVisible));
}

void TForm1::LayMaskOnCopy() {
  bitmap::TLayerCollection* layers = MergeImg->Layers();
  auto* layer = layers->Count() == 1 ? dynamic_cast<bitmap::TBitmapLayer*>(layers->Items(0)) : nullptr;
  if (!layer) return;
  bitmap::TBitmap32* copy = layer->Bitmap();
  AsOneChange(copy, [&] { bitmap::CopyWithIntensityAsAlpha(copy, OverlayImg->Bitmap(), MaskImg->Bitmap()); });
  layerCopy_.maskInMerge = false;
  layerCopy_.copyStamp = copy->ChangeStamp();
}

void TForm1::OpacitySequence() {
  // The overlay and the laid-out tiles each show the opacity.
  const uint32_t opacity = Opacity();
  // Only the overlay's master alpha moves, which the merge takes over without its pixels: a
  // merge layer copy that was current stays so.
  bitmap::TBitmap32* overlay = OverlayImg->Bitmap();
  const bool copyCurrent = layerCopy_.source == overlay && layerCopy_.sourceStamp == overlay->ChangeStamp();
  const bool opacityMoved = overlay->MasterAlpha() != opacity;
  overlay->SetMasterAlpha(opacity);
  if (copyCurrent) layerCopy_.sourceStamp = overlay->ChangeStamp();
  // The overlay's thumbnail shows the opacity: it is painted again when the opacity moved or
  // its buffer is out of date. A change of overlay mode or a load of the base, which run this
  // too, would otherwise repaint the same thumbnail from the whole overlay picture.
  if (opacityMoved || !OverlayImg->BufferValid()) RepaintNow(OverlayImg);
  // The tiled merge lays the overlay out with it (only where the overlay's draw mode blends
  // does the opacity reach the laid-out pixels).
  tileOpacity_ = opacity;
}

void TForm1::OverlayModeSequence(bool baseVariant) {
  if (OverlayImageMode->ItemIndex() == 0) {
    OverlayImg->SetScaleMode(bitmap::smResize);
    AlignBitmap(OverlayImg, bitmap::baCenter);
    DropTileLayout();
    TileImg->SetScaleMode(bitmap::smResize);
    AlignBitmap(TileImg, bitmap::baCenter);
  }
  if (OverlayImageMode->ItemIndex() == 1) {
    if (baseVariant) AlignBitmap(OverlayImg, bitmap::baTile);
    AlignBitmap(TileImg, bitmap::baTile);
    OverlayImg->SetScaleMode(bitmap::smResize);
    // 1:1, tiled from the top-left over the base's size.
    TileImg->SetScaleMode(bitmap::smNormal);
  }
}

void TForm1::ZoomDecision() {
  imaging::TIEBitmap* shown = ImageView1->GetIEBitmap();
  // The second test decides: an image wider but not taller than the view ends at 100 %.
  if (ImageView1->Width() < shown->Width())
    ImageView1->Fit();
  else
    ImageView1->SetZoom(100);
  if (ImageView1->Height() < shown->Height())
    ImageView1->Fit();
  else
    ImageView1->SetZoom(100);
}

void TForm1::SizeWorkingImages() {
  FlattenImg->SetScale(1.0f);
  // Width and height in one step: a buffer is sized for each step, and an in-between size is
  // memory the command did not have beforehand.
  FlattenImg->SetBounds(FlattenImg->Left(), FlattenImg->Top(), MergeImg->Width(), MergeImg->Height());
  RepaintNow(FlattenImg);
  TileImg->SetBounds(TileImg->Left(), TileImg->Top(), BaseImg->Bitmap()->Width(), BaseImg->Bitmap()->Height());
}

void TForm1::HoldWorkingImages(TPictureHold& hold, int32_t width, int32_t height) {
  // Their buffers take the controls' sizes.
  hold.Bitmap(FlattenImg->Buffer(), width, height);
  hold.Bitmap(TileImg->Buffer(), width, height);
}

void TForm1::BaseBtnClick(vcl::TObject*) {
  const std::u16string file = ChooseFile(OpenDialogBase);
  if (!file.empty()) LoadBase(file);
}

void TForm1::LoadBase(const std::string& file) { LoadBase(vcl::AnsiToUtf16(file)); }

void TForm1::LoadBase(const std::u16string& file) {
  // Read once, and every picture the load makes had, before any slot changes: a file the loader
  // rejects, or one memory cannot hold, leaves everything as it was.
  vcl::TPicture picture;
  const auto hold = ReadSlotFile(file, picture, [this](TPictureHold& pictures, int32_t width, int32_t height) {
    // The merge image shares the slot's picture.
    pictures.Bitmap(BaseImg->Bitmap(), width, height);
    HoldWorkingImages(pictures, width, height);
    TRefreshSizes after = RefreshSizes();
    after.baseWidth = width;
    after.baseHeight = height;
    HoldRefresh(pictures, after);
  });
  AssignSlotPicture(BaseImg->Bitmap(), picture);
  MergeStartsAsBase();
  NewWidthSpin->SetValue(BaseImg->Bitmap()->Width());
  NewHeightSpin->SetValue(BaseImg->Bitmap()->Height());
  SizeWorkingImages();
  OverlayModeSequence(true);
  OpacitySequence();
  SetResultButtons(true);
  SetZoomButtons(true);
  RefreshSequence(false);
  ZoomDecision();
  FocusView();
}

void TForm1::OverlayBtnClick(vcl::TObject*) {
  const std::u16string file = ChooseFile(OpenDialogOverlay);
  if (!file.empty()) LoadOverlay(file);
}

void TForm1::LoadOverlay(const std::string& file) { LoadOverlay(vcl::AnsiToUtf16(file)); }

void TForm1::LoadOverlay(const std::u16string& file) {
  // Loading keeps the overlay bitmap's settings, its master alpha (the opacity) among them.
  vcl::TPicture picture;
  const auto hold = ReadSlotFile(file, picture, [this](TPictureHold& pictures, int32_t width, int32_t height) {
    pictures.Bitmap(OverlayImg->Bitmap(), width, height);
    TRefreshSizes after = RefreshSizes();
    after.overlayWidth = width;
    after.overlayHeight = height;
    after.tiled = false;
    HoldRefresh(pictures, after);
  });
  AssignSlotPicture(OverlayImg->Bitmap(), picture);
  // A new overlay is never tiled: its layout waits until it is.
  DropTileLayout();
  // From "Tile Image" this runs OverlayImageModeClick through the group's click.
  OverlayImageMode->SetItemIndex(0);
  RefreshSequence(true);
}

void TForm1::MaskBtnClick(vcl::TObject*) {
  const std::u16string file = ChooseFile(OpenDialogMask);
  if (!file.empty()) LoadMask(file);
}

void TForm1::LoadMask(const std::string& file) { LoadMask(vcl::AnsiToUtf16(file)); }

void TForm1::LoadMask(const std::u16string& file) {
  vcl::TPicture picture;
  const auto hold = ReadSlotFile(file, picture, [this](TPictureHold& pictures, int32_t width, int32_t height) {
    pictures.Bitmap(MaskImg->Bitmap(), width, height);
    TRefreshSizes after = RefreshSizes();
    after.maskWidth = width;
    after.maskHeight = height;
    HoldRefresh(pictures, after);
  });
  AssignSlotPicture(MaskImg->Bitmap(), picture);
  RefreshSequence(true);
  MaskGradCombo->SetItemIndex(-1);
  MaskGradCombo->SetText("Select ...");
  maskPresetShown_ = -1;
}

void TForm1::MergeStartsAsBase() {
  // The merge image takes the base slot's pixels, keeping its own settings, as one change. It
  // shares them with the slot until either is written: a picture's file is read and decoded
  // once, for the slot, and the two hold one picture.
  bitmap::TBitmap32* merge = MergeImg->Bitmap();
  bitmap::TBitmap32 settings;
  TakeCopySettings(settings, *merge);
  AsOneChange(merge, [&] {
    vcl::TScopeExit keepSettings([&] { TakeCopySettings(*merge, settings); });
    merge->Assign(BaseImg->Bitmap());
  });
}

bool TForm1::Loading() const { return ComponentState().Contains(vcl::csLoading); }

void TForm1::RestoreChoice(const std::function<void()>& restore) {
  restoringChoice_ = true;
  vcl::TScopeExit done([this] { restoringChoice_ = false; });
  restore();
}

void TForm1::OverlayImageModeClick(vcl::TObject*) {
  if (Loading() || restoringChoice_) return;
  TRefreshSizes after = RefreshSizes();
  after.tiled = OverlayImageMode->ItemIndex() != 0;
  std::unique_ptr<TPictureHold> hold;
  try {
    hold = HoldRefresh(after);
  } catch (const vcl::EOutOfMemory&) {
    // The tile image is aligned to tile only while the overlay is tiled.
    RestoreChoice([this] { OverlayImageMode->SetItemIndex(TileImg->BitmapAlign() == bitmap::baTile ? 1 : 0); });
    throw;
  }
  OverlayModeSequence(false);
  OpacitySequence();
  RefreshSequence(!HoldsKeys(OverlayImageMode));
}

void TForm1::OpacityBarChange(vcl::TObject*) {
  if (Loading()) return;
  const auto hold = HoldRefresh(RefreshSizes());
  OpacitySequence();
  const uint32_t opacity = Opacity();
  // The readout counts transparency: "0%" at full opacity.
  const int transparency = static_cast<int>(std::nearbyint((255.0 - opacity) * 100.0 / 255.0));
  OpacityPercentage->SetCaption(vcl::IntToStr(transparency) + "%");
  // A held or repeated arrow key moves the bar step by step.
  RefreshSequence(!HoldsKeys(OpacityBar), TMergeExtent::ViewRowsFirst);
}

void TForm1::BlendComboBoxChange(vcl::TObject*) {
  if (Loading()) return;
  const auto hold = HoldRefresh(RefreshSizes());
  RefreshSequence(!HoldsKeys(BlendComboBox), TMergeExtent::ViewRowsFirst);
}

void TForm1::MaskGradComboChange(vcl::TObject*) {
  if (Loading() || restoringChoice_) return;
  const int item = MaskGradCombo->ItemIndex();
  const bool preset = item >= 0 && item < kPresetCount;
  TRefreshSizes after = RefreshSizes();
  if (preset) {
    const bitmap::TBitmap32* gradient = GradientList->GetBitmap(item);
    after.maskWidth = gradient->Width();
    after.maskHeight = gradient->Height();
    after.maskOpaque = gradient->DrawMode() == bitmap::dmOpaque;
  }
  std::unique_ptr<TPictureHold> hold;
  try {
    hold = HoldRefresh(after, [&](TPictureHold& pictures) {
      if (preset) pictures.Bitmap(MaskImg->Bitmap(), after.maskWidth, after.maskHeight);
      // A mask that shares its pixels (with a preset) is filled in a picture of its own.
      if (item == kClearMaskItem) pictures.Bitmap(MaskImg->Bitmap(), after.maskWidth, after.maskHeight);
    });
  } catch (const vcl::EOutOfMemory&) {
    RestoreChoice([this] {
      MaskGradCombo->SetItemIndex(maskPresetShown_);
      if (maskPresetShown_ < 0) MaskGradCombo->SetText("Select ...");
    });
    throw;
  }
  maskPresetShown_ = item;
  // A preset brings its own stretch filter (nearest), which stays on the mask from then on.
  if (preset) MaskImg->SetBitmap(GradientList->GetBitmap(item));
  if (item == kClearMaskItem) MaskImg->Bitmap()->FillColor(kClearedMask);
  RefreshSequence(!HoldsKeys(MaskGradCombo));
}

vcl::TWindowProcLink TForm1::ChooseEndsByKeys(skin::TsComboBox* list) {
  return list->WindowProc.Install(
      [list](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
        // Every key given to the box or its edit comes to the box as a child key first.
        const bool endKey = message.Msg == vcl::CM_CHILDKEY && (message.WParam == VK_HOME || message.WParam == VK_END);
        const int count = list->Items()->Count();
        if (!endKey || count == 0 || list->DroppedDown() || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0 ||
            GetKeyState(VK_MENU) < 0) {
          next(message);
          return;
        }
        message.Result = 1;
        const int item = message.WParam == VK_HOME ? 0 : count - 1;
        if (list->ItemIndex() == item) return;
        list->SetItemIndex(item);
        vcl::FireEvent(list->OnChange, list);
      },
      vcl::wlWindowProc);
}

void TForm1::TransferBtnClick(vcl::TObject*) {
  bitmap::TBitmap32* result = FlattenImg->Bitmap();
  TRefreshSizes after = RefreshSizes();
  after.baseWidth = result->Width();
  after.baseHeight = result->Height();
  // The base and the merge image share the result's pixels, and the result, written by the
  // refresh, takes a picture of its own.
  const auto hold = HoldRefresh(after, [&](TPictureHold& pictures) {
    pictures.Bitmap(nullptr, after.baseWidth, after.baseHeight);
  });
  // The base takes the whole result.
  MakeResultWhole();
  BaseImg->SetBitmap(FlattenImg->Bitmap());
  RepaintNow(BaseImg);
  MergeImg->SetBitmap(FlattenImg->Bitmap());
  RepaintNow(MergeImg);
  RefreshSequence(true);
}

}  // namespace app
