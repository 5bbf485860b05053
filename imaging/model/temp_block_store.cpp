#include "imaging/model/temp_block_store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/base/temp_file_name.h"
#include "imaging/model/temp_store_pool.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace imaging {

std::string DefaultTempDirectory;

namespace {

// Stream transfers take int32 counts: large ranges go in pieces of this size.
constexpr int64_t kTransferPiece = 1 << 30;
// CopyTo moves the data through one block of this size.
constexpr int64_t kCopyChunk = 1048576;

void ReadExactly(vcl::TStream* stream, uint8_t* data, int64_t count) {
  while (count > 0) {
    int32_t piece = static_cast<int32_t>(std::min(count, kTransferPiece));
    stream->ReadBuffer(data, piece);
    data += piece;
    count -= piece;
  }
}

// What WriteTempStoreBytes returns when every byte was taken.
constexpr uint32_t kTempStoreWritten = 0xFFFFFFFFu;

// Writes the bytes at the position: kTempStoreWritten, or the platform's error code of the
// write the store did not take (ERROR_SUCCESS when it gave none).
uint32_t WriteTempStoreBytes(vcl::TStream* stream, int64_t position, const uint8_t* data, int64_t count) {
  if (stream->Seek(position, vcl::soBeginning) != position) return GetLastError();
  while (count > 0) {
    const int32_t piece = static_cast<int32_t>(std::min(count, kTransferPiece));
    SetLastError(ERROR_SUCCESS);
    const int32_t taken = stream->Write(data, piece);
    if (taken <= 0) return GetLastError();
    data += taken;
    count -= taken;
  }
  return kTempStoreWritten;
}

std::string TempFolder() {
  if (!DefaultTempDirectory.empty()) return DefaultTempDirectory;
  return vcl::TemporaryFolder();
}

}  // namespace

int64_t GetPhysicalMemorySize(bool available) {
  MEMORYSTATUSEX status;
  std::memset(&status, 0, sizeof(status));
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<int64_t>(available ? status.ullAvailPhys : status.ullTotalPhys);
}

// ---- TIETemporaryFileStream ----

