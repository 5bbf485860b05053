#include "imaging/io/mpeg1_stream.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

// Start codes (after 00 00 01): the video stream's, then the program stream's.
constexpr uint8_t kPictureCode = 0x00, kFirstSliceCode = 0x01, kLastSliceCode = 0xAF, kSequenceCode = 0xB3,
                  kExtensionCode = 0xB5, kSequenceEndCode = 0xB7, kGroupCode = 0xB8;
constexpr uint8_t kProgramEndCode = 0xB9, kPackCode = 0xBA, kSystemHeaderCode = 0xBB, kPaddingCode = 0xBE,
                  kPrivateStream2Code = 0xBF, kFirstVideoStream = 0xE0, kLastVideoStream = 0xEF;

// Reads a stream front to back through a buffer; every read says whether the bytes were there.
class TByteReader {
 public:
  explicit TByteReader(vcl::TStream& stream) : stream_(stream) {}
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

 private:
  bool Fill() {
    buffer_.resize(64 * 1024);
    const int32_t got = stream_.Read(buffer_.data(), static_cast<int32_t>(buffer_.size()));
    at_ = 0;
    end_ = got > 0 ? static_cast<size_t>(got) : 0;
    return end_ > 0;
  }
  vcl::TStream& stream_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;
};

// Follows the start codes of a video elementary stream fed to it in pieces of any size: the
// sequence header's size and rate, each group's pictures by their temporal references (each
// group shows its pictures 0, 1, ... in order, whatever order they come in), and how the
// stream ends.
class TVideoScanner {
 public:
  explicit TVideoScanner(TMpeg1Video& video) : video_(video) {}
  // Where the stream is to be cut after Finish: before a last picture left out, whose part
  // would otherwise be decoded into a picture of its own; -1 nowhere.
  int64_t CutAt() const { return cutAt_; }
  // MPEG-2 video, whose reading is left to the platform.
  bool Mpeg2() const { return mpeg2_; }
  void Feed(const uint8_t* data, size_t count) {
    const int64_t fed = fed_;
    fed_ += static_cast<int64_t>(count);
    for (size_t i = 0; i < count && video_.Failure.empty() && !mpeg2_; ++i) {
      const uint8_t byte = data[i];
      if (wanted_ > 0) {
        header_[headerSize_++] = byte;
        if (--wanted_ == 0) Header();
        shift_ = 0xFFFFFFFF;
        continue;
      }
      shift_ = shift_ << 8 | byte;
      if ((shift_ & 0xFFFFFF00) != 0x00000100) continue;
      code_ = byte;
      headerSize_ = 0;
      if (code_ == kPictureCode) lastPicture_ = fed + static_cast<int64_t>(i) - 3;
      if (code_ == kSequenceEndCode) ended_ = true;
      if (code_ >= kFirstSliceCode && code_ <= kLastSliceCode) lastSliceRow_ = std::max<int32_t>(lastSliceRow_, code_);
      wanted_ = code_ == kPictureCode ? 2 : code_ == kSequenceCode || code_ == kGroupCode ? 4 : 0;
      if (code_ == kExtensionCode) mpeg2_ = true;
    }
  }
  // Whether the stream was MPEG-1 video (not MPEG-2) to its end; a failure when it is not sound.
  bool Finish() {
    if (mpeg2_) return false;
    if (!sequence_) Fail("no sequence header");
    if (wanted_ > 0 && code_ == kPictureCode) Fail("a picture header cut short");
    // A stream cut short may end inside its last picture, which the decoder turns into a copy
    // of the picture before it: a wrong frame. The picture counts when the stream's end code
    // follows it, or a slice of it starts as low as any of the pictures before it started one
    // (an encoder lays its slices out alike in each picture; a slice may span rows). Left
    // out, it must have been the last its group shows (EndGroup).
    if (!ended_ && (lastSliceRow_ == 0 || lastSliceRow_ < lowestSliceRow_) && inGroup_ > 0) {
      --video_.Pictures;
      --inGroup_;
      seen_[lastReference_] = false;
      cutAt_ = lastPicture_;
    }
    EndGroup();
    CheckTimeCodes();
    if (video_.Pictures == 0) Fail("no pictures");
    return true;
  }

