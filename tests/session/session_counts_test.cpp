// The sessions' counts at the empty state read the process as it is: a GDI object made is found
// and named by what it is, a DIB section the store keeps is left out, the C heap's free memory
// that a thread's heap keeps resident is found by walking the heap, and the memory compared
// across counts leaves out what the process keeps on purpose.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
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

// A thread's heap keeps the top it grew to after its blocks are freed, trimmed or not, while that
// top stays below the heap's trim threshold, which a large block freed has raised (as a session's
// pictures raise it): the walk finds those pages free and resident. The pages wholly inside the
// thread's freed blocks are free, so the walk finds at least those that are still resident. The
// blocks are a fixed amount far below the threshold: the thread is handed the same arena again
// when the test repeats in one process, and blocks sized by the free memory already found would
// grow its top by as much each time, past the threshold, where the heap rightly gives it back.
TEST(SessionCounts, AThreadHeapsFreedTopIsFoundFreeAndResident) {
  void* large = std::malloc(size_t(24) << 20);  // mapped on its own; freed, it raises the thresholds to 24 and 48 MB
  std::memset(large, 1, 4096);
  std::free(large);
  malloc_trim(0);
  constexpr size_t kBlock = 64 << 10, kBlocks = 192;  // 12 MB, each block below the mapped size
  std::array<uintptr_t, kBlocks> freed{};
  std::thread([&] {
    for (uintptr_t& block : freed) {
      void* memory = std::malloc(kBlock);
      std::memset(memory, 1, kBlock);
      block = reinterpret_cast<uintptr_t>(memory);
    }
    for (uintptr_t block : freed) std::free(reinterpret_cast<void*>(block));
  }).join();
  malloc_trim(0);
  uint64_t kept = 0;
  for (uintptr_t block : freed) kept += test_files::ResidentWholePageBytes(block, block + kBlock);
  ASSERT_GE(kept, kBlock * kBlocks / 2) << "the thread's heap gave back the pages of its freed blocks";
  const uint64_t found = session::HeapFreeResidentBytes();
  EXPECT_GE(found, kept) << "found " << found << " bytes free and resident, the thread's freed blocks keep " << kept;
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
