#include "vcl/graphics/kept_dib_sections.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "clib/allocation_trial.h"
#include "clib/large_pages.h"

namespace vcl {

namespace {

size_t DibShapeBytes(const TDibShape& shape) {
  const size_t stride = (size_t(shape.width) * size_t(shape.bitCount) + 31) / 32 * 4;
  return stride * size_t(shape.height);
}

bool KeepableShape(const TDibShape& shape) {
  const bool depth = shape.bitCount == 1 || shape.bitCount == 4 || shape.bitCount == 8 || shape.bitCount == 24 ||
                     shape.bitCount == 32;
  return depth && shape.width > 0 && shape.height > 0;
}

// A kept paletted section gets the table its new owner asked for: the full table of its depth,
// as every paletted section is made with.
void SetKeptColourTable(HBITMAP section, int bitCount, const RGBQUAD* colours, size_t colourCount) {
  if (bitCount > 8) return;
  std::vector<RGBQUAD> table(size_t(1) << bitCount, RGBQUAD{0, 0, 0, 0});
  if (colours) std::memcpy(table.data(), colours, std::min(colourCount, table.size()) * sizeof(RGBQUAD));
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, section);
  SetDIBColorTable(dc, 0, UINT(table.size()), table.data());
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Large sections (pictures) and small ones (the skin's paints) have bounds of their own, so
// that a run of paints never pushes a picture out. Of the large ones a few are kept, enough for
// the pictures of different shapes that one action lets go of and the next takes again (a
// mask's 32-bit bitmap and the 24-bit picture it is loaded from, each 200 MB at 48 megapixels);
// the newest is kept whatever its size, as one reload at the same size is common.
class TKeptDibSections {
 public:
  static constexpr size_t kLargeBytes = size_t{8} << 20;
  static constexpr size_t kLargeKeptBytes = size_t{512} << 20;
  static constexpr size_t kLargeKeptCount = 4;
  static constexpr size_t kSmallKeptBytes = size_t{8} << 20;
  static constexpr size_t kSmallKeptCount = 64;

  HBITMAP Take(const TDibShape& shape, uint8_t*& bits, bool overwritten, const RGBQUAD* colours, size_t colourCount,
               bool* untouched) {
    if (!KeepableShape(shape)) return nullptr;
    const size_t bytes = DibShapeBytes(shape);
    TEntry found{};
    {
      std::lock_guard<std::mutex> hold(lock_);
      // A section reserved for the command at work is its own: no trial stands between.
      found = reserved_.Take(shape);
      TShelf& shelf = bytes >= kLargeBytes ? large_ : small_;
      if (!found.handle && shelf.Has(shape) && clib_allocation_allowed(bytes)) found = shelf.Take(shape);
    }
    if (!found.handle) return nullptr;
    GdiFlush();
    SetKeptColourTable(found.handle, shape.bitCount, colours, colourCount);
    if (!overwritten && !found.untouched) std::memset(found.bits, 0, bytes);
    if (untouched) *untouched = found.untouched;
    bits = found.bits;
    return found.handle;
  }

  void Keep(HBITMAP handle, uint8_t* bits, const TDibShape& shape, bool untouched = false) {
    if (!handle) return;
    if (!bits || !KeepableShape(shape)) {
      DeleteObject(handle);
      return;
    }
    const size_t bytes = DibShapeBytes(shape);
    std::vector<HBITMAP> dropped;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (bytes >= kLargeBytes)
        large_.Keep({handle, bits, shape, bytes, untouched}, kLargeKeptBytes, kLargeKeptCount, dropped);
      else
        small_.Keep({handle, bits, shape, bytes, untouched}, kSmallKeptBytes, kSmallKeptCount, dropped);
    }
    for (HBITMAP old : dropped) DeleteObject(old);
  }

  // Moves a kept section of the shape to the reserved ones: true when there was one.
  bool ReserveKept(const TDibShape& shape) {
    if (!KeepableShape(shape)) return false;
    std::lock_guard<std::mutex> hold(lock_);
    const TEntry found = (DibShapeBytes(shape) >= kLargeBytes ? large_ : small_).Take(shape);
    if (found.handle) {
      reserved_.entries.push_back(found);
      reserved_.bytes += found.bytes;
    }
    return found.handle != nullptr;
  }
  // A section new from the platform, which nothing has written yet.
  void Reserve(HBITMAP handle, uint8_t* bits, const TDibShape& shape) {
    std::lock_guard<std::mutex> hold(lock_);
    reserved_.entries.push_back({handle, bits, shape, DibShapeBytes(shape), true});
    reserved_.bytes += DibShapeBytes(shape);
  }
  // Reserved sections nobody took: kept as any other let go of, or deleted where the command
  // they were for was refused (memory is short then).
  void EndReservation(bool keep) {
    std::vector<TEntry> left;
    {
      std::lock_guard<std::mutex> hold(lock_);
      left.swap(reserved_.entries);
      reserved_.bytes = 0;
    }
    for (const TEntry& entry : left)
      if (keep)
        Keep(entry.handle, entry.bits, entry.shape, entry.untouched);
      else
        DeleteObject(entry.handle);
  }

  void DropKept() {
    std::vector<TEntry> dropped;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (TShelf* shelf : {&large_, &small_}) {
        dropped.insert(dropped.end(), shelf->entries.begin(), shelf->entries.end());
        shelf->entries.clear();
        shelf->bytes = 0;
      }
    }
    for (const TEntry& entry : dropped) DeleteObject(entry.handle);
  }

