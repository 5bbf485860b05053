// Running a decode or encode of a third-party library that can fault on hostile input in the
// codec helper process, so that a damaged file fails the read instead of ending the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "clib/codec_helper.h"

namespace vcl {
class TStream;
}

namespace imaging {

struct TCodecProgress;

// The helper's answer; its buffers go with it.
struct THelperAnswer {
  codec_helper_answer Answer{};
  THelperAnswer() = default;
  THelperAnswer(const THelperAnswer&) = delete;
  THelperAnswer& operator=(const THelperAnswer&) = delete;
  ~THelperAnswer() { codec_helper_free(&Answer); }
  const codec_helper_reply& Reply() const { return Answer.reply; }
};

// For its life, the helper runs of this thread also stop when `flag` is raised: the I/O
// object's aborting flag reaches the runs of codecs and content tests that have no progress
// record of their own. Scopes nest; the innermost flag counts.
class THelperAbortScope {
 public:
  explicit THelperAbortScope(const std::atomic<bool>* flag);
  ~THelperAbortScope();
  THelperAbortScope(const THelperAbortScope&) = delete;
  THelperAbortScope& operator=(const THelperAbortScope&) = delete;

 private:
  const std::atomic<bool>* saved_;
};

// Runs the job over the data; a raised aborting flag of the progress (when given) or of the
// thread's abort scope stops the helper. True when the helper answered with success.
bool RunHelperJob(codec_helper_request& request, const void* data, size_t size, const TCodecProgress* progress,
                  THelperAnswer& answer);

// The same over the stream's data from its position to its end. A stream that reads a file on
// disk (directly or through a read buffer) hands the helper the file itself, nothing copied;
// other streams hand it a copy. False for empty data.
bool RunHelperJobOnStream(codec_helper_request& request, vcl::TStream* stream, const TCodecProgress* progress,
                          THelperAnswer& answer);

// Bounds a decode job to `pixels` from `fileBytes` of data: the helper refuses larger sides
// before decoding, and holds the address space and processor time such a decode takes (its own
// code and tables, the file, the decoder's rows at up to 16 bytes a pixel with a converted copy,
// and the answer; about a million pixels a second, well under what a loaded machine decodes).
void BoundHelperDecode(codec_helper_request& request, uint64_t pixels, uint64_t fileBytes);

// The data from the stream's position to its end; the position is restored.
std::vector<uint8_t> ReadStreamRest(vcl::TStream* stream);

}  // namespace imaging
