#include "imaging/io/mp4_index.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/io/structure_file.h"
#include "vcl/runtime/win.h"

namespace imaging {

namespace {

// A table larger than this is no table a writer makes for a video track (a 24-hour film at
// 60 fps lists some five million samples in 20 MB): refused rather than read into memory.
constexpr uint64_t kMp4MaxTableBytes = 64ull << 20;
// Boxes nest a few levels deep; the walk looks at no more than this many in one parent.
constexpr int kMp4MaxChildren = 4096;
// The bytes of a sample looked at to tell a clean start: its leading units (parameter sets,
// supplemental information, the first slice's header).
constexpr uint32_t kMp4SampleHead = 4096;
// A time past this many seconds (some thirty years) is damage, and keeps every conversion of
// times within 64 bits.
constexpr uint64_t kMp4MaxSeconds = 1000000000;

class TMp4Reader {
 public:
  TMp4Reader(HANDLE file, uint64_t length) : file_(file), length_(length) {}
  uint64_t Length() const { return length_; }

  bool Read(uint64_t at, void* buffer, uint64_t count) const {
    if (at > length_ || length_ - at < count || count > kMp4MaxTableBytes) return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(at);
    DWORD done = 0;
    return SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) &&
           ReadFile(file_, buffer, static_cast<DWORD>(count), &done, nullptr) && done == count;
  }

  bool ReadBytes(uint64_t at, uint64_t count, std::vector<uint8_t>& bytes) const {
    if (at > length_ || length_ - at < count || count > kMp4MaxTableBytes) return false;
    bytes.resize(static_cast<size_t>(count));
    return count == 0 || Read(at, bytes.data(), count);
  }

