#include "imaging/io/mpeg_stream.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <deque>

#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

// Start codes (after 00 00 01): the video stream's, then the program stream's.
constexpr uint8_t kPictureCode = 0x00, kFirstSliceCode = 0x01, kLastSliceCode = 0xAF, kUserDataCode = 0xB2,
                  kSequenceCode = 0xB3, kExtensionCode = 0xB5, kSequenceEndCode = 0xB7, kGroupCode = 0xB8;
constexpr uint8_t kProgramEndCode = 0xB9, kPackCode = 0xBA, kFirstVideoStream = 0xE0, kLastVideoStream = 0xEF;
// Extensions of MPEG-2 video, by the identifier in their first four bits.
constexpr uint8_t kSequenceExtension = 1, kPictureCodingExtension = 8;
constexpr int32_t kFramePicture = 3;
// The failure of a stream without a sequence header and with no picture before its end.
constexpr char kNoSequence[] = "no sequence header";
// A sequence header with its extensions and both quantiser matrices takes a few hundred bytes.
constexpr size_t kLongestSequenceHeader = 4096;

// Reads a stream front to back through a buffer; every read says whether the bytes were there.
class TByteReader {
 public:
  TByteReader(vcl::TStream& stream, int64_t from) : stream_(stream), position_(from) {}
  bool Read(uint8_t* out, size_t count) {
    while (count > 0) {
      if (at_ == end_ && !Fill()) return false;
      const size_t part = std::min(count, end_ - at_);
      std::copy(buffer_.begin() + at_, buffer_.begin() + at_ + part, out);
      at_ += part;
      out += part;
      count -= part;
    }
    return true;
  }
  // Up to `count` bytes; 0 at the end.
  size_t ReadSome(uint8_t* out, size_t count) {
    if (at_ == end_ && !Fill()) return 0;
    const size_t part = std::min(count, end_ - at_);
    std::copy(buffer_.begin() + at_, buffer_.begin() + at_ + part, out);
    at_ += part;
    return part;
  }
  bool Skip(size_t count) {
    uint8_t scratch[256];
    while (count > 0) {
      const size_t part = std::min(count, sizeof scratch);
      if (!Read(scratch, part)) return false;
      count -= part;
    }
    return true;
  }
  // Where in the stream the next byte read is.
  int64_t Position() const { return position_ - static_cast<int64_t>(end_ - at_); }

 private:
  bool Fill() {
    buffer_.resize(64 * 1024);
    const int32_t got = stream_.Read(buffer_.data(), static_cast<int32_t>(buffer_.size()));
    at_ = 0;
    end_ = got > 0 ? static_cast<size_t>(got) : 0;
    position_ += static_cast<int64_t>(end_);
    return end_ > 0;
  }
  vcl::TStream& stream_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;
  int64_t position_ = 0;
};

