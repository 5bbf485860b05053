/*
 * Wraps zlib's deflate and inflate in two stream classes and inflates whole buffers in one call. A
 * TCustomZStream keeps the other stream, the position it last left that stream at, and a state
 * block holding zlib's record and one 64 KB buffer. Each Read or Write first seeks the other
 * stream back to that position, then moves data in whole buffers and records the new position.
 * zlib's negative codes become exceptions of the caller's type. OnProgress fires after each
 * buffer, and a life flag taken beforehand shows whether the handler freed the stream.
 */
#include "imaging/coding/zlib_streams.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace imaging {

namespace {

// The state buffer's size: compression collects deflate's output in it, decompression reads source
// bytes into it.
constexpr int32_t kBufferSize = 65536;
// Size of the stack buffer that Seek inflates into and drops.
constexpr int32_t kDiscardPiece = 8192;
const char* const kInvalidOperation = "Invalid ZStream operation!";

// zlib's return codes as the library's messages; only negative codes are failures.
const char* ZErrorText(int code) {
  switch (code) {
    case Z_NEED_DICT: return "need dictionary";
    case Z_STREAM_END: return "stream end";
    case Z_ERRNO: return "file error";
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "";
  }
}

// Non-negative codes pass through unchanged, so callers can still test Z_STREAM_END.
template <class E>
int ZCheck(int code) {
  if (code < 0) throw E(ZErrorText(code));
  return code;
}

// Inflate never finishes on data that asks for a preset dictionary (nobody supplies one), so
// that answer is a failure too, not a code to loop on.
int InflateChecked(z_stream& z, int flush) {
  // Z_NEED_DICT is positive, so ZCheck lets it through and it must be tested here.
  int code = ZCheck<EZDecompressionError>(inflate(&z, flush));
  if (code == Z_NEED_DICT) throw EZDecompressionError(ZErrorText(Z_NEED_DICT));
  return code;
}

}  // namespace

struct TCustomZStream::TState {
  z_stream z{};
  uint8_t buffer[kBufferSize];
  bool ended = false;          // inflate reported the end of the zlib data
  // Read back by Seek(0, soBeginning) to restart inflating from the first compressed byte.
  int64_t sourceStart = 0;     // where the compressed data began in the source
};

// The position taken here is where the first RestorePosition returns the other stream.
TCustomZStream::TCustomZStream(vcl::TStream* stream)
    : stream_(stream), streamPosition_(stream->Position()), state_(std::make_unique<TState>()) {}

TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::Progress(vcl::TObject* sender) {
  vcl::FireEvent(OnProgress, sender);
}

void TCustomZStream::RestorePosition() {
  if (stream_->Position() != streamPosition_) stream_->SetPosition(streamPosition_);
}

// ---------------------------------------------------------------------------------------------

TZCompressionStream::TZCompressionStream(vcl::TStream* destination, int32_t levelIndex)
    : TCustomZStream(destination) {
  // Index 0 → level 0, 1 → 1, 2 → Z_DEFAULT_COMPRESSION (-1), 3 → 9.
  static const int kLevels[4] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION,
                                 Z_BEST_COMPRESSION};
  // Checked before deflateInit, so a bad index leaves no zlib state to release.
  if (levelIndex < 0 || levelIndex > 3) throw EZCompressionError(ZErrorText(Z_STREAM_ERROR));
  z_stream& z = state_->z;
  z.next_out = state_->buffer;
  z.avail_out = kBufferSize;
  ZCheck<EZCompressionError>(deflateInit(&z, kLevels[levelIndex]));
}

TZCompressionStream::~TZCompressionStream() {
  // A destructor cannot report; callers that must know call Finish first.
  try {
    Finish();
  } catch (...) {
  }
}

