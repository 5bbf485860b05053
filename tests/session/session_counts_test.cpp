// The sessions' counts at the empty state read the process as it is: a GDI object made is found
// and named by what it is, a DIB section the store keeps is left out, the C heap's free memory
// that a thread's heap keeps resident is found by walking the heap, and the memory compared
// across counts leaves out what the process keeps on purpose.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/resident_pages.h"
#include "tests/support/session_gdi_objects.h"
#include "tests/support/session_heap_blocks.h"
#include "tests/support/session_resources.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/win.h"

namespace {

TEST(SessionCounts, AnObjectMadeIsListedByWhatItIsAndAKeptSectionIsLeftOut) {
  const std::vector<session::TGdiObject> before = session::LiveGdiObjects();
  ASSERT_FALSE(before.empty()) << "the handle table could not be read";

  HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0xab, 0xcd, 0xef));
  const vcl::TDibShape shape{37, 23, 24, false};
  uint8_t* bits = nullptr;
  HBITMAP section = vcl::NewDibSection(shape, bits);
  ASSERT_NE(section, nullptr);
  const std::string made = session::GdiObjectsDifference(before, session::LiveGdiObjects());
  EXPECT_NE(made.find("+1 brush solid #102030"), std::string::npos) << made;
  EXPECT_NE(made.find("+1 pen style 0 width 3 #abcdef"), std::string::npos) << made;
  EXPECT_NE(made.find("+1 bitmap 37x23 24 bpp DIB section"), std::string::npos) << made;

  // Kept by the store, the section is the store's, which the counts leave out.
  vcl::KeepDibSection(section, bits, shape);
  const std::string kept = session::GdiObjectsDifference(before, session::LiveGdiObjects());
  EXPECT_EQ(kept.find("37x23"), std::string::npos) << kept;

  DeleteObject(brush);
  DeleteObject(pen);
  vcl::DropKeptDibSections();
  EXPECT_EQ(session::GdiObjectsDifference(before, session::LiveGdiObjects()), "");
}

// The platform's own pens and brushes of the system colours are left out of the counts, but at
// most one of each per system colour: pens and brushes a component makes in those colours beyond
// that are counted, so a leak of them shows.
TEST(SessionCounts, ThePlatformsKeptPensAndBrushesAreAtMostOneOfEachPerSystemColour) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  int32_t faceColours = 0;
  for (int index = 0; index <= COLOR_MENUBAR; ++index) faceColours += GetSysColor(index) == face;
  const int32_t before = session::PlatformCachedGdiObjects();
  std::vector<HGDIOBJ> made;
  for (int32_t k = 0; k < faceColours + 3; ++k) {
    made.push_back(CreateSolidBrush(face));
    made.push_back(CreatePen(PS_SOLID, 1, face));
  }
  made.push_back(CreateSolidBrush(RGB(1, 2, 3)));
  const int32_t after = session::PlatformCachedGdiObjects();
  EXPECT_GE(after, before);
  EXPECT_LE(after, before + 2 * faceColours) << "at most a pen and a brush of each of the " << faceColours
                                             << " system colours of the colour are the platform's";
  for (HGDIOBJ object : made) DeleteObject(object);
  EXPECT_EQ(session::PlatformCachedGdiObjects(), before);
}

// Each object held past the first count is named with the step after which it was first seen; an
// object freed and a new one given its place later is the later step's.
TEST(SessionCounts, AnObjectHeldIsNamedWithTheStepThatMadeIt) {
  session::TGdiObjectBirths births;
  births.Note("the start");
  const std::vector<session::TGdiObject> first = session::LiveGdiObjects();
  HBRUSH early = CreateSolidBrush(RGB(0x21, 0x43, 0x65));
  births.Note("step 1");
  HBRUSH gone = CreateSolidBrush(RGB(0x87, 0x65, 0x43));
  births.Note("step 2");
  DeleteObject(gone);
  births.Note("step 3");
  HBRUSH late = CreateSolidBrush(RGB(0x87, 0x65, 0x43));  // the handle freed above, likely given again
  births.Note("step 4");
  const std::string made = births.NewSince(first, session::LiveGdiObjects());
  EXPECT_NE(made.find("1 x brush solid #214365 made at step 1\n"), std::string::npos) << made;
  EXPECT_NE(made.find("1 x brush solid #876543 made at step 4\n"), std::string::npos) << made;
  EXPECT_EQ(made.find("made at step 2"), std::string::npos) << made;
  DeleteObject(early);
  DeleteObject(late);
}