 private:
  void Fail(const char* why) {
    if (video_.Failure.empty()) video_.Failure = why;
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
    } else if (code_ == kGroupCode) {
      EndGroup();
      if (!sequence_) return Fail("a group before the sequence header");
      groupStarts_.push_back({TimeCodeFrame(), video_.Pictures});
    } else if (code_ == kPictureCode) {
      const int32_t reference = header_[0] << 2 | header_[1] >> 6, type = header_[1] >> 3 & 7;
      if (!sequence_) return Fail("a picture before the sequence header");
      if (type < 1 || type > 4) return Fail("a picture of no known type");
      if (seen_[reference]) return Fail("two pictures at one place in a group");
      seen_[reference] = true;
      lastReference_ = reference;
      ended_ = false;
      lowestSliceRow_ = std::max(lowestSliceRow_, lastSliceRow_);
      lastSliceRow_ = 0;
      ++inGroup_;
      ++video_.Pictures;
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
  // group starts with the picture its time code names, counted from the first group's: a
  // group lost to damage, or pictures at a group's end, show here.
  void CheckTimeCodes() {
    bool running = false;
    for (const TGroupStart& group : groupStarts_) running = running || group.timeCode != groupStarts_[0].timeCode;
    if (!running) return;
    for (const TGroupStart& group : groupStarts_)
      if (group.timeCode - groupStarts_[0].timeCode != group.pictures - groupStarts_[0].pictures)
        return Fail("a group whose time code is not its place");
  }
  void EndGroup() {
    // The references of a sound group are 0 up to its count less one, each once.
    for (int32_t k = 0; k < inGroup_; ++k)
      if (!seen_[k]) return Fail("pictures of a group out of order");
    seen_.reset();
    inGroup_ = 0;
  }
  TMpeg1Video& video_;
  uint32_t shift_ = 0xFFFFFFFF;
  uint8_t code_ = 0;
  uint8_t header_[4] = {};
  int32_t headerSize_ = 0, wanted_ = 0;
  bool sequence_ = false, mpeg2_ = false;
  // The sequence end code came after the last picture; the row the last picture's lowest
  // slice starts at (a slice's start code is its row, from 1).
  bool ended_ = false;
  int32_t lastSliceRow_ = 0;
  // The lowest row a slice of the pictures before the last started at.
  int32_t lowestSliceRow_ = 0;
  // The bytes fed so far, where the last picture's start code begins, and the cut.
  int64_t fed_ = 0, lastPicture_ = 0, cutAt_ = -1;
  std::bitset<1024> seen_;
  int32_t lastReference_ = 0;
  // Each group's time code as a picture, and the pictures counted before it.
  struct TGroupStart {
    int64_t timeCode = 0, pictures = 0;
  };
  std::vector<TGroupStart> groupStarts_;
  int32_t nominalRate_ = 25;
  int32_t inGroup_ = 0;
};

// The header fields of a packet of an MPEG-1 program stream before its payload: stuffing, the
// buffer size, the time stamps. The count of bytes they take, or -1 when they do not add up (or
// are MPEG-2's).
int32_t PacketHeaderLength(const uint8_t* packet, int32_t length) {
  int32_t at = 0;
  while (at < length && packet[at] == 0xFF && at < 16) ++at;
  if (at < length && (packet[at] & 0xC0) == 0x40) at += 2;
  if (at >= length) return -1;
  const uint8_t flags = packet[at];
  const int32_t stamps = (flags & 0xF0) == 0x20 ? 5 : (flags & 0xF0) == 0x30 ? 10 : flags == 0x0F ? 1 : -1;
  if (stamps < 0 || at + stamps > length) return -1;
  return at + stamps;
}

void ScanProgramStream(TByteReader& reader, TVideoScanner& scanner, TMpeg1Video& video, vcl::TStream* out) {
  int32_t videoStream = -1;
  std::vector<uint8_t> packet;
  for (;;) {
    uint8_t code[4];
    if (!reader.Read(code, 4)) break;  // the end of the file between packs
    if (code[0] != 0 || code[1] != 0 || code[2] != 1 || code[3] < kProgramEndCode)
      return void(video.Failure = "no pack or packet where one belongs");
    if (code[3] == kProgramEndCode) break;
    if (code[3] == kPackCode) {
      uint8_t pack[8];
      if (!reader.Read(pack, 8)) return void(video.Failure = "a pack header cut short");
      if ((pack[0] & 0xF0) != 0x20) {
        // An MPEG-2 pack: the platform's reading is kept.
        video.Kind = TMpeg1Kind::Other;
        return;
      }
      continue;
    }
    uint8_t size[2];
    if (!reader.Read(size, 2)) return void(video.Failure = "a packet length cut short");
    const int32_t length = size[0] << 8 | size[1];
    const bool isVideo = code[3] >= kFirstVideoStream && code[3] <= kLastVideoStream &&
                         (videoStream < 0 || videoStream == code[3]);
    if (!isVideo || code[3] == kSystemHeaderCode || code[3] == kPaddingCode || code[3] == kPrivateStream2Code) {
      if (!reader.Skip(static_cast<size_t>(length))) return void(video.Failure = "a packet cut short");
      continue;
    }
    packet.resize(static_cast<size_t>(length));
    if (!reader.Read(packet.data(), packet.size())) return void(video.Failure = "a packet cut short");
    const int32_t header = PacketHeaderLength(packet.data(), length);
    if (header < 0) {
      if (length > 0 && (packet[0] & 0xC0) == 0x80 && videoStream < 0) {
        video.Kind = TMpeg1Kind::Other;  // an MPEG-2 packet
        return;
      }
      return void(video.Failure = "a packet header that does not add up");
    }
    videoStream = code[3];
    scanner.Feed(packet.data() + header, static_cast<size_t>(length - header));
    if (out && length > header && out->Write(packet.data() + header, length - header) != length - header)
      return void(video.Failure = "the video could not be written out");
    if (!video.Failure.empty() || scanner.Mpeg2()) return;
  }
  if (videoStream < 0) video.Kind = TMpeg1Kind::Other;
}

}  // namespace