void TZCompressionStream::Finish() {
  if (finished_) return;
  // Set first, so after a throw the destructor's call does not run deflate on a record already
  // ended by the catch below.
  finished_ = true;
  z_stream& z = state_->z;
  z.next_in = nullptr;
  z.avail_in = 0;
  try {
    RestorePosition();
    // deflate returns Z_OK while output remains and the buffer is full; each such round flushes it
    // and starts again.
    while (ZCheck<EZCompressionError>(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
      stream_->WriteBuffer(state_->buffer, kBufferSize - static_cast<int32_t>(z.avail_out));
      z.next_out = state_->buffer;
      z.avail_out = kBufferSize;
    }
    // After Z_STREAM_END the final, partly filled buffer is still unwritten.
    if (z.avail_out < static_cast<uInt>(kBufferSize))
      stream_->WriteBuffer(state_->buffer, kBufferSize - static_cast<int32_t>(z.avail_out));
    streamPosition_ = stream_->Position();
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
}

int32_t TZCompressionStream::Read(void*, int32_t) { throw EZCompressionError(kInvalidOperation); }

int32_t TZCompressionStream::Write(const void* buffer, int32_t count) {
  if (finished_) throw EZCompressionError(kInvalidOperation);
  if (count <= 0) return 0;
  z_stream& z = state_->z;
  // zlib's next_in is not const, but deflate only reads the input.
  z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
  z.avail_in = static_cast<uInt>(count);
  RestorePosition();
  while (z.avail_in > 0) {
    ZCheck<EZCompressionError>(deflate(&z, Z_NO_FLUSH));
    // Only a full buffer reaches the destination here; smaller output waits for later writes or
    // Finish.
    if (z.avail_out == 0) {
      stream_->WriteBuffer(state_->buffer, kBufferSize);
      z.next_out = state_->buffer;
      z.avail_out = kBufferSize;
      streamPosition_ = stream_->Position();
      // Taken before the handler runs, because a handler that frees this stream also frees state_.
      const int32_t left = static_cast<int32_t>(z.avail_in);
      const std::shared_ptr<const bool> alive = life_.Get();
      Progress(this);
      // A handler that freed this stream ends the write; what deflate took is in the
      // destination, finished by the destructor.
      if (!*alive) return count - left;
    }
  }
  return count;
}

int64_t TZCompressionStream::Seek(int64_t, vcl::TSeekOrigin) {
  return static_cast<int64_t>(state_->z.total_in);
}

// ---------------------------------------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(vcl::TStream* source) : TCustomZStream(source) {
  z_stream& z = state_->z;
  // Empty input, so the first Read fills the buffer from the source.
  z.next_in = state_->buffer;
  z.avail_in = 0;
  state_->sourceStart = streamPosition_;
  ZCheck<EZDecompressionError>(inflateInit(&z));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&state_->z); }

int32_t TZDecompressionStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  TState& s = *state_;
  z_stream& z = s.z;
  z.next_out = static_cast<Bytef*>(buffer);
  z.avail_out = static_cast<uInt>(count);
  RestorePosition();
  // Stops when the caller's buffer is full, the zlib data has ended, or the source has no more
  // bytes.
  while (z.avail_out > 0 && !s.ended) {
    if (z.avail_in == 0) {
      int32_t got = stream_->Read(s.buffer, kBufferSize);
      // A source that ends before the zlib data does gives a short count, not an error.
      if (got <= 0) break;
      z.next_in = s.buffer;
      z.avail_in = static_cast<uInt>(got);
      streamPosition_ = stream_->Position();
      const int32_t produced = count - static_cast<int32_t>(z.avail_out);
      const std::shared_ptr<const bool> alive = life_.Get();
      Progress(this);
      // A handler that freed this stream ends the read with what was inflated so far.
      if (!*alive) return produced;
    }
    // zlib may stop with input left, so the loop comes back here without another read.
    if (InflateChecked(z, Z_NO_FLUSH) == Z_STREAM_END) s.ended = true;
  }
  // Give back what was read past the compressed data, so a container can read on from there.
  if (s.ended && z.avail_in > 0) {
    // avail_in is the unused tail of the last block read; seeking back by it leaves the source
    // right after the compressed data.
    stream_->Seek(-static_cast<int64_t>(z.avail_in), vcl::soCurrent);
    streamPosition_ = stream_->Position();
    z.avail_in = 0;
  }
  return count - static_cast<int32_t>(z.avail_out);
}