TEST(SessionCounts, ResidentWholePagesAreTheTouchedPagesWhollyInsideTheRange) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* memory = mmap(nullptr, 16 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(memory);
  for (size_t k : {2, 3, 4, 9, 15}) bytes[k * page + 7] = 1;
  const auto at = [&](size_t offset) { return reinterpret_cast<uintptr_t>(bytes) + offset; };
  struct TCase {
    size_t from, to, pages;
  } cases[] = {
      {0, 16 * page, 5},                // every page of the mapping
      {2 * page + 1, 5 * page, 2},      // page 2 only in part
      {2 * page, 5 * page - 1, 2},      // page 4 only in part
      {5 * page, 9 * page, 0},          // untouched pages
      {9 * page + 8, 9 * page + 100, 0} // inside one page
  };
  for (const TCase& c : cases)
    EXPECT_EQ(test_files::ResidentWholePageBytes(at(c.from), at(c.to)), c.pages * page)
        << "from page offset " << c.from << " to " << c.to;
  munmap(memory, 16 * page);
}

// A thread's heap keeps the top it grew to after its blocks are freed, trimmed or not, once the
// heap's trim threshold has grown with a large block freed (as a session's pictures make it
// grow): the walk finds those pages free and resident.
TEST(SessionCounts, AThreadHeapsFreedTopIsFoundFreeAndResident) {
  void* large = std::malloc(size_t(24) << 20);  // mapped on its own; freed, it raises the thresholds
  std::memset(large, 1, 4096);
  std::free(large);
  malloc_trim(0);
  const uint64_t before = session::HeapFreeResidentBytes();
  // Blocks below the mapped size, 12 MB more than all the free memory found before: however much
  // of that free memory the thread's heap hands out again, 12 MB of them are pages new to it.
  constexpr size_t kBlock = 64 << 10, kNew = 192;
  const size_t kBlocks = size_t(before / kBlock) + kNew;
  std::thread([&] {
    std::vector<void*> blocks;
    for (size_t k = 0; k < kBlocks; ++k) {
      blocks.push_back(std::malloc(kBlock));
      std::memset(blocks.back(), 1, kBlock);
    }
    for (void* block : blocks) std::free(block);
  }).join();
  malloc_trim(0);
  const uint64_t after = session::HeapFreeResidentBytes();
  EXPECT_GE(after, before + kBlock * kNew / 2) << "before " << before << ", after " << after;
}

// The memory compared across counts is the resident memory less the process's kept stores, the C
// heap's free resident memory, the test's own reading of the display and the pages of the
// platform's files: a rise made of those alone is none.
TEST(SessionCounts, MemoryComparedLeavesOutWhatTheProcessKeepsOnPurpose) {
  constexpr uint64_t MB = uint64_t(1) << 20;
  session::TResources first;
  first.residentBytes = 100 * MB;
  struct TCase {
    uint64_t resident, keptSections, keptBlocks, keptScratch, heapFree, display, platformFiles;
    bool rises;
  } cases[] = {
      {200 * MB, 0, 0, 0, 0, 0, 0, true},
      {200 * MB, 60 * MB, 40 * MB, 0, 0, 0, 0, false},
      {200 * MB, 0, 0, 100 * MB, 0, 0, 0, false},
      {200 * MB, 0, 0, 0, 100 * MB, 0, 0, false},
      {200 * MB, 0, 0, 0, 0, 100 * MB, 0, false},
      {200 * MB, 0, 0, 0, 0, 0, 100 * MB, false},
      {200 * MB, 5 * MB, 5 * MB, 5 * MB, 10 * MB, 4 * MB, 5 * MB, true},
  };
  for (const TCase& c : cases) {
    session::TResources now;
    now.residentBytes = c.resident;
    now.keptSectionBytes = c.keptSections;
    now.keptBlockBytes = c.keptBlocks;
    now.keptScratchBytes = c.keptScratch;
    now.heapFreeResidentBytes = c.heapFree;
    now.displayReadingBytes = c.display;
    now.platformFileBytes = c.platformFiles;
    EXPECT_EQ(!session::RisesPastTheFirstCount(first, now, false).empty(), c.rises)
        << "kept sections " << (c.keptSections >> 20) << " MB, blocks " << (c.keptBlocks >> 20) << " MB, scratch "
        << (c.keptScratch >> 20) << " MB, heap free " << (c.heapFree >> 20) << " MB, display " << (c.display >> 20)
        << " MB, platform files " << (c.platformFiles >> 20) << " MB";
  }
}

}  // namespace
