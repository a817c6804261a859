// Pool and pages: who owns what, which types and frees are refused, where
// pages come from, the memory map, and memory around ExitBootServices.

#include <Guid/EventGroup.h>

#include <cstring>
#include <vector>

#include "Host/DxeCore/Boot/Test/BootServicesFixture.h"

namespace host::dxe::testing {
namespace {

// Calls the boot services through the firmware table and checks each result twice: by the status
// returned, and by the host's own books, which HeldBy, BytesAllocated and the recorded faults
// expose. SetRunningImage decides which image a call is charged to, so tests switch it before
// allocating. Take counts faults of one kind and clears them, so a test has to take what it
// provoked before it counts again. Most tests free what they allocated; the last one ends boot
// services instead and compares what was held at that moment.
EFI_BOOT_SERVICES* Bs() { return BootServices::Current().table(); }

// The page services count in pages and the books count in bytes, so page counts are multiplied by
// this before they are compared.
constexpr uint64_t kPage = EFI_PAGE_SIZE;

class MemoryTest : public BootServicesTest {};

TEST_F(MemoryTest, EachAllocationBelongsToTheImageThatAsked) {
  // The owner is the image running at the moment of the call, so the switch has to come before the
  // allocation it is meant for.
  core.SetRunningImage(2);
  void* pool = nullptr;
  ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 100, &pool), EFI_SUCCESS);
  core.SetRunningImage(3);
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiRuntimeServicesData, 3, &pages), EFI_SUCCESS);
  // Runtime memory comes in 64 KiB units on this architecture.
  EXPECT_EQ(pages % 0x10000, 0u);

  auto two = bs.HeldBy(2);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].address, reinterpret_cast<uint64_t>(pool));
  // The books keep the size asked for, not a rounded one: 100 stays 100.
  EXPECT_EQ(two[0].size, 100u);
  EXPECT_EQ(two[0].type, EfiBootServicesData);
  EXPECT_FALSE(two[0].pages);
  auto three = bs.HeldBy(3);
  ASSERT_EQ(three.size(), 1u);
  // A page allocation is booked in bytes: 3 pages of 4096 give 12288.
  EXPECT_EQ(three[0].size, 3 * kPage);
  EXPECT_TRUE(three[0].pages);
  // The machine's registry agrees, so the leak report does.
  ASSERT_NE(core.machine().memory().Find(pages), nullptr);
  EXPECT_EQ(core.machine().memory().Find(pages)->owner, 3u);
  EXPECT_EQ(core.machine().memory().Find(reinterpret_cast<uint64_t>(pool))->owner, 2u);
  // The total runs over both images: 100 + 12288 = 12388 bytes.
  EXPECT_EQ(bs.BytesAllocated(), 100 + 3 * kPage);

  // Writing the whole block shows that the address is memory the host can really use, to its last
  // byte.
  std::memset(pool, 0xA5, 100);
  // Image 3 is still the running one here, yet the pool of image 2 can be freed and leaves image
  // 2's list. Ownership is for the books and does not decide who may free.
  EXPECT_EQ(gBS->FreePool(pool), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePages(pages, 3), EFI_SUCCESS);
  EXPECT_TRUE(bs.HeldBy(2).empty());
  EXPECT_TRUE(bs.HeldBy(3).empty());
  EXPECT_EQ(bs.BytesAllocated(), 0u);
}

// Pool and pages must follow the same rule about types. Neighbouring values pin the lower edge of
// the high range: 0x6FFFFFFF is refused and 0x70000000 is accepted.
TEST_F(MemoryTest, OnlyTypesACallerMayAllocate) {
  struct Case {
    // Held as a plain number because several cases lie outside the named enumerators; the cast
    // comes just before the call.
    UINT32 type;
    bool allowed;
  };
  const Case cases[] = {
      {EfiReservedMemoryType, true},
      {EfiLoaderData, true},
      {EfiBootServicesCode, true},
      {EfiRuntimeServicesData, true},
      {EfiACPIReclaimMemory, true},
      {EfiACPIMemoryNVS, true},
      {EfiConventionalMemory, false},
      {EfiPersistentMemory, false},
      {EfiMaxMemoryType, false},
      {0x6FFFFFFF, false},
      {0x70000000, true},
      {0x7FFFFFFF, true},
      {0x80000000, true},
      {0xFFFFFFFF, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.type);
    auto type = static_cast<EFI_MEMORY_TYPE>(test.type);
    EFI_STATUS expected = test.allowed ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    // Starts as a non-null value, the variable's own address, so that the null expected after a
    // refusal can only have been written by the service.
    void* pool = &pool;
    EXPECT_EQ(gBS->AllocatePool(type, 16, &pool), expected);
    EFI_PHYSICAL_ADDRESS pages = 0;
    EXPECT_EQ(gBS->AllocatePages(AllocateAnyPages, type, 1, &pages), expected);
    if (test.allowed) {
      EXPECT_EQ(gBS->FreePool(pool), EFI_SUCCESS);
      EXPECT_EQ(gBS->FreePages(pages, 1), EFI_SUCCESS);
    } else {
      EXPECT_EQ(pool, nullptr);
    }
  }
}

