#include "imaging/model/routines/resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/model/routines/work_buffers.h"
#include "imaging/model/routines/resample_fast.h"
#include "imaging/model/routines/resample_filters.h"
#include "imaging/model/routines/resample_interpolated.h"
#include "imaging/model/routines/resample_projection.h"
#include "imaging/model/routines/resample_rows.h"
#include "imaging/model/routines/resample_strips.h"
#include "imaging/model/routines/row_bands.h"
#include "vcl/runtime/parallel_bands.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

void CheckFilter(TResampleFilter filter) {
  if (filter <= rfNone || filter > rfProjectWB)
    throw vcl::EInvalidArgument("The resampling filter has no kernel; copy by nearest neighbour instead");
}

void CheckBitmaps(TIEBitmap* source, TIEBitmap* dest) {
  if (!source || !dest) throw vcl::EInvalidArgument("Resampling needs a source and a destination bitmap");
}

// Reports p when it differs from the last value reported. Once the sender has gone the work
// is to end: Stopped() holds from then on (read by any thread, set on the calling one).
class TProgressReporter {
 public:
  explicit TProgressReporter(TProgressSink* sink) : sink_(sink && sink->Assigned() ? sink : nullptr) {}
  bool Assigned() const { return sink_ != nullptr; }
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // False once the sender has gone.
  bool Report(int32_t percent) {
    if (!sink_ || Stopped()) return !Stopped();
    if (percent == last_) return true;
    last_ = percent;
    if (!sink_->Report(percent)) stopped_.store(true, std::memory_order_relaxed);
    return !Stopped();
  }

 private:
  TProgressSink* sink_;
  int32_t last_ = -1;
  std::atomic<bool> stopped_{false};
};

// The kernel-table path on a 24-bit source, in bands of destination rows on the runtime's
// worker threads (on the calling thread alone when either bitmap lives in a temporary file:
// the file's row views are then never mapped by two threads). Progress runs over srcH + dstH
// steps, one for each source row filtered and each destination row made, whichever thread did
// it. The handler may free the source: on the calling thread alone it is told as the work goes
// and the rows end at once when the sender has gone; with other threads at work it is told
// only between rounds of bands, none running, and no round starts once the sender has gone.
void KernelResample24(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter, TProgressSink* sink) {
  const int32_t srcW = source->Width(), srcH = source->Height();
  const int32_t dstW = dest->Width(), dstH = dest->Height();
  if (dstW < 1 || dstH < 1) return;
  const double factor = 100.0 / (srcH + dstH + 0.5);
  TProgressReporter progress(sink);
  const TContributorTable columns(srcW, dstW, filter);
  const TContributorTable rows(srcH, dstH, filter);
  const THorizontalResampler horizontal(columns, 3, TZeroWeightRule::AsWeight256);
  const TResampleStripPlan plan{srcW, dstW, 3, &horizontal, &rows};
  const size_t rowBytes = size_t(srcW) * 3;
  const bool inFile = source->Location() == ieFile || dest->Location() == ieFile;
  // Reports wait for the end of each round when other threads work on bands.
  const bool inRounds = progress.Assigned() && !inFile && vcl::ParallelRowThreads() > 1;
  // Bands share the source rows at their edges, so the rows read may pass srcH a little.
  std::atomic<int32_t> rowsRead{0}, rowsDone{0};
  auto report = [&] {
    const int32_t steps = std::min(rowsRead.load(), srcH) + rowsDone.load();
    return progress.Report(static_cast<int32_t>(factor * steps));
  };
  // A row is read only while the sender lives: the handler may have freed the source with it.
  auto readAndReport = [&](const uint8_t* const* row, uint8_t* line) {
    if (progress.Stopped()) {
      std::memset(line, 0, rowBytes);
      return;
    }
    std::memcpy(line, *row, rowBytes);
    rowsRead.fetch_add(1);
    if (progress.Assigned() && !inRounds) report();
  };
  auto stripDone = [&](int32_t& k0, int32_t k1) {
    rowsDone.fetch_add(k1 - std::exchange(k0, k1));
    if (progress.Assigned() && !inRounds) report();
    return !progress.Stopped();
  };

  if (inFile) {
    int32_t k0 = 0;
    ResampleStrips(
        plan, 0, dstH,
        [&](int32_t y, uint8_t* line) {
          const uint8_t* row = progress.Stopped() ? nullptr : static_cast<const uint8_t*>(source->GetScanline(y));
          readAndReport(&row, line);
        },
        [&](int32_t k) { return static_cast<uint8_t*>(dest->GetScanline(k)); }, [](int32_t, uint8_t*) {},
        [&](int32_t k1) { return stripDone(k0, k1); });
  } else {
    // Rows of bitmaps in memory are fixed addresses: fetched here, the workers never call
    // into the bitmaps.
    std::vector<const uint8_t*> sourceRows(srcH);
    for (int32_t y = 0; y < srcH; ++y) sourceRows[y] = static_cast<const uint8_t*>(source->GetScanline(y));
    std::vector<uint8_t*> destRows(dstH);
    for (int32_t k = 0; k < dstH; ++k) destRows[k] = static_cast<uint8_t*>(dest->GetScanline(k));
    auto band = [&](int32_t first, int32_t end) {
      int32_t k0 = first;
      ResampleStrips(
          plan, first, end, [&](int32_t y, uint8_t* line) { readAndReport(&sourceRows[y], line); },
          [&](int32_t k) { return destRows[k]; }, [](int32_t, uint8_t*) {},
          [&](int32_t k1) { return stripDone(k0, k1); });
    };
    if (inRounds)
      RunRowRounds(dstH, kResampleStripRows, band, report);
    else
      vcl::ParallelRows(dstH, band, kResampleStripRows);
  }
  if (progress.Stopped()) return;
  progress.Report(static_cast<int32_t>((int64_t(srcH) + dstH) * factor));
}