  TDibSectionCounts Counts() {
    std::lock_guard<std::mutex> hold(lock_);
    return {madeNew_.load(), large_.entries.size() + small_.entries.size(), large_.bytes + small_.bytes};
  }
  void CountNew() { ++madeNew_; }
  std::vector<TKeptDibSection> List() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<TKeptDibSection> list;
    for (const TShelf* shelf : {&large_, &small_})
      for (const TEntry& entry : shelf->entries) list.push_back({entry.handle, entry.bits, entry.bytes});
    return list;
  }

 private:
  struct TEntry {
    HBITMAP handle = nullptr;
    uint8_t* bits = nullptr;
    TDibShape shape;
    size_t bytes = 0;
    bool untouched = false;  // new from the platform and never handed out: all zero, unmapped
    bool Matches(const TDibShape& s) const {
      return shape.width == s.width && shape.height == s.height && shape.bitCount == s.bitCount &&
             shape.topDown == s.topDown;
    }
  };
  struct TShelf {
    std::vector<TEntry> entries;  // oldest first
    size_t bytes = 0;
    bool Has(const TDibShape& shape) const {
      return std::any_of(entries.begin(), entries.end(), [&](const TEntry& entry) { return entry.Matches(shape); });
    }
    // The newest of the shape: the likeliest to be in the processor's caches.
    TEntry Take(const TDibShape& shape) {
      for (size_t k = entries.size(); k-- > 0;)
        if (entries[k].Matches(shape)) {
          const TEntry found = entries[k];
          bytes -= found.bytes;
          entries.erase(entries.begin() + std::ptrdiff_t(k));
          return found;
        }
      return {};
    }
    // The newest stays whatever its size; older ones go while the bounds are passed.
    void Keep(const TEntry& entry, size_t maxBytes, size_t maxCount, std::vector<HBITMAP>& dropped) {
      entries.push_back(entry);
      bytes += entry.bytes;
      while (entries.size() > 1 && (bytes > maxBytes || entries.size() > maxCount)) {
        dropped.push_back(entries.front().handle);
        bytes -= entries.front().bytes;
        entries.erase(entries.begin());
      }
    }
  };
  std::mutex lock_;
  TShelf large_, small_;
  // Had for a command before it changes anything (see TDibReservation); outside every bound.
  TShelf reserved_;
  std::atomic<uint64_t> madeNew_{0};
};

// Reservations nest (a command may run another's steps); the outermost gives back what is left.
// Commands run on the one thread of the windows.
std::atomic<int> reservationDepth{0};

TKeptDibSections& KeptDibSections() {
  static TKeptDibSections* kept = new TKeptDibSections;  // never destroyed: bitmaps may outlive statics
  return *kept;
}

}  // namespace

HBITMAP TakeKeptDibSection(const TDibShape& shape, uint8_t*& bits, bool overwritten, const RGBQUAD* colours,
                           size_t colourCount, bool* untouched) {
  return KeptDibSections().Take(shape, bits, overwritten, colours, colourCount, untouched);
}

HBITMAP NewDibSection(const BITMAPINFO* info, uint8_t*& bits) {
  void* memory = nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const size_t stride = (size_t(std::abs(header.biWidth)) * header.biBitCount + 31) / 32 * 4;
  HBITMAP section = clib_allocation_allowed(stride * size_t(std::abs(header.biHeight)))
                        ? CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &memory, nullptr, 0)
                        : nullptr;
  if (section && !memory) {
    DeleteObject(section);
    section = nullptr;
  }
  bits = section ? static_cast<uint8_t*>(memory) : nullptr;
  if (section) {
    KeptDibSections().CountNew();
    // Before its first write: a large picture's fresh pages cost a fault each.
    DIBSECTION made{};
    if (GetObjectW(section, sizeof made, &made) == sizeof made)
      clib_advise_large_pages(bits, size_t(made.dsBm.bmWidthBytes) * size_t(std::abs(made.dsBm.bmHeight)));
  }
  return section;
}

HBITMAP NewDibSection(const TDibShape& shape, uint8_t*& bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = shape.width;
  info.bmiHeader.biHeight = shape.topDown ? -shape.height : shape.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(shape.bitCount);
  info.bmiHeader.biCompression = BI_RGB;
  return NewDibSection(&info, bits);
}

void KeepDibSection(HBITMAP section, uint8_t* bits, const TDibShape& shape) {
  KeptDibSections().Keep(section, bits, shape);
}

TDibSectionCounts DibSectionCounts() { return KeptDibSections().Counts(); }

std::vector<TKeptDibSection> KeptDibSectionList() { return KeptDibSections().List(); }

void DropKeptDibSections() { KeptDibSections().DropKept(); }

TDibReservation::TDibReservation() : outermost_(reservationDepth++ == 0) {}

void TDibReservation::GiveUp() { KeptDibSections().EndReservation(false); }

TDibReservation::~TDibReservation() {
  --reservationDepth;
  if (outermost_) KeptDibSections().EndReservation(true);
}

bool TDibReservation::Add(const TDibShape& shape) {
  // The platform sizes a section's image in 32 bits: a larger one ends the process inside it.
  if (!KeepableShape(shape) || DibShapeBytes(shape) > size_t(std::numeric_limits<int32_t>::max())) return false;
  if (KeptDibSections().ReserveKept(shape)) return true;
  uint8_t* bits = nullptr;
  HBITMAP section = NewDibSection(shape, bits);
  if (!section) return false;
  KeptDibSections().Reserve(section, bits, shape);
  return true;
}

}  // namespace vcl
