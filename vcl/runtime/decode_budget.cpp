/*
 * Keeps the accounts of one decode: the memory it holds, the distinct input bytes it has counted
 * as coded data, and its work against a limit. The limit is the base work plus a per-byte share of
 * the input plus a per-pixel share of the output. Arithmetic saturates at the uint64_t maximum, so
 * a product or sum that would overflow counts as past every bound. Any bound passed goes through
 * Refuse, which records the message in the counters and throws. The destructor copies the counters
 * to a thread-local slot, which TKeptDecodeCounters can snapshot and restore.
 */
#include "vcl/runtime/decode_budget.h"

#include <algorithm>
#include <limits>

namespace vcl {

namespace {

constexpr uint64_t kDecodeBudgetMost = std::numeric_limits<uint64_t>::max();

// Tests a > max / b before multiplying; b == 0 skips the division and gives 0.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) { return b != 0 && a > kDecodeBudgetMost / b ? kDecodeBudgetMost : a * b; }
uint64_t SaturatingSum(uint64_t a, uint64_t b) { return a > kDecodeBudgetMost - b ? kDecodeBudgetMost : a + b; }

TDecodeCounters& LastCountersOfThread() {
  static thread_local TDecodeCounters last;
  return last;
}

}  // namespace

TDecodeBudget::TDecodeBudget(uint64_t inputBytes, const TDecodeCeilings& ceilings) : ceilings_(ceilings) {
  counters_.InputBytes = inputBytes;
  // Set now so the counters show the limit before any pixels are set; SetOutputPixels recomputes
  // it.
  counters_.WorkLimit = WorkLimit();
}

// Runs during unwinding too, so after a refusal the thread's last counters carry its message.
TDecodeBudget::~TDecodeBudget() { LastCountersOfThread() = counters_; }

uint64_t TDecodeBudget::CountStored(uint64_t offset, uint64_t length) {
  const uint64_t input = counters_.InputBytes;
  if (offset >= input || length == 0) return 0;
  uint64_t start = offset;
  // The length is cut to the input, so offset + length cannot overflow.
  uint64_t end = offset + std::min(length, input - offset);
  uint64_t fresh = end - start;
  // The ranges already counted that touch this one are merged into it, their bytes taken off.
  auto it = stored_.upper_bound(start);
  // The range just before start is taken in when its end reaches start, so ranges that only touch
  // are also merged into one.
  if (it != stored_.begin() && std::prev(it)->second >= start) --it;
  while (it != stored_.end() && it->first <= end) {
    const uint64_t overlap = std::min(end, it->second) - std::max(start, it->first);
    // Only true overlap is subtracted. Example: new [5,10) with stored [0,7) and [8,12): 5 - 2 - 2
    // leaves 1 fresh byte, and [0,12) replaces all three.
    if (it->first < end && it->second > start) fresh -= overlap;
    start = std::min(start, it->first);
    end = std::max(end, it->second);
    it = stored_.erase(it);
  }
  stored_.emplace(start, end);
  counters_.StoredBytes += fresh;
  return fresh;
}

uint64_t TDecodeBudget::MostFrom(uint64_t stored, uint64_t ratio) { return SaturatingProduct(stored, ratio); }

void TDecodeBudget::SetOutputPixels(uint64_t pixels) {
  pixels_ = pixels;
  counters_.WorkLimit = WorkLimit();
}

uint64_t TDecodeBudget::WorkLimit() const {
  return SaturatingSum(SaturatingSum(ceilings_.BaseWork, SaturatingProduct(counters_.InputBytes, ceilings_.WorkPerInputByte)),
                       SaturatingProduct(pixels_, ceilings_.WorkPerPixel));
}

void TDecodeBudget::Take(uint64_t bytes, std::string_view what) {
  // Saturating, so a huge request compares above MaxBytes instead of wrapping.
  const uint64_t total = SaturatingSum(held_, bytes);
  if (total > ceilings_.MaxBytes)
    Refuse(std::string(what) + " needs " + std::to_string(bytes) + " bytes of memory, more than the " +
           std::to_string(ceilings_.MaxBytes) + " a picture may take");
  held_ = total;
  counters_.PeakBytes = std::max(counters_.PeakBytes, held_);
}

void TDecodeBudget::CheckFilled(uint64_t bytes, uint64_t fillable, std::string_view what) {
  if (bytes > SaturatingSum(fillable, ceilings_.SpareBytes))
    Refuse(std::string(what) + " needs " + std::to_string(bytes) + " bytes, more than its stored data can give (" +
           std::to_string(fillable) + " at most)");
}

void TDecodeBudget::TakeFilled(uint64_t bytes, uint64_t fillable, std::string_view what) {
  CheckFilled(bytes, fillable, what);
  Take(bytes, what);
}

void TDecodeBudget::TakeScratch(uint64_t bytes, uint64_t serves, std::string_view what) {
  if (bytes > SaturatingSum(serves, ceilings_.ScratchBytes))
    Refuse(std::string(what) + " needs " + std::to_string(bytes) + " bytes of working memory for " +
           std::to_string(serves) + " bytes of the picture");
  Take(bytes, what);
}

// Giving back more than is held leaves zero, never wraps.
void TDecodeBudget::Release(uint64_t bytes) { held_ -= std::min(held_, bytes); }

void TDecodeBudget::Spend(uint64_t units) {
  counters_.Work = SaturatingSum(counters_.Work, units);
  if (counters_.Work > counters_.WorkLimit)
    Refuse("decoding takes more than " + std::to_string(counters_.WorkLimit) + " steps, the most " +
           std::to_string(counters_.InputBytes) + " bytes of input and " + std::to_string(pixels_) +
           " pixels allow");
}

void TDecodeBudget::SpendEstimate(double units) {
  // The negated test sends NaN to the maximum, and 1.8e19 lies below 2^64, so the cast stays in
  // range. Negative estimates count as zero.
  Spend(!(units < 1.8e19) ? kDecodeBudgetMost : uint64_t(std::max(0.0, units)));
}

void TDecodeBudget::Refuse(std::string message) {
  counters_.Refusal = message;
  throw EDecodeBudget(std::move(message));
}

const TDecodeCounters& LastDecodeCounters() { return LastCountersOfThread(); }

// Snapshot of the thread's last counters; the destructor writes it back over whatever a nested
// budget left there.
TKeptDecodeCounters::TKeptDecodeCounters() : kept_(LastCountersOfThread()) {}

TKeptDecodeCounters::~TKeptDecodeCounters() { LastCountersOfThread() = kept_; }

}  // namespace vcl
