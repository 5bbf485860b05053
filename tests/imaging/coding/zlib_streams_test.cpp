/*
 * Tests the zlib compression and decompression streams and InflateBuffer against zlib's own
 * one-call coders, which serve as the independent side. Sample makes test data, and Deflate runs
 * it through a TZCompressionStream. ZlibUncompress checks the result both ways. The tests cover
 * level indexes, empty input, two streams sharing one destination, and progress reports, including
 * a handler that deletes the stream it reports on. They also cover seeking, refused operations,
 * bad, truncated or dictionary-bound data, and InflateBuffer's output cap.
 */
#include "imaging/coding/zlib_streams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <random>

#include "tests/support/file_helpers.h"

using namespace imaging;
using test_files::Bytes;

namespace {

// With noisy set, each byte comes from the seeded mt19937, so the same seed always gives the same
// bytes. Otherwise bytes come in runs of 500 equal values cycling through 0..6: for example i =
// 1234 gives 1234 / 500 = 2, and 2 % 7 = 2.
Bytes Sample(size_t size, bool noisy, uint32_t seed = 1) {
  std::mt19937 random(seed);
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = noisy ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(i / 500 % 7);
  return b;
}

// Copies the memory stream from offset from up to its size, whatever its current position; from
// must not exceed Size().
Bytes ZlibContents(vcl::TMemoryStream& stream, int64_t from = 0) {
  const auto* p = static_cast<const uint8_t*>(stream.Memory());
  return Bytes(p + from, p + stream.Size());
}

// zlib's own one-call coders, as the independent side.
Bytes ZlibCompress(const Bytes& data, int level = Z_DEFAULT_COMPRESSION) {
  // compressBound gives the worst-case output size, so compress2 cannot run out of room; the
  // vector is then cut to the size actually written.
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), level), Z_OK);
  out.resize(size);
  return out;
}

bool ZlibUncompress(const Bytes& coded, size_t expected, Bytes& out) {
  // One spare byte means a result longer than expected either fails to fit, returning false, or
  // comes back one byte too long for the caller's equality check.
  out.assign(expected + 1, 0);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, coded.data(), coded.size()) != Z_OK) return false;
  out.resize(size);
  return true;
}

// The inner scope destroys the compression stream before the destination is read, because
// destruction finishes the zlib stream.
Bytes Deflate(const Bytes& data, int32_t level) {
  vcl::TMemoryStream destination;
  {
    TZCompressionStream z(&destination, level);
    z.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    // Position counts the uncompressed bytes taken, not the compressed bytes written.
    EXPECT_EQ(z.Position(), static_cast<int64_t>(data.size()));
  }
  return ZlibContents(destination);
}

// Only exceptions of type E are caught and compared by message; any other type propagates and
// fails the test.
template <class E, class F>
void ExpectError(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected \"" << message << "\"";
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

}  // namespace

