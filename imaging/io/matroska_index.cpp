#include "imaging/io/matroska_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/io/crc32.h"
#include "imaging/io/ebml_reader.h"
#include "imaging/io/frame_index.h"
#include "imaging/io/matroska_structure.h"
#include "imaging/io/structure_file.h"

namespace imaging {

namespace {

constexpr uint32_t kMkvEbmlHeader = 0x1A45DFA3, kMkvSegment = 0x18538067, kMkvInfo = 0x1549A966,
                   kMkvTimecodeScale = 0x2AD7B1, kMkvTracks = 0x1654AE6B, kMkvTrackEntry = 0xAE,
                   kMkvTrackNumber = 0xD7, kMkvTrackType = 0x83, kMkvDefaultDuration = 0x23E383,
                   kMkvCluster = 0x1F43B675, kMkvTimecode = 0xE7, kMkvSimpleBlock = 0xA3, kMkvBlockGroup = 0xA0,
                   kMkvBlock = 0xA1, kMkvBlockDuration = 0x9B, kMkvReferenceBlock = 0xFB, kMkvCodecId = 0x86,
                   kMkvCodecPrivate = 0x63A2, kMkvChecksum = 0xBF;
constexpr uint64_t kMkvVideoTrack = 1;
// A time past this many nanoseconds (some thirty years) is damage, and keeps the sums in 64 bits.
constexpr uint64_t kMkvMaxNanoseconds = 1000000000ull * 1000000000ull;

// An element's ID, where its contents start and where it ends.
struct TMkvElement {
  uint32_t id = 0;
  uint64_t body = 0, end = 0;
  bool unknownSize = false;
  // Its size runs past its parent's end or the file's: it is cut short there.
  bool cutShort = false;
};

class TMatroskaIndexReader {
 public:
  explicit TMatroskaIndexReader(const TEbmlReader& reader) : reader_(reader) {}

  TFrameIndex Read(std::vector<TIEIndexedFrame>& pictures) {
    TMkvElement header, segment;
    uint64_t at = 0;
    if (!Element(at, reader_.Length(), header) || header.id != kMkvEbmlHeader || header.unknownSize)
      return TFrameIndex::Damaged;
    at = header.end;
    // A segment of unknown size, or one cut short, reaches to the end of the file.
    if (!Element(at, reader_.Length(), segment, true) || segment.id != kMkvSegment) return TFrameIndex::Damaged;
    const uint64_t end = segment.end;
    bool cutShort = segment.cutShort;
    for (at = segment.body; at < end;) {
      TMkvElement child;
      // A file cut short ends in an element cut short: the blocks before it are listed.
      if (!Element(at, end, child, true)) {
        cutShort = true;
        break;
      }
      cutShort = cutShort || child.cutShort;
      at = child.end;
      TFrameIndex read = TFrameIndex::Indexed;
      if (child.id == kMkvInfo) read = ReadInfo(child);
      else if (child.id == kMkvTracks) read = ReadTracks(child);
      else if (child.id == kMkvCluster) read = ReadCluster(child);
      if (read != TFrameIndex::Indexed) return read;
    }
    // Cut short before its first picture, a file holds no frame; the platform's parser waits
    // for ever on some such files, and the graph it hangs in stays to the program's end.
    if (track_ == 0 || samples_.empty()) return cutShort ? TFrameIndex::Damaged : TFrameIndex::NotIndexed;
    for (TIndexedSample& sample : samples_)
      if (sample.Time >= lostFrom_) sample.Whole = false;
    return PicturesOfSamples(samples_, end_, 0, pictures);
  }

 private:
  // The element at `at`, within `end`; one of unknown size ends at `end`. `cut` lets an
  // element run past `end` (cut short), ending it there.
  bool Element(uint64_t& at, uint64_t end, TMkvElement& element, bool cut = false) const {
    uint64_t size = 0;
    bool unknown = false;
    if (!reader_.Id(at, element.id) || !reader_.Size(at, size, unknown) || at > end) return false;
    element.body = at;
    element.unknownSize = unknown;
    if (unknown) {
      element.end = end;
    } else if (size > end - at) {
      if (!cut) return false;
      element.end = end;
      element.cutShort = true;
    } else {
      element.end = at + size;
    }
    at = element.end;
    return true;
  }

  bool UnsignedOf(const TMkvElement& element, uint64_t& value) const {
    return !element.unknownSize && reader_.Unsigned(element.body, element.end - element.body, value);
  }