 private:
  HANDLE file_;
  uint64_t length_;
};

struct TMp4Box {
  uint32_t type = 0;
  uint64_t body = 0;  // where its contents start
  uint64_t end = 0;   // where it ends
};

constexpr uint32_t Mp4Code(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

uint32_t Mp4Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint64_t Mp4Be64(const uint8_t* p) { return static_cast<uint64_t>(Mp4Be32(p)) << 32 | Mp4Be32(p + 4); }

// The boxes inside [from, end): false when one does not fit its parent. A QuickTime sample
// description may end its boxes with a 32-bit 0, which `terminated` takes.
bool Mp4Children(const TMp4Reader& reader, uint64_t from, uint64_t end, std::vector<TMp4Box>& boxes,
                 bool terminated = false) {
  boxes.clear();
  uint64_t at = from;
  while (at < end) {
    if (terminated && end - at == 4) {
      uint8_t zero[4];
      return reader.Read(at, zero, 4) && Mp4Be32(zero) == 0;
    }
    if (end - at < 8 || boxes.size() >= static_cast<size_t>(kMp4MaxChildren)) return false;
    uint8_t head[16];
    if (!reader.Read(at, head, 8)) return false;
    uint64_t size = Mp4Be32(head);
    uint64_t header = 8;
    if (size == 1) {
      if (end - at < 16 || !reader.Read(at + 8, head + 8, 8)) return false;
      size = Mp4Be64(head + 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < header || size > end - at) return false;
    boxes.push_back({Mp4Be32(head + 4), at + header, at + size});
    at += size;
  }
  return true;
}

const TMp4Box* Mp4Find(const std::vector<TMp4Box>& boxes, uint32_t type) {
  for (const TMp4Box& box : boxes)
    if (box.type == type) return &box;
  return nullptr;
}

// A full box's body (after its version and flags), read whole.
bool Mp4FullBody(const TMp4Reader& reader, const TMp4Box& box, uint8_t& version, std::vector<uint8_t>& body) {
  if (!reader.ReadBytes(box.body, box.end - box.body, body) || body.size() < 4) return false;
  version = body[0];
  body.erase(body.begin(), body.begin() + 4);
  return true;
}

// A table of `count` entries of `entrySize` bytes after a 4-byte count at the body's start.
bool Mp4Table(const std::vector<uint8_t>& body, size_t entrySize, uint32_t& count) {
  if (body.size() < 4) return false;
  count = Mp4Be32(body.data());
  return (body.size() - 4) / entrySize >= count;
}

// A time in units of 1/`from` s as units of 1/`to` s, without overflow for any 64-bit time.
int64_t Mp4Rescale(int64_t value, uint32_t from, uint32_t to) {
  const int64_t whole = value / from, part = value % from;
  return whole * to + part * to / from;
}

// A time in a track's units as 100-nanosecond units.
int64_t Mp4MediaTime(int64_t value, uint32_t timescale) { return Mp4Rescale(value, timescale, 10000000); }

enum class TMp4Codec : uint8_t { Other, H264, H265 };

// The video track's tables, as read.
struct TMp4Track {
  uint32_t timescale = 0;
  TMp4Codec codec = TMp4Codec::Other;
  uint32_t lengthSize = 4;  // bytes of each unit's length within a sample
  std::vector<uint64_t> decodeTimes, sampleOffsets;
  std::vector<uint32_t> sampleSizes;
  std::vector<int64_t> compositionOffsets;
  std::vector<bool> sync;
  // The edit that shows the track: where it starts in the media, and how long (0: to the end).
  int64_t editStart = 0, editLength = 0;
};

class TMp4IndexReader {
 public:
  explicit TMp4IndexReader(const TMp4Reader& reader) : reader_(reader) {}

  TFrameIndex Read(std::vector<TIEIndexedFrame>& pictures) {
    std::vector<TMp4Box> top;
    if (!Mp4Children(reader_, 0, reader_.Length(), top)) return LooksLikeMp4() ? TFrameIndex::Damaged : TFrameIndex::NotIndexed;
    const TMp4Box* moov = Mp4Find(top, Mp4Code("moov"));
    if (!moov) return TFrameIndex::NotIndexed;
    // A fragmented file lays its samples out in fragments the tables do not list.
    if (Mp4Find(top, Mp4Code("moof"))) return TFrameIndex::NotIndexed;
    std::vector<TMp4Box> movie;
    if (!Mp4Children(reader_, moov->body, moov->end, movie)) return TFrameIndex::Damaged;
    if (Mp4Find(movie, Mp4Code("mvex"))) return TFrameIndex::NotIndexed;
    uint32_t movieScale = 0;
    if (const TMp4Box* mvhd = Mp4Find(movie, Mp4Code("mvhd"))) {
      uint8_t version = 0;
      std::vector<uint8_t> body;
      if (!Mp4FullBody(reader_, *mvhd, version, body) || body.size() < (version == 1 ? 20u : 12u))
        return TFrameIndex::Damaged;
      movieScale = Mp4Be32(body.data() + (version == 1 ? 16 : 8));
    }
    for (const TMp4Box& box : movie) {
      if (box.type != Mp4Code("trak")) continue;
      TMp4Track track;
      const TFrameIndex read = ReadTrack(box, movieScale, track);
      if (read == TFrameIndex::Indexed) return Pictures(track, pictures);
      if (read == TFrameIndex::Damaged) return read;
    }
    return TFrameIndex::NotIndexed;
  }

 private:
  bool LooksLikeMp4() const {
    uint8_t head[8];
    return reader_.Read(0, head, 8) && (Mp4Be32(head + 4) == Mp4Code("ftyp") || Mp4Be32(head + 4) == Mp4Code("moov"));
  }

  // NotIndexed for a track that is no video.
  TFrameIndex ReadTrack(const TMp4Box& trak, uint32_t movieScale, TMp4Track& track) {
    std::vector<TMp4Box> boxes, media, info, tables;
    if (!Mp4Children(reader_, trak.body, trak.end, boxes)) return TFrameIndex::Damaged;
    const TMp4Box* mdia = Mp4Find(boxes, Mp4Code("mdia"));
    if (!mdia || !Mp4Children(reader_, mdia->body, mdia->end, media)) return TFrameIndex::Damaged;
    const TMp4Box* hdlr = Mp4Find(media, Mp4Code("hdlr"));
    std::vector<uint8_t> body;
    uint8_t version = 0;
    if (!hdlr || !Mp4FullBody(reader_, *hdlr, version, body) || body.size() < 8) return TFrameIndex::Damaged;
    if (Mp4Be32(body.data() + 4) != Mp4Code("vide")) return TFrameIndex::NotIndexed;
    const TMp4Box* mdhd = Mp4Find(media, Mp4Code("mdhd"));
    if (!mdhd || !Mp4FullBody(reader_, *mdhd, version, body) || body.size() < (version == 1 ? 20u : 12u))
      return TFrameIndex::Damaged;
    track.timescale = Mp4Be32(body.data() + (version == 1 ? 16 : 8));
    if (track.timescale == 0) return TFrameIndex::Damaged;
    const TMp4Box* minf = Mp4Find(media, Mp4Code("minf"));
    if (!minf || !Mp4Children(reader_, minf->body, minf->end, info)) return TFrameIndex::Damaged;
    const TMp4Box* stbl = Mp4Find(info, Mp4Code("stbl"));
    if (!stbl || !Mp4Children(reader_, stbl->body, stbl->end, tables)) return TFrameIndex::Damaged;
    if (!ReadSampleTables(tables, track)) return TFrameIndex::Damaged;
    if (const TMp4Box* edts = Mp4Find(boxes, Mp4Code("edts"))) {
      const TFrameIndex edits = ReadEdits(*edts, movieScale, track);
      if (edits != TFrameIndex::Indexed) return edits;
    }
    return TFrameIndex::Indexed;
  }

  bool ReadSampleTables(const std::vector<TMp4Box>& tables, TMp4Track& track) {
    std::vector<uint8_t> body;
    uint8_t version = 0;
    uint32_t count = 0;
    // Sizes: one for all, or one each. Every sample holds at least a byte of the file.
    const TMp4Box* stsz = Mp4Find(tables, Mp4Code("stsz"));
    if (!stsz || !Mp4FullBody(reader_, *stsz, version, body) || body.size() < 8) return false;
    const uint32_t commonSize = Mp4Be32(body.data()), samples = Mp4Be32(body.data() + 4);
    if (samples == 0 || samples > reader_.Length()) return false;
    if (commonSize) {
      if (static_cast<uint64_t>(commonSize) * samples > reader_.Length()) return false;
      track.sampleSizes.assign(samples, commonSize);
    } else {
      if ((body.size() - 8) / 4 < samples) return false;
      track.sampleSizes.resize(samples);
      for (uint32_t k = 0; k < samples; ++k) track.sampleSizes[k] = Mp4Be32(body.data() + 8 + 4 * k);
    }
    // Decoding times: runs of equal deltas adding up to every sample.
    const TMp4Box* stts = Mp4Find(tables, Mp4Code("stts"));
    if (!stts || !Mp4FullBody(reader_, *stts, version, body) || !Mp4Table(body, 8, count)) return false;
    track.decodeTimes.reserve(samples);
    uint64_t time = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t run = Mp4Be32(body.data() + 4 + 8 * k), delta = Mp4Be32(body.data() + 8 + 8 * k);
      if (run > samples - track.decodeTimes.size()) return false;
      for (uint32_t i = 0; i < run; ++i, time += delta) track.decodeTimes.push_back(time);
    }
    if (track.decodeTimes.size() != samples || time / track.timescale > kMp4MaxSeconds) return false;
    track.decodeTimes.push_back(time);  // the end of the last sample
    // Composition offsets: none is 0 for every sample; a version 1 table's are signed.
    track.compositionOffsets.assign(samples, 0);
    if (const TMp4Box* ctts = Mp4Find(tables, Mp4Code("ctts"))) {
      if (!Mp4FullBody(reader_, *ctts, version, body) || !Mp4Table(body, 8, count)) return false;
      size_t at = 0;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t run = Mp4Be32(body.data() + 4 + 8 * k), raw = Mp4Be32(body.data() + 8 + 8 * k);
        const int64_t offset = version == 1 ? static_cast<int32_t>(raw) : static_cast<int64_t>(raw);
        if (run > samples - at || static_cast<uint64_t>(std::llabs(offset)) / track.timescale > kMp4MaxSeconds)
          return false;
        for (uint32_t i = 0; i < run; ++i) track.compositionOffsets[at++] = offset;
      }
    }
    // Sync samples: none listed means every sample is one.
    track.sync.assign(samples, true);
    if (const TMp4Box* stss = Mp4Find(tables, Mp4Code("stss"))) {
      if (!Mp4FullBody(reader_, *stss, version, body) || !Mp4Table(body, 4, count)) return false;
      track.sync.assign(samples, false);
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t number = Mp4Be32(body.data() + 4 + 4 * k);
        if (number == 0 || number > samples) return false;
        track.sync[number - 1] = true;
      }
    }
    return ReadSampleOffsets(tables, track) && ReadCodec(tables, track);
  }

