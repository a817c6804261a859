/*
 * Tests the allocation library against a fake set of boot services that records what it is asked
 * for. The fake installs its function table through a system table, so library calls arrive at its
 * static functions, which find the live object through a shared pointer. Pages come from a small
 * arena with one bit per page, pool from the host heap with a record of each buffer. Tests compare
 * these records with the expected memory types and counts, and read the captured serial output to
 * see whether an assertion fired.
 */
#include <Uefi.h>

#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include <gtest/gtest.h>

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "Host/Testing/CapturedSerialPort.h"

namespace {

// 128 pages of 4 KiB make 512 KiB, which holds eight 64 KiB blocks, enough for the aligned
// requests with their extra pages.
constexpr UINTN kArenaPages = 128;

// Boot services with page-granular memory, as the UEFI memory map has it:
// any run of allocated pages can be freed, also part of an allocation.
// Pool comes from the host heap, pre-filled with a pattern.
class FakeMemoryServices {
 public:
  FakeMemoryServices() {
    // The service table holds plain function pointers without an object argument, so the functions
    // reach their state through this pointer.
    current_ = this;
    // With the arena itself on a 64 KiB boundary, a page is 64 KiB aligned exactly when its index
    // is a multiple of 16. The arena size is a multiple of the alignment, as std::aligned_alloc
    // expects.
    arena_ = static_cast<UINT8 *>(std::aligned_alloc(SIZE_64KB, kArenaPages * EFI_PAGE_SIZE));
    boot_.AllocatePages = AllocatePagesService;
    boot_.FreePages = FreePagesService;
    boot_.AllocatePool = AllocatePoolService;
    boot_.FreePool = FreePoolService;
    system_.BootServices = &boot_;
    // Hands the table to the library that provides gBS. It has to come before the first
    // allocation, as the library under test calls through gBS.
    UefiBootServicesTableLibConstructor(this, &system_);
  }
  // Also releases pool buffers that a test left allocated, for example after a failed assertion
  // ended it early.
  ~FakeMemoryServices() {
    for (auto &[buffer, type] : pool_) std::free(buffer);
    std::free(arena_);
    current_ = nullptr;
  }

  // Expects a pointer into the arena; an address inside a page gives the index of that page.
  UINTN PageIndex(const VOID *p) const {
    return (static_cast<const UINT8 *>(p) - arena_) / EFI_PAGE_SIZE;
  }
  bool PageAllocated(UINTN index) const { return pages_.test(index); }
  size_t PagesAllocated() const { return pages_.count(); }
  size_t PoolBuffers() const { return pool_.size(); }
  bool IsPool(VOID *p) const { return pool_.count(p) != 0; }

  // Starts as the limit value of the enumeration, which is not a type the library requests, so a
  // call that never arrives cannot pass for a match.
  EFI_MEMORY_TYPE last_type = EfiMaxMemoryType;
  // Makes one allocation fail and then clears itself, so a test sets it again for every failure it
  // wants.
  bool fail_next = false;
  // Counts page and pool requests together, and failed ones too.
  int allocate_calls = 0;

 private:
  static EFI_STATUS EFIAPI AllocatePagesService(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                                UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory) {
    FakeMemoryServices &self = *current_;
    // Counted before the arguments are checked, so even a rejected request for 0 pages would be
    // seen by the test that expects no call.
    self.allocate_calls++;
    self.last_type = MemoryType;
    if (Type != AllocateAnyPages || Pages == 0) return EFI_INVALID_PARAMETER;
    if (std::exchange(self.fail_next, false)) return EFI_OUT_OF_RESOURCES;
    // Takes the lowest run of free pages that is long enough. This makes placement predictable: in
    // an empty arena the first request starts at page 0.
    for (UINTN first = 0; first + Pages <= kArenaPages; first++) {
      UINTN n = 0;
      while (n < Pages && !self.pages_.test(first + n)) n++;
      if (n == Pages) {
        for (UINTN i = 0; i < Pages; i++) self.pages_.set(first + i);
        *Memory = reinterpret_cast<UINTN>(self.arena_ + first * EFI_PAGE_SIZE);
        return EFI_SUCCESS;
      }
    }
    return EFI_OUT_OF_RESOURCES;
  }