// The cases cover empty and one-byte input, both noisy and run-length data, and every level index
// from 0 to 3.
TEST(ZlibStreams, CompressionStreamWritesWhatZlibReads) {
  struct Case {
    size_t size;
    bool noisy;
    int32_t level;
  } cases[] = {{0, false, 2}, {1, true, 0}, {100000, true, 1}, {300000, false, 2}, {200000, true, 3},
               {70000, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, level index " << c.level);
    const Bytes data = Sample(c.size, c.noisy);
    Bytes back;
    ASSERT_TRUE(ZlibUncompress(Deflate(data, c.level), data.size(), back));
    EXPECT_EQ(back, data);
  }
  // Level index 0 stores, 3 compresses hardest.
  const Bytes runs = Sample(100000, false);
  // Stored blocks add framing to every block, so level 0 output is larger than its input even for
  // highly repetitive data.
  EXPECT_GT(Deflate(runs, 0).size(), runs.size());
  EXPECT_LE(Deflate(runs, 3).size(), Deflate(runs, 1).size());
}

TEST(ZlibStreams, EmptyDataMakesACompleteStream) {
  const Bytes coded = Deflate({}, 2);
  EXPECT_EQ(coded.size(), 8u);  // header, empty final block, checksum
  Bytes back;
  EXPECT_TRUE(ZlibUncompress(coded, 0, back));
  EXPECT_TRUE(back.empty());
}

TEST(ZlibStreams, TwoCompressionStreamsShareOneDestination) {
  const Bytes first = Sample(300000, true, 1), second = Sample(300000, true, 2);
  vcl::TMemoryStream destination;
  // The offset leaves room for the first stream's output: 300,000 noisy bytes hardly compress.
  const int64_t secondStart = 1000000;
  {
    TZCompressionStream a(&destination, 2);
    destination.SetPosition(secondStart);
    // b is created after the destination's position moves, yet the interleaved writes below land
    // in separate regions, so each stream keeps its own place in the shared destination.
    TZCompressionStream b(&destination, 2);
    for (size_t at = 0; at < first.size(); at += 10000) {
      a.WriteBuffer(first.data() + at, 10000);
      b.WriteBuffer(second.data() + at, 10000);
    }
  }
  const Bytes all = ZlibContents(destination);
  Bytes back;
  ASSERT_TRUE(ZlibUncompress(Bytes(all.begin(), all.begin() + secondStart), first.size(), back));
  EXPECT_EQ(back, first);
  ASSERT_TRUE(ZlibUncompress(Bytes(all.begin() + secondStart, all.end()), second.size(), back));
  EXPECT_EQ(back, second);
}

TEST(ZlibStreams, ProgressFiresPerBlock) {
  vcl::TMemoryStream destination;
  int compressed = 0;
  {
    TZCompressionStream z(&destination, 0);
    z.OnProgress = [&](vcl::TObject* sender) {
      EXPECT_EQ(sender, &z);
      ++compressed;
    };
    const Bytes data = Sample(200000, true);
    z.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  }
  // 3 × 65,536 = 196,608 bytes. The last 3,392 bytes are written when z is destroyed, inside the
  // scope, and add no report to the count checked here.
  EXPECT_EQ(compressed, 3);  // three full 64 KB blocks of stored data
  destination.SetPosition(0);
  TZDecompressionStream z(&destination);
  int decompressed = 0;
  z.OnProgress = [&](vcl::TObject*) { ++decompressed; };
  Bytes out(200000);
  EXPECT_EQ(z.Read(out.data(), 200000), 200000);
  EXPECT_EQ(decompressed, 4);  // 200,000 stored bytes plus framing arrive in four reads
}

// A progress handler may free the stream it reports on, alone or with what owns it and the
// other stream: the read or write ends at once, answering what it moved, with no further
// report. What a freed compression stream took is finished into its destination whole.
TEST(ZlibStreams, AStreamFreedByItsProgressHandlerEndsTheReadOrWrite) {
  // A stream with the other stream it works with, as a caller's object may own both.
  struct TOwner {
    vcl::TMemoryStream other;
    std::unique_ptr<TCustomZStream> z;  // destroyed first: it finishes into the other stream
  };
  // Stored at level 0, the data arrives in several blocks, so the read rows get at least three
  // reports before their freeing one.
  const Bytes data = Sample(300000, true);
  vcl::TMemoryStream packed;
  {
    TZCompressionStream z(&packed, 0);
    z.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  }
  const struct {
    const char* name;
    bool compressing;
    int freeingReport;  // 1: the first
    bool withOwner;     // the handler frees the owner of the stream and the other stream
  } rows[] = {
      {"a write, the stream freed at its first report", true, 1, false},
      {"a write, the stream freed at its third report", true, 3, false},
      {"a write, the owner freed at its second report", true, 2, true},
      {"a read, the stream freed at its first report", false, 1, false},
      {"a read, the stream freed at its third report", false, 3, false},
      {"a read, the owner freed at its second report", false, 2, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The owner is a raw pointer because the handler deletes it; an owning pointer here would free
    // it a second time.
    auto* owner = new TOwner;
    // kept outlives the loop body, so what a write left in it can still be checked after the owner
    // is gone.
    vcl::TMemoryStream kept;  // the other stream when the owner does not hold it
    vcl::TMemoryStream& other = row.withOwner ? owner->other : kept;
    if (row.compressing) {
      owner->z = std::make_unique<TZCompressionStream>(&other, 0);
    } else {
      other.WriteBuffer(packed.Memory(), static_cast<int32_t>(packed.Size()));
      other.SetPosition(0);
      owner->z = std::make_unique<TZDecompressionStream>(&other);
    }
    int reports = 0;
    int afterFree = 0;
    bool freed = false;
    // The handler captures by reference. Once freed is set, any later report counts in afterFree
    // instead of touching the deleted owner again.
    owner->z->OnProgress = [&](vcl::TObject*) {
      if (freed) {
        ++afterFree;
        return;
      }
      if (++reports < row.freeingReport) return;
      freed = true;
      delete owner;
    };
    // z is taken before the call because owner, and the unique_ptr inside it, are gone by the time
    // Read or Write returns.
    TCustomZStream* z = owner->z.get();
    Bytes out(data.size());
    const int32_t moved = row.compressing ? z->Write(data.data(), static_cast<int32_t>(data.size()))
                                          : z->Read(out.data(), static_cast<int32_t>(out.size()));
    // This guards the checks below: the freeing report must actually have fired during this one
    // call.
    ASSERT_TRUE(freed);
    EXPECT_EQ(afterFree, 0);
    EXPECT_GE(moved, 0);
    EXPECT_LT(moved, static_cast<int32_t>(data.size()));
    if (row.compressing) {
      // With the owner freed, the destination was its member and went with it, so nothing is left
      // to inspect.
      if (row.withOwner) continue;
      // The destination holds the part taken, finished as a whole zlib stream.
      Bytes back;
      ASSERT_TRUE(ZlibUncompress(ZlibContents(kept), static_cast<size_t>(moved), back));
      EXPECT_EQ(back, Bytes(data.begin(), data.begin() + moved));
    } else {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + moved), Bytes(data.begin(), data.begin() + moved));
    }
  }
}

