#include "imaging/io/frame_index.h"

#include <algorithm>
#include <cstdint>

#include "imaging/io/matroska_index.h"
#include "imaging/io/mp4_index.h"

namespace imaging {

TFrameIndex PicturesOfSamples(const std::vector<TIndexedSample>& samples, int64_t end, int64_t seekOrigin,
                              std::vector<TIEIndexedFrame>& pictures) {
  struct TShown {
    int64_t time;
    size_t decodeFrom;
    bool damaged;
  };
  std::vector<TShown> shown;
  shown.reserve(samples.size());
  // The clean starts met so far in decoding order.
  std::vector<size_t> starts;
  // The samples before each one in decoding order that are not whole.
  std::vector<size_t> brokenBefore(samples.size() + 1, 0);
  for (size_t k = 0; k < samples.size(); ++k) brokenBefore[k + 1] = brokenBefore[k] + (samples[k].Whole ? 0 : 1);
  for (size_t k = 0; k < samples.size(); ++k) {
    if (samples[k].CleanStart) starts.push_back(k);
    if (!samples[k].Shown) continue;
    const int64_t time = samples[k].Time;
    // The latest clean start before it in decoding order that is shown no later than it (a
    // closed one is: nothing decoded after an IDR is shown before it).
    auto from = starts.rbegin();
    while (from != starts.rend() && samples[*from].OpenStart && samples[*from].Time > time) ++from;
    // A picture before any clean start decodes from the file's start, as the parser gives it.
    const size_t decodeFrom = from == starts.rend() ? 0 : *from;
    shown.push_back({time, decodeFrom, brokenBefore[k + 1] != brokenBefore[decodeFrom]});
  }
  pictures.clear();
  if (shown.empty()) return TFrameIndex::Damaged;
  std::sort(shown.begin(), shown.end(), [](const TShown& a, const TShown& b) { return a.time < b.time; });
  pictures.reserve(shown.size());
  // The shortest time between two pictures: the platform may end any picture that soon after
  // its start (it stamps pictures at the stream's stated rate), so a clean start is sought no
  // further into it than a quarter of that.
  int64_t shortest = INT64_MAX;
  for (size_t k = 1; k < shown.size(); ++k)
    if (shown[k].time > shown[k - 1].time) shortest = std::min(shortest, shown[k].time - shown[k - 1].time);
  for (size_t k = 0; k < shown.size(); ++k) {
    // The last picture ends where the container says, else lasts as long as the one before it.
    int64_t next = k + 1 < shown.size() ? shown[k + 1].time : end;
    if (k + 1 == shown.size() && next <= shown[k].time)
      next = shown[k].time + (k > 0 ? shown[k].time - shown[k - 1].time : 1);
    // Two pictures at one time: the platform's decoder shows one of them, the tables another.
    if (next <= shown[k].time) {
      pictures.clear();
      return TFrameIndex::Damaged;
    }
    TIEIndexedFrame picture;
    picture.Start = shown[k].time;
    picture.Length = next - shown[k].time;
    picture.Damaged = shown[k].damaged;
    // The first sample is sought at the file's start. A clean start of its own is sought a
    // little into it, where the parser lands on it: sought at its start, the platform has
    // been seen to give the picture of the run before first, stamped there, which a damaged
    // picture does not then replace; sought past the end the platform gives it (a picture of
    // a variable rate lasting longer than the stated rate's frame), it lies before the segment
    // and is dropped.
    const size_t from = shown[k].decodeFrom;
    if (from == 0)
      picture.DecodeFrom = 0;
    else if (samples[from].Time == shown[k].time)
      picture.DecodeFrom =
          std::max<int64_t>(picture.Start + std::min(picture.Length, shortest) / 4 - seekOrigin, 0);
    else
      picture.DecodeFrom = std::max<int64_t>(samples[from].Time - seekOrigin, 0);
    pictures.push_back(picture);
  }
  return TFrameIndex::Indexed;
}

bool LengthPrefixedUnitsFill(const std::function<bool(uint64_t at, uint8_t* out, uint32_t count)>& read,
                             uint64_t offset, uint64_t size, uint32_t lengthSize) {
  if (lengthSize == 0 || lengthSize > 4) return true;
  uint8_t head[5];
  for (uint64_t at = 0; at < size;) {
    if (size - at <= lengthSize || !read(offset + at, head, lengthSize + 1)) return false;
    uint64_t unitLength = 0;
    for (uint32_t k = 0; k < lengthSize; ++k) unitLength = unitLength << 8 | head[k];
    at += lengthSize;
    if (unitLength == 0 || unitLength > size - at || (head[lengthSize] & 0x80)) return false;
    at += unitLength;
  }
  return true;
}

TFrameIndex ReadFrameIndex(const std::u16string& fileName, std::vector<TIEIndexedFrame>& pictures) {
  const TFrameIndex mp4 = ReadMp4Index(fileName, pictures);
  if (mp4 != TFrameIndex::NotIndexed) return mp4;
  return ReadMatroskaIndex(fileName, pictures);
}

}  // namespace imaging
