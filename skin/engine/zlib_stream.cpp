/*
 * Provides a read-only inflating stream over a source stream that it does not own. Read pulls
 * compressed chunks of up to 64 KiB into a buffer and inflates them into the caller's memory. Once
 * zlib reports the end, Read moves the source back over any unused input. The source position is
 * remembered between calls and restored before each read, so others may move the source in
 * between. Seeks are emulated by restarting or by inflating and discarding, and OnProgress fires
 * after each chunk is read.
 */
#include "skin/engine/zlib_stream.h"

#include <zlib.h>

#include <cstring>

namespace skin::zlibex {

namespace {

constexpr int32_t InputBufferSize = 65536;
constexpr int32_t SkipBufferSize = 8192;
const char* const InvalidOperation = "Invalid ZStream operation!";

}  // namespace

struct TCustomZStream::State {
  z_stream zs{};
  std::vector<uint8_t> input = std::vector<uint8_t>(InputBufferSize);
  int lastResult = Z_OK;
  bool initialised = false;
};

// zlib failures are negative; Z_OK, Z_STREAM_END and Z_NEED_DICT are zero or positive and pass
// through.
int ZDecompressCheck(int code) {
  if (code < 0) {
    const char* text = zError(code);
    throw EZDecompressionError(code, text ? text : "zlib error");
  }
  return code;
}

TCustomZStream::TCustomZStream(vcl::TStream* source)
    : source_(source), sourcePosition_(source->Position()), state_(std::make_unique<State>()) {}

TCustomZStream::~TCustomZStream() {
  if (destroyedInHandler_) *destroyedInHandler_ = true;
}

// The flag lives on this call's frame, and the destructor sets it through destroyedInHandler_.
// Nested notifications chain through outer, so every level learns that the stream is gone.
void TCustomZStream::NotifyProgress() {
  if (!OnProgress) return;
  bool destroyed = false;
  bool* const outer = destroyedInHandler_;
  destroyedInHandler_ = &destroyed;
  // Whatever way the handler leaves, an outer read learns that the stream is gone.
  struct Restore {
    TCustomZStream* stream;
    bool& destroyed;
    bool* outer;
    ~Restore() {
      if (!destroyed)
        stream->destroyedInHandler_ = outer;
      else if (outer)
        *outer = true;
    }
  };
  {
    Restore restore{this, destroyed, outer};
    vcl::FireEvent(OnProgress, this);
  }
  // After destruction no member may be touched, so only the local flag is read here.
  if (destroyed) throw EZDecompressionError(Z_STREAM_ERROR, "The stream was freed by its progress handler");
}

TZDecompressionStream::TZDecompressionStream(vcl::TStream* source) : TCustomZStream(source) {
  state_->zs.next_in = state_->input.data();
  state_->zs.avail_in = 0;
  ZDecompressCheck(inflateInit(&state_->zs));
  state_->initialised = true;
}

TZDecompressionStream::~TZDecompressionStream() {
  if (state_->initialised) inflateEnd(&state_->zs);
}

bool TZDecompressionStream::Finished() const { return state_->lastResult == Z_STREAM_END; }

int32_t TZDecompressionStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  z_stream& zs = state_->zs;
  zs.next_out = static_cast<Bytef*>(buffer);
  zs.avail_out = uInt(count);
  if (source_->Position() != sourcePosition_) source_->SetPosition(sourcePosition_);
  while (zs.avail_out > 0 && state_->lastResult != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      int32_t got = source_->Read(state_->input.data(), InputBufferSize);
      if (got <= 0) break;
      zs.next_in = state_->input.data();
      zs.avail_in = uInt(got);
      sourcePosition_ = source_->Position();
      NotifyProgress();
    }
    // A call that can make no progress answers Z_BUF_ERROR, which raises: the loop cannot spin.
    const int result = inflate(&zs, Z_NO_FLUSH);
    // Nor can a stream that asks for a preset dictionary: none is ever given here, and zlib
    // answers every later call the same without reading on.
    if (result == Z_NEED_DICT) throw EZDecompressionError(Z_DATA_ERROR, zError(Z_NEED_DICT));
    state_->lastResult = ZDecompressCheck(result);
  }
  if (state_->lastResult == Z_STREAM_END && zs.avail_in > 0) {
    // Unused input belongs to whatever follows the zlib stream. For example, if a read ended at
    // source position 70000 with 100 bytes unconsumed, the source is set back to 69900.
    sourcePosition_ = source_->Position() - int64_t(zs.avail_in);
    source_->SetPosition(sourcePosition_);
    zs.avail_in = 0;
  }
  return count - int32_t(zs.avail_out);
}

int32_t TZDecompressionStream::Write(const void*, int32_t) { throw EZDecompressionError(Z_STREAM_ERROR, InvalidOperation); }

void TZDecompressionStream::Skip(int64_t count) {
  std::vector<uint8_t> scratch(SkipBufferSize);
  while (count > 0) {
    // Skipping works in pieces of at most 8192 bytes; for example, skipping 20000 bytes reads
    // 8192, 8192, then 3616.
    int32_t piece = int32_t(std::min<int64_t>(count, SkipBufferSize));
    ReadBuffer(scratch.data(), piece);
    count -= piece;
  }
}

int64_t TZDecompressionStream::Seek(int64_t offset, vcl::TSeekOrigin origin) {
  z_stream& zs = state_->zs;
  // Positions are counted in inflated bytes, and total_out is the current position.
  int64_t produced = int64_t(zs.total_out);
  // A rewind resets zlib, drops any buffered input and restarts the source from position 0.
  if (origin == vcl::soBeginning && offset == 0) {
    ZDecompressCheck(inflateReset(&zs));
    zs.next_in = state_->input.data();
    zs.avail_in = 0;
    state_->lastResult = Z_OK;
    source_->SetPosition(0);
    sourcePosition_ = 0;
  } else if (origin == vcl::soCurrent && offset >= 0) {
    Skip(offset);
  } else if (origin == vcl::soBeginning && offset > produced) {
    Skip(offset - produced);
  } else if (origin == vcl::soEnd && offset == 0) {
    std::vector<uint8_t> scratch(SkipBufferSize);
    while (Read(scratch.data(), SkipBufferSize) > 0) {
    }
  } else if (!(origin == vcl::soCurrent && offset == 0) && !(origin == vcl::soBeginning && offset == produced)) {
    throw EZDecompressionError(Z_STREAM_ERROR, InvalidOperation);
  }
  return int64_t(zs.total_out);
}

}  // namespace skin::zlibex