TEST(ZlibStreams, DecompressionLeavesAContainerRightAfterTheData) {
  const Bytes data = Sample(150000, false);
  const Bytes coded = ZlibCompress(data);
  vcl::TMemoryStream container;
  const Bytes head = {'H', 'E', 'A', 'D'}, tail = {'T', 'A', 'I', 'L'};
  container.WriteBuffer(head.data(), 4);
  container.WriteBuffer(coded.data(), static_cast<int32_t>(coded.size()));
  container.WriteBuffer(tail.data(), 4);
  container.SetPosition(4);
  TZDecompressionStream z(&container);
  // The buffer is 100 bytes larger than the data, so the read ends at the stream's end rather than
  // at the buffer's end.
  Bytes out(data.size() + 100);
  EXPECT_EQ(z.Read(out.data(), static_cast<int32_t>(out.size())), static_cast<int32_t>(data.size()));
  out.resize(data.size());
  EXPECT_EQ(out, data);
  // The container stops right after the compressed bytes, before the tail, so the unused input is
  // given back.
  EXPECT_EQ(container.Position(), static_cast<int64_t>(4 + coded.size()));
  EXPECT_EQ(z.Read(out.data(), 10), 0);
  EXPECT_EQ(container.Position(), static_cast<int64_t>(4 + coded.size()));
}

TEST(ZlibStreams, DecompressionSeeks) {
  const Bytes data = Sample(100000, true);
  const Bytes coded = ZlibCompress(data);
  vcl::TMemoryStream container;
  container.WriteBuffer("xyz", 3);
  container.WriteBuffer(coded.data(), static_cast<int32_t>(coded.size()));
  container.SetPosition(3);
  TZDecompressionStream z(&container);
  uint8_t b = 0;
  // Forward seeks decode and skip; the byte read afterwards must match the data at that offset.
  EXPECT_EQ(z.Seek(1000, vcl::soCurrent), 1000);
  ASSERT_EQ(z.Read(&b, 1), 1);
  EXPECT_EQ(b, data[1000]);
  EXPECT_EQ(z.Seek(5000, vcl::soBeginning), 5000);
  ASSERT_EQ(z.Read(&b, 1), 1);
  EXPECT_EQ(b, data[5000]);
  // Back to the start: decoding begins again where the compressed data begins.
  EXPECT_EQ(z.Seek(0, vcl::soBeginning), 0);
  ASSERT_EQ(z.Read(&b, 1), 1);
  EXPECT_EQ(b, data[0]);
  // Seeking to the end gives the uncompressed size. The two seeks after it go backward to a
  // nonzero place and are refused, while the earlier forward seeks and the seek to 0 were
  // accepted.
  EXPECT_EQ(z.Seek(0, vcl::soEnd), static_cast<int64_t>(data.size()));
  ExpectError<EZDecompressionError>([&] { z.Seek(10, vcl::soBeginning); }, "Invalid ZStream operation!");
  ExpectError<EZDecompressionError>([&] { z.Seek(-1, vcl::soCurrent); }, "Invalid ZStream operation!");
  ExpectError<EZDecompressionError>([&] { z.Write(&b, 1); }, "Invalid ZStream operation!");
}

TEST(ZlibStreams, CompressionStreamRefusesReading) {
  vcl::TMemoryStream destination;
  TZCompressionStream z(&destination, 2);
  uint8_t b = 0;
  ExpectError<EZCompressionError>([&] { z.Read(&b, 1); }, "Invalid ZStream operation!");
  // After Finish the stream takes no more data. Level index 4, one past the hardest, is rejected
  // by the constructor.
  z.Finish();
  ExpectError<EZCompressionError>([&] { z.Write(&b, 1); }, "Invalid ZStream operation!");
  ExpectError<EZCompressionError>([&] { TZCompressionStream bad(&destination, 4); }, "stream error");
}