TIETemporaryFileStream::TIETemporaryFileStream(const std::string& fileName)
    : vcl::THandleStream(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {
  // CREATE_NEW: the file is ours alone; an existing file of that name is left untouched.
  const std::u16string wideName = vcl::AnsiToUtf16(fileName);
  HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(wideName.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw vcl::EInOutError("Unable to create " + fileName);
  handle_ = reinterpret_cast<intptr_t>(handle);
}

TIETemporaryFileStream::~TIETemporaryFileStream() {
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

// ---- TIEFileBuffer ----

TIEFileBuffer::~TIEFileBuffer() {
  try {
    Close();
  } catch (...) {
    // A write-back that fails while the owner is being destroyed has nowhere to go.
  }
}

bool TIEFileBuffer::AllocateFile(const std::string& prefix, bool useFile, int64_t size) {
  if (IsAllocated()) Close();
  if (size < 0) return false;
  try {
    std::string folder = TempFolder();
    if (useFile) {
      // The store takes an extent of the folder's shared file, its disk space claimed at once:
      // where the room cannot be had the caller keeps the image in memory instead.
      auto region = std::make_unique<TTempStoreRegion>(TTempStorePool::For(folder, prefix));
      fileName_ = region->Pool().FileName();
      if (!region->Reserve(size)) return false;
      stream_ = std::move(region);
      inFile_ = true;
    } else {
      MakeTempFileName(prefix, folder, fileName_);
      auto memory = std::make_unique<vcl::TMemoryStream>();
      memory->SetSize(size);
      stream_ = std::move(memory);
      inFile_ = false;
    }
    return true;
  } catch (...) {
    // The stream (and with it the file) is released: nothing stays held by a failed call.
    stream_.reset();
    return false;
  }
}

bool TIEFileBuffer::SetSize(int64_t size) {
  if (!stream_) return true;
  const int64_t old = stream_->Size();
  if (!inFile_ || size <= old) {
    stream_->SetSize(size);
    return true;
  }
  // The shared file claims the disk space of the larger extent, or refuses with the store as it was.
  try {
    stream_->SetSize(size);
    return true;
  } catch (const vcl::EOSError&) {
  } catch (const vcl::EStreamError&) {
  }
  return false;
}

bool TIEFileBuffer::MoveToMemory(int64_t size) {
  if (!stream_ || !inFile_) return SetSize(size);
  UnmapAll();
  return !inFile_ ? SetSize(size) : TakeStoreIntoMemory(size);
}

void TIEFileBuffer::CheckIntact() {
  if (auto* region = dynamic_cast<TTempStoreRegion*>(stream_.get())) region->CheckIntact();
}

void TIEFileBuffer::Close() {
  if (!stream_) return;
  try {
    UnmapAll();
  } catch (...) {
    views_.clear();
    stream_.reset();
    throw;
  }
  // The extent goes back to the shared file, which was opened delete-on-close and exclusively by
  // us: its last store's closing removes it, and no other file of the same name is ever deleted
  // by name.
  stream_.reset();
  inFile_ = false;
}

void* TIEFileBuffer::Map(uint8_t access, int64_t position, int64_t size) {
  if (size < 0 || position < 0) throw vcl::EInvalidArgument("Invalid view range");
  View view;
  view.position = position;
  view.size = size;
  view.access = access;
  view.data.reset(new uint8_t[static_cast<size_t>(std::max<int64_t>(size, 1))]);
  if (stream_ && (access & ieaRead) && size > 0) {
    int64_t available = std::max<int64_t>(0, std::min(size, stream_->Size() - position));
    if (available > 0) {
      stream_->Seek(position, vcl::soBeginning);
      ReadExactly(stream_.get(), view.data.get(), available);
    }
    // Past the end of the store the view reads as zeros, like a file that was only extended;
    // within it, a file cut short from outside raises instead of reading as zeros.
    std::memset(view.data.get() + available, 0, static_cast<size_t>(size - available));
  }
  void* address = view.data.get();
  views_.push_back(std::move(view));
  return address;
}

void TIEFileBuffer::WriteBack(View& view) {
  if (stream_ && (view.access & ieaWrite) && view.size > 0) WriteToStore(view.position, view.data.get(), view.size);
}

void TIEFileBuffer::WriteToStore(int64_t position, const uint8_t* data, int64_t count) {
  uint32_t failure = WriteTempStoreBytes(stream_.get(), position, data, count);
  if (failure == kTempStoreWritten) return;
  // A file that refuses a write (a failing disk, a file-size limit, a folder whose room went
  // before it was claimed) hands the whole store to memory with these bytes in it: every row
  // of the picture stays as it was written, and no later call of another image meets the error.
  if (inFile_ && TakeStoreIntoMemory(std::max(stream_->Size(), position + count))) {
    failure = WriteTempStoreBytes(stream_.get(), position, data, count);
    if (failure == kTempStoreWritten) return;
  }
  std::string message = "Cannot write file \"" + fileName_ + "\".";
  if (failure != ERROR_SUCCESS) message += " " + vcl::SysErrorMessage(failure);
  throw vcl::EWriteError(message);
}

bool TIEFileBuffer::TakeStoreIntoMemory(int64_t size) {
  try {
    auto memory = std::make_unique<vcl::TMemoryStream>();
    memory->SetSize(size);
    const int64_t kept = std::min(size, stream_->Size());
    if (kept > 0) {
      stream_->Seek(0, vcl::soBeginning);
      ReadExactly(stream_.get(), static_cast<uint8_t*>(memory->Memory()), kept);
    }
    stream_ = std::move(memory);
    inFile_ = false;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const vcl::EOutOfMemory&) {
    return false;
  } catch (const vcl::EStreamError&) {
    // The file cannot be read back either: the store stays where it is.
    return false;
  }
}

void TIEFileBuffer::Unmap(void* address) {
  int32_t index = IndexOfMapped(address);
  if (index < 0) throw vcl::EListError("List index out of bounds (-1)");
  // The view is removed even when writing it back fails, so that its memory is not lost.
  View view = std::move(views_[index]);
  views_.erase(views_.begin() + index);
  WriteBack(view);
}

void TIEFileBuffer::Discard(void* address) {
  int32_t index = IndexOfMapped(address);
  if (index < 0) throw vcl::EListError("List index out of bounds (-1)");
  views_.erase(views_.begin() + index);
}

void TIEFileBuffer::UnmapAll() {
  while (!views_.empty()) Unmap(views_.back().data.get());
}

int32_t TIEFileBuffer::IndexOfMapped(const void* address) const {
  for (size_t i = 0; i < views_.size(); ++i)
    if (views_[i].data.get() == address) return static_cast<int32_t>(i);
  return -1;
}

void TIEFileBuffer::CopyTo(TIEFileBuffer* destination, int64_t position, int64_t count) {
  if (!destination || !IsAllocated() || !destination->IsAllocated() || count <= 0) return;
  UnmapAll();
  destination->UnmapAll();
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[static_cast<size_t>(std::min(count, kCopyChunk))]);
  while (count > 0) {
    int32_t piece = static_cast<int32_t>(std::min(count, kCopyChunk));
    stream_->Seek(position, vcl::soBeginning);
    stream_->ReadBuffer(chunk.get(), piece);
    destination->WriteToStore(position, chunk.get(), piece);
    position += piece;
    count -= piece;
  }
}

}  // namespace imaging