  TFrameIndex ReadInfo(const TMkvElement& info) {
    for (uint64_t at = info.body; at < info.end;) {
      TMkvElement field;
      if (!Element(at, info.end, field)) return TFrameIndex::Damaged;
      if (field.id == kMkvTimecodeScale && (!UnsignedOf(field, timecodeScale_) || timecodeScale_ == 0))
        return TFrameIndex::Damaged;
    }
    return TFrameIndex::Indexed;
  }

  TFrameIndex ReadTracks(const TMkvElement& tracks) {
    for (uint64_t at = tracks.body; at < tracks.end;) {
      TMkvElement entry;
      if (!Element(at, tracks.end, entry)) return TFrameIndex::Damaged;
      if (entry.id != kMkvTrackEntry || track_ != 0) continue;
      uint64_t number = 0, type = 0, duration = 0;
      TMkvElement codec, config;
      for (uint64_t fieldAt = entry.body; fieldAt < entry.end;) {
        TMkvElement field;
        if (!Element(fieldAt, entry.end, field)) return TFrameIndex::Damaged;
        bool read = true;
        if (field.id == kMkvTrackNumber) read = UnsignedOf(field, number);
        else if (field.id == kMkvTrackType) read = UnsignedOf(field, type);
        else if (field.id == kMkvDefaultDuration) read = UnsignedOf(field, duration);
        else if (field.id == kMkvCodecId) codec = field;
        else if (field.id == kMkvCodecPrivate) config = field;
        if (!read) return TFrameIndex::Damaged;
      }
      if (type == kMkvVideoTrack && number != 0) {
        track_ = number;
        defaultDuration_ = duration;
        lengthSize_ = UnitLengthSize(codec, config);
      }
    }
    return TFrameIndex::Indexed;
  }

  // The bytes of each unit's length in the blocks of an H.264 or H.265 track, from its codec's
  // configuration; 0 for other codecs (or a configuration that does not tell).
  uint32_t UnitLengthSize(const TMkvElement& codec, const TMkvElement& config) const {
    static constexpr char kH264[] = "V_MPEG4/ISO/AVC", kH265[] = "V_MPEGH/ISO/HEVC";
    char name[sizeof kH265] = {};
    const uint64_t nameLength = codec.end - codec.body;
    if (codec.id != kMkvCodecId || nameLength >= sizeof name ||
        !reader_.Read(codec.body, name, static_cast<uint32_t>(nameLength)))
      return 0;
    // The length size sits in the low two bits of the configuration's fifth (H.264) or
    // twenty-second (H.265) byte; three is no size either allows.
    const uint64_t at = std::strcmp(name, kH264) == 0 ? 4 : std::strcmp(name, kH265) == 0 ? 21 : 0;
    uint8_t byte = 0;
    if (at == 0 || config.id != kMkvCodecPrivate || config.end - config.body <= at ||
        !reader_.Read(config.body + at, &byte, 1))
      return 0;
    const uint32_t size = (byte & 3u) + 1;
    return size == 3 ? 0 : size;
  }

  // The elements a cluster holds: its time, silent tracks, position, previous size, blocks
  // (simple, grouped, encrypted), a checksum and void.
  static bool ClusterChild(uint32_t id) {
    static constexpr uint32_t kChildren[] = {kMkvTimecode, 0x5854, 0xA7, 0xAB, kMkvSimpleBlock,
                                             kMkvBlockGroup, 0xAF, kMkvChecksum, 0xEC};
    return std::find(std::begin(kChildren), std::end(kChildren), id) != std::end(kChildren);
  }

  // Whether a whole cluster that begins with a checksum element holds the bytes it covers (the
  // rest of the cluster); true for a cluster without one, or cut short.
  bool ChecksumHolds(const TMkvElement& cluster) const {
    uint64_t at = cluster.body;
    TMkvElement checksum;
    uint8_t stated[4];
    if (cluster.cutShort || !Element(at, cluster.end, checksum) || checksum.id != kMkvChecksum ||
        checksum.end - checksum.body != sizeof stated || !reader_.Read(checksum.body, stated, sizeof stated))
      return true;
    constexpr uint32_t kChunkBytes = 64 * 1024;
    std::vector<uint8_t> chunk(kChunkBytes);
    uint32_t crc = 0;
    for (at = checksum.end; at < cluster.end;) {
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kChunkBytes, cluster.end - at));
      if (!reader_.Read(at, chunk.data(), count)) return false;
      crc = CRC32(crc, chunk.data(), count);
      at += count;
    }
    const uint32_t expected = static_cast<uint32_t>(stated[0]) | static_cast<uint32_t>(stated[1]) << 8 |
                              static_cast<uint32_t>(stated[2]) << 16 | static_cast<uint32_t>(stated[3]) << 24;
    return crc == expected;
  }

