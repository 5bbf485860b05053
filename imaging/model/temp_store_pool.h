// The shared temporary file behind the file-held block stores: every store of a folder and
// prefix keeps its bytes at an extent of its own in one file. An undo history of thousands of
// snapshots then holds one file and one descriptor, and a store costs the same to make, write,
// read and free beside any number of others (no file made, named or looked for per store, and
// nothing asked of the file system when one goes). Freed extents are reused best fit, a store
// reading what it never wrote there as zeros; free space that ends the file is given back once
// it is a large part of it; the file goes with its last store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "vcl/runtime/streams.h"

namespace imaging {

class TIETemporaryFileStream;

// Disjoint byte ranges [from, to), merged where they touch.
class TByteRanges {
 public:
  void Add(int64_t from, int64_t to);
  void Remove(int64_t from, int64_t to);
  bool Intersects(int64_t from, int64_t to) const;
  // Each part of [from, to) that the ranges cover.
  template <class Each>
  void ForEachWithin(int64_t from, int64_t to, Each each) const {
    auto at = ranges_.upper_bound(from);
    if (at != ranges_.begin() && std::prev(at)->second > from) at = std::prev(at);
    for (; at != ranges_.end() && at->first < to; ++at) each(std::max(at->first, from), std::min(at->second, to));
  }
  void Clear() { ranges_.clear(); }

 private:
  std::map<int64_t, int64_t> ranges_;
};

class TTempStorePool {
 public:
  // The folder's pool for the prefix, made on first use (file folder + prefix + "-" + eight
  // hexadecimal digits + ".tmp", locked while held). The first use of a folder and prefix in the
  // process sweeps the stale files of that name pattern first. Raises EInOutError when the file
  // cannot be made.
  static std::shared_ptr<TTempStorePool> For(const std::string& folder, const std::string& prefix);
  ~TTempStorePool();
  TTempStorePool(const TTempStorePool&) = delete;
  TTempStorePool& operator=(const TTempStorePool&) = delete;

  const std::string& FileName() const { return fileName_; }
  // An extent of `size` bytes, its disk space claimed: new space, which reads as zeros, or
  // space a store gave back (`reused`), which holds that store's bytes. False when the disk has
  // no room for it.
  bool Claim(int64_t size, int64_t& offset, bool& reused);
  // Gives the extent back (its bytes are wanted no more). `trimEnd` false: free space that now
  // ends the file stays in it (the pool is about to go, and its file with it).
  void Release(int64_t offset, int64_t size, bool trimEnd = true);
  // Grows the extent where it lies, when it ends the file (new space) or space a store gave
  // back follows it (`reused`); false otherwise or when the disk has no room.
  bool GrowInPlace(int64_t offset, int64_t size, int64_t newSize, bool& reused);
  // Reads `count` bytes at the offset. A range the file no longer holds (cut short from
  // outside, even when written past since) raises EReadError naming the file.
  void Read(int64_t offset, void* data, int32_t count);
  // Raises as Read does when the file no longer holds every byte of the range.
  void CheckIntact(int64_t offset, int64_t size);
  // Writes the bytes at the offset: the count taken, 0 with the platform's error set.
  int32_t Write(int64_t offset, const void* data, int32_t count);

 private:
  TTempStorePool(std::unique_ptr<TIETemporaryFileStream> file, std::string fileName, int held);
  bool ExtendEnd(int64_t length);
  // Gives free space that ends the file back to the disk once it is a large part of the file.
  void TrimEnd();
  void AddFree(int64_t offset, int64_t length);
  void RemoveFree(std::map<int64_t, int64_t>::iterator extent);
  // Notes a file found shorter than the pool made it: what it lost reads as an error until
  // written again.
  void CheckLength();
  [[noreturn]] void ThrowCutShort() const;

  std::mutex lock_;
  std::unique_ptr<TIETemporaryFileStream> file_;
  std::string fileName_;
  int held_;
  int64_t end_ = 0;
  std::map<int64_t, int64_t> freeByOffset_;
  std::set<std::pair<int64_t, int64_t>> freeBySize_;
  // What a cut from outside took, until written again.
  TByteRanges damage_;
};

// A store's extent of its pool as a stream: reads past its size end there, writes past its
// capacity move it to a larger extent.
class TTempStoreRegion : public vcl::TStream {
  VCL_CLASS(TTempStoreRegion, vcl::TStream)
  explicit TTempStoreRegion(std::shared_ptr<TTempStorePool> pool) : pool_(std::move(pool)) {}
  ~TTempStoreRegion() override;

  TTempStorePool& Pool() const { return *pool_; }
  // Claims `size` bytes of zeros; false when the disk has no room.
  bool Reserve(int64_t size);
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override;
  // Raises EWriteError naming the file when the disk has no room for a larger size.
  void SetSize(int64_t newSize) override;
  // Raises EReadError naming the file when it no longer holds every byte of the store.
  void CheckIntact() { pool_->CheckIntact(offset_, size_); }

 private:
  bool Grow(int64_t capacity);
  // Reads the region's bytes at `at`, what it never wrote on reused space as zeros.
  void ReadAt(int64_t at, uint8_t* data, int32_t count);

  std::shared_ptr<TTempStorePool> pool_;
  int64_t offset_ = 0, capacity_ = 0, size_ = 0, position_ = 0;
  // The parts of the region, from its start, that lie on reused space and were not written
  // since: another store's bytes, read as zeros.
  TByteRanges stale_;
};

// Deletes the stale files of the pattern folder + prefix + "-" + eight hexadecimal digits +
// ".tmp" that a program killed with its platform left behind, sparing every file another
// running program holds (its lock, or its handle in this platform's session). The count deleted.
int SweepStaleTempFiles(const std::string& folder, const std::string& prefix);

}  // namespace imaging
