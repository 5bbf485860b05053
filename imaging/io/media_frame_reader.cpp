#include "imaging/io/media_frame_reader.h"

#include <algorithm>
#include <cmath>

#include "imaging/io/frame_index.h"
#include "imaging/io/mpeg_media_file.h"
#include "imaging/io/ogg_structure.h"

namespace imaging {

TMediaFrameReader::TMediaFrameReader() = default;

TMediaFrameReader::~TMediaFrameReader() { Close(); }

int64_t TMediaFrameReader::Open(const std::u16string& name) {
  Close();
  failure_ = "no video playback installed";
  if (!IEMediaFileFactory) return 0;
  std::unique_ptr<TIEMediaFile> playback = IEMediaFileFactory();
  if (!playback) return 0;
  // An MP4 or Matroska file's pictures are listed by its tables; tables that contradict
  // themselves are refused before the platform's parser, which would read them as they come,
  // is given them. So is an Ogg file with a damaged page: the parser passes over it, and a
  // frame whose picture it lost was read by its time as a later one.
  if (ReadFrameIndex(name, index_) == TFrameIndex::Damaged ||
      CheckOggStructure(name, TOggPages::Every) == TOggStructure::Damaged) {
    failure_ = "damaged";
    return 0;
  }
  if (!index_.empty()) return OpenIndexed(name, std::move(playback));
  // MPEG-1 and MPEG-2 video files are counted by this system; the others pass through as the platform reads them.
  std::unique_ptr<TIEMediaFile> media = std::make_unique<TMpegMediaFile>(std::move(playback));
  if (!media->Open(name)) {
    failure_ = media->FailureReason();
    return 0;
  }
  const int64_t duration = media->MediaDuration();
  const int64_t frameDuration = media->FrameDuration();
  const int64_t averageFrameTime = media->AverageFrameTime();
  // A graph that stopped answering is refused with its reason, whatever it reported before.
  if (!media->FailureReason().empty()) {
    failure_ = media->FailureReason();
    return 0;
  }
  if (duration <= 0 && averageFrameTime <= 0) {
    // The file stays open, as a source that reports no time yet may still give frames.
    failure_ = "no duration";
    media_ = std::move(media);
    return 0;
  }
  TIEMediaFrames frames = MediaFrames(duration, frameDuration, averageFrameTime);
  if (averageFrameTime > 0 && (frameDuration == duration || frameDuration <= 0)) {
    // The duration of some containers (MPEG streams) is an estimate from the bit rate, or
    // none: the count is settled by where the last frame of the file starts.
    const int64_t tailFrom = frames.Count > 1 ? MediaFrameMiddle(frames, static_cast<int32_t>(frames.Count - 2)) : 0;
    int64_t lastStart = media->LastFrameStart(tailFrom);
    // A duration estimated too long seeks past the end: the whole file is read instead.
    if (lastStart < 0 && tailFrom > 0) lastStart = media->LastFrameStart(0);
    frames.Count = MediaFramesFromTail(frames, lastStart);
    if (!media->FailureReason().empty()) {
      failure_ = media->FailureReason();
      return 0;
    }
  }
  frames.Delay = frames.Count > 0 ? frames.Step / 10000.0 : 0;
  frames_ = frames;
  media_ = std::move(media);
  if (frames.Count <= 0) {
    failure_ = "no frames";
    return 0;
  }
  failure_.clear();
  return frames.Count;
}

int64_t TMediaFrameReader::OpenIndexed(const std::u16string& name, std::unique_ptr<TIEMediaFile> media) {
  if (!media->Open(name)) {
    failure_ = media->FailureReason();
    index_.clear();
    return 0;
  }
  frames_.Count = static_cast<int64_t>(index_.size());
  frames_.Step = static_cast<double>(index_.back().Start + index_.back().Length - index_.front().Start) /
                 static_cast<double>(index_.size());
  frames_.Delay = frames_.Step / 10000.0;
  // Frames of one rate stamped in milliseconds last 41 or 42 of them at 23.976 fps: each is
  // given the rate's delay, and only frames of varying times their own.
  constexpr int64_t kMillisecondClock = 10000;
  evenRate_ = std::all_of(index_.begin(), index_.end(), [this](const TIEIndexedFrame& picture) {
    return std::abs(static_cast<double>(picture.Length) - frames_.Step) <= kMillisecondClock;
  });
  media_ = std::move(media);
  failure_.clear();
  return frames_.Count;
}

double TMediaFrameReader::FrameDelay(int32_t index) const {
  if (evenRate_ || index < 0 || static_cast<size_t>(index) >= index_.size()) return frames_.Delay;
  return static_cast<double>(index_[static_cast<size_t>(index)].Length) / 10000.0;
}

bool TMediaFrameReader::Read(int32_t index, TIEBitmap* target) {
  if (!media_) {
    failure_ = "no media file open";
    return false;
  }
  if (index < 0 || index >= frames_.Count) {
    failure_ = "no frame at this position";
    return false;
  }
  if (index_.empty()) {
    media_->Seek(MediaFrameMiddle(frames_, index));
  } else {
    // Decoded from the clean start its picture needs, kept where the picture's middle lies.
    const TIEIndexedFrame& picture = index_[static_cast<size_t>(index)];
    if (picture.Damaged) {
      failure_ = "damaged";
      return false;
    }
    media_->SeekFrom(picture.DecodeFrom, picture.Start + picture.Length / 2, picture.Length);
  }
  if (!media_->GrabFrame(target)) {
    failure_ = media_->FailureReason();
    return false;
  }
  failure_.clear();
  return true;
}

void TMediaFrameReader::VideoSize(int32_t& width, int32_t& height) {
  width = height = 0;
  if (media_) media_->VideoSize(width, height);
}

void TMediaFrameReader::Close() {
  index_.clear();
  if (!media_) return;
  media_->Close();
  media_.reset();
  frames_ = TIEMediaFrames();
  evenRate_ = true;
}

}  // namespace imaging