int32_t TZDecompressionStream::Write(const void*, int32_t) {
  throw EZDecompressionError(kInvalidOperation);
}

int64_t TZDecompressionStream::Seek(int64_t offset, vcl::TSeekOrigin origin) {
  TState& s = *state_;
  z_stream& z = s.z;
  const int64_t done = static_cast<int64_t>(z.total_out);
  int64_t discard = -1;  // bytes to read and drop; -1: up to the end
  if (origin == vcl::soBeginning && offset == 0) {
    // Restart where the compressed data began (for data at the start of its stream that is 0).
    ZCheck<EZDecompressionError>(inflateReset(&z));
    z.next_in = s.buffer;
    z.avail_in = 0;
    s.ended = false;
    stream_->SetPosition(s.sourceStart);
    streamPosition_ = s.sourceStart;
    return 0;
  } else if (origin == vcl::soCurrent && offset >= 0) {
    discard = offset;
  } else if (origin == vcl::soBeginning && offset >= done) {
    discard = offset - done;
  } else if (origin == vcl::soEnd && offset == 0) {
    discard = -1;
  } else {
    throw EZDecompressionError(kInvalidOperation);
  }
  uint8_t piece[kDiscardPiece];
  // Stops once the count is dropped or Read returns 0 at the end of the data.
  while (discard != 0) {
    int32_t want = discard < 0 ? kDiscardPiece : static_cast<int32_t>(std::min<int64_t>(discard, kDiscardPiece));
    int32_t got = Read(piece, want);
    if (got <= 0) break;
    // A discard of -1 is never lowered, so an end seek reads until Read gives nothing.
    if (discard > 0) discard -= got;
  }
  return static_cast<int64_t>(z.total_out);
}

// ---------------------------------------------------------------------------------------------

void InflateBuffer(const uint8_t* data, int32_t dataSize, std::vector<uint8_t>& output,
                   int32_t outputSizeHint, int64_t maxOutput) {
  output.clear();
  if (dataSize < 0 || (dataSize > 0 && !data)) throw EZDecompressionError(ZErrorText(Z_BUF_ERROR));
  if (maxOutput <= 0) return;
  // dataSize rounded up to a multiple of 256, at least 256: 1000 gives 1024, 0 gives 256.
  const int64_t step = std::max<int64_t>(256, (static_cast<int64_t>(dataSize) + 255) / 256 * 256);
  int64_t size = std::min<int64_t>(outputSizeHint > 0 ? outputSizeHint : step, maxOutput);
  z_stream z{};
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(dataSize);
  ZCheck<EZDecompressionError>(inflateInit(&z));
  try {
    output.resize(static_cast<size_t>(size));
    int64_t produced = 0;
    for (;;) {
      z.next_out = output.data() + produced;
      // avail_out is an unsigned int, so a larger remainder is handed over in pieces.
      z.avail_out = static_cast<uInt>(std::min<int64_t>(size - produced, UINT_MAX));
      uInt before = z.avail_out;
      int code = InflateChecked(z, Z_NO_FLUSH);
      produced += before - z.avail_out;
      // Reaching maxOutput ends the loop without an error, which cuts the output there.
      if (code == Z_STREAM_END || produced >= maxOutput) break;
      // The vector grows only when inflate has filled every byte given so far.
      if (produced == size) {
        size = std::min(size + step, maxOutput);
        output.resize(static_cast<size_t>(size));
      }
    }
    inflateEnd(&z);
    // Shrinks to the bytes actually produced, dropping the unused part of the last step.
    output.resize(static_cast<size_t>(produced));
  } catch (...) {
    inflateEnd(&z);
    output.clear();
    throw;
  }
}

}  // namespace imaging