// Follows the start codes of a video elementary stream fed to it in pieces of any size: the
// sequence header's size and rate, each group's pictures by their temporal references (each
// group shows its frames 0, 1, ... in order, whatever order they come in; the two field
// pictures of a frame share one), the pictures shown before a group's first one, and how the
// stream ends.
class TVideoScanner {
 public:
  explicit TVideoScanner(TMpegVideo& video) : video_(video) {}
  void Feed(const uint8_t* data, size_t count) {
    const int64_t fed = fed_;
    fed_ += static_cast<int64_t>(count);
    for (size_t i = 0; i < count && video_.Failure.empty(); ++i) {
      // Between headers only the next start code matters: the bytes up to two before its 01
      // are passed over (unless the byte before was a 01, whose code this byte may be).
      if (wanted_ == 0 && !recording_ && (shift_ & 0xFF) != 1) {
        const void* one = std::memchr(data + i, 1, count - i);
        const size_t next = one ? static_cast<size_t>(static_cast<const uint8_t*>(one) - data) : count;
        if (next >= i + 3) {
          i = next - 2;
          shift_ = 0xFFFFFFFF;
        }
      }
      const uint8_t byte = data[i];
      if (recording_) Record(byte);
      if (wanted_ > 0) {
        header_[headerSize_++] = byte;
        if (--wanted_ == 0) Header();
        shift_ = 0xFFFFFFFF;
        continue;
      }
      shift_ = shift_ << 8 | byte;
      if ((shift_ & 0xFFFFFF00) != 0x00000100) continue;
      StartCode(byte, fed + static_cast<int64_t>(i) - 3);
    }
  }
  // Settles the last picture and group once the stream has ended; a failure when it is not
  // sound.
  void Finish() {
    if (!video_.Failure.empty()) return;
    if (wanted_ > 0 && code_ == kPictureCode) return Fail("a picture header cut short");
    if (picture_.pending) EndPicture();
    if (!sequence_) return Fail(kNoSequence);
    // A stream cut short may end inside its last picture, which the decoder turns into a copy
    // of the picture before it: a wrong frame. The picture counts when the stream's end code
    // follows it, or a slice of it starts as low as any of the pictures of its kind (frame or
    // field) before it started one (an encoder lays its slices out alike in each picture; a
    // slice may span rows). A first field without its second is cut short too. Left out, the
    // frame must have been the last its group shows (EndGroup).
    const bool cutShort = !ended_ && (lastSliceRow_ == 0 || lastSliceRow_ < lowestSliceRow_[lastWasField_]);
    if (inGroup_ > 0 && (cutShort || firstField_)) {
      --inGroup_;
      seen_[lastFrameReference_] = false;
      cutAt_ = lastFrameAt_;
    }
    firstField_ = false;
    video_.VideoBytes = cutAt_ >= 0 ? cutAt_ : fed_;
    EndGroup(cutAt_ < 0 && trailerAt_ >= 0 ? trailerAt_ : video_.VideoBytes);
    CheckTimeCodes();
    if (video_.Pictures == 0) Fail("no pictures");
  }
  // The groups whose places in the file are still to be set (ScanProgramStream).
  size_t Groups() const { return video_.Groups.size(); }