TEST(ZlibStreams, DecompressionReportsBadData) {
  Bytes coded = ZlibCompress(Sample(1000, true));
  coded[0] = 0x79;  // not a zlib header
  vcl::TMemoryStream source;
  source.WriteBuffer(coded.data(), static_cast<int32_t>(coded.size()));
  source.SetPosition(0);
  TZDecompressionStream z(&source);
  uint8_t out[100];
  ExpectError<EZDecompressionError>([&] { z.Read(out, 100); }, "data error");
}

TEST(ZlibStreams, DataThatNeedsADictionaryFailsInsteadOfLooping) {
  z_stream s{};
  // Compressing with a preset dictionary marks the stream as needing that dictionary to decode.
  // Neither decoder is given one, so each must raise an error.
  ASSERT_EQ(deflateInit(&s, Z_DEFAULT_COMPRESSION), Z_OK);
  const Bytes dictionary = Sample(64, true), data = Sample(500, true);
  deflateSetDictionary(&s, dictionary.data(), static_cast<uInt>(dictionary.size()));
  // Two thousand bytes is enough for 500 bytes in one Z_FINISH call, so total_out holds the whole
  // compressed stream.
  Bytes coded(2000);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = coded.data();
  s.avail_out = static_cast<uInt>(coded.size());
  ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  coded.resize(s.total_out);
  deflateEnd(&s);

  std::vector<uint8_t> out;
  ExpectError<EZDecompressionError>(
      [&] { InflateBuffer(coded.data(), static_cast<int32_t>(coded.size()), out, 0, 1 << 20); }, "need dictionary");
  vcl::TMemoryStream source;
  source.WriteBuffer(coded.data(), static_cast<int32_t>(coded.size()));
  source.SetPosition(0);
  TZDecompressionStream z(&source);
  ExpectError<EZDecompressionError>([&] { z.Read(out.data(), 1); }, "need dictionary");
}

TEST(InflateBuffer, InflatesWholeBuffers) {
  struct Case {
    size_t size;
    bool noisy;
    int32_t hint;
  } cases[] = {{0, false, 0}, {1, true, 0}, {100000, false, 0}, {100000, false, 100000}, {50000, true, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, hint " << c.hint);
    const Bytes data = Sample(c.size, c.noisy);
    const Bytes coded = ZlibCompress(data);
    // The vector starts non-empty, so equality with the data shows InflateBuffer replaces the
    // contents rather than appending.
    std::vector<uint8_t> out = {1, 2, 3};
    InflateBuffer(coded.data(), static_cast<int32_t>(coded.size()), out, c.hint, 1 << 24);
    EXPECT_EQ(out, data);
  }
}

TEST(InflateBuffer, StopsAtTheOutputCap) {
  // 10 MB of zeros packs into about 10 KB: the cap keeps a hostile buffer from claiming it all.
  const Bytes coded = ZlibCompress(Bytes(10 << 20, 0));
  std::vector<uint8_t> out;
  // A cap below the full size ends the inflation at exactly that many bytes without an error; a
  // cap of 0 gives empty output.
  InflateBuffer(coded.data(), static_cast<int32_t>(coded.size()), out, 0, 4000);
  EXPECT_EQ(out, Bytes(4000, 0));
  InflateBuffer(coded.data(), static_cast<int32_t>(coded.size()), out, 0, 0);
  EXPECT_TRUE(out.empty());
}

TEST(InflateBuffer, ReportsTruncatedAndCorruptData) {
  const Bytes data = Sample(20000, true);
  const Bytes coded = ZlibCompress(data);
  std::vector<uint8_t> out;
  ExpectError<EZDecompressionError>(
      [&] { InflateBuffer(coded.data(), static_cast<int32_t>(coded.size() / 2), out, 0, 1 << 20); }, "buffer error");
  EXPECT_TRUE(out.empty());
  Bytes corrupt = coded;
  corrupt[0] = 0;
  ExpectError<EZDecompressionError>(
      [&] { InflateBuffer(corrupt.data(), static_cast<int32_t>(corrupt.size()), out, 0, 1 << 20); }, "data error");
  ExpectError<EZDecompressionError>([&] { InflateBuffer(nullptr, 10, out, 0, 1 << 20); }, "buffer error");
}

TEST(InflateBuffer, DamagedBuffersEndCleanly) {
  const Bytes coded = ZlibCompress(Sample(5000, false));
  // Each damaged copy must either inflate to at most the 6,000-byte cap, which is above the 5,000
  // original bytes, or throw with out left empty.
  test_files::ForEachDamagedCopy(coded, 300, [](const uint8_t* data, int32_t size) {
    std::vector<uint8_t> out;
    try {
      InflateBuffer(data, size, out, 0, 6000);
      EXPECT_LE(out.size(), 6000u);
    } catch (const EZDecompressionError&) {
      EXPECT_TRUE(out.empty());
    }
  });
}