TMpeg1Video ScanMpeg1(vcl::TStream& file, vcl::TStream* video) {
  TMpeg1Video result;
  uint8_t start[4];
  if (file.Read(start, 4) != 4 || start[0] != 0 || start[1] != 0 || start[2] != 1) return result;
  if (start[3] == kPackCode)
    result.Kind = TMpeg1Kind::Program;
  else if (start[3] == kSequenceCode)
    result.Kind = TMpeg1Kind::Elementary;
  else
    return result;
  file.Seek(0, vcl::soBeginning);
  TByteReader reader(file);
  TVideoScanner scanner(result);
  if (result.Kind == TMpeg1Kind::Program) {
    ScanProgramStream(reader, scanner, result, video);
  } else {
    uint8_t piece[4096];
    size_t got = 0;
    // The whole stream, in pieces (the reader says only whether a piece was there in full).
    while ((got = reader.ReadSome(piece, sizeof piece)) > 0 && result.Failure.empty()) {
      scanner.Feed(piece, got);
      if (video && video->Write(piece, static_cast<int32_t>(got)) != static_cast<int32_t>(got))
        result.Failure = "the video could not be written out";
    }
  }
  if (result.Kind != TMpeg1Kind::Other && !scanner.Finish())
    result.Kind = TMpeg1Kind::Other;
  if (video && scanner.CutAt() >= 0) video->SetSize(scanner.CutAt());
  if (result.Kind == TMpeg1Kind::Other) result = TMpeg1Video();
  return result;
}

}  // namespace imaging