 private:
  void Fail(const char* why) {
    if (video_.Failure.empty()) video_.Failure = why;
  }
  void Record(uint8_t byte) {
    record_.push_back(byte);
    if (record_.size() > kLongestSequenceHeader) Fail("a sequence header too long");
  }
  void StartCode(uint8_t code, int64_t at) {
    code_ = code;
    headerSize_ = 0;
    if (recording_ && code != kExtensionCode) EndSequenceHeader();
    if (picture_.pending && code != kExtensionCode && code != kUserDataCode) EndPicture();
    if (!video_.Failure.empty()) return;
    if (code >= kFirstSliceCode && code <= kLastSliceCode) lastSliceRow_ = std::max<int32_t>(lastSliceRow_, code);
    if (code == kSequenceEndCode) {
      ended_ = true;
      if (trailerAt_ < 0) trailerAt_ = at;
    }
    if (code == kSequenceCode) {
      if (trailerAt_ < 0) trailerAt_ = at;
      recording_ = true;
      record_.assign({0, 0, 1, kSequenceCode});
    }
    if (code == kPictureCode) {
      trailerAt_ = -1;
      lowestSliceRow_[lastWasField_] = std::max(lowestSliceRow_[lastWasField_], lastSliceRow_);
      lastSliceRow_ = 0;
      picture_ = TPicture();
      picture_.at = at;
    }
    if (code == kGroupCode) groupAt_ = at;
    wanted_ = code == kPictureCode ? 2 : code == kSequenceCode || code == kGroupCode ? 4 : code == kExtensionCode ? 1 : 0;
  }
  void EndSequenceHeader() {
    recording_ = false;
    record_.resize(record_.size() - 4);  // the start code that ended it
    if (video_.SequenceHeaders.empty() || video_.SequenceHeaders.back() != record_)
      video_.SequenceHeaders.push_back(record_);
  }
  void Header() {
    if (code_ == kSequenceCode) {
      static constexpr int32_t kRates[][2] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                             {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
      const int32_t width = header_[0] << 4 | header_[1] >> 4, height = (header_[1] & 0x0F) << 8 | header_[2];
      const int32_t rate = header_[3] & 0x0F;
      if (width == 0 || height == 0 || rate < 1 || rate > 8) return Fail("a sequence header without size or rate");
      if (!sequence_) {
        static constexpr int32_t kNominalRates[] = {24, 24, 25, 30, 30, 50, 60, 60};
        nominalRate_ = kNominalRates[rate - 1];
        video_.Width = width;
        video_.Height = height;
        video_.RateNum = kRates[rate - 1][0];
        video_.RateDen = kRates[rate - 1][1];
      }
      sequence_ = true;
    } else if (code_ == kExtensionCode) {
      Extension();
    } else if (code_ == kGroupCode) {
      EndGroup(trailerAt_ >= 0 ? trailerAt_ : groupAt_);
      trailerAt_ = -1;
      if (!sequence_ || video_.SequenceHeaders.empty()) return Fail("a group before the sequence header");
      TMpegGroup group;
      group.start = group.packetAt = groupAt_;
      group.sequenceHeader = static_cast<int32_t>(video_.SequenceHeaders.size()) - 1;
      video_.Groups.push_back(group);
      groupOpen_ = true;
      groupStarts_.push_back({TimeCodeFrame(), allFrames_});
      closed_ = header_[3] >> 6 & 1;
      brokenLink_ = header_[3] >> 5 & 1;
      inGroup_ = 0;
      anchor_ = -1;
      leading_ = TLeading::None;
    } else if (code_ == kPictureCode) {
      if (!sequence_) return Fail("a picture before the sequence header");
      picture_.reference = header_[0] << 2 | header_[1] >> 6;
      picture_.type = header_[1] >> 3 & 7;
      if (picture_.type < 1 || picture_.type > 4) return Fail("a picture of no known type");
      picture_.pending = true;
      ended_ = false;
    }
  }
  // MPEG-2's extensions: the sequence's size and rate beyond MPEG-1's fields, and whether a
  // picture is a frame or one of its fields. The first byte names the extension; the bytes it
  // needs are then asked for.
  void Extension() {
    const uint8_t identifier = header_[0] >> 4;
    if (headerSize_ == 1) {
      wanted_ = identifier == kSequenceExtension ? 5 : identifier == kPictureCodingExtension ? 4 : 0;
      return;
    }
    if (identifier == kSequenceExtension && !extended_ && sequence_) {
      extended_ = true;
      video_.Interlaced = !(header_[1] >> 3 & 1);
      video_.Width |= ((header_[1] & 1) << 1 | header_[2] >> 7) << 12;
      video_.Height |= (header_[2] >> 5 & 3) << 12;
      video_.RateNum *= (header_[5] >> 5 & 3) + 1;
      video_.RateDen *= (header_[5] & 0x1F) + 1;
    } else if (identifier == kPictureCodingExtension && picture_.pending) {
      picture_.structure = header_[2] & 3;
      if (picture_.structure == 0) Fail("a picture of no known structure");
    }
  }
  // A picture's header and extensions are read: it is a frame, or the first or second field of
  // one.
  void EndPicture() {
    picture_.pending = false;
    const bool field = picture_.structure != kFramePicture;
    lastWasField_ = field;
    if (firstField_) {
      firstField_ = false;
      if (field && picture_.reference == firstFieldReference_ && picture_.structure != firstFieldStructure_) return;
      return Fail("a field without its pair");
    }
    if (field) {
      firstField_ = true;
      firstFieldReference_ = picture_.reference;
      firstFieldStructure_ = picture_.structure;
    }
    if (video_.Groups.empty()) return Fail("a picture outside a group");
    const int32_t reference = picture_.reference;
    if (seen_[reference]) return Fail("two pictures at one place in a group");
    seen_[reference] = true;
    lastFrameReference_ = reference;
    lastFrameAt_ = picture_.at;
    ++inGroup_;
    // The pictures shown before the group's first come right after it, one run of them.
    if (anchor_ < 0) {
      if (picture_.type != 1 && picture_.type != 4) return Fail("a group that does not start with an intra picture");
      anchor_ = reference;
    } else if (reference < anchor_) {
      if (leading_ == TLeading::Ended) return Fail("pictures shown before a group's first apart");
      if (leading_ == TLeading::None) video_.Groups.back().leadingStart = picture_.at;
      leading_ = TLeading::Running;
    } else if (leading_ == TLeading::Running) {
      video_.Groups.back().leadingEnd = picture_.at;
      leading_ = TLeading::Ended;
    }
  }
  // The picture a group's time code names, counted from 00:00:00:00 at the rate's nominal
  // whole number of pictures a second, less those a drop-frame code skips (two, at 60 a second
  // four, at each minute not a tenth).
  int64_t TimeCodeFrame() const {
    const uint32_t code = static_cast<uint32_t>(header_[0]) << 24 | header_[1] << 16 | header_[2] << 8 | header_[3];
    const int64_t hours = code >> 26 & 0x1F, minutes = code >> 20 & 0x3F, seconds = code >> 13 & 0x3F,
                  pictures = code >> 7 & 0x3F;
    const int64_t allMinutes = hours * 60 + minutes;
    int64_t frame = (allMinutes * 60 + seconds) * nominalRate_ + pictures;
    if (code >> 31 && nominalRate_ % 30 == 0) frame -= nominalRate_ / 15 * (allMinutes - allMinutes / 10);
    return frame;
  }
  // Where the groups' time codes run on (an encoder may leave them all at one value), each
  // group starts with the frame its time code names, counted from the first group's: a group
  // lost to damage, or pictures at a group's end, show here.
  void CheckTimeCodes() {
    bool running = false;
    for (const TGroupStart& group : groupStarts_) running = running || group.timeCode != groupStarts_[0].timeCode;
    if (!running) return;
    for (const TGroupStart& group : groupStarts_)
      if (group.timeCode - groupStarts_[0].timeCode != group.frames - groupStarts_[0].frames)
        return Fail("a group whose time code is not its place");
  }
  // The group before `end` is complete: its frames are numbered.
  void EndGroup(int64_t end) {
    if (!groupOpen_ || !video_.Failure.empty()) return;
    groupOpen_ = false;
    if (firstField_) return Fail("a field without its pair");
    // The references of a sound group are 0 up to its count less one, each once.
    for (int32_t k = 0; k < inGroup_; ++k)
      if (!seen_[k]) return Fail("pictures of a group out of order");
    seen_.reset();
    TMpegGroup& group = video_.Groups.back();
    group.end = end;
    if (leading_ == TLeading::Running) group.leadingEnd = end;
    // Pictures shown before the group's first that refer back: decodable only after the group
    // before, when there is one the encoder meant them to follow.
    group.leading = !closed_ && anchor_ > 0 ? anchor_ : 0;
    group.leadingCounted = group.leading > 0 && video_.Groups.size() > 1 && !brokenLink_;
    group.frames = inGroup_ - (group.leading > 0 && !group.leadingCounted ? group.leading : 0);
    group.firstFrame = video_.Pictures;
    video_.Pictures += group.frames;
    allFrames_ += inGroup_;
    if (group.frames == 0) video_.Groups.pop_back();
    inGroup_ = 0;
  }

  enum class TLeading : uint8_t { None, Running, Ended };
  struct TPicture {
    bool pending = false;
    int32_t reference = 0, type = 0, structure = kFramePicture;
    int64_t at = 0;
  };
  TMpegVideo& video_;
  uint32_t shift_ = 0xFFFFFFFF;
  uint8_t code_ = 0;
  uint8_t header_[8] = {};
  int32_t headerSize_ = 0, wanted_ = 0;
  bool sequence_ = false, extended_ = false;
  // The sequence header being read, start code on.
  bool recording_ = false;
  std::vector<uint8_t> record_;
  TPicture picture_;
  // A first field read, waiting for its second.
  bool firstField_ = false;
  int32_t firstFieldReference_ = 0, firstFieldStructure_ = 0;
  // The sequence end code came after the last picture; the row the last picture's lowest
  // slice starts at (a slice's start code is its row, from 1).
  bool ended_ = false;
  int32_t lastSliceRow_ = 0;
  // The lowest row a slice of the frame and of the field pictures before the last started at.
  int32_t lowestSliceRow_[2] = {};
  bool lastWasField_ = false;
  // The bytes fed so far, where the last frame's first picture begins, and the cut.
  int64_t fed_ = 0, lastFrameAt_ = 0, cutAt_ = -1;
  int64_t groupAt_ = 0;
  // Where the sequence header or end code after the last picture starts; -1 for none.
  int64_t trailerAt_ = -1;
  // The group being read: its flags, its first picture's reference, its frames.
  bool groupOpen_ = false, closed_ = false, brokenLink_ = false;
  int32_t anchor_ = -1, inGroup_ = 0;
  TLeading leading_ = TLeading::None;
  std::bitset<1024> seen_;
  int32_t lastFrameReference_ = 0;
  // Each group's time code as a frame, and every frame before it (those no group before it
  // can decode too).
  struct TGroupStart {
    int64_t timeCode = 0, frames = 0;
  };
  std::vector<TGroupStart> groupStarts_;
  int64_t allFrames_ = 0;
  int32_t nominalRate_ = 25;
};

// The payload of a video packet of a program stream: where it starts past the header fields
// (stuffing, buffer size and time stamps in MPEG-1's form, or MPEG-2's flags and header
// length), or -1 when they do not add up.
int32_t PacketHeaderLength(const uint8_t* packet, int32_t length) {
  if (length >= 3 && (packet[0] & 0xC0) == 0x80) {
    // Scrambled video cannot be read.
    if (packet[0] & 0x30) return -1;
    const int32_t header = 3 + packet[2];
    return header <= length ? header : -1;
  }
  int32_t at = 0;
  while (at < length && packet[at] == 0xFF && at < 16) ++at;
  if (at < length && (packet[at] & 0xC0) == 0x40) at += 2;
  if (at >= length) return -1;
  const uint8_t flags = packet[at];
  const int32_t stamps = (flags & 0xF0) == 0x20 ? 5 : (flags & 0xF0) == 0x30 ? 10 : flags == 0x0F ? 1 : -1;
  if (stamps < 0 || at + stamps > length) return -1;
  return at + stamps;
}

// The packets of a program stream's first video stream, one by one.
class TVideoPackets {
 public:
  explicit TVideoPackets(TByteReader& reader) : reader_(reader) {}
  std::string failure;
  // The file ended inside a pack or packet.
  bool cutShort = false;
  // The next video packet's payload and where its start code is; false at the end of the file,
  // its end code, or a failure.
  bool Next(const uint8_t*& payload, int32_t& size, int64_t& packetAt) {
    for (;;) {
      packetAt = reader_.Position();
      uint8_t code[4];
      if (!reader_.Read(code, 4)) return false;  // the end of the file between packs
      if (code[0] != 0 || code[1] != 0 || code[2] != 1 || code[3] < kProgramEndCode)
        return Fail("no pack or packet where one belongs");
      if (code[3] == kProgramEndCode) return false;
      if (code[3] == kPackCode) {
        if (!SkipPackHeader()) return false;
        continue;
      }
      uint8_t size16[2];
      if (!reader_.Read(size16, 2)) return Cut("a packet length cut short");
      const int32_t length = size16[0] << 8 | size16[1];
      const bool video = code[3] >= kFirstVideoStream && code[3] <= kLastVideoStream &&
                         (videoStream_ < 0 || videoStream_ == code[3]);
      if (!video) {
        if (!reader_.Skip(static_cast<size_t>(length))) return Cut("a packet cut short");
        continue;
      }
      packet_.resize(static_cast<size_t>(length));
      if (!reader_.Read(packet_.data(), packet_.size())) return Cut("a packet cut short");
      const int32_t header = PacketHeaderLength(packet_.data(), length);
      if (header < 0) return Fail("a packet header that does not add up");
      videoStream_ = code[3];
      payload = packet_.data() + header;
      size = length - header;
      return true;
    }
  }
  bool SawVideo() const { return videoStream_ >= 0; }