  // Where each sample lies: chunks from their offsets, samples to chunks from runs.
  bool ReadSampleOffsets(const std::vector<TMp4Box>& tables, TMp4Track& track) {
    std::vector<uint8_t> body, chunkBody;
    uint8_t version = 0;
    uint32_t chunks = 0, runs = 0;
    const TMp4Box* stco = Mp4Find(tables, Mp4Code("stco"));
    const TMp4Box* co64 = Mp4Find(tables, Mp4Code("co64"));
    const size_t offsetSize = stco ? 4 : 8;
    if ((!stco && !co64) || !Mp4FullBody(reader_, stco ? *stco : *co64, version, chunkBody) ||
        !Mp4Table(chunkBody, offsetSize, chunks))
      return false;
    const TMp4Box* stsc = Mp4Find(tables, Mp4Code("stsc"));
    if (!stsc || !Mp4FullBody(reader_, *stsc, version, body) || !Mp4Table(body, 12, runs) || runs == 0) return false;
    const size_t samples = track.sampleSizes.size();
    track.sampleOffsets.reserve(samples);
    for (uint32_t k = 0; k < runs; ++k) {
      const uint8_t* entry = body.data() + 4 + 12 * k;
      const uint32_t first = Mp4Be32(entry), perChunk = Mp4Be32(entry + 4);
      const uint32_t next = k + 1 < runs ? Mp4Be32(entry + 12) : chunks + 1;
      if (first == 0 || next < first || next > chunks + 1 || (k == 0 && first != 1)) return false;
      for (uint32_t chunk = first; chunk < next; ++chunk) {
        const uint8_t* slot = chunkBody.data() + 4 + offsetSize * (chunk - 1);
        uint64_t at = offsetSize == 4 ? Mp4Be32(slot) : Mp4Be64(slot);
        for (uint32_t i = 0; i < perChunk; ++i) {
          if (track.sampleOffsets.size() == samples) return false;
          const uint32_t size = track.sampleSizes[track.sampleOffsets.size()];
          if (at > reader_.Length() || reader_.Length() - at < size) return false;
          track.sampleOffsets.push_back(at);
          at += size;
        }
      }
    }
    return track.sampleOffsets.size() == samples;
  }

