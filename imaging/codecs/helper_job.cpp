#include "imaging/codecs/helper_job.h"

#include <algorithm>
#include <string>

#include "imaging/base/buffered_read_stream.h"
#include "imaging/params/codec_progress.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace imaging {

namespace {

// The abort flag of the thread's innermost abort scope (nil: none).
thread_local const std::atomic<bool>* helperAbortFlag = nullptr;

struct TCancelSources {
  const TCodecProgress* progress;
  const std::atomic<bool>* scopeFlag;
};

int Cancelled(void* context) {
  const auto* sources = static_cast<const TCancelSources*>(context);
  if (sources->progress && sources->progress->IsAborting()) return 1;
  return sources->scopeFlag && sources->scopeFlag->load() ? 1 : 0;
}

// Where a stream's next byte lies on disk: the platform file and the offset in it, when the
// stream reads a file directly or through read buffers.
bool FileBehind(vcl::TStream* stream, HANDLE& file, int64_t& offset) {
  // A read buffer knows where its next byte lies in its source; a source that is a read buffer
  // itself counts positions from its origin.
  int64_t position = 0;
  if (auto* buffered = dynamic_cast<TIEBufferedReadStream*>(stream)) {
    position = buffered->SourcePosition();
    stream = buffered->Source();
    while (auto* inner = dynamic_cast<TIEBufferedReadStream*>(stream)) {
      position += inner->Origin();
      stream = inner->Source();
    }
  } else {
    position = stream->Position();
  }
  auto* handleStream = dynamic_cast<vcl::THandleStream*>(stream);
  if (!handleStream || position < 0) return false;
  file = reinterpret_cast<HANDLE>(handleStream->Handle());
  offset = position;
  return file != INVALID_HANDLE_VALUE && file && GetFileType(file) == FILE_TYPE_DISK;
}

// The file's name in the host's file system ("" when it has none there).
std::string HostFileName(HANDLE file) {
  std::vector<WCHAR> dosName(32768);
  const DWORD length =
      GetFinalPathNameByHandleW(file, dosName.data(), DWORD(dosName.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= dosName.size()) return {};
  char* hostName = wine_get_unix_file_name(dosName.data());
  if (!hostName) return {};
  std::string name = hostName;
  HeapFree(GetProcessHeap(), 0, hostName);
  return name;
}

}  // namespace

THelperAbortScope::THelperAbortScope(const std::atomic<bool>* flag) : saved_(helperAbortFlag) {
  helperAbortFlag = flag;
}

THelperAbortScope::~THelperAbortScope() { helperAbortFlag = saved_; }

bool RunHelperJob(codec_helper_request& request, const void* data, size_t size, const TCodecProgress* progress,
                  THelperAnswer& answer) {
  codec_helper_free(&answer.Answer);
  TCancelSources sources{progress, helperAbortFlag};
  return codec_helper_run(&request, data, size, Cancelled, &sources, &answer.Answer) == 0;
}

bool RunHelperJobOnStream(codec_helper_request& request, vcl::TStream* stream, const TCodecProgress* progress,
                          THelperAnswer& answer) {
  HANDLE file = nullptr;
  int64_t offset = 0;
  LARGE_INTEGER fileSize{};
  if (FileBehind(stream, file, offset) && GetFileSizeEx(file, &fileSize) && fileSize.QuadPart > offset) {
    const std::string hostName = HostFileName(file);
    BY_HANDLE_FILE_INFORMATION identity{};
    if (!hostName.empty() && GetFileInformationByHandle(file, &identity)) {
      const uint64_t serial = uint64_t(identity.nFileIndexHigh) << 32 | identity.nFileIndexLow;
      codec_helper_free(&answer.Answer);
      TCancelSources sources{progress, helperAbortFlag};
      const int result = codec_helper_run_file(&request, hostName.c_str(), serial, uint64_t(offset),
                                               uint64_t(fileSize.QuadPart - offset), Cancelled, &sources, &answer.Answer);
      // A name that led to another file (or none) costs a copy of the bytes, never the wrong picture.
      if (result != CODEC_HELPER_NOT_THAT_FILE) return result == 0;
    }
  }
  const std::vector<uint8_t> data = ReadStreamRest(stream);
  return !data.empty() && RunHelperJob(request, data.data(), data.size(), progress, answer);
}

void BoundHelperDecode(codec_helper_request& request, uint64_t pixels, uint64_t fileBytes) {
  constexpr uint64_t kMostBounded = uint64_t{1} << 40;
  const uint64_t bounded = std::min(pixels, kMostBounded);
  request.most_pixels = bounded;
  request.address_space = (uint64_t{512} << 20) + std::min(fileBytes, kMostBounded) + bounded * 32;
  request.processor_seconds = uint32_t(std::min<uint64_t>(2 + (bounded >> 20), 60));
}

std::vector<uint8_t> ReadStreamRest(vcl::TStream* stream) {
  const int64_t start = stream->Position();
  const int64_t size = std::max<int64_t>(0, stream->Size() - start);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  for (int64_t done = 0; done < size;) {
    const int32_t chunk = int32_t(std::min<int64_t>(size - done, 1 << 30));
    const int32_t read = stream->Read(data.data() + done, chunk);
    if (read <= 0) {
      data.resize(size_t(done));
      break;
    }
    done += read;
  }
  stream->SetPosition(start);
  return data;
}

}  // namespace imaging