 private:
  bool Fail(const char* why) {
    failure = why;
    return false;
  }
  bool Cut(const char* why) {
    cutShort = true;
    return Fail(why);
  }
  bool SkipPackHeader() {
    uint8_t pack[10];
    if (!reader_.Read(pack, 1)) return Cut("a pack header cut short");
    if ((pack[0] & 0xF0) == 0x20) return reader_.Read(pack + 1, 7) || Cut("a pack header cut short");
    if ((pack[0] & 0xC0) != 0x40) return Fail("a pack header of no known form");
    if (!reader_.Read(pack + 1, 9)) return Cut("a pack header cut short");
    return reader_.Skip(pack[9] & 7) || Cut("a pack header cut short");
  }
  TByteReader& reader_;
  std::vector<uint8_t> packet_;
  int32_t videoStream_ = -1;
};

void ScanProgramStream(TByteReader& reader, TVideoScanner& scanner, TMpegVideo& video) {
  TVideoPackets packets(reader);
  // The last few packets, to find the one a group's start code began in (a start code may
  // span packets).
  struct TPlaced {
    int64_t videoAt, packetAt;
    int32_t size;
  };
  std::deque<TPlaced> recent;
  size_t placed = 0;
  int64_t videoAt = 0;
  const uint8_t* payload = nullptr;
  int32_t size = 0;
  int64_t packetAt = 0;
  while (video.Failure.empty() && packets.Next(payload, size, packetAt)) {
    if (size == 0) continue;
    recent.push_back({videoAt, packetAt, size});
    if (recent.size() > 8) recent.pop_front();
    scanner.Feed(payload, static_cast<size_t>(size));
    videoAt += size;
    for (placed = std::min(placed, scanner.Groups()); placed < scanner.Groups(); ++placed) {
      TMpegGroup& group = video.Groups[placed];
      const auto holder = std::find_if(recent.begin(), recent.end(), [&](const TPlaced& p) {
        return group.start >= p.videoAt && group.start < p.videoAt + p.size;
      });
      if (holder == recent.end()) return void(video.Failure = "packets too small to follow");
      group.packetAt = holder->packetAt;
      group.intoPacket = static_cast<int32_t>(group.start - holder->videoAt);
    }
  }
  if (video.Failure.empty()) video.Failure = packets.failure;
  // A stream cut short before its first whole video packet holds no frame: it is damaged, not
  // another kind of file (the platform's parser has been seen to wait on such a file for ever).
  if (!packets.SawVideo() && !packets.cutShort) video.Kind = TMpegKind::Other;
}

// Copies the video stream's bytes [from, to) less [skipFrom, skipTo) to `out`.
class TRangeWriter {
 public:
  TRangeWriter(vcl::TStream& out, int64_t from, int64_t to, int64_t skipFrom, int64_t skipTo)
      : out_(out), from_(from), to_(to), skipFrom_(skipFrom), skipTo_(skipTo) {}
  // Bytes of the video stream starting at `at`; false on a write that failed.
  bool Write(int64_t at, const uint8_t* data, int64_t size) {
    return Part(at, data, size, from_, std::min(to_, skipFrom_)) && Part(at, data, size, std::max(from_, skipTo_), to_);
  }
  bool Done(int64_t at) const { return at >= to_; }