  TFrameIndex ReadCluster(const TMkvElement& cluster) {
    // A cluster of unknown size ends where the next begins, which only its contents tell.
    if (cluster.unknownSize || track_ == 0) return TFrameIndex::NotIndexed;
    const size_t first = samples_.size();
    bool walkedWhole = true;
    const TFrameIndex read = ReadClusterBlocks(cluster, walkedWhole);
    // Damage inside a block's coded data may leave its elements and units whole, and the
    // platform's decoder then shows a broken picture patched from another frame: where the
    // cluster's checksum tells of damage its elements and units did not show, none of its
    // pictures is trusted. (The checksum covers the other tracks' blocks too.)
    const bool located = !walkedWhole || std::any_of(samples_.begin() + static_cast<std::ptrdiff_t>(first),
                                                     samples_.end(), [](const TIndexedSample& s) { return !s.Whole; });
    if (read == TFrameIndex::Indexed && !located && !ChecksumHolds(cluster))
      for (size_t k = first; k < samples_.size(); ++k) samples_[k].Whole = false;
    if (!walkedWhole) lostFrom_ = std::min(lostFrom_, FirstLostTime(first));
    return read;
  }

  // The blocks after damage that ended a cluster's walk are lost, and with them the place of
  // every picture shown after the first of theirs: each picture listed after it would be read as
  // another's number. The lost pictures' times are not known: the first is taken at the first
  // gap in the times listed from `first` on (the cluster's), wider than a frame, or after the
  // last of them; without a frame's time, at the cluster's first.
  int64_t FirstLostTime(size_t first) const {
    std::vector<int64_t> listed, all;
    for (size_t k = 0; k < samples_.size(); ++k) (k < first ? all : listed).push_back(samples_[k].Time);
    std::sort(listed.begin(), listed.end());
    const int64_t before = all.empty() ? -1 : *std::max_element(all.begin(), all.end());
    all.insert(all.end(), listed.begin(), listed.end());
    std::sort(all.begin(), all.end());
    // A frame's time: the track's, or the shortest step between listed pictures.
    int64_t frame = static_cast<int64_t>(defaultDuration_ / 100);
    for (size_t k = 1; k < all.size(); ++k) {
      const int64_t step = all[k] - all[k - 1];
      if (step > 0) frame = frame > 0 ? std::min(frame, step) : step;
    }
    if (listed.empty()) return before + 1;
    if (frame <= 0) return listed.front();
    if (before >= 0 && listed.front() - before > frame * 3 / 2) return before + 1;
    for (size_t k = 1; k < listed.size(); ++k)
      if (listed[k] - listed[k - 1] > frame * 3 / 2) return listed[k - 1] + 1;
    return listed.back() + 1;
  }

  // The cluster's blocks listed; `walkedWhole` false where bytes that are no element ended the
  // walk (the damage located there).
  TFrameIndex ReadClusterBlocks(const TMkvElement& cluster, bool& walkedWhole) {
    uint64_t timecode = 0;
    bool timed = false;
    // Whether the cluster's last block listed a picture.
    bool listedLast = false;
    for (uint64_t at = cluster.body; at < cluster.end;) {
      TMkvElement child;
      // Bytes that are no element a cluster holds: damage, which most likely began inside the
      // block before them. Its picture is not trusted, and the cluster is read no further.
      // So are elements that run past the end of a cluster the file holds whole.
      if (!Element(at, cluster.end, child, true) || !ClusterChild(child.id) ||
          (child.cutShort && !cluster.cutShort)) {
        if (listedLast) samples_.back().Whole = false;
        walkedWhole = false;
        return TFrameIndex::Indexed;
      }
      listedLast = false;
      if (child.id == kMkvTimecode) {
        if (!UnsignedOf(child, timecode)) return TFrameIndex::Damaged;
        timed = true;
      } else if (child.id == kMkvSimpleBlock || child.id == kMkvBlockGroup) {
        // The file is cut short inside the block: its picture is not whole, and the platform's
        // decoder would show another in its place. The pictures before it are listed.
        if (child.cutShort) return TFrameIndex::Indexed;
        if (!timed) return TFrameIndex::Damaged;
        const size_t listed = samples_.size();
        const TFrameIndex read = child.id == kMkvSimpleBlock ? ReadBlock(child, timecode, true, 0)
                                                               : ReadBlockGroup(child, timecode);
        if (read != TFrameIndex::Indexed) return read;
        listedLast = samples_.size() > listed;
      }
    }
    return TFrameIndex::Indexed;
  }

