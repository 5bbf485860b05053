#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vcl/runtime/decode_budget.h"

using vcl::EDecodeBudget;
using vcl::TDecodeBudget;
using vcl::TDecodeCeilings;

namespace {

TDecodeCeilings SmallCeilings() {
  TDecodeCeilings c;
  c.MaxBytes = 1000;
  c.SpareBytes = 10;
  c.ScratchBytes = 20;
  c.BaseWork = 100;
  c.WorkPerInputByte = 2;
  c.WorkPerPixel = 3;
  return c;
}

std::string RefusalOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const EDecodeBudget& e) {
    return e.Message();
  }
  return {};
}

}  // namespace

// Ranges of coded data named by several strips count once; parts beyond the input count nothing.
TEST(DecodeBudget, EachStoredByteCountsOnce) {
  struct Step {
    uint64_t offset, length, fresh;
  };
  const std::vector<Step> steps = {
      {10, 20, 20},          // [10, 30)
      {10, 20, 0},           // the same range again
      {20, 20, 10},          // overlaps its end: [30, 40) is new
      {0, 50, 20},           // covers all counted and [0, 10), [40, 50)
      {60, 10, 10},          // apart
      {55, 20, 10},          // [55, 60) and [70, 75)
      {50, 5, 5},            // closes the gap: one range [0, 75)
      {0, 75, 0},
      {90, ~uint64_t{0}, 10},  // cut to the input's 100 bytes
      {100, 5, 0},             // beyond the input
      {75, 0, 0},
  };
  TDecodeBudget budget(100);
  uint64_t total = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(budget.CountStored(s.offset, s.length), s.fresh) << s.offset << "+" << s.length;
    total += s.fresh;
  }
  EXPECT_EQ(budget.Counters().StoredBytes, total);
  EXPECT_EQ(budget.CountStored(0, 100), 100 - total);
}

TEST(DecodeBudget, MostFromSaturates) {
  EXPECT_EQ(TDecodeBudget::MostFrom(142, 64), 9088u);
  EXPECT_EQ(TDecodeBudget::MostFrom(0, 1032), 0u);
  EXPECT_EQ(TDecodeBudget::MostFrom(~uint64_t{0} / 2, 4), ~uint64_t{0});
}

// Memory: held and peak counted, refused past the ceiling or past what the data can fill.
TEST(DecodeBudget, MemoryBounds) {
  TDecodeBudget budget(50, SmallCeilings());
  budget.Take(400, "rows");
  budget.TakeFilled(500, 490, "the picture");  // short by no more than the spare
  EXPECT_EQ(budget.HeldBytes(), 900u);
  budget.Release(500);
  EXPECT_EQ(budget.HeldBytes(), 400u);
  EXPECT_EQ(budget.Counters().PeakBytes, 900u);

  const std::string past = RefusalOf([&] { budget.Take(601, "the picture"); });
  EXPECT_EQ(past, "the picture needs 601 bytes of memory, more than the 1000 a picture may take");
  const std::string unfillable = RefusalOf([&] { budget.TakeFilled(100, 89, "a tile"); });
  EXPECT_EQ(unfillable, "a tile needs 100 bytes, more than its stored data can give (89 at most)");
  EXPECT_EQ(budget.Counters().Refusal, unfillable);
  EXPECT_EQ(budget.HeldBytes(), 400u);  // nothing refused was counted
  EXPECT_EQ(RefusalOf([&] { budget.TakeScratch(51, 30, "a tile's rows"); }),
            "a tile's rows needs 51 bytes of working memory for 30 bytes of the picture");
  budget.TakeScratch(50, 30, "a tile's rows");
  EXPECT_EQ(budget.HeldBytes(), 450u);
  budget.Release(50);
  EXPECT_EQ(RefusalOf([&] { budget.Take(~uint64_t{0}, "a lie"); }).empty(), false);
  budget.Release(~uint64_t{0});
  EXPECT_EQ(budget.HeldBytes(), 0u);
}

// Work: the limit grows with the input's bytes and the output's pixels.
TEST(DecodeBudget, WorkGrowsWithInputAndPixels) {
  TDecodeBudget budget(50, SmallCeilings());
  EXPECT_EQ(budget.WorkLimit(), 100u + 50 * 2);
  budget.SetOutputPixels(10);
  EXPECT_EQ(budget.WorkLimit(), 100u + 50 * 2 + 10 * 3);
  budget.Spend(229);
  budget.Spend(1);
  EXPECT_EQ(budget.Counters().Work, 230u);
  EXPECT_EQ(RefusalOf([&] { budget.Spend(1); }),
            "decoding takes more than 230 steps, the most 50 bytes of input and 10 pixels allow");
  TDecodeBudget huge(~uint64_t{0});
  huge.SetOutputPixels(~uint64_t{0});
  EXPECT_EQ(huge.WorkLimit(), ~uint64_t{0});
}

// The counters of a finished budget stay behind for the thread.
TEST(DecodeBudget, LastCountersOutliveTheBudget) {
  {
    TDecodeBudget budget(20, SmallCeilings());
    budget.CountStored(0, 8);
    budget.Take(70, "rows");
    budget.Spend(5);
  }
  const vcl::TDecodeCounters& last = vcl::LastDecodeCounters();
  EXPECT_EQ(last.InputBytes, 20u);
  EXPECT_EQ(last.StoredBytes, 8u);
  EXPECT_EQ(last.PeakBytes, 70u);
  EXPECT_EQ(last.Work, 5u);
  EXPECT_EQ(last.WorkLimit, 140u);
  EXPECT_TRUE(last.Refusal.empty());
}