  // The sample description's codec, and for H.264 and H.265 the bytes of each unit's length.
  bool ReadCodec(const std::vector<TMp4Box>& tables, TMp4Track& track) {
    const TMp4Box* stsd = Mp4Find(tables, Mp4Code("stsd"));
    std::vector<uint8_t> body;
    uint8_t version = 0;
    if (!stsd || !Mp4FullBody(reader_, *stsd, version, body) || body.size() < 4 + 8) return false;
    const uint32_t type = Mp4Be32(body.data() + 8);
    const bool h264 = type == Mp4Code("avc1") || type == Mp4Code("avc3");
    const bool h265 = type == Mp4Code("hvc1") || type == Mp4Code("hev1");
    if (!h264 && !h265) return true;
    // The visual sample entry's own fields take 78 bytes before its boxes.
    constexpr uint64_t kVisualEntryFields = 8 + 78;
    const uint64_t entry = stsd->body + 4 + 4;
    const uint64_t entryEnd = entry + Mp4Be32(body.data() + 4);
    if (entryEnd > stsd->end || entryEnd < entry + kVisualEntryFields) return false;
    std::vector<TMp4Box> boxes;
    if (!Mp4Children(reader_, entry + kVisualEntryFields, entryEnd, boxes, true)) return false;
    const TMp4Box* config = Mp4Find(boxes, h264 ? Mp4Code("avcC") : Mp4Code("hvcC"));
    const size_t lengthAt = h264 ? 4 : 21;
    std::vector<uint8_t> bytes;
    if (!config || !reader_.ReadBytes(config->body, config->end - config->body, bytes) || bytes.size() <= lengthAt)
      return false;
    track.lengthSize = (bytes[lengthAt] & 3u) + 1;
    if (track.lengthSize == 3) return false;
    track.codec = h264 ? TMp4Codec::H264 : TMp4Codec::H265;
    return true;
  }

