#include "imaging/io/frame_index.h"

#include <algorithm>

#include "imaging/io/matroska_index.h"
#include "imaging/io/mp4_index.h"

namespace imaging {

TFrameIndex PicturesOfSamples(const std::vector<TIndexedSample>& samples, int64_t end, int64_t seekOrigin,
                              std::vector<TIEIndexedFrame>& pictures) {
  struct TShown {
    int64_t time;
    size_t decodeFrom;
  };
  std::vector<TShown> shown;
  shown.reserve(samples.size());
  // The clean starts met so far in decoding order.
  std::vector<size_t> starts;
  for (size_t k = 0; k < samples.size(); ++k) {
    if (samples[k].CleanStart) starts.push_back(k);
    if (!samples[k].Shown) continue;
    const int64_t time = samples[k].Time;
    // The latest clean start before it in decoding order that is shown no later than it (a
    // closed one is: nothing decoded after an IDR is shown before it).
    auto from = starts.rbegin();
    while (from != starts.rend() && samples[*from].OpenStart && samples[*from].Time > time) ++from;
    // A picture before any clean start decodes from the file's start, as the parser gives it.
    shown.push_back({time, from == starts.rend() ? 0 : *from});
  }
  pictures.clear();
  if (shown.empty()) return TFrameIndex::Damaged;
  std::sort(shown.begin(), shown.end(), [](const TShown& a, const TShown& b) { return a.time < b.time; });
  pictures.reserve(shown.size());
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
    // The first sample is sought at the file's start.
    picture.DecodeFrom =
        shown[k].decodeFrom == 0 ? 0 : std::max<int64_t>(samples[shown[k].decodeFrom].Time - seekOrigin, 0);
    pictures.push_back(picture);
  }
  return TFrameIndex::Indexed;
}

TFrameIndex ReadFrameIndex(const std::u16string& fileName, std::vector<TIEIndexedFrame>& pictures) {
  const TFrameIndex mp4 = ReadMp4Index(fileName, pictures);
  if (mp4 != TFrameIndex::NotIndexed) return mp4;
  return ReadMatroskaIndex(fileName, pictures);
}

}  // namespace imaging