 private:
  bool Part(int64_t at, const uint8_t* data, int64_t size, int64_t from, int64_t to) {
    const int64_t begin = std::max(at, from), end = std::min(at + size, to);
    if (begin >= end) return true;
    const int32_t count = static_cast<int32_t>(end - begin);
    return out_.Write(data + (begin - at), count) == count;
  }
  vcl::TStream& out_;
  int64_t from_, to_, skipFrom_, skipTo_;
};

}  // namespace

TMpegVideo ScanMpegVideo(vcl::TStream& file) {
  TMpegVideo result;
  uint8_t start[4];
  if (file.Read(start, 4) != 4 || start[0] != 0 || start[1] != 0 || start[2] != 1) return result;
  if (start[3] == kPackCode)
    result.Kind = TMpegKind::Program;
  else if (start[3] == kSequenceCode)
    result.Kind = TMpegKind::Elementary;
  else
    return result;
  file.Seek(0, vcl::soBeginning);
  TByteReader reader(file, 0);
  TVideoScanner scanner(result);
  if (result.Kind == TMpegKind::Program) {
    ScanProgramStream(reader, scanner, result);
  } else {
    uint8_t piece[4096];
    size_t got = 0;
    while ((got = reader.ReadSome(piece, sizeof piece)) > 0 && result.Failure.empty()) scanner.Feed(piece, got);
  }
  if (result.Kind == TMpegKind::Other) return TMpegVideo();
  scanner.Finish();
  // A program stream whose video never shows an MPEG video sequence (another codec's, H.264
  // for one) is the platform's to read.
  if (result.Failure == kNoSequence) return TMpegVideo();
  return result;
}

