#include "imaging/io/mpeg_media_file.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace imaging {

TMpegMediaFile::TMpegMediaFile(std::unique_ptr<TIEMediaFile> playback) : playback_(std::move(playback)) {}

TMpegMediaFile::~TMpegMediaFile() { Close(); }

namespace {

// A new empty file in the temporary folder; empty when none can be made.
std::u16string NewTemporaryFile() {
  std::vector<WCHAR> folder(MAX_PATH + 1), name(MAX_PATH + 1);
  const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) return std::u16string();
  if (GetTempFileNameW(folder.data(), L"mpv", 0, name.data()) == 0) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(name.data()));
}

// The decoder gives a picture once the next one starts or the stream ends, yet holds back a
// picture that is both the first and the last for good: the copy of a stream of one picture
// holds it twice (the second sequence ahead of the end code), and the first is the one read.
void RepeatLonePicture(vcl::TStream& copy) {
  static constexpr uint8_t kEndCode[4] = {0, 0, 1, 0xB7};
  std::vector<uint8_t> stream(static_cast<size_t>(copy.Size()));
  copy.Seek(0, vcl::soBeginning);
  copy.ReadBuffer(stream.data(), static_cast<int32_t>(stream.size()));
  if (stream.size() >= 4 && std::equal(kEndCode, kEndCode + 4, stream.end() - 4)) stream.resize(stream.size() - 4);
  copy.Seek(static_cast<int64_t>(stream.size()), vcl::soBeginning);
  copy.WriteBuffer(stream.data(), static_cast<int32_t>(stream.size()));
  copy.WriteBuffer(kEndCode, 4);
}

}  // namespace