  static EFI_STATUS EFIAPI FreePagesService(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
    FakeMemoryServices &self = *current_;
    UINTN first = self.PageIndex(reinterpret_cast<VOID *>(Memory));
    if (Memory % EFI_PAGE_SIZE != 0 || first + Pages > kArenaPages) return EFI_INVALID_PARAMETER;
    // All pages are checked before any bit is cleared, so a release that fails leaves the record
    // unchanged. Freeing a page twice is reported as not found.
    for (UINTN i = 0; i < Pages; i++) {
      if (!self.pages_.test(first + i)) return EFI_NOT_FOUND;
    }
    for (UINTN i = 0; i < Pages; i++) self.pages_.reset(first + i);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE PoolType, UINTN Size,
                                               VOID **Buffer) {
    FakeMemoryServices &self = *current_;
    self.allocate_calls++;
    self.last_type = PoolType;
    if (std::exchange(self.fail_next, false)) return EFI_OUT_OF_RESOURCES;
    *Buffer = std::malloc(Size == 0 ? 1 : Size);
    // The fill is not zero, so a zeroing form that skipped its work would be noticed. A request
    // for 0 bytes still gets a real buffer of one byte, because malloc(0) may return null.
    std::memset(*Buffer, 0xA5, Size);
    self.pool_[*Buffer] = PoolType;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI FreePoolService(VOID *Buffer) {
    FakeMemoryServices &self = *current_;
    // A buffer is freed only if it is on record. An unknown or already freed pointer returns an
    // error, which the library's FreePool turns into an assertion.
    auto it = self.pool_.find(Buffer);
    if (it == self.pool_.end()) return EFI_INVALID_PARAMETER;
    std::free(Buffer);
    self.pool_.erase(it);
    return EFI_SUCCESS;
  }

  // One pointer for the whole class, so just one fake can be in use at a time.
  static inline FakeMemoryServices *current_ = nullptr;
  EFI_BOOT_SERVICES boot_ = {};
  EFI_SYSTEM_TABLE system_ = {};
  UINT8 *arena_;
  // A set bit marks an allocated page, which lets head and tail of an allocation be released
  // separately.
  std::bitset<kArenaPages> pages_;
  std::map<VOID *, EFI_MEMORY_TYPE> pool_;
};

class MemoryAllocationLibTest : public ::testing::Test {
 protected:
  void SetUp() override { host::testing::ClearCapturedSerialOutput(); }
  // A member of the fixture, so every test gets a new fake with no pages or pool buffers in use.
  FakeMemoryServices services;
};

TEST_F(MemoryAllocationLibTest, EachFormAllocatesItsMemoryType) {
  const UINT8 Source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A row names one form, wraps its call and gives the type and page count it must produce. The
  // realloc forms pass a null old buffer and so act as plain allocations.
  struct Case {
    const char *Name;
    std::function<VOID *()> Allocate;
    EFI_MEMORY_TYPE Type;
    UINTN Pages;  // 0 for pool
  } const Cases[] = {
      {"AllocatePool", [] { return AllocatePool(8); }, EfiBootServicesData, 0},
      {"AllocateRuntimePool", [] { return AllocateRuntimePool(8); }, EfiRuntimeServicesData, 0},
      {"AllocateReservedPool", [] { return AllocateReservedPool(8); }, EfiReservedMemoryType, 0},
      {"AllocateZeroPool", [] { return AllocateZeroPool(8); }, EfiBootServicesData, 0},
      {"AllocateRuntimeZeroPool", [] { return AllocateRuntimeZeroPool(8); },
       EfiRuntimeServicesData, 0},
      {"AllocateReservedZeroPool", [] { return AllocateReservedZeroPool(8); },
       EfiReservedMemoryType, 0},
      {"AllocateCopyPool", [&] { return AllocateCopyPool(8, Source); }, EfiBootServicesData, 0},
      {"AllocateRuntimeCopyPool", [&] { return AllocateRuntimeCopyPool(8, Source); },
       EfiRuntimeServicesData, 0},
      {"AllocateReservedCopyPool", [&] { return AllocateReservedCopyPool(8, Source); },
       EfiReservedMemoryType, 0},
      {"ReallocatePool", [] { return ReallocatePool(0, 8, NULL); }, EfiBootServicesData, 0},
      {"ReallocateRuntimePool", [] { return ReallocateRuntimePool(0, 8, NULL); },
       EfiRuntimeServicesData, 0},
      {"ReallocateReservedPool", [] { return ReallocateReservedPool(0, 8, NULL); },
       EfiReservedMemoryType, 0},
      {"AllocatePages", [] { return AllocatePages(2); }, EfiBootServicesData, 2},
      {"AllocateRuntimePages", [] { return AllocateRuntimePages(2); }, EfiRuntimeServicesData, 2},
      {"AllocateReservedPages", [] { return AllocateReservedPages(2); }, EfiReservedMemoryType, 2},
      {"AllocateAlignedPages", [] { return AllocateAlignedPages(2, SIZE_16KB); },
       EfiBootServicesData, 2},
      {"AllocateAlignedRuntimePages", [] { return AllocateAlignedRuntimePages(2, SIZE_16KB); },
       EfiRuntimeServicesData, 2},
      {"AllocateAlignedReservedPages", [] { return AllocateAlignedReservedPages(2, SIZE_16KB); },
       EfiReservedMemoryType, 2},
  };
  // Each row frees what it allocated, so the counts start from 0 again and the page count checked
  // inside is that row's alone. For the aligned forms, 2 pages remain from the 2 + 4 = 6 requested
  // for 16 KiB.
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    VOID *Buffer = C.Allocate();
    ASSERT_NE(Buffer, nullptr);
    EXPECT_EQ(services.last_type, C.Type);
    if (C.Pages == 0) {
      EXPECT_TRUE(services.IsPool(Buffer));
      FreePool(Buffer);
    } else {
      EXPECT_EQ(services.PagesAllocated(), C.Pages);
      FreePages(Buffer, C.Pages);
    }
    EXPECT_EQ(services.PoolBuffers(), 0u);
    EXPECT_EQ(services.PagesAllocated(), 0u);
  }
  EXPECT_EQ(host::testing::CapturedSerialOutput(), "") << "no assertion fired";
}

TEST_F(MemoryAllocationLibTest, ZeroAndCopyFormsFillTheBuffer) {
  auto *Zeroed = static_cast<UINT8 *>(AllocateZeroPool(64));
  ASSERT_NE(Zeroed, nullptr);
  for (int i = 0; i < 64; i++) EXPECT_EQ(Zeroed[i], 0) << i;

  const char Text[] = "copied, not shared";
  auto *Copy = static_cast<char *>(AllocateCopyPool(sizeof(Text), Text));
  ASSERT_NE(Copy, nullptr);
  // A different address and equal text together show that the bytes were copied.
  EXPECT_NE(static_cast<const void *>(Copy), Text);
  EXPECT_STREQ(Copy, Text);

  FreePool(Zeroed);
  FreePool(Copy);
}

TEST_F(MemoryAllocationLibTest, ReallocateCopiesTheSmallerSizeZeroesTheRestAndFreesTheOld) {
  auto *Old = static_cast<UINT8 *>(AllocateCopyPool(4, "\x11\x22\x33\x44"));
  auto *Grown = static_cast<UINT8 *>(ReallocatePool(4, 8, Old));
  ASSERT_NE(Grown, nullptr);
  EXPECT_FALSE(services.IsPool(Old)) << "the old buffer is freed";
  const UINT8 ExpectGrown[8] = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(Grown, ExpectGrown, 8), 0);