// A wrong free has to do three things: return the right status, leave one kBadFree fault, and
// leave the real allocations as they were.
TEST_F(MemoryTest, BadFreesAreRefusedAndRecorded) {
  // A byte pointer, so that pool + 8 in the table means 8 bytes into the block.
  uint8_t* pool = nullptr;
  ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 64, reinterpret_cast<void**>(&pool)),
            EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &pages), EFI_SUCCESS);
  int local = 0;

  struct Case {
    const char* what;
    // Wrapped in a function so that the bad call happens inside the loop, right before its fault
    // is counted, and not while the table is built.
    std::function<EFI_STATUS()> free;
    EFI_STATUS expected;
  };
  // FreePool answers EFI_INVALID_PARAMETER to whatever is not the start of a pool block. FreePages
  // makes a distinction: a misaligned address or a count of 0 is an invalid parameter, while a
  // well-formed range that is not wholly allocated is EFI_NOT_FOUND. For example, 2 pages from
  // pages + kPage begin in the second page and run one page past the end.
  const Case cases[] = {
      {"FreePool of stack memory", [&] { return gBS->FreePool(&local); }, EFI_INVALID_PARAMETER},
      {"FreePool of NULL", [&] { return gBS->FreePool(nullptr); }, EFI_INVALID_PARAMETER},
      {"FreePool inside a pool", [&] { return gBS->FreePool(pool + 8); }, EFI_INVALID_PARAMETER},
      {"FreePool of pages", [&] { return gBS->FreePool(reinterpret_cast<void*>(pages)); },
       EFI_INVALID_PARAMETER},
      {"FreePages of more pages", [&] { return gBS->FreePages(pages, 3); }, EFI_NOT_FOUND},
      {"FreePages past the end", [&] { return gBS->FreePages(pages + kPage, 2); },
       EFI_NOT_FOUND},
      {"FreePages off a page boundary", [&] { return gBS->FreePages(pages + 8, 2); },
       EFI_INVALID_PARAMETER},
      {"FreePages of no pages", [&] { return gBS->FreePages(pages, 0); }, EFI_INVALID_PARAMETER},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(test.free(), test.expected);
    // Expecting exactly 1 on every pass works because Take clears the count; otherwise the second
    // case would see 2.
    EXPECT_EQ(Take(FaultKind::kBadFree), 1u);
  }
  // Both allocations survived the refused frees, so the proper frees below still succeed.
  EXPECT_EQ(bs.HeldBy(kCoreImage).size(), 2u);
  EXPECT_EQ(gBS->FreePool(pool), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePages(pages, 2), EFI_SUCCESS);
}

TEST_F(MemoryTest, PartOfAPageAllocationCanBeFreed) {
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 4, &pages), EFI_SUCCESS);
  // The head and the third page, as an aligned allocation gives back what
  // it does not need.
  EXPECT_EQ(gBS->FreePages(pages, 1), EFI_SUCCESS);
  // Offsets still count from the original base although page 0 is gone. With pages 0 and 2 freed,
  // pages 1 and 3 remain.
  EXPECT_EQ(gBS->FreePages(pages + 2 * kPage, 1), EFI_SUCCESS);
  std::vector<uint64_t> held;
  for (const auto& h : bs.HeldBy(kCoreImage)) held.push_back(h.size);
  // The remainder is two records of one page, because the freed page 2 lies between them.
  EXPECT_EQ(held, (std::vector<uint64_t>{kPage, kPage}));
  // The range covers page 1, still held, and page 2, already freed. It is refused as a whole, so
  // page 1 stays allocated and can be freed on its own below.
  EXPECT_EQ(gBS->FreePages(pages + kPage, 2), EFI_NOT_FOUND) << "runs over the freed page";
  EXPECT_EQ(Take(FaultKind::kBadFree), 1u);
  EXPECT_EQ(gBS->FreePages(pages + kPage, 1), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePages(pages + 3 * kPage, 1), EFI_SUCCESS);
  EXPECT_TRUE(bs.HeldBy(kCoreImage).empty());
}

