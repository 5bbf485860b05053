#include "imaging/model/temp_store_pool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "clib/host_files.h"
#include "imaging/base/temp_file_name.h"
#include "imaging/base/wide_file.h"
#include "imaging/model/temp_block_store.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace imaging {

namespace {

// Name clashes are redrawn this many times before the creation is given up.
constexpr int kPoolCreateAttempts = 100;
// A store moved to a larger extent is copied through one block of this size.
constexpr int64_t kPoolCopyChunk = 1048576;
// "-" + eight hexadecimal digits + ".tmp".
constexpr size_t kPoolNameTail = 13;

std::mutex poolsLock;
std::map<std::string, std::weak_ptr<TTempStorePool>>& Pools() {
  static auto* pools = new std::map<std::string, std::weak_ptr<TTempStorePool>>();
  return *pools;
}
// The folders and prefixes swept in this process.
std::set<std::string>& Swept() {
  static auto* swept = new std::set<std::string>();
  return *swept;
}

struct TPoolHostPathFree {
  void operator()(char* path) const { HeapFree(GetProcessHeap(), 0, path); }
};

std::unique_ptr<char, TPoolHostPathFree> HostPath(const std::u16string& name) {
  return std::unique_ptr<char, TPoolHostPathFree>(wine_get_unix_file_name(reinterpret_cast<const WCHAR*>(name.c_str())));
}

bool IsPoolFileName(const std::u16string& name, const std::u16string& prefix) {
  if (name.size() != prefix.size() + kPoolNameTail) return false;
  std::u16string head = name.substr(0, prefix.size()), wanted = prefix;
  for (auto* text : {&head, &wanted})
    for (char16_t& c : *text)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  if (head != wanted || name[prefix.size()] != u'-' || name.compare(name.size() - 4, 4, u".tmp") != 0) return false;
  for (size_t k = prefix.size() + 1; k < prefix.size() + 9; ++k) {
    const char16_t c = name[k];
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

}  // namespace

int SweepStaleTempFiles(const std::string& folder, const std::string& prefix) {
  const std::u16string wideFolder = vcl::AnsiToUtf16(folder), widePrefix = vcl::AnsiToUtf16(prefix);
  const std::u16string pattern = wideFolder + widePrefix + u"-*.tmp";
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::u16string name(reinterpret_cast<const char16_t*>(entry.cFileName));
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsPoolFileName(name, widePrefix)) names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  int deleted = 0;
  for (const std::u16string& name : names) {
    const std::u16string path = wideFolder + name;
    const auto host = HostPath(path);
    if (!host) continue;
    // A running program holds its file's lock (one of another platform session too); a program
    // of this session holds it open without sharing, so the deletion is refused while the lock
    // is being taken.
    const int lock = host_save_lock(host.get());
    if (lock < 0) continue;
    if (DeleteFileW(reinterpret_cast<LPCWSTR>(path.c_str()))) ++deleted;
    host_save_unlock(lock);
  }
  return deleted;
}

// ---- TTempStorePool ----

std::shared_ptr<TTempStorePool> TTempStorePool::For(const std::string& folder, const std::string& prefix) {
  std::lock_guard<std::mutex> guard(poolsLock);
  const std::string key = folder + '\n' + prefix;
  if (std::shared_ptr<TTempStorePool> pool = Pools()[key].lock()) return pool;
  if (Swept().insert(key).second) SweepStaleTempFiles(folder, prefix);
  std::unique_ptr<TIETemporaryFileStream> file;
  std::string name;
  for (int attempt = 0; attempt < kPoolCreateAttempts && !file; ++attempt) {
    MakeTempFileName(prefix, folder, name);
    try {
      file = std::make_unique<TIETemporaryFileStream>(name);
    } catch (const vcl::EInOutError&) {
      // Someone took the name between the check and the creation (worth another name), or
      // the folder is not usable (not worth retrying).
      if (!IEFileExists(name)) throw;
    }
  }
  if (!file) throw vcl::EInOutError("Unable to create " + name);
  const auto host = HostPath(vcl::AnsiToUtf16(name));
  const int held = host ? host_temp_hold(host.get()) : -1;
  if (held < 0) throw vcl::EInOutError("Unable to create " + name);
  std::shared_ptr<TTempStorePool> pool(new TTempStorePool(std::move(file), name, held));
  Pools()[key] = pool;
  return pool;
}

TTempStorePool::TTempStorePool(std::unique_ptr<TIETemporaryFileStream> file, std::string fileName, int held)
    : file_(std::move(file)), fileName_(std::move(fileName)), held_(held) {}

namespace {

DWORD WINAPI CloseHeldDescriptor(LPVOID held) {
  host_save_unlock(int(reinterpret_cast<intptr_t>(held)));
  return 0;
}

}  // namespace

TTempStorePool::~TTempStorePool() {
  // The handle was opened delete-on-close: the name goes now. The lock's descriptor is the
  // file's last, and its close frees every block the file held, which for a history of
  // gigabytes waits seconds for the disk: a large file's is closed on a thread of its own, so
  // that clearing a history (or ending the program) does not wait for it. A small file's
  // closes at once, leaving no thread or descriptor behind.
  file_.reset();
  constexpr int64_t kCloseApartFrom = int64_t(64) << 20;
  HANDLE closer = end_ >= kCloseApartFrom ? CreateThread(nullptr, 0, CloseHeldDescriptor,
                                                         reinterpret_cast<LPVOID>(intptr_t(held_)), 0, nullptr)
                                          : nullptr;
  if (closer)
    CloseHandle(closer);
  else
    host_save_unlock(held_);
}

bool TTempStorePool::ExtendEnd(int64_t length) {
  CheckLength();
  if (host_temp_claim(held_, end_, length) == 0) {
    end_ += length;
    return true;
  }
  // What a refused claim may have added past the end is given back.
  try {
    file_->SetSize(end_);
  } catch (const vcl::EOSError&) {
  }
  return false;
}

bool TTempStorePool::Claim(int64_t size, int64_t& offset, bool& reused) {
  std::lock_guard<std::mutex> guard(lock_);
  offset = end_;
  reused = false;
  if (size <= 0) return size == 0;
  // Space given back keeps the disk blocks claimed for it: reused, it cannot be refused.
  auto fit = freeBySize_.lower_bound({size, 0});
  if (fit != freeBySize_.end()) {
    const int64_t at = fit->second, length = fit->first;
    RemoveFree(freeByOffset_.find(at));
    if (length > size) AddFree(at + size, length - size);
    offset = at;
    reused = true;
    return true;
  }
  return ExtendEnd(size);
}

bool TTempStorePool::GrowInPlace(int64_t offset, int64_t size, int64_t newSize, bool& reused) {
  std::lock_guard<std::mutex> guard(lock_);
  reused = false;
  const int64_t extra = newSize - size;
  if (extra <= 0) return true;
  if (offset + size == end_) return ExtendEnd(extra);
  auto next = freeByOffset_.find(offset + size);
  if (next == freeByOffset_.end() || next->second < extra) return false;
  const int64_t length = next->second;
  RemoveFree(next);
  if (length > extra) AddFree(offset + newSize, length - extra);
  reused = true;
  return true;
}

void TTempStorePool::Release(int64_t offset, int64_t size, bool trimEnd) {
  if (size <= 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  // Nothing is asked of the file system here: a history cleared at once frees thousands of
  // stores, and giving each one's blocks back waits for the disk.
  damage_.Remove(offset, offset + size);
  AddFree(offset, size);
  if (trimEnd) TrimEnd();
}

void TTempStorePool::TrimEnd() {
  // Cut once the free end is half the file or more: a history cleared from its newest entry
  // truncates the file a few times, not once an entry.
  constexpr int64_t kLeastTrim = int64_t(16) << 20;
  if (freeByOffset_.empty()) return;
  auto last = std::prev(freeByOffset_.end());
  if (last->first + last->second != end_ || last->second < std::max(kLeastTrim, end_ / 2)) return;
  const int64_t newEnd = last->first, freed = last->second;
  RemoveFree(last);
  try {
    file_->SetSize(newEnd);
    end_ = newEnd;
  } catch (const vcl::EOSError&) {
    AddFree(newEnd, freed);
  }
}

void TTempStorePool::AddFree(int64_t offset, int64_t length) {
  auto next = freeByOffset_.lower_bound(offset);
  if (next != freeByOffset_.end() && next->first == offset + length) {
    length += next->second;
    next = std::next(next);
    RemoveFree(std::prev(next));
  }
  if (next != freeByOffset_.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second == offset) {
      offset = before->first;
      length += before->second;
      RemoveFree(before);
    }
  }
  freeByOffset_.emplace(offset, length);
  freeBySize_.emplace(length, offset);
}

void TTempStorePool::RemoveFree(std::map<int64_t, int64_t>::iterator extent) {
  freeBySize_.erase({extent->second, extent->first});
  freeByOffset_.erase(extent);
}

void TTempStorePool::CheckLength() {
  const long long length = host_temp_length(held_);
  if (length < 0 || length >= end_) return;
  damage_.Add(length, end_);
  // The file takes its length again, so that what follows stays where the stores put it.
  try {
    file_->SetSize(end_);
  } catch (const vcl::EOSError&) {
  }
}

// ---- TByteRanges ----

void TByteRanges::Add(int64_t from, int64_t to) {
  if (from >= to) return;
  auto at = ranges_.upper_bound(from);
  if (at != ranges_.begin() && std::prev(at)->second >= from) at = std::prev(at);
  while (at != ranges_.end() && at->first <= to) {
    from = std::min(from, at->first);
    to = std::max(to, at->second);
    at = ranges_.erase(at);
  }
  ranges_.emplace(from, to);
}

void TByteRanges::Remove(int64_t from, int64_t to) {
  if (ranges_.empty() || from >= to) return;
  auto at = ranges_.upper_bound(from);
  if (at != ranges_.begin() && std::prev(at)->second > from) at = std::prev(at);
  while (at != ranges_.end() && at->first < to) {
    const int64_t start = at->first, end = at->second;
    at = ranges_.erase(at);
    if (start < from) ranges_.emplace(start, from);
    if (end > to) at = ranges_.emplace(to, end).first;
  }
}

bool TByteRanges::Intersects(int64_t from, int64_t to) const {
  if (ranges_.empty() || from >= to) return false;
  auto at = ranges_.upper_bound(from);
  if (at != ranges_.begin() && std::prev(at)->second > from) return true;
  return at != ranges_.end() && at->first < to;
}

void TTempStorePool::ThrowCutShort() const {
  throw vcl::EReadError("Cannot read file \"" + fileName_ + "\". " + vcl::SysErrorMessage(ERROR_HANDLE_EOF));
}

void TTempStorePool::Read(int64_t offset, void* data, int32_t count) {
  if (count <= 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  CheckLength();
  if (damage_.Intersects(offset, offset + count)) ThrowCutShort();
  if (file_->Seek(offset, vcl::soBeginning) != offset) ThrowCutShort();
  auto* bytes = static_cast<uint8_t*>(data);
  while (count > 0) {
    const int32_t got = file_->Read(bytes, count);
    if (got <= 0) {
      damage_.Add(offset, end_);
      ThrowCutShort();
    }
    bytes += got;
    offset += got;
    count -= got;
  }
}

void TTempStorePool::CheckIntact(int64_t offset, int64_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  CheckLength();
  if (damage_.Intersects(offset, offset + size)) ThrowCutShort();
}

int32_t TTempStorePool::Write(int64_t offset, const void* data, int32_t count) {
  if (count <= 0) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  CheckLength();
  if (file_->Seek(offset, vcl::soBeginning) != offset) return 0;
  SetLastError(ERROR_SUCCESS);
  const int32_t taken = file_->Write(data, count);
  if (taken > 0) damage_.Remove(offset, offset + taken);
  return std::max(taken, 0);
}

// ---- TTempStoreRegion ----

TTempStoreRegion::~TTempStoreRegion() {
  // The pool's last store leaves the file uncut: the pool goes next, and the file's blocks are
  // freed off this thread. A store made meanwhile keeps the pool, whose free end is then cut
  // by a later release.
  bool last;
  {
    std::lock_guard<std::mutex> guard(poolsLock);
    last = pool_.use_count() == 1;
  }
  pool_->Release(offset_, capacity_, !last);
}

bool TTempStoreRegion::Reserve(int64_t size) {
  if (size < 0) return false;
  int64_t offset = 0;
  bool reused = false;
  if (!pool_->Claim(size, offset, reused)) return false;
  pool_->Release(offset_, capacity_);
  offset_ = offset;
  capacity_ = size_ = size;
  position_ = 0;
  stale_.Clear();
  if (reused) stale_.Add(0, size);
  return true;
}

void TTempStoreRegion::ReadAt(int64_t at, uint8_t* data, int32_t count) {
  pool_->Read(offset_ + at, data, count);
  stale_.ForEachWithin(at, at + count, [&](int64_t from, int64_t to) {
    std::memset(data + (from - at), 0, size_t(to - from));
  });
}

bool TTempStoreRegion::Grow(int64_t capacity) {
  if (capacity <= capacity_) return true;
  // Within reach of an int64 end: a larger store cannot be had anyway.
  if (capacity > (int64_t(1) << 62)) return false;
  bool reused = false;
  if (pool_->GrowInPlace(offset_, capacity_, capacity, reused)) {
    if (reused) stale_.Add(capacity_, capacity);
    capacity_ = capacity;
    return true;
  }
  int64_t moved = 0;
  if (!pool_->Claim(capacity, moved, reused)) return false;
  try {
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[size_t(std::min(std::max<int64_t>(size_, 1), kPoolCopyChunk))]);
    for (int64_t at = 0; at < size_;) {
      const int32_t piece = int32_t(std::min(size_ - at, kPoolCopyChunk));
      ReadAt(at, chunk.get(), piece);
      if (pool_->Write(moved + at, chunk.get(), piece) != piece) {
        pool_->Release(moved, capacity);
        return false;
      }
      at += piece;
    }
  } catch (...) {
    pool_->Release(moved, capacity);
    throw;
  }
  pool_->Release(offset_, capacity_);
  offset_ = moved;
  capacity_ = capacity;
  stale_.Clear();
  if (reused) stale_.Add(size_, capacity);
  return true;
}

int32_t TTempStoreRegion::Read(void* buffer, int32_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const int32_t piece = int32_t(std::min<int64_t>(count, size_ - position_));
  ReadAt(position_, static_cast<uint8_t*>(buffer), piece);
  position_ += piece;
  return piece;
}

int32_t TTempStoreRegion::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (position_ > capacity_ - count && !Grow(position_ + count)) {
    SetLastError(ERROR_DISK_FULL);
    return 0;
  }
  const int32_t taken = pool_->Write(offset_ + position_, buffer, count);
  stale_.Remove(position_, position_ + taken);
  position_ += taken;
  size_ = std::max(size_, position_);
  return taken;
}

int64_t TTempStoreRegion::Seek(int64_t offset, vcl::TSeekOrigin origin) {
  const int64_t base = origin == vcl::soBeginning ? 0 : origin == vcl::soCurrent ? position_ : size_;
  const int64_t target = base + offset;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

void TTempStoreRegion::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  if (newSize > capacity_ && !Grow(newSize))
    throw vcl::EWriteError("Cannot write file \"" + pool_->FileName() + "\". " + vcl::SysErrorMessage(ERROR_DISK_FULL));
  if (newSize < capacity_) {
    // The part given up reads as zeros if the store grows again.
    pool_->Release(offset_ + newSize, capacity_ - newSize);
    stale_.Remove(newSize, capacity_);
    capacity_ = newSize;
  }
  size_ = newSize;
  position_ = std::min(position_, size_);
}

}  // namespace imaging