bool TMpegMediaFile::Scan(const std::u16string& name) {
  video_ = TMpegVideo();
  try {
    vcl::TFileStream file(name, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    video_ = ScanMpegVideo(file);
  } catch (const vcl::Exception&) {
    // A file that cannot be opened here is left to the platform to refuse.
    video_ = TMpegVideo();
  }
  if (Counted() && !video_.Failure.empty()) {
    reason_ = "damaged";
    return false;
  }
  return true;
}

bool TMpegMediaFile::Open(const std::u16string& name) {
  Close();
  reason_.clear();
  if (!Scan(name)) return false;
  if (!Counted()) return opened_ = playback_->Open(name);
  name_ = name;
  frameTime_ = std::llround(1e7 * video_.RateDen / video_.RateNum);
  copy_ = NewTemporaryFile();
  if (copy_.empty()) {
    reason_ = "no room for the video";
    return false;
  }
  return true;
}

// A source that counts frames: the count as the duration in frames, the exact media time apart.
int64_t TMpegMediaFile::MediaDuration() {
  return Counted() ? video_.Pictures * frameTime_ : playback_->MediaDuration();
}

int64_t TMpegMediaFile::FrameDuration() { return Counted() ? video_.Pictures : playback_->FrameDuration(); }

int64_t TMpegMediaFile::AverageFrameTime() { return Counted() ? frameTime_ : playback_->AverageFrameTime(); }

void TMpegMediaFile::VideoSize(int32_t& width, int32_t& height) {
  if (!Counted()) return playback_->VideoSize(width, height);
  width = video_.Width;
  height = video_.Height;
}

TMpegMediaFile::TGroups TMpegMediaFile::GroupsFor(int64_t frame) const {
  const size_t group = MpegGroupOfFrame(video_, frame);
  TGroups groups{group, group};
  const TMpegGroup& holder = video_.Groups[group];
  // A frame shown before its group's first picture refers to the group before.
  if (holder.leadingCounted && frame < holder.firstFrame + holder.leading) --groups.first;
  // The decoder keeps a lone picture back, and each copy costs a graph: a copy of small groups
  // (intra pictures alone) takes the groups after it, or before it at the end, up to a few
  // frames where the file has them.
  while (CopiedFrames(video_, groups.first, groups.last) < kLeastCopiedFrames) {
    if (groups.last + 1 < video_.Groups.size())
      ++groups.last;
    else if (groups.first > 0)
      --groups.first;
    else
      break;
  }
  return groups;
}

bool TMpegMediaFile::Holds(const TGroups& groups, int64_t frame) const {
  const int64_t first = FirstCopiedFrame(video_, groups.first);
  return frame >= first && frame < first + CopiedFrames(video_, groups.first, groups.last);
}

bool TMpegMediaFile::WriteCopy(const TGroups& groups) {
  try {
    vcl::TFileStream file(name_, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    vcl::TFileStream copy(copy_, vcl::fmCreate);
    if (!CopyMpegGroups(file, video_, groups.first, groups.last, copy)) return false;
    if (CopiedFrames(video_, groups.first, groups.last) == 1) RepeatLonePicture(copy);
    return true;
  } catch (const vcl::Exception&) {
    return false;
  }
}

bool TMpegMediaFile::PlayGroups(const TGroups& groups) {
  if (opened_) playback_->Close();
  opened_ = playing_ = false;
  if (!WriteCopy(groups)) {
    // The file no longer holds what its scan found.
    reason_ = "damaged";
    return false;
  }
  // A decoder drops a picture it cannot decode (a damaged one, or one whose reference is) and
  // stamps the next with its time: counted by place, each picture after it would be read as
  // another. The copy is taken only when the decoder gives every frame it holds. Damage gives
  // the same count every time; on a busy machine the platform now and then ends a graph's pass
  // at once, without a picture: the count is taken again on a graph built anew.
  const int64_t frames = CopiedFrames(video_, groups.first, groups.last);
  int64_t given = -1;
  for (int graph = 0; graph < kCountingGraphs; ++graph) {
    if (graph > 0) playback_->Close();
    opened_ = playback_->Open(copy_);
    if (!opened_) return false;
    given = playback_->PicturesToEnd(frameTime_);
    // Interlaced video may come as a picture for each field, the frame's first field first. A
    // lone picture is played twice, and the decoder may hold the last back.
    const int64_t mostPerFrame = video_.Interlaced ? 2 : 1;
    const bool whole = frames == 1 ? given >= 1 && given <= 2 * mostPerFrame
                                   : given == frames || (mostPerFrame == 2 && given == 2 * frames);
    samplesPerFrame_ = frames > 1 && given == 2 * frames ? 2 : 1;
    if (whole) {
      playing_ = true;
      played_ = groups;
      return true;
    }
    if (given < 0 && !playback_->FailureReason().empty()) break;
  }
  if (given >= 0 || playback_->FailureReason().empty()) reason_ = "damaged";
  return false;
}

void TMpegMediaFile::Seek(int64_t position) {
  reason_.clear();
  if (!Counted()) return playback_->Seek(position);
  const int64_t frame = position >= 0 ? position / frameTime_ : -1;
  if (frame < 0 || frame >= video_.Pictures) {
    reason_ = "no frame at this position";
    return;
  }
  if (!playing_ || !Holds(played_, frame)) {
    if (!PlayGroups(GroupsFor(frame))) return;
  }
  playback_->SeekCounted(0, (frame - FirstCopiedFrame(video_, played_.first)) * samplesPerFrame_, frameTime_);
}

bool TMpegMediaFile::GrabFrame(TIEBitmap* target) { return reason_.empty() && playback_->GrabFrame(target); }

int64_t TMpegMediaFile::LastFrameStart(int64_t from) {
  return Counted() ? (video_.Pictures - 1) * frameTime_ : playback_->LastFrameStart(from);
}

std::string TMpegMediaFile::FailureReason() { return reason_.empty() ? playback_->FailureReason() : reason_; }

void TMpegMediaFile::Close() {
  if (opened_) playback_->Close();
  opened_ = playing_ = false;
  RemoveCopy();
}

void TMpegMediaFile::RemoveCopy() {
  if (copy_.empty()) return;
  DeleteFileW(reinterpret_cast<LPCWSTR>(copy_.c_str()));
  copy_.clear();
}

}  // namespace imaging