TEST_F(MemoryTest, PagesBelowAnAddressAndAtAnAddress) {
  // With AllocateMaxAddress the variable goes in as the highest address the block may reach and
  // comes back as its base.
  EFI_PHYSICAL_ADDRESS below = 0xFFFFFFFF;
  ASSERT_EQ(gBS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 4, &below), EFI_SUCCESS);
  EXPECT_EQ(below % kPage, 0u);
  // The limit applies to the last byte and is inclusive. Four pages are 0x4000 bytes, so
  // 0xFFFFC000 is the highest base that passes: it ends exactly at 0xFFFFFFFF.
  EXPECT_LE(below + 4 * kPage - 1, 0xFFFFFFFFu);
  std::memset(reinterpret_cast<void*>(below), 0x5A, 4 * kPage);
  EXPECT_EQ(gBS->FreePages(below, 4), EFI_SUCCESS);

  // Taken relative to the low arena, so the fixed address asked for falls in memory the model can
  // hand out.
  EFI_PHYSICAL_ADDRESS wanted = MemoryRegistry::LowArenaBase() + 0x200000;
  EFI_PHYSICAL_ADDRESS at = wanted;
  ASSERT_EQ(gBS->AllocatePages(AllocateAddress, EfiBootServicesData, 2, &at), EFI_SUCCESS);
  EXPECT_EQ(at, wanted);
  struct Case {
    const char* what;
    EFI_MEMORY_TYPE type;
    EFI_PHYSICAL_ADDRESS address;
  };
  // Has to be added before the loop, since the last case asks for the start of this region and
  // must find it occupied by the machine.
  core.machine().bus().AddRam(0x80000000, 0x100000, "dram window");
  // Four different reasons share one status, EFI_NOT_FOUND. wanted + kPage is the second of the
  // two pages just taken, 0x10008 is 8 bytes off a page boundary, and 0x11000 is page aligned but
  // 4 KiB past a 64 KiB step.
  const Case taken[] = {
      {"already allocated", EfiBootServicesData, wanted + kPage},
      {"not page aligned", EfiBootServicesData, wanted + 0x10008},
      {"runtime memory off 64 KiB", EfiRuntimeServicesData, wanted + 0x11000},
      {"a RAM region of the machine", EfiBootServicesData, 0x80000000},
  };
  for (const Case& test : taken) {
    SCOPED_TRACE(test.what);
    // The service takes the address by pointer, so it gets a copy and the const table stays as it
    // is.
    EFI_PHYSICAL_ADDRESS address = test.address;
    EXPECT_EQ(gBS->AllocatePages(AllocateAddress, test.type, 1, &address), EFI_NOT_FOUND);
  }
  EXPECT_EQ(gBS->FreePages(at, 2), EFI_SUCCESS);
}

TEST_F(MemoryTest, LimitOnWhatTheModelHandsOut) {
  // The default: 8 GiB in all.
  EFI_PHYSICAL_ADDRESS pages = 0;
  // 9 GiB is 2359296 pages, which is over the default limit, so the request fails without the test
  // having to use up real memory first.
  EXPECT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, (9ull << 30) / kPage, &pages),
            EFI_OUT_OF_RESOURCES);

  // Down to 1 MiB, so that the edge can be reached with small requests.
  bs.SetMemoryLimit(1 << 20);
  void* pool = nullptr;
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 2 << 20, &pool), EFI_OUT_OF_RESOURCES);
  // 256 pages of 4096 bytes are exactly 1 MiB: reaching the limit is allowed. One more byte, asked
  // of the pool below, is not, which shows that pool and pages draw on the same budget.
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 256, &pages), EFI_SUCCESS);
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 1, &pool), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gBS->FreePages(pages, 256), EFI_SUCCESS);
  // The same request that failed above now succeeds, because freeing the pages gave their bytes
  // back.
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 1, &pool), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePool(pool), EFI_SUCCESS);
}

