#include "imaging/io/mpeg1_media_file.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace imaging {

TMpeg1MediaFile::TMpeg1MediaFile(std::unique_ptr<TIEMediaFile> playback) : playback_(std::move(playback)) {}

TMpeg1MediaFile::~TMpeg1MediaFile() { Close(); }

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

bool TMpeg1MediaFile::Scan(const std::u16string& name) {
  video_ = TMpeg1Video();
  try {
    vcl::TFileStream file(name, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    uint8_t start[4] = {};
    // Only a stream that starts as MPEG does is read through; the rest is the platform's.
    if (file.Read(start, 4) != 4 || start[0] != 0 || start[1] != 0 || start[2] != 1) return true;
    file.Seek(0, vcl::soBeginning);
    copy_ = NewTemporaryFile();
    if (copy_.empty()) {
      reason_ = "no room for the video";
      return false;
    }
    vcl::TFileStream copy(copy_, vcl::fmCreate);
    video_ = ScanMpeg1(file, &copy);
    if (video_.Pictures == 1 && video_.Failure.empty()) RepeatLonePicture(copy);
  } catch (const vcl::Exception&) {
    // A file that cannot be opened here is left to the platform to refuse.
    video_ = TMpeg1Video();
  }
  if (!Counted()) RemoveCopy();
  if (Counted() && !video_.Failure.empty()) {
    reason_ = "damaged";
    return false;
  }
  return true;
}

bool TMpeg1MediaFile::Open(const std::u16string& name) {
  RemoveCopy();
  reason_.clear();
  if (!Scan(name)) return false;
  if (!Counted()) return playback_->Open(name);
  frameTime_ = std::llround(1e7 * video_.RateDen / video_.RateNum);
  if (!playback_->Open(copy_)) return false;
  // A decoder drops a picture it cannot decode (a damaged one, or one whose reference is) and
  // stamps the next with its time: counted by place, each picture after it would be read as
  // another. The file is taken only when the decoder gives every picture counted. Damage gives
  // the same count every time; on a busy machine the platform now and then ends a graph's pass
  // at once, without a picture, and keeps doing so on that graph: the count is taken again on
  // a graph built anew before the file is refused.
  int64_t given = -1;
  for (int graph = 0; graph < kCountingGraphs; ++graph) {
    if (graph > 0) {
      playback_->Close();
      if (!playback_->Open(copy_)) return false;
    }
    given = playback_->PicturesToEnd(frameTime_);
    // A lone picture is played twice, and the decoder may hold the second back.
    if (given == video_.Pictures || (video_.Pictures == 1 && given == 2)) return true;
    if (given < 0 && !playback_->FailureReason().empty()) break;
  }
  if (given >= 0 || playback_->FailureReason().empty()) reason_ = "damaged";
  return false;
}

// A source that counts frames: the count as the duration in frames, the exact media time apart.
int64_t TMpeg1MediaFile::MediaDuration() {
  return Counted() ? video_.Pictures * frameTime_ : playback_->MediaDuration();
}

int64_t TMpeg1MediaFile::FrameDuration() { return Counted() ? video_.Pictures : playback_->FrameDuration(); }

int64_t TMpeg1MediaFile::AverageFrameTime() { return Counted() ? frameTime_ : playback_->AverageFrameTime(); }

void TMpeg1MediaFile::VideoSize(int32_t& width, int32_t& height) {
  playback_->VideoSize(width, height);
  if (Counted() && (width <= 0 || height <= 0)) {
    width = video_.Width;
    height = video_.Height;
  }
}

void TMpeg1MediaFile::Seek(int64_t position) {
  reason_.clear();
  if (!Counted()) return playback_->Seek(position);
  const int64_t index = position >= 0 ? position / frameTime_ : -1;
  if (index < 0 || index >= video_.Pictures) {
    reason_ = "no frame at this position";
    return;
  }
  playback_->SeekCounted(0, index, frameTime_);
}

bool TMpeg1MediaFile::GrabFrame(TIEBitmap* target) { return reason_.empty() && playback_->GrabFrame(target); }

int64_t TMpeg1MediaFile::LastFrameStart(int64_t from) {
  return Counted() ? (video_.Pictures - 1) * frameTime_ : playback_->LastFrameStart(from);
}

std::string TMpeg1MediaFile::FailureReason() { return reason_.empty() ? playback_->FailureReason() : reason_; }

void TMpeg1MediaFile::Close() {
  playback_->Close();
  RemoveCopy();
}

void TMpeg1MediaFile::RemoveCopy() {
  if (copy_.empty()) return;
  DeleteFileW(reinterpret_cast<LPCWSTR>(copy_.c_str()));
  copy_.clear();
}

}  // namespace imaging