  TFrameIndex ReadBlockGroup(const TMkvElement& group, uint64_t timecode) {
    TMkvElement block;
    uint64_t duration = 0;
    bool referring = false;
    for (uint64_t at = group.body; at < group.end;) {
      TMkvElement child;
      if (!Element(at, group.end, child)) return TFrameIndex::Damaged;
      if (child.id == kMkvBlock) block = child;
      else if (child.id == kMkvBlockDuration && !UnsignedOf(child, duration)) return TFrameIndex::Damaged;
      else if (child.id == kMkvReferenceBlock) referring = true;
    }
    if (block.id != kMkvBlock) return TFrameIndex::Damaged;
    return ReadBlock(block, timecode, !referring, duration);
  }

  // A block's header: its track, its time relative to the cluster's, its flags. A simple
  // block's flags say whether it is a key block; a group's is one when it refers to none.
  TFrameIndex ReadBlock(const TMkvElement& block, uint64_t timecode, bool key, uint64_t duration) {
    uint64_t at = block.body, track = 0;
    bool unknown = false;
    uint8_t header[3];
    if (!reader_.Size(at, track, unknown) || unknown || at > block.end || block.end - at < 3 ||
        !reader_.Read(at, header, 3))
      return TFrameIndex::Damaged;
    if (track != track_) return TFrameIndex::Indexed;
    const uint8_t flags = header[2];
    // Laced blocks hold several pictures whose times only the codec tells.
    if (flags & 0x06) return TFrameIndex::NotIndexed;
    if (block.id == kMkvSimpleBlock) key = (flags & 0x80) != 0;
    const int64_t relative = static_cast<int16_t>(static_cast<uint16_t>(header[0] << 8 | header[1]));
    if (timecode > kMkvMaxNanoseconds / timecodeScale_ || duration > kMkvMaxNanoseconds / timecodeScale_)
      return TFrameIndex::Damaged;
    const int64_t ticks = static_cast<int64_t>(timecode) + relative;
    if (ticks < 0) return TFrameIndex::Damaged;
    TIndexedSample sample;
    sample.Time = static_cast<int64_t>(static_cast<uint64_t>(ticks) * timecodeScale_ / 100);
    sample.CleanStart = key;
    sample.Whole = LengthPrefixedUnitsFill(
        [this](uint64_t place, uint8_t* out, uint32_t count) { return reader_.Read(place, out, count); }, at + 3,
        block.end - (at + 3), lengthSize_);
    samples_.push_back(sample);
    const uint64_t length = duration ? duration * timecodeScale_ : defaultDuration_;
    if (length <= kMkvMaxNanoseconds) end_ = std::max<int64_t>(end_, sample.Time + static_cast<int64_t>(length / 100));
    return TFrameIndex::Indexed;
  }

  const TEbmlReader& reader_;
  uint64_t timecodeScale_ = 1000000;
  uint64_t track_ = 0, defaultDuration_ = 0;
  // The bytes of each unit's length in the track's blocks; 0 where its codec frames none so.
  uint32_t lengthSize_ = 0;
  std::vector<TIndexedSample> samples_;
  // Where the last picture ends, where its block or track tells it.
  int64_t end_ = 0;
  // Pictures shown from this time on may come after pictures damage took from the list.
  int64_t lostFrom_ = INT64_MAX;
};

}  // namespace

TFrameIndex ReadMatroskaIndex(const std::u16string& fileName, std::vector<TIEIndexedFrame>& pictures) {
  pictures.clear();
  const TMatroskaStructure structure = CheckMatroskaStructure(fileName);
  if (structure == TMatroskaStructure::NotMatroska) return TFrameIndex::NotIndexed;
  if (structure == TMatroskaStructure::Damaged) return TFrameIndex::Damaged;
  const TStructureFile file(fileName);
  if (!file.Opened()) return TFrameIndex::NotIndexed;
  const TEbmlReader reader(file.Handle(), file.Length());
  TMatroskaIndexReader indexer(reader);
  const TFrameIndex read = indexer.Read(pictures);
  if (read != TFrameIndex::Indexed) pictures.clear();
  return read;
}

}  // namespace imaging