TEST_F(MemoryTest, TheNthAllocationFailsOnce) {
  using Allocator = host::dxe::BootServices::Allocator;
  // Read first and compared as a difference, so the test does not depend on how many pool calls
  // came before it.
  uint64_t pool_calls = bs.AllocationCalls(Allocator::kPool);
  // N counts from the next call: the first call passes, the second fails, and the third passes
  // because the failure is used up.
  bs.FailNthAllocation(Allocator::kPool, 2);
  void* first = nullptr;
  void* second = nullptr;
  void* third = nullptr;
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 16, &first), EFI_SUCCESS);
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 16, &second), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 16, &third), EFI_SUCCESS);
  // The failed call counts as well, hence 3 and not 2.
  EXPECT_EQ(bs.AllocationCalls(Allocator::kPool), pool_calls + 3);

  // Pages count apart from pool; 0 cancels a pending failure.
  EFI_PHYSICAL_ADDRESS pages = 0;
  bs.FailNthAllocation(Allocator::kPages, 1);
  EXPECT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &pages),
            EFI_OUT_OF_RESOURCES);
  bs.FailNthAllocation(Allocator::kPages, 1);
  // Without this cancel, the failure armed on the line before would hit the allocation below.
  bs.FailNthAllocation(Allocator::kPages, 0);
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &pages), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePages(pages, 1), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePool(first), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePool(third), EFI_SUCCESS);
}

TEST_F(MemoryTest, MemoryMapHasOneSortedDescriptorPerAllocation) {
  EFI_PHYSICAL_ADDRESS loader = 0;
  EFI_PHYSICAL_ADDRESS runtime = 0;
  void* pool = nullptr;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiLoaderData, 2, &loader), EFI_SUCCESS);
  ASSERT_EQ(gBS->AllocatePool(EfiACPIReclaimMemory, 100, &pool), EFI_SUCCESS);
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiRuntimeServicesCode, 1, &runtime), EFI_SUCCESS);

  // A size of 0 with no buffer only asks for the space needed; the service writes it back to size.
  UINTN size = 0;
  UINTN key = 0;
  UINTN descriptor_size = 0;
  UINT32 version = 0;
  ASSERT_EQ(gBS->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3 * sizeof(EFI_MEMORY_DESCRIPTOR));
  EXPECT_EQ(descriptor_size, sizeof(EFI_MEMORY_DESCRIPTOR));
  EXPECT_EQ(version, static_cast<UINT32>(EFI_MEMORY_DESCRIPTOR_VERSION));

  // The buffer for the map is one more allocation, so room for it is asked.
  size += 2 * descriptor_size;
  // The map is written to this vector, outside boot services memory. It has room for 5
  // descriptors: the 3 reported plus 2 spare.
  std::vector<EFI_MEMORY_DESCRIPTOR> map(size / descriptor_size);
  void* buffer = nullptr;
  // Never read or written: it stands for the buffer a real caller would allocate, and adds the
  // fourth descriptor.
  ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, size, &buffer), EFI_SUCCESS);
  // size goes in as the room available, 5 descriptors, and comes out as the part used, 4.
  ASSERT_EQ(gBS->GetMemoryMap(&size, map.data(), &key, &descriptor_size, &version), EFI_SUCCESS);
  ASSERT_EQ(size, 4 * descriptor_size);
  EXPECT_EQ(key, bs.MapKey());
  // Drops the unused fifth entry, whose zero start address would fail the order check in the loop.
  map.resize(4);

  uint64_t previous_end = 0;
  int found = 0;
  for (const EFI_MEMORY_DESCRIPTOR& descriptor : map) {
    EXPECT_EQ(descriptor.PhysicalStart % kPage, 0u);
    // Equality is allowed, since neighbours may touch; a smaller start would mean descriptors that
    // overlap or are out of order.
    EXPECT_GE(descriptor.PhysicalStart, previous_end);
    previous_end = descriptor.PhysicalStart + descriptor.NumberOfPages * kPage;
    EXPECT_NE(descriptor.Attribute & EFI_MEMORY_WB, 0u);
    if (descriptor.PhysicalStart == loader) {
      found++;
      EXPECT_EQ(descriptor.Type, static_cast<UINT32>(EfiLoaderData));
      EXPECT_EQ(descriptor.NumberOfPages, 2u);
    }
    if (descriptor.PhysicalStart == runtime) {
      found++;
      EXPECT_EQ(descriptor.Type, static_cast<UINT32>(EfiRuntimeServicesCode));
      EXPECT_NE(descriptor.Attribute & EFI_MEMORY_RUNTIME, 0u);
    }
    // A pool block need not start on a page boundary, so it is looked for inside the descriptor's
    // range. previous_end already holds the end of this descriptor.
    uint64_t address = reinterpret_cast<uint64_t>(pool);
    if (address >= descriptor.PhysicalStart && address < previous_end) {
      found++;
      EXPECT_EQ(descriptor.Type, static_cast<UINT32>(EfiACPIReclaimMemory));
    }
  }
  EXPECT_EQ(found, 3);

  EXPECT_EQ(gBS->FreePool(buffer), EFI_SUCCESS);
  // Freeing changes the map, so the key read before it is stale and could no longer be used to
  // exit.
  EXPECT_NE(bs.MapKey(), key);
  gBS->FreePool(pool);
  gBS->FreePages(loader, 2);
  gBS->FreePages(runtime, 1);
}

