// The frames around the codecs: a load reads into a scratch bitmap that replaces the target only
// when the reader succeeded; a save writes a converted copy where the format needs one, and by
// name into a temporary file that replaces the target only when complete. Then the TIFF and
// JPEG members, the registry path of the other formats, and the resolution steps.
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "imaging/base/buffered_read_stream.h"
#include "imaging/base/wide_file.h"
#include "imaging/codecs/helper_job.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/tiff/exif_buffer.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/io/adjust_bitmap_dpi.h"
#include "imaging/io/codec_call.h"
#include "imaging/io/image_io.h"
#include "imaging/io/registry_codecs.h"
#include "imaging/io/stream_header.h"
#include "imaging/io/worker_loads.h"
#include "imaging/metadata/exif_block.h"
#include "imaging/metadata/iptc.h"
#include "imaging/metadata/jpeg_metadata_segments.h"
#include "imaging/metadata/xmp_packet.h"
#include "imaging/model/bitmaps_being_written.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/model/routines/nearest_stretch.h"
#include "imaging/model/routines/resample.h"
#include "imaging/params/file_formats.h"
#include "imaging/params/io_settings.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/save_write_check.h"

namespace imaging {

namespace {

constexpr uint8_t kMarkerAPP1 = 0xE1;
constexpr uint8_t kMarkerAPP13 = 0xED;

// Runs the body, then reports finish-work also when the body raised. Whatever raised, the call
// has failed: the finish-work report already sees the aborting flag, for every format alike.
// `alive` is the relay's view of the object: a progress handler inside the body may free it, and
// then nothing is reported.
template <class Body>
void WithFinishWork(TImageIO& io, const std::atomic<TImageIO*>& alive, Body body) {
  try {
    body();
  } catch (...) {
    if (alive.load()) {
      io.SetAborting(true);
      io.DoFinishWork();
    }
    throw;
  }
  if (alive.load()) io.DoFinishWork();
}

// Counts a running load for as long as it lives, unless the object went during the load.
class TLoadScope {
 public:
  TLoadScope(std::atomic<int32_t>& count, const std::atomic<TImageIO*>& alive) : count_(count), alive_(alive) {
    ++count_;
  }
  ~TLoadScope() {
    if (alive_.load()) --count_;
  }
  TLoadScope(const TLoadScope&) = delete;
  TLoadScope& operator=(const TLoadScope&) = delete;

