// TForm1's result merged in two steps: a change of blend mode or opacity merges the rows the
// view shows first, and the rest only when something reads the whole result (a save, a copy,
// the transfer into the base) or the view is about to show other rows. At 100 megapixels the
// whole merge reads and writes more memory than an answer to a key may take; the rows the view
// shows, even at its fitting zoom, are a small part of them.
#include <algorithm>

#include "app/main_form.h"
#include "app/one_change.h"
#include "bitmap/engine/transfer.h"
#include "vcl/runtime/win.h"

namespace app {

TForm1::TMergeSources TForm1::CurrentMergeSources() {
  TMergeSources sources;
  sources.result = FlattenImg->Bitmap();
  sources.under = MergeImg->Bitmap();
  sources.overlay = WholeOverlay();
  sources.alpha = layerCopy_.maskInMerge ? layerCopy_.mask : nullptr;
  sources.resultPixels = sources.result->PixelStamp();
  sources.underPixels = sources.under->PixelStamp();
  if (sources.overlay) {
    sources.overlayPixels = sources.overlay->PixelStamp();
    sources.masterAlpha = sources.overlay->MasterAlpha();
    sources.drawMode = sources.overlay->DrawMode();
  }
  if (sources.alpha) sources.alphaPixels = sources.alpha->PixelStamp();
  sources.blendMode = BlendComboBox->ItemIndex();
  return sources;
}

TForm1::TViewGeometry TForm1::CurrentViewGeometry() {
  return {ImageView1->ViewX(), ImageView1->ViewY(), ImageView1->Zoom(), ImageView1->Width(), ImageView1->Height()};
}

std::vector<int32_t> TForm1::ViewRows(int32_t width, int32_t height) {
  // Only while the view shows the result as it stands, at this size, by its plain mapping of
  // rows (a filtered zoom reads neighbouring rows too), in one layer, and nothing else paints
  // from the whole result.
  imaging::TIEBitmap* shown = ImageView1->GetIEBitmap();
  const bool plainView = shownResult_ && shown == shownResult_.get() && shown->Width() == width &&
                         shown->Height() == height && ImageView1->HandleAllocated() &&
                         ImageView1->GetLayerCount() == 1 && ImageView1->ZoomFilter() == imaging::rfNone &&
                         !ImageView1->GetLayer(0)->UseResampleFilter;
  if (!plainView || FlattenImg->Visible() || FlattenImg->Layers()->Count() != 0) return {};
  std::vector<bool> shows(size_t(height), false);
  // Every row of the control, whatever its frame and bars take: the rows beyond the picture
  // fall on its edge rows.
  for (int32_t y = 0; y < ImageView1->Height(); ++y)
    shows[size_t(std::clamp(ImageView1->ClientToBitmapY(y), 0, height - 1))] = true;
  std::vector<int32_t> rows;
  for (int32_t r = 0; r < height; ++r)
    if (shows[size_t(r)]) rows.push_back(r);
  return rows;
}

bool TForm1::MergeViewRowsFirst(bitmap::TBitmap32* result, bitmap::TBitmap32* merged, bitmap::TBitmap32* overlay,
                                const bitmap::TBitmap32* alphaFrom) {
  const int32_t height = result->Height();
  const std::vector<int32_t> first = ViewRows(result->Width(), height);
  // Where the view shows most rows, merging the rest later saves too little to be worth it.
  if (first.empty() || first.size() * 2 > size_t(height)) return false;
  bitmap::TransferBlockOverRows(result, merged, overlay, overlay->DrawMode(), overlay->OnPixelCombine, first,
                                bitmap::TOtherRows::Undefined, alphaFrom);
  pendingMerge_.rowsLeft.clear();
  size_t next = 0;
  for (int32_t r = 0; r < height; ++r) {
    if (next < first.size() && first[next] == r)
      ++next;
    else
      pendingMerge_.rowsLeft.push_back(r);
  }
  return true;
}

void TForm1::NotePendingMerge() {
  // Taken after the merge's change was signalled: the result's stamp is the one it now has.
  pendingMerge_.sources = CurrentMergeSources();
  pendingMerge_.view = CurrentViewGeometry();
  pendingMerge_.active = true;
}

void TForm1::MakeResultWhole() {
  if (!pendingMerge_.active) return;
  bitmap::TBitmap32* result = FlattenImg->Bitmap();
  const bitmap::TColor32* shownBits = result->ReadBits();
  TPendingMerge pending = std::move(pendingMerge_);
  pendingMerge_ = {};
  try {
    if (CurrentMergeSources() == pending.sources) {
      bitmap::TBitmap32* overlay = WholeOverlay();
      AsOneChange(result, [&] {
        bitmap::TransferBlockOverRows(result, MergeImg->Bitmap(), overlay, overlay->DrawMode(), overlay->OnPixelCombine,
                                      pending.rowsLeft, bitmap::TOtherRows::Kept, pending.sources.alpha);
      });
    } else {
      // What the rows were merged from changed without a merge (a command that failed
      // halfway): the rows merged so far stand for nothing, and the whole result is merged
      // from what the slots hold now.
      RefreshSequence(false);
      return;
    }
  } catch (...) {
    // The rows still missing are merged at the next reading.
    if (!pendingMerge_.active) pendingMerge_ = std::move(pending);
    throw;
  }
  // The view must not read where the pixels were.
  if (result->ReadBits() != shownBits) ShowResult();
}

bitmap::TBitmap32* TForm1::WholeResult() {
  MakeResultWhole();
  return FlattenImg->Bitmap();
}

void TForm1::WatchViewForMissingRows() {
  // The view is about to show other rows: by a scroll or a zoom (before it paints them), or by
  // a size or a paint of another geometry than the merge saw.
  ImageView1->OnViewChanging = [this](vcl::TObject*, int32_t, double) { MakeResultWhole(); };
  viewRowsLink_ = ImageView1->WindowProc.Install(
      [this](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
        const bool showsRows = message.Msg == WM_SIZE || message.Msg == WM_PAINT;
        if (showsRows && pendingMerge_.active && !ComponentState().Contains(vcl::csDestroying) &&
            (message.Msg == WM_SIZE || !(CurrentViewGeometry() == pendingMerge_.view))) {
          try {
            MakeResultWhole();
          } catch (...) {
            vcl::Application->HandleException(this);
          }
        }
        next(message);
      },
      vcl::wlWindowProc);
}

}  // namespace app
