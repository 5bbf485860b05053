// The shared temporary file behind the file-held block stores: every store of a folder and
// prefix keeps its bytes at an extent of its own in one file. An undo history of thousands of
// snapshots then holds one file and one descriptor, and a store costs the same to make, write,
// read and free beside any number of others (no file made, named or looked for per store).
// Freed extents go back to the file system, reading as zeros again, and are reused best fit; the
// file goes with its last store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "vcl/runtime/streams.h"

namespace imaging {

class TIETemporaryFileStream;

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
  // An extent of `size` bytes that reads as zeros, its disk space claimed; false when the disk
  // has no room for it.
  bool Claim(int64_t size, int64_t& offset);
  // Gives the extent back (its bytes are wanted no more).
  void Release(int64_t offset, int64_t size);
  // Grows the extent where it lies, when it ends the file or free space follows it; false
  // otherwise or when the disk has no room.
  bool GrowInPlace(int64_t offset, int64_t size, int64_t newSize);
  // Reads `count` bytes at the offset. A range the file no longer holds (cut short from
  // outside, even when written past since) raises EReadError naming the file.
  void Read(int64_t offset, void* data, int32_t count);
  // Raises as Read does when the file no longer holds every byte of the range.
  void CheckIntact(int64_t offset, int64_t size);
  // Writes the bytes at the offset: the count taken, 0 with the platform's error set.
  int32_t Write(int64_t offset, const void* data, int32_t count);

 private:
  TTempStorePool(std::unique_ptr<TIETemporaryFileStream> file, std::string fileName, int held);
  bool ClaimBlocks(int64_t offset, int64_t length);
  bool ExtendEnd(int64_t length);
  void AddFree(int64_t offset, int64_t length);
  void RemoveFree(std::map<int64_t, int64_t>::iterator extent);
  // Notes a file found shorter than the pool made it: what it lost reads as an error until
  // written again.
  void CheckLength();
  void AddDamage(int64_t from, int64_t to);
  void ClearDamage(int64_t from, int64_t to);
  bool Damaged(int64_t from, int64_t to) const;
  [[noreturn]] void ThrowCutShort() const;

  std::mutex lock_;
  std::unique_ptr<TIETemporaryFileStream> file_;
  std::string fileName_;
  int held_;
  int64_t end_ = 0;
  std::map<int64_t, int64_t> freeByOffset_;
  std::set<std::pair<int64_t, int64_t>> freeBySize_;
  std::map<int64_t, int64_t> damage_;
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

  std::shared_ptr<TTempStorePool> pool_;
  int64_t offset_ = 0, capacity_ = 0, size_ = 0, position_ = 0;
};

// Deletes the stale files of the pattern folder + prefix + "-" + eight hexadecimal digits +
// ".tmp" that a program killed with its platform left behind, sparing every file another
// running program holds (its lock, or its handle in this platform's session). The count deleted.
int SweepStaleTempFiles(const std::string& folder, const std::string& prefix);

}  // namespace imaging