  // Leading empty edits would delay the track (the platform's parser passes over them, as ffmpeg
  // counts frames); one edit then shows it. More than one that shows media lays the pictures out
  // again, which this index does not follow.
  TFrameIndex ReadEdits(const TMp4Box& edts, uint32_t movieScale, TMp4Track& track) {
    std::vector<TMp4Box> boxes;
    if (!Mp4Children(reader_, edts.body, edts.end, boxes)) return TFrameIndex::Damaged;
    const TMp4Box* elst = Mp4Find(boxes, Mp4Code("elst"));
    if (!elst) return TFrameIndex::Indexed;
    std::vector<uint8_t> body;
    uint8_t version = 0;
    uint32_t count = 0;
    if (!Mp4FullBody(reader_, *elst, version, body)) return TFrameIndex::Damaged;
    const size_t entrySize = version == 1 ? 20 : 12;
    if (!Mp4Table(body, entrySize, count)) return TFrameIndex::Damaged;
    bool shown = false;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* entry = body.data() + 4 + entrySize * k;
      const uint64_t length = version == 1 ? Mp4Be64(entry) : Mp4Be32(entry);
      const int64_t start = version == 1 ? static_cast<int64_t>(Mp4Be64(entry + 8))
                                         : static_cast<int64_t>(static_cast<int32_t>(Mp4Be32(entry + 4)));
      if (length > 0 && (movieScale == 0 || length / movieScale > kMp4MaxSeconds)) return TFrameIndex::Damaged;
      if (start == -1) {
        if (shown) return TFrameIndex::NotIndexed;
        continue;
      }
      if (start < 0 || static_cast<uint64_t>(start) / track.timescale > kMp4MaxSeconds) return TFrameIndex::Damaged;
      if (shown) return TFrameIndex::NotIndexed;
      shown = true;
      track.editStart = start;
      // The edit's length is in the movie's units.
      track.editLength = length == 0 ? 0 : Mp4Rescale(static_cast<int64_t>(length), movieScale, track.timescale);
    }
    return TFrameIndex::Indexed;
  }

  // Whether decoding may start at the sample and give whole pictures: for H.264 an IDR picture
  // or one that carries a recovery point reached at once (`open` then: its leading pictures are
  // not whole); for H.265 an IDR (closed) or a clean random access picture (open); for other
  // codecs every sync sample, whose leading pictures are taken as not whole.
  bool CleanStart(const TMp4Track& track, size_t sample, bool& open) const {
    open = true;
    if (!track.sync[sample]) return false;
    if (track.codec == TMp4Codec::Other) return true;
    std::vector<uint8_t> head;
    const uint32_t size = std::min(track.sampleSizes[sample], kMp4SampleHead);
    if (!reader_.ReadBytes(track.sampleOffsets[sample], size, head)) return false;
    size_t at = 0;
    while (head.size() - at > track.lengthSize) {
      uint32_t unitLength = 0;
      for (uint32_t k = 0; k < track.lengthSize; ++k) unitLength = unitLength << 8 | head[at + k];
      at += track.lengthSize;
      if (unitLength == 0 || unitLength > track.sampleSizes[sample]) return false;
      const uint8_t* unit = head.data() + at;
      const size_t seen = std::min<size_t>(unitLength, head.size() - at);
      if (track.codec == TMp4Codec::H264) {
        const uint8_t type = unit[0] & 0x1F;
        if (type == 5) {
          open = false;
          return true;
        }
        if (type == 6 && H264RecoversAtOnce(unit + 1, seen - 1)) return true;
        if (type >= 1 && type <= 4) return false;  // a slice of a picture that is none of those
      } else {
        const uint8_t type = (unit[0] >> 1) & 0x3F;
        if (type == 19 || type == 20) {
          open = false;
          return true;
        }
        if (type == 21) return true;
        if (type < 32) return false;
      }
      if (unitLength > head.size() - at) return false;
      at += unitLength;
    }
    return false;
  }

  // Whether an SEI unit's messages hold a recovery point whose frame count is 0: the pictures
  // that follow it in presentation order are whole.
  static bool H264RecoversAtOnce(const uint8_t* payload, size_t length) {
    size_t at = 0;
    while (at < length && payload[at] != 0x80) {
      uint32_t type = 0, size = 0;
      while (at < length && payload[at] == 0xFF) type += payload[at++];
      if (at >= length) return false;
      type += payload[at++];
      while (at < length && payload[at] == 0xFF) size += payload[at++];
      if (at >= length) return false;
      size += payload[at++];
      // recovery_frame_cnt is the message's first field, ue(v): a leading 1 bit is 0.
      if (type == 6) return size > 0 && at < length && (payload[at] & 0x80);
      if (size > length - at) return false;
      at += size;
    }
    return false;
  }

  TFrameIndex Pictures(const TMp4Track& track, std::vector<TIEIndexedFrame>& pictures) {
    const size_t count = track.sampleSizes.size();
    const int64_t editEnd = track.editLength > 0 ? track.editStart + track.editLength : INT64_MAX;
    std::vector<TIndexedSample> samples(count);
    int64_t last = 0;
    for (size_t k = 0; k < count; ++k) {
      const int64_t time = static_cast<int64_t>(track.decodeTimes[k]) + track.compositionOffsets[k];
      last = std::max(last, time + static_cast<int64_t>(track.decodeTimes[k + 1] - track.decodeTimes[k]));
      // The parser stamps each picture with its presentation time in the media, neither the
      // edit's start taken off nor the empty edits' delay added.
      samples[k].Time = Mp4MediaTime(time, track.timescale);
      // A picture the edit cuts into at its start is not shown, nor one past its end.
      samples[k].Shown = time >= track.editStart && time < editEnd;
      samples[k].CleanStart = CleanStart(track, k, samples[k].OpenStart);
      if (track.codec != TMp4Codec::Other)
        samples[k].Whole = LengthPrefixedUnitsFill(
            [this](uint64_t at, uint8_t* out, uint32_t count) { return reader_.Read(at, out, count); },
            track.sampleOffsets[k], track.sampleSizes[k], track.lengthSize);
    }
    // A seek's position is counted from the edit's start, and the pictures before it are not
    // given.
    return PicturesOfSamples(samples, Mp4MediaTime(std::min(last, editEnd), track.timescale),
                             Mp4MediaTime(track.editStart, track.timescale), pictures);
  }

  const TMp4Reader& reader_;
};

}  // namespace

TFrameIndex ReadMp4Index(const std::u16string& fileName, std::vector<TIEIndexedFrame>& pictures) {
  pictures.clear();
  TStructureFile file(fileName);
  if (!file.Opened()) return TFrameIndex::NotIndexed;
  const TMp4Reader reader(file.Handle(), file.Length());
  TMp4IndexReader indexer(reader);
  const TFrameIndex read = indexer.Read(pictures);
  if (read != TFrameIndex::Indexed) pictures.clear();
  return read;
}

}  // namespace imaging