// Walks through a whole exit: a stale key, a good key, an allocation made during the notification,
// and calls made afterwards. What counts as held includes memory taken during the exit itself.
TEST_F(MemoryTest, ExitBootServicesKeepsWhatEachImageHeld) {
  core.SetRunningImage(4);
  void* kept = nullptr;
  ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 48, &kept), EFI_SUCCESS);

  // A driver that still allocates in its ExitBootServices notify function.
  core.SetRunningImage(5);
  NotifyLog log;
  NotifyContext context{&log, 0};
  void* late = nullptr;
  log.then = [&](EFI_EVENT) {
    EXPECT_EQ(Bs()->AllocatePool(EfiBootServicesData, 16, &late), EFI_SUCCESS);
  };
  EFI_EVENT event = nullptr;
  // Created while image 5 runs. The allocation made in its notify function is charged to image 5
  // later, although image 4 is the one that calls ExitBootServices.
  ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, LoggingNotify, &context,
                               &gEfiEventExitBootServicesGuid, &event),
            EFI_SUCCESS);

  core.SetRunningImage(4);
  UINTN size = 0;
  UINTN key = 0;
  UINTN descriptor_size = 0;
  UINT32 version = 0;
  ASSERT_EQ(gBS->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version),
            EFI_BUFFER_TOO_SMALL);
  // A host vector and not a pool buffer, so getting room for the map does not change the map or
  // its key.
  std::vector<EFI_MEMORY_DESCRIPTOR> map(size / descriptor_size);
  ASSERT_EQ(gBS->GetMemoryMap(&size, map.data(), &key, &descriptor_size, &version), EFI_SUCCESS);
  // A key that does not match is refused before anything ends: boot services go on, and the single
  // logged call below shows that no notification ran for this attempt.
  EXPECT_EQ(gBS->ExitBootServices(nullptr, key + 1), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(core.BootServicesEnded());
  ASSERT_EQ(gBS->ExitBootServices(nullptr, key), EFI_SUCCESS);

  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_NE(late, nullptr);
  // Taken here so that the count of 2 further down covers only the two calls refused after the
  // exit.
  EXPECT_EQ(Take(FaultKind::kService), 1u);
  EXPECT_TRUE(core.BootServicesEnded());
  const auto& held = bs.HeldAtExitBootServices();
  ASSERT_EQ(held.count(4), 1u);
  ASSERT_EQ(held.at(4).size(), 1u);
  EXPECT_EQ(held.at(4)[0].address, reinterpret_cast<uint64_t>(kept));
  ASSERT_EQ(held.count(5), 1u);
  // These are the 16 bytes allocated in the notify function, so the list is made after the
  // notifications have run.
  EXPECT_EQ(held.at(5)[0].size, 16u);

  // Boot services are gone: refused and recorded, nothing changes.
  void* after = nullptr;
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &after), EFI_UNSUPPORTED);
  EXPECT_EQ(gBS->FreePool(kept), EFI_UNSUPPORTED);
  EXPECT_EQ(Take(FaultKind::kService), 2u);
  // The refused FreePool changed nothing: the block is still booked to image 4.
  EXPECT_EQ(bs.HeldBy(4).size(), 1u);
}

}  // namespace
}  // namespace host::dxe::testing