  auto *Shrunk = static_cast<UINT8 *>(ReallocatePool(8, 2, Grown));
  ASSERT_NE(Shrunk, nullptr);
  EXPECT_EQ(Shrunk[0], 0x11);
  EXPECT_EQ(Shrunk[1], 0x22);
  // Only the shrunk buffer is left, so the grown one was freed as well.
  EXPECT_EQ(services.PoolBuffers(), 1u);

  // Out of memory: NULL, and the caller still owns the old buffer intact.
  services.fail_next = true;
  EXPECT_EQ(ReallocatePool(2, 16, Shrunk), nullptr);
  EXPECT_TRUE(services.IsPool(Shrunk));
  EXPECT_EQ(Shrunk[1], 0x22);
  FreePool(Shrunk);
}

TEST_F(MemoryAllocationLibTest, FailuresAndEmptyPageRequestsGiveNull) {
  services.fail_next = true;
  EXPECT_EQ(AllocatePool(16), nullptr);
  services.fail_next = true;
  EXPECT_EQ(AllocateZeroPool(16), nullptr);
  services.fail_next = true;
  EXPECT_EQ(AllocatePages(1), nullptr);
  services.fail_next = true;
  // The failure hits the single large request, before there is a head or tail to give back.
  EXPECT_EQ(AllocateAlignedPages(1, SIZE_64KB), nullptr);

  int Calls = services.allocate_calls;
  EXPECT_EQ(AllocatePages(0), nullptr);
  EXPECT_EQ(AllocateAlignedPages(0, SIZE_64KB), nullptr);
  EXPECT_EQ(services.allocate_calls, Calls) << "0 pages never reach the boot services";

  // 0x3000 and 0x2FFF share the bit 0x2000, so the power-of-two check fails. The library asserts
  // and returns null without allocating, which the page count below confirms.
  EXPECT_EQ(AllocateAlignedPages(1, 3 * EFI_PAGE_SIZE), nullptr) << "not a power of two";
  EXPECT_NE(host::testing::CapturedSerialOutput().find("ASSERT"), std::string::npos);
  EXPECT_EQ(services.PagesAllocated(), 0u);
}

