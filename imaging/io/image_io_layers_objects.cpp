// Layer files, vector-object files and files of layers and objects (file types 25, 26, 27):
// read by the view and the vector layer through what they registered (view_formats.h), into
// an attached view of the class the format needs, else flattened into the target.
#include <atomic>
#include <memory>

#include "imaging/io/codec_call.h"
#include "imaging/io/image_io.h"
#include "imaging/io/view_formats.h"
#include "imaging/io/worker_loads.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

bool ViewTakes(const TIEViewFormat& format, TIEAttachedView* view) {
  return view && format.TakesView && format.ReadIntoView && format.TakesView(view);
}

}  // namespace

void TImageIO::ReadLayersObjects(vcl::TStream* stream, int32_t fileType, const std::u16string* name) {
  const TIEViewFormat format = FindViewFormat(fileType);
  // A worker does not touch the view, which lives on the user-interface thread: with a view
  // attached when the call was made, the data wait for that thread, which gives them to the view
  // (or, when it does not take them, reads the picture there).
  const std::shared_ptr<TTargetTicket> ticket = WorkerTicket();
  const bool viewLater = ticket && ticket->viewAttached && format.TakesView && format.ReadIntoView;
  const bool intoView = !ticket && ViewTakes(format, attachedImage_);
  if (!intoView && !viewLater && !format.Read) {
    // Nothing above this library has registered a reader for the format.
    SetAborting(true);
    DoFinishWork();
    return;
  }
  // A handler of the view run by the load may free this object (with the view that owns it,
  // or with their form): the relay tells, and nothing of the object is written then.
  const std::shared_ptr<TUIRelay> relay = relay_;
  auto read = [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    if (viewLater) {
      auto data = std::make_shared<vcl::TMemoryStream>();
      CallCodec(progress, [&] {
        const int64_t rest = source->Size() - source->Position();
        if (rest > 0) data->CopyFrom(source, rest);
      });
      if (progress.IsAborting()) return;
      data->SetPosition(0);
      viewPartOfWorker_ = [format, data](TImageIO& io) { return io.ReadViewDataLater(format, *data); };
      readIntoView_ = true;
      return;
    }
    if (!intoView) {
      CallCodec(progress, [&] { format.Read(source, bitmap, *params_, progress, false); });
      return;
    }
    bool loaded = false;
    CallCodec(progress, [&] { loaded = format.ReadIntoView(attachedImage_, source); });
    if (!loaded || !relay->io.load()) return progress.Abort();
    readIntoView_ = true;
  };
  if (name)
    RunLoadByName(*name, fileType, false, read);
  else
    RunLoad(stream, fileType, nullptr, read);
}

bool TImageIO::ReadViewDataLater(const TIEViewFormat& format, vcl::TStream& data) {
  if (ViewTakes(format, attachedImage_)) {
    try {
      return format.ReadIntoView(attachedImage_, &data);
    } catch (...) {
      return false;  // damaged data fail the load; nothing may leave a queued call
    }
  }
  if (!format.Read) return false;
  // The flattened picture, read here: the flag and the parameters of the reader are its own,
  // not the object's, which a later call may use on its worker by now.
  std::atomic<bool> aborting{false};
  TCodecProgress progress;
  progress.Aborting = &aborting;
  TIOParamsVals params(nullptr);
  params.Assign(*params_);
  TIEBitmap picture;
  CallCodec(progress, [&] { format.Read(&data, &picture, params, progress, false); });
  if (progress.IsAborting() || picture.IsEmpty()) return false;
  CommitPicture(&picture);
  return true;
}

void TImageIO::LoadLayersObjectsFromStream(vcl::TStream* stream, int32_t fileType) {
  // A view is loaded where it lives: only the flattened load may go to a worker.
  if (!ViewTakes(FindViewFormat(fileType), attachedImage_) &&
      HandToWorker([this, stream, fileType] { LoadLayersObjectsFromStream(stream, fileType); }))
    return;
  ReadLayersObjects(stream, fileType, nullptr);
}

void TImageIO::LoadLayersObjectsFromFile(const std::u16string& name, int32_t fileType) {
  if (!ViewTakes(FindViewFormat(fileType), attachedImage_) &&
      HandToWorker([this, name, fileType] { LoadLayersObjectsFromFile(name, fileType); }))
    return;
  ReadLayersObjects(nullptr, fileType, &name);
}

}  // namespace imaging