// The kernel-table algorithm on one 8-bit channel, on the calling thread: readRow(y, buffer)
// fills a source row, writeRow(k, grey) takes a destination row.
template <class ReadRow, class WriteRow>
void KernelResampleOneChannel(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, TResampleFilter filter,
                              ReadRow readRow, WriteRow writeRow) {
  if (dstW < 1 || dstH < 1) return;
  const TContributorTable columns(srcW, dstW, filter);
  const TContributorTable rows(srcH, dstH, filter);
  const THorizontalResampler horizontal(columns, 1, TZeroWeightRule::UnsignedShift);
  const TResampleStripPlan plan{srcW, dstW, 1, &horizontal, &rows};
  TWorkRows out(dstW, 1);
  ResampleStrips(
      plan, 0, dstH, readRow, [&](int32_t) { return out.Row(0); }, writeRow, [](int32_t) {});
}

bool TooSmallForKernel(TIEBitmap* source) {
  const int32_t w = source->Width(), h = source->Height();
  return w == 0 || h == 0 || (w < 2 && h < 2);
}

}  // namespace

int32_t ResampleWorkerCount(TIEBitmap* source24) {
  if (source24->Location() == ieFile) return 1;
  return std::max(vcl::ParallelRowThreads(), 1);
}

void ResampleBitmap(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter, TProgressSink* progress) {
  CheckFilter(filter);
  CheckBitmaps(source, dest);
  if (TooSmallForKernel(source)) return;
  const TIEPixelFormat format = source->PixelFormat();
  if (filter == rfBilinear || filter == rfBicubic) {
    if (format == ie24RGB || format == ie8g) {
      ResampleInterpolated(source, dest, filter == rfBicubic, progress);
      return;
    }
    if (format == ie16g || format == ieRGB48) {
      ResampleInterpolated16(source, dest, filter == rfBicubic, progress);
      return;
    }
    filter = rfTriangle;
  }
  if (format == ie8g) {
    ResampleGray8(source, dest, filter);
    return;
  }

  std::unique_ptr<TIEBitmap> converted;
  TIEBitmap* source24 = source;
  if (format != ie24RGB) {
    converted = std::make_unique<TIEBitmap>();
    AllocateOrRaise(converted.get(), source->Width(), source->Height(), ie24RGB);
    converted->CopyAndConvertFormat(source);
    source24 = converted.get();
  }
  switch (filter) {
    case rfFastLinear:
      EnsurePixelFormat(dest, ie24RGB);
      ResampleFastLinear24(source24, dest, progress);
      break;
    case rfProjectBW:
    case rfProjectWB:
      ProjectResample24(source24, dest, filter == rfProjectWB, progress);
      break;
    default:
      EnsurePixelFormat(dest, ie24RGB);
      KernelResample24(source24, dest, filter, progress);
      break;
  }
}

void ResampleGray8(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter) {
  CheckFilter(filter);
  CheckBitmaps(source, dest);
  if (source->BitCount() != 8 || source->PixelFormat() == ie1g)
    throw vcl::EInvalidArgument("ResampleGray8 needs an 8-bit source");
  if (dest->BitCount() != 8) EnsurePixelFormat(dest, ie8g);
  if (filter == rfFastLinear || filter == rfBilinear || filter == rfBicubic || filter == rfProjectBW ||
      filter == rfProjectWB) {
    ResampleFastLinear8(source, dest, nullptr);
    return;
  }
  if (TooSmallForKernel(source)) return;
  const int32_t srcW = source->Width();
  KernelResampleOneChannel(
      srcW, source->Height(), dest->Width(), dest->Height(), filter,
      [&](int32_t y, uint8_t* buffer) { std::memcpy(buffer, source->GetScanline(y), srcW); },
      [&](int32_t k, const uint8_t* grey) { std::memcpy(dest->GetScanline(k), grey, dest->Width()); });
}

void Resample1Bit(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter) {
  CheckFilter(filter);
  CheckBitmaps(source, dest);
  if (source->PixelFormat() != ie1g) throw vcl::EInvalidArgument("Resample1Bit needs a 1-bit source");
  switch (filter) {
    case rfFastLinear:
    case rfBilinear:
    case rfBicubic:
      EnsurePixelFormat(dest, ie24RGB);
      ResampleFastLinear1Bit(source, dest, nullptr);
      return;
    case rfProjectBW:
    case rfProjectWB:
      ProjectResample1Bit(source, dest, filter == rfProjectWB, nullptr);
      return;
    default:
      break;
  }
  if (TooSmallForKernel(source)) return;
  EnsurePixelFormat(dest, ie24RGB);
  const int32_t srcW = source->Width();
  KernelResampleOneChannel(
      srcW, source->Height(), dest->Width(), dest->Height(), filter,
      [&](int32_t y, uint8_t* buffer) {
        const uint8_t* bits = static_cast<const uint8_t*>(source->GetScanline(y));
        for (int32_t x = 0; x < srcW; ++x) buffer[x] = (bits[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      },
      [&](int32_t k, const uint8_t* grey) {
        uint8_t* row = static_cast<uint8_t*>(dest->GetScanline(k));
        const int32_t w = dest->Width();
        for (int32_t x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[x];
      });
}

}  // namespace imaging