TEST_F(MemoryAllocationLibTest, AlignedPagesKeepOnlyTheAlignedRun) {
  // One page in front, so the next free page is not 64 KiB aligned.
  VOID *Front = AllocatePages(1);
  ASSERT_NE(Front, nullptr);

  // Traced through the fake: the front page is page 0, so the 3 + 16 = 19 requested pages are 1 to
  // 19. The first aligned page is 16; pages 1 to 15 go back as the head and page 19 as the tail,
  // leaving 16 to 18.
  VOID *Aligned = AllocateAlignedPages(3, SIZE_64KB);
  ASSERT_NE(Aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<UINTN>(Aligned) % SIZE_64KB, 0u);
  UINTN First = services.PageIndex(Aligned);
  EXPECT_EQ(services.PagesAllocated(), 1u + 3u) << "head and tail were given back";
  for (UINTN i = 0; i < 3; i++) EXPECT_TRUE(services.PageAllocated(First + i));

  FreeAlignedPages(Aligned, 3);
  FreePages(Front, 1);
  EXPECT_EQ(services.PagesAllocated(), 0u);

  // Page alignment or less needs no trimming: one plain allocation.
  int Calls = services.allocate_calls;
  // An alignment of 0 passes the power-of-two check and takes the plain path, so exactly one more
  // request is counted.
  VOID *Plain = AllocateAlignedPages(2, 0);
  ASSERT_NE(Plain, nullptr);
  EXPECT_EQ(services.allocate_calls, Calls + 1);
  EXPECT_EQ(services.PagesAllocated(), 2u);
  FreeAlignedPages(Plain, 2);
  EXPECT_EQ(host::testing::CapturedSerialOutput(), "") << "no assertion fired";
}

}  // namespace