 private:
  std::atomic<int32_t>& count_;
  const std::atomic<TImageIO*>& alive_;
};

// Whether a format's writer takes the bitmap in its own pixel format; the others get a 24-bit
// copy (1-bit images stay 1-bit, the pixmap writer keeps 48-bit colour and 16-bit grey images,
// which it writes with 16-bit samples, and the JPEG writer converts a 32-bit picture's rows
// itself, a band at a time, where a copy would be a second picture of its size).
bool WriterTakesPixelFormat(int32_t fileType, TIEPixelFormat format) {
  switch (fileType) {
    case 1: case 2: case 5: case 8: case 19: case 24: case 29: return true;
    case 3: return format == ie24RGB || format == ie1g || format == ie32RGB;
    case 12: return format == ie24RGB || format == ie1g || format == ieRGB48 || format == ie16g;
    default: return format == ie24RGB || format == ie1g;
  }
}

// The bitmap as the writer of the format takes it: the bitmap itself, or a converted copy in
// `copy` (the user's image is never converted in place).
TIEBitmap* BitmapForWriter(TIEBitmap* source, int32_t fileType, std::unique_ptr<TIEBitmap>& copy) {
  if (WriterTakesPixelFormat(fileType, source->PixelFormat())) return source;
  copy = std::make_unique<TIEBitmap>();
  if (!copy->Allocate(source->Width(), source->Height(), ie24RGB)) throw vcl::EOutOfMemory("Out of memory");
  copy->CopyAndConvertFormat(source);
  if (source->HasAlphaChannel()) {
    auto alpha = std::make_unique<TIEBitmap>();
    alpha->Assign(source->AlphaChannel());
    copy->AttachAlphaChannel(std::move(alpha));
  }
  return copy.get();
}

}  // namespace

// ---- the frames ----

void TImageIO::RunLoad(vcl::TStream* stream, int32_t fileType, const std::u16string* name, const TReader& read) {
  // Held across the codec: a progress handler may free this object, and the load then ends
  // aborted without touching it.
  const std::shared_ptr<TUIRelay> relay = relay_;
  // On a worker: the target as the call found it. The worker does not touch the target, which
  // the user-interface thread may change meanwhile; what it reads lands there.
  const std::shared_ptr<TTargetTicket> ticket = WorkerTicket();
  WithFinishWork(*this, relay->io, [&] {
    SetAborting(false);
    if (ticket)
      ticket->loading.store(true);
    else if (!CheckBitmap())
      return;
    TLoadScope loading(loadsRunning_, relay->io);
    // What a failed load gives back.
    auto saved = std::make_unique<TIOParamsVals>(nullptr);
    saved->Assign(*params_);
    params_->ResetInfo();
    auto scratch = std::make_unique<TIEBitmap>();
    scratch->SetMemoryThreshold(ticket ? ticket->memoryThreshold : ieBitmap_->MemoryThreshold());
    scratch->SetConvertTo1BitMethod(ticket ? ticket->convertTo1BitMethod : ieBitmap_->ConvertTo1BitMethod());
    TCodecProgress progress = MakeProgress(true);
    THelperAbortScope followAborting(&relay_->aborting);
    readIntoView_ = false;
    viewPartOfWorker_ = nullptr;
    const bool intoView = !ticket && attachedImage_ != nullptr;
    try {
      read(stream, scratch.get(), progress);
    } catch (...) {
      if (relay->io.load()) params_->Assign(*saved);
      throw;
    }
    if (!relay->io.load()) return;
    // A reader that produced nothing has not loaded anything either, nor one whose view a
    // progress handler freed: the picture had nowhere to go.
    if (!Aborting() && ((!readIntoView_ && scratch->IsEmpty()) || (intoView && !attachedImage_))) SetAborting(true);
    if (Aborting()) {
      params_->Assign(*saved);
      return;
    }
    // Medical and headerless data keep the resolution they have, however odd.
    const bool keepsResolution = fileType == 28 || fileType == 21;
    if (!keepsResolution) {
      FixMissingDPI();
      if (autoAdjustDPI_) AdjustDPIOf(scratch.get());
    }
    params_->FileName = name ? *name : std::u16string();
    params_->FileType = fileType;
    if (ticket && (!readIntoView_ || viewPartOfWorker_)) {
      auto load = std::make_unique<TWorkerLoad>();
      load->ticket = ticket;
      load->picture = std::move(scratch);
      load->intoView = std::exchange(viewPartOfWorker_, nullptr);
      load->paramsBefore = std::move(saved);
      load->updatesDPI = !keepsResolution;
      load->dpiX = params_->DpiX;
      load->dpiY = params_->DpiY;
      HandOverLoad(std::move(load));
      return;
    }
    // The view holds what a reader put into it; its bitmap is the target already.
    if (!readIntoView_) CommitPicture(scratch.get());
    if (!keepsResolution && !UpdateViewDPI(params_->DpiX, params_->DpiY)) return;
    UpdateAttached();
  });
}

void TImageIO::RunLoadByName(const std::u16string& name, int32_t fileType, bool buffered, const TReader& read) {
  std::unique_ptr<TIEWideFileStream> file;
  try {
    SetAborting(true);
    file = std::make_unique<TIEWideFileStream>(name, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  } catch (...) {
    DoFinishWork();
    throw;
  }
  if (!buffered) {
    RunLoad(file.get(), fileType, &name, read);
    return;
  }
  TIEBufferedReadStream stream(file.get(), true, kReaderReadAhead);
  RunLoad(&stream, fileType, &name, read);
}

void TImageIO::RunSave(vcl::TStream* stream, int32_t fileType, const TWriter& write) {
  // Held across the codec, as a load holds it.
  const std::shared_ptr<TUIRelay> relay = relay_;
  WithFinishWork(*this, relay->io, [&] {
    SetAborting(false);
    if (!CheckBitmap()) return;
    // An empty image is no picture of any format.
    if (ieBitmap_->IsEmpty()) {
      SetAborting(true);
      return;
    }
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* bitmap = BitmapForWriter(ieBitmap_, fileType, copy);
    const TBitmapBeingWritten lent(ownsBitmap_ ? nullptr : ieBitmap_);
    TCodecProgress progress = MakeProgress(true);
    THelperAbortScope followAborting(&relay_->aborting);
    vcl::TSaveWriteCheck checked(stream);
    vcl::WriteChecked(checked, [&] { write(&checked, bitmap, progress); });
    if (checked.WriteFailed()) throw vcl::EWriteError("Stream write error");
  });
}

std::unique_ptr<vcl::TStream> TImageIO::CreateSaveStream(const vcl::TSafeFileSave& save) {
  // The very file the save made, by its handle: its name may lead elsewhere by now.
  return std::make_unique<TIEWideFileStream>(save);
}

void TImageIO::RunSaveByName(const std::u16string& name, int32_t fileType, const TWriter& write) {
  // Held across the codec, as a load holds it: a save whose object went is not committed.
  const std::shared_ptr<TUIRelay> relay = relay_;
  WithFinishWork(*this, relay->io, [&] {
    SetAborting(true);
    if (!CheckBitmap() || ieBitmap_->IsEmpty()) return;
    vcl::TSafeFileSave target(name);
    bool writeFailed = false;
    uint32_t failureCode = 0;
    {
      std::unique_ptr<vcl::TStream> stream = CreateSaveStream(target);
      std::unique_ptr<TIEBitmap> copy;
      TIEBitmap* bitmap = BitmapForWriter(ieBitmap_, fileType, copy);
      const TBitmapBeingWritten lent(ownsBitmap_ ? nullptr : ieBitmap_);
      SetAborting(false);
      TCodecProgress progress = MakeProgress(true);
      THelperAbortScope followAborting(&relay_->aborting);
      vcl::TSaveWriteCheck checked(stream.get());
      vcl::WriteChecked(checked, [&] { write(&checked, bitmap, progress); });
      writeFailed = checked.WriteFailed();
      failureCode = checked.FailureCode();
    }
    // The temporary file goes with `target` when the writer failed; a write the file did not
    // take is an error for the caller, not only a refusal.
    if (writeFailed) vcl::RaiseFileWriteError(name, failureCode);
    if (!relay->io.load() || Aborting()) return;
    target.Commit();
    params_->FileName = name;
    params_->FileType = fileType;
  });
}

// ---- TIFF ----

int32_t TImageIO::LoadTIFFFromStream(vcl::TStream* stream) {
  if (HandToWorker([this, stream] { LoadTIFFFromStream(stream); })) return -1;
  int32_t pages = 0;
  RunLoad(stream, 1, nullptr, [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    int64_t dataSize = 0;
    const bool headed = streamHeaders_;
    if (headed && ReadStreamHeader(source, "TIFF", dataSize) != TStreamHeader::Found) {
      progress.Abort();
      return;
    }
    const int64_t dataStart = source->Position();
    {
      // Offsets count from the TIFF header, wherever the data starts in the stream.
      TIEBufferedReadStream buffered(source, IEBufferedReadKeepOrigin, kReaderReadAhead);
      TReaderMask mask;
      ReadTIFFStream(bitmap, &buffered, pages, *params_, progress, false, mask.Slot(), true, false, false);
      if (!progress.IsAborting()) mask.MoveInto(bitmap);
    }
    if (headed) source->SetPosition(dataStart + dataSize);
  });
  return pages;
}

int32_t TImageIO::LoadTIFFFromFile(const std::u16string& name) {
  if (HandToWorker([this, name] { LoadTIFFFromFile(name); })) return -1;
  int32_t pages = 0;
  RunLoadByName(name, 1, false, [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    TIEBufferedReadStream buffered(source, IEBufferedReadKeepOrigin, kReaderReadAhead);
    TReaderMask mask;
    ReadTIFFStream(bitmap, &buffered, pages, *params_, progress, false, mask.Slot(), true, false, false);
    if (!progress.IsAborting()) mask.MoveInto(bitmap);
  });
  return pages;
}

void TImageIO::SaveTIFFToStream(vcl::TStream* stream) {
  if (HandToWorker([this, stream] { SaveTIFFToStream(stream); })) return;
  RunSave(stream, 1, [&](vcl::TStream* target, TIEBitmap* bitmap, TCodecProgress& progress) {
    TStreamHeaderWriter header(target, "TIFF", streamHeaders_);
    WriteTIFFStream(target, false, bitmap, *params_, progress);
    header.Finish(!progress.IsAborting());
  });
}

void TImageIO::SaveTIFFToFile(const std::u16string& name) {
  if (HandToWorker([this, name] { SaveTIFFToFile(name); })) return;
  RunSaveByName(name, 1, [&](vcl::TStream* target, TIEBitmap* bitmap, TCodecProgress& progress) {
    WriteTIFFStream(target, false, bitmap, *params_, progress);
  });
}

// ---- JPEG ----

namespace {

void ReadJPEGImage(vcl::TStream* stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
  ReadJPEGStream(stream, nullptr, bitmap, params, progress, false, false, true, false, true, true, -1,
                 params.KeepNativePixelFormat);
}

// The first Photoshop APP13 marker, -1 when none.
int32_t IndexOfPhotoshopSegment(const TIEMarkerList& markers) {
  for (int32_t i = 0; i < markers.GetCount(); ++i)
    if (markers.GetMarkerType(i) == kMarkerAPP13 && IsPhotoshopSegment(markers.GetMarkerData(i), markers.GetMarkerLength(i)))
      return i;
  return -1;
}

// Deletes the APP1 markers a predicate picks (only the first when `firstOnly`).
template <class Picks>
void DeleteAPP1Markers(TIEMarkerList& markers, bool firstOnly, Picks picks) {
  for (int32_t i = 0; i < markers.GetCount();) {
    if (markers.GetMarkerType(i) == kMarkerAPP1 && picks(markers.GetMarkerData(i), markers.GetMarkerLength(i))) {
      markers.DeleteMarker(i);
      if (firstOnly) return;
    } else {
      ++i;
    }
  }
}

void AddMarkers(TIEMarkerList& markers, uint8_t code, const std::vector<std::vector<uint8_t>>& payloads) {
  for (const std::vector<uint8_t>& payload : payloads)
    markers.AddMarker(code, payload.data(), static_cast<uint16_t>(payload.size()));
}

}  // namespace

// The markers a JPEG carries are refreshed from the parameter block before each save: the
// resolution inside a Photoshop block, the IPTC records, the EXIF block and the XMP packet. A
// Photoshop block or an XMP packet too long for one segment goes on in further segments; an
// EXIF block has one APP1 segment by its standard, so a longer one fails the save, raised
// before any marker changed (and before anything is written).
void TImageIO::RefreshJPEGMarkers() {
  TIOParamsVals& p = *params_;
  TIEMarkerList& markers = p.JPEGMarkerList;

  std::vector<uint8_t> exif;
  if (p.EXIFPresent) {
    SaveExifToBuffer(p, exif, true);
    if (exif.size() > size_t(kJPEGSegmentPayloadMax))
      throw vcl::EInvalidGraphicOperation(vcl::Format(
          "The EXIF block of %d bytes does not fit in one JPEG APP1 segment (at most %d bytes)",
          static_cast<int32_t>(exif.size()), kJPEGSegmentPayloadMax));
  }

  const int32_t photoshopAt = IndexOfPhotoshopSegment(markers);
  int32_t photoshopCount = 0;
  std::vector<uint8_t> photoshop;
  if (photoshopAt >= 0) {
    photoshop = JoinPhotoshopSegments(markers, photoshopAt, photoshopCount);
    p.RewritePhotoshopResolutionForSave(photoshop);
  }
  const bool iptcChanged = p.IPTCInfoList.UserChanged || (p.IPTCInfoList.GetCount() > 0 && markers.GetCount() == 0);
  if (iptcChanged) {
    photoshop = ReplaceIPTCResource(photoshop, p.IPTCInfoList.SaveToBuffer(true));
    // Bare IPTC records in an APP13 of their own would be read in place of the new ones.
    for (int32_t i = markers.GetCount() - 1; i >= 0; --i) {
      TIEIPTCInfoList bare;
      if (markers.GetMarkerType(i) == kMarkerAPP13 &&
          !IsPhotoshopSegment(markers.GetMarkerData(i), markers.GetMarkerLength(i)) &&
          bare.LoadFromBuffer(markers.GetMarkerData(i), markers.GetMarkerLength(i)))
        markers.DeleteMarker(i);
    }
  }
  if (photoshopAt >= 0 || iptcChanged) {
    const int32_t first = IndexOfPhotoshopSegment(markers);
    for (int32_t i = 0; first >= 0 && i < photoshopCount; ++i) markers.DeleteMarker(first);
    if (!photoshop.empty()) AddMarkers(markers, kMarkerAPP13, SplitPhotoshopBlock(photoshop));
  }

  if (p.EXIFPresent) {
    DeleteAPP1Markers(markers, true, IsExifBlock);
    if (!exif.empty()) markers.AddMarker(kMarkerAPP1, exif.data(), static_cast<uint16_t>(exif.size()));
  }

  DeleteAPP1Markers(markers, true, [](const uint8_t* data, int32_t length) { return FindXMPPacket(data, length) != nullptr; });
  DeleteAPP1Markers(markers, false, IsXMPExtensionSegment);
  if (!p.XMPPacket.empty()) AddMarkers(markers, kMarkerAPP1, SaveXMPToSegments(p.XMPPacket));
}

void TImageIO::LoadJPEGFromStream(vcl::TStream* stream) {
  if (HandToWorker([this, stream] { LoadJPEGFromStream(stream); })) return;
  RunLoad(stream, 3, nullptr, [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    // A headed image is recognised whatever StreamHeaders says.
    int64_t dataSize = 0;
    const TStreamHeader header = ReadStreamHeader(source, "JFIF", dataSize);
    if (header == TStreamHeader::Damaged) {
      progress.Abort();
      return;
    }
    const bool headed = header == TStreamHeader::Found;
    const int64_t dataStart = source->Position();
    ReadJPEGImage(source, bitmap, *params_, progress);
    if (headed) source->SetPosition(dataStart + dataSize);
  });
}

void TImageIO::LoadJPEGFromFile(const std::u16string& name) {
  if (HandToWorker([this, name] { LoadJPEGFromFile(name); })) return;
  RunLoadByName(name, 3, true, [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    ReadJPEGImage(source, bitmap, *params_, progress);
  });
}

void TImageIO::SaveJPEGToStream(vcl::TStream* stream) {
  if (HandToWorker([this, stream] { SaveJPEGToStream(stream); })) return;
  RunSave(stream, 3, [&](vcl::TStream* target, TIEBitmap* bitmap, TCodecProgress& progress) {
    RefreshJPEGMarkers();
    TStreamHeaderWriter header(target, "JFIF", streamHeaders_);
    WriteJPEGStream(target, bitmap, *params_, progress);
    header.Finish(!progress.IsAborting());
  });
}

void TImageIO::SaveJPEGToFile(const std::u16string& name) {
  if (HandToWorker([this, name] { SaveJPEGToFile(name); })) return;
  RunSaveByName(name, 3, [&](vcl::TStream* target, TIEBitmap* bitmap, TCodecProgress& progress) {
    RefreshJPEGMarkers();
    WriteJPEGStream(target, bitmap, *params_, progress);
  });
}

// ---- formats whose codecs register in the registry ----

void TImageIO::LoadRegistryFormatFromStream(vcl::TStream* stream, int32_t fileType) {
  if (HandToWorker([this, stream, fileType] { LoadRegistryFormatFromStream(stream, fileType); })) return;
  TIEReadFunction reader = RegistryReader(fileType);
  if (!reader) {
    SetAborting(true);
    DoFinishWork();
    return;
  }
  RunLoad(stream, fileType, nullptr, [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    CallCodec(progress, [&] { reader(source, bitmap, *params_, progress, false); });
  });
}

void TImageIO::LoadRegistryFormatFromFile(const std::u16string& name, int32_t fileType) {
  if (HandToWorker([this, name, fileType] { LoadRegistryFormatFromFile(name, fileType); })) return;
  TIEReadFunction reader = RegistryReader(fileType);
  if (!reader) {
    SetAborting(true);
    DoFinishWork();
    return;
  }
  RunLoadByName(name, fileType, false, [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    CallCodec(progress, [&] { reader(source, bitmap, *params_, progress, false); });
  });
}

void TImageIO::SaveRegistryFormatToStream(vcl::TStream* stream, int32_t fileType) {
  if (HandToWorker([this, stream, fileType] { SaveRegistryFormatToStream(stream, fileType); })) return;
  TIEWriteFunction writer = RegistryWriter(fileType);
  if (!writer) {
    SetAborting(true);
    DoFinishWork();
    return;
  }
  RunSave(stream, fileType, [&](vcl::TStream* target, TIEBitmap* bitmap, TCodecProgress& progress) {
    CallCodec(progress, [&] { writer(target, bitmap, *params_, progress); });
  });
}

void TImageIO::SaveRegistryFormatToFile(const std::u16string& name, int32_t fileType) {
  if (HandToWorker([this, name, fileType] { SaveRegistryFormatToFile(name, fileType); })) return;
  TIEWriteFunction writer = RegistryWriter(fileType);
  if (!writer) {
    // Nothing to write with: no file is created, an existing one stays.
    SetAborting(true);
    DoFinishWork();
    return;
  }
  RunSaveByName(name, fileType, [&](vcl::TStream* target, TIEBitmap* bitmap, TCodecProgress& progress) {
    CallCodec(progress, [&] { writer(target, bitmap, *params_, progress); });
  });
}

// ---- resolution ----

// A picture without a resolution, or with an aspect ratio alone, shows at the default dpi; the
// resolution it stored stays what a save writes back.
void TImageIO::FixMissingDPI() {
  const bool storedInForce = params_->StoredResolutionInForce();
  if (params_->DpiX < 2) params_->SetDpiX(IEDefaultDpiX);
  if (params_->DpiY < 2) params_->SetDpiY(IEDefaultDpiY);
  if (storedInForce) params_->NoteLoadedDpi();
}

void TImageIO::AdjustDPI() {
  if (CheckBitmap()) AdjustDPIOf(ieBitmap_);
}

void TImageIO::AdjustDPIOf(TIEBitmap* bitmap) {
  TIOParamsVals& p = *params_;
  const int32_t dpiX = p.DpiX, dpiY = p.DpiY;
  // Past what may be made the picture stays at its stored resolutions.
  const std::optional<TEqualResolutionsSize> size = EqualResolutionsSize(*bitmap, dpiX, dpiY, filteredAdjustDPI_);
  if (!size) return;
  const int32_t newWidth = size->width, newHeight = size->height;

  std::unique_ptr<TIEBitmap> alpha;
  if (bitmap->HasAlphaChannel()) {
    alpha = std::make_unique<TIEBitmap>();
    alpha->Assign(bitmap->AlphaChannel());
  }
  auto resized = std::make_unique<TIEBitmap>();
  if (filteredAdjustDPI_) {
    if (!resized->Allocate(newWidth, newHeight, ie24RGB)) return;
    if (bitmap->PixelFormat() != ie24RGB) bitmap->ConvertTo(ie24RGB);
    ResampleBitmap(bitmap, resized.get(), rfFastLinear, nullptr);
  } else {
    if (!resized->Allocate(newWidth, newHeight, bitmap->PixelFormat())) return;
    ResampleNearest(bitmap, resized.get(), nullptr);
  }
  resized->MoveContentTo(bitmap);
  if (alpha) {
    auto newAlpha = TIEBitmap::CreateAlphaChannel(newWidth, newHeight, ieMemory);
    ResampleNearest(alpha.get(), newAlpha.get(), nullptr);
    newAlpha->SetIsAlphaChannel(true);
    bitmap->AttachAlphaChannel(std::move(newAlpha));
  }
  if (size->heightChanges) {
    p.SetDpiY(dpiX);
    p.Height = newHeight;
  } else {
    p.SetDpiX(dpiY);
    p.Width = newWidth;
  }
}

}  // namespace imaging