size_t MpegGroupOfFrame(const TMpegVideo& video, int64_t frame) {
  const auto after = std::upper_bound(video.Groups.begin(), video.Groups.end(), frame,
                                      [](int64_t n, const TMpegGroup& group) { return n < group.firstFrame; });
  return after == video.Groups.begin() ? 0 : static_cast<size_t>(after - video.Groups.begin() - 1);
}

int64_t FirstCopiedFrame(const TMpegVideo& video, size_t first) {
  const TMpegGroup& group = video.Groups[first];
  return group.firstFrame + (group.leadingCounted ? group.leading : 0);
}

int64_t CopiedFrames(const TMpegVideo& video, size_t first, size_t last) {
  const TMpegGroup& end = video.Groups[last];
  return end.firstFrame + end.frames - FirstCopiedFrame(video, first);
}

bool CopyMpegGroups(vcl::TStream& file, const TMpegVideo& video, size_t first, size_t last, vcl::TStream& out) {
  static constexpr uint8_t kEndCode[4] = {0, 0, 1, kSequenceEndCode};
  if (first > last || last >= video.Groups.size()) return false;
  const TMpegGroup& group = video.Groups[first];
  const std::vector<uint8_t>& sequence = video.SequenceHeaders[static_cast<size_t>(group.sequenceHeader)];
  const int32_t sequenceSize = static_cast<int32_t>(sequence.size());
  if (out.Write(sequence.data(), sequenceSize) != sequenceSize) return false;
  const int64_t end = video.Groups[last].end;
  // The pictures shown before the first group's first refer to a group not copied.
  const bool skipLeading = group.leading > 0;
  TRangeWriter writer(out, group.start, end, skipLeading ? group.leadingStart : end,
                      skipLeading ? group.leadingEnd : end);
  file.Seek(group.packetAt, vcl::soBeginning);
  TByteReader reader(file, group.packetAt);
  int64_t at = group.start - group.intoPacket;
  if (video.Kind == TMpegKind::Program) {
    TVideoPackets packets(reader);
    const uint8_t* payload = nullptr;
    int32_t size = 0;
    int64_t packetAt = 0;
    while (!writer.Done(at)) {
      if (!packets.Next(payload, size, packetAt) || !writer.Write(at, payload, size)) return false;
      at += size;
    }
  } else {
    uint8_t piece[4096];
    while (!writer.Done(at)) {
      const size_t got = reader.ReadSome(piece, sizeof piece);
      if (got == 0 || !writer.Write(at, piece, static_cast<int64_t>(got))) return false;
      at += static_cast<int64_t>(got);
    }
  }
  return out.Write(kEndCode, 4) == 4;
}

}  // namespace imaging
