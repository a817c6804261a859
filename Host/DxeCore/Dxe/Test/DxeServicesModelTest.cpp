// The memory space map through the DXE services table: adding ranges,
// allocating them every way the services allow, freeing and removing,
// attributes and capabilities with the splits and merges they cause, the
// caller-owned map buffer, and the services the model does not provide.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <Library/BaseLib.h>

#include <cstdio>

#include "Host/DxeCore/Dxe/DxeServicesModel.h"
#include "Host/DxeCore/Testing/TestCoreContext.h"

namespace host::dxe::testing {
namespace {

using ::testing::ElementsAre;

// The expected map strings below spell these bits in hex: kWb is 8, kUc is 1 and kXp is 4000, so
// kWb | kXp reads as 4008 and all three together as 4009.
constexpr UINT64 kWb = EFI_MEMORY_WB;
constexpr UINT64 kUc = EFI_MEMORY_UC;
constexpr UINT64 kXp = EFI_MEMORY_XP;
// The first address outside the map, 0x1000000000000. The last one inside is kTop - 1, which the
// map strings show as FFFFFFFFFFFF.
constexpr UINT64 kTop = DxeServicesModel::kAddressSpaceEnd;

// Handles only compared, never dereferenced.
EFI_HANDLE Handle(uintptr_t value) { return reinterpret_cast<EFI_HANDLE>(value); }

class DxeServicesTest : public ::testing::Test {
 protected:
  // A fault still recorded when a test ends fails that test. A test that provokes faults on
  // purpose therefore has to count them with Take first, which removes them from the recorder.
  void TearDown() override {
    for (const Fault& fault : core.machine().faults().All()) {
      ADD_FAILURE() << "unexpected fault: " << Describe(fault);
    }
  }

  // The map as "base-last type caps/attrs", with "@image/device" when
  // allocated; numbers in hex.
  std::vector<std::string> Map() const {
    std::vector<std::string> lines;
    for (const auto& d : dxe.map()) {
      char line[160];
      // The second number is the last address inside the range, base + length - 1, so touching
      // ranges read as 1000-1FFF and 2000-7FFFFFFF.
      std::snprintf(line, sizeof(line), "%llX-%llX %s %llX/%llX",
                    static_cast<unsigned long long>(d.BaseAddress),
                    static_cast<unsigned long long>(d.BaseAddress + d.Length - 1),
                    GcdMemoryTypeName(d.GcdMemoryType),
                    static_cast<unsigned long long>(d.Capabilities),
                    static_cast<unsigned long long>(d.Attributes));
      std::string text = line;
      // The image handle alone marks a range as allocated. A null device handle is still printed,
      // as 0, which gives "@1/0" for image 1 without a device.
      if (d.ImageHandle != nullptr) {
        std::snprintf(line, sizeof(line), " @%llX/%llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(d.ImageHandle)),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(d.DeviceHandle)));
        text += line;
      }
      lines.push_back(text);
    }
    return lines;
  }

  // The order of these three members matters: dxe keeps a reference to core, so core is made first
  // and destroyed last, and ds is read from the finished dxe.
  TestCoreContext core;
  DxeServicesModel dxe{core};
  DXE_SERVICES* ds = dxe.table();
};

TEST_F(DxeServicesTest, TheTableHasItsHeaderEveryServiceAndAnEmptyMap) {
  EXPECT_EQ(ds->Hdr.Signature, DXE_SERVICES_SIGNATURE);
  EXPECT_EQ(ds->Hdr.Revision, DXE_SERVICES_REVISION);
  EXPECT_EQ(ds->Hdr.HeaderSize, sizeof(DXE_SERVICES));
  // The CRC of a UEFI table is taken over the whole table with its own CRC32 field set to zero, so
  // the check works on a copy and leaves the live table as it is.
  DXE_SERVICES copy = *ds;
  copy.Hdr.CRC32 = 0;
  EXPECT_EQ(ds->Hdr.CRC32, CalculateCrc32(&copy, sizeof(copy)));
  // Everything after the header is a row of 8-byte function pointers, so it is walked as an array
  // from the first service on. A service left out of the table shows up as a null member with its
  // index.
  const void* const* members = reinterpret_cast<const void* const*>(&ds->AddMemorySpace);
  for (size_t i = 0; i < (sizeof(DXE_SERVICES) - sizeof(EFI_TABLE_HEADER)) / 8; ++i) {
    EXPECT_NE(members[i], nullptr) << "member " << i;
  }
  // The table has to lie in the machine's memory and belong to the core image, not to whichever
  // image happens to use it.
  const Allocation* memory = core.machine().memory().Find(reinterpret_cast<uint64_t>(ds));
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->owner, kCoreImage);

  EXPECT_THAT(Map(), ElementsAre("0-FFFFFFFFFFFF NonExistent 0/0"));
}

TEST_F(DxeServicesTest, AddedRangesSplitTheMapAndEqualNeighboursMerge) {
  // The range ends at 0x80000000 + 0x40000000 = 0xC0000000, so its last address is BFFFFFFF. Two
  // separate ranges cut the single initial descriptor into five.
  ASSERT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeSystemMemory, 0x80000000, 0x40000000, kWb | kXp),
            EFI_SUCCESS);
  ASSERT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x1000, 0x1000, kUc),
            EFI_SUCCESS);
  EXPECT_THAT(Map(), ElementsAre("0-FFF NonExistent 0/0", "1000-1FFF MemoryMappedIo 1/0",
                                 "2000-7FFFFFFF NonExistent 0/0",
                                 "80000000-BFFFFFFF SystemMemory 4008/0",
                                 "C0000000-FFFFFFFFFFFF NonExistent 0/0"));

  // This range starts exactly where the first one ends and has the same type and capabilities, so
  // the two become one descriptor, 80000000-FFFFFFFF, and the count stays at five.
  ASSERT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeSystemMemory, 0xC0000000, 0x40000000, kWb | kXp),
            EFI_SUCCESS);
  EXPECT_THAT(Map(), ElementsAre("0-FFF NonExistent 0/0", "1000-1FFF MemoryMappedIo 1/0",
                                 "2000-7FFFFFFF NonExistent 0/0",
                                 "80000000-FFFFFFFF SystemMemory 4008/0",
                                 "100000000-FFFFFFFFFFFF NonExistent 0/0"));
}

TEST_F(DxeServicesTest, AddMemorySpaceRefusesBadRangesAndLeavesTheMap) {
  ASSERT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeSystemMemory, 0x100000, 0x100000, kWb),
            EFI_SUCCESS);
  // Each refused call below must leave the map untouched, including the splits a partly
  // overlapping range would need. The comparison after the last refusal covers them all.
  auto before = Map();
  // The memory ends at 0x200000, so the first page of this range is taken and the second is free.
  // One taken page is enough to refuse the whole range.
  EXPECT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x1FF000, 0x2000, 0), EFI_ACCESS_DENIED)
      << "overlaps the end of the memory";
  EXPECT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeSystemMemory, 0x100000, 0x100000, kWb),
            EFI_ACCESS_DENIED)
      << "the same range again";
  EXPECT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeSystemMemory, 0x300000, 0, kWb),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeNonExistent, 0x300000, 0x1000, 0),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeMaximum, 0x300000, 0x1000, 0),
            EFI_INVALID_PARAMETER);
  // The range starts on the last page of the map and runs one page past its end.
  EXPECT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeSystemMemory, kTop - 0x1000, 0x2000, kWb),
            EFI_UNSUPPORTED);
  // The base is 0xFFFFFFFFFFFFF000, and adding 0x2000 wraps the sum to 0x1000. A check that only
  // compared that sum with the end of the map would let the range through.
  EXPECT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeSystemMemory, ~0ull - 0xFFF, 0x2000, kWb),
            EFI_UNSUPPORTED)
      << "a range that wraps";
  EXPECT_EQ(Map(), before);
  // The end of this range equals kTop. The end is exclusive, so the range still lies inside the
  // map.
  EXPECT_EQ(ds->AddMemorySpace(EfiGcdMemoryTypeSystemMemory, kTop - 0x1000, 0x1000, kWb),
            EFI_SUCCESS)
      << "the very top of the map";
}

// Allocations from a map with two free memory ranges, the lower one not
// aligned to 1 MiB, and an MMIO range between them.
struct AllocationCase {
  // Also used as the gtest name of the case, so it has to be unique in the list and made of
  // letters and digits without spaces.
  const char* what;
  EFI_GCD_ALLOCATE_TYPE how;
  EFI_GCD_MEMORY_TYPE type;
  // The alignment as a power of two: 12 asks for a multiple of 0x1000, 20 for a multiple of
  // 0x100000.
  UINTN alignment_bits;
  UINT64 length;
  // What this means depends on the search. For an allocation at an address it is the wanted base;
  // for the searches with a maximum it is the highest address the last byte may have; the searches
  // without a limit pass 0.
  EFI_PHYSICAL_ADDRESS base_in;
  EFI_STATUS status;
  // Compared only when status is EFI_SUCCESS; the refused cases leave it 0.
  EFI_PHYSICAL_ADDRESS base_out;
};

// Test names and failure messages show the case by its name.
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.what; }

class AllocateMemorySpaceTest : public DxeServicesTest,
                                public ::testing::WithParamInterface<AllocationCase> {
 protected:
  // The layout the cases count on: memory at 10001000-1FFFFFFF, MMIO at 20000000-2FFFFFFF and
  // memory at 30000000-300FFFFF. The ranges touch, so an allocation that ignored the type could
  // run from one into the next.
  void SetUp() override {
    ASSERT_EQ(dxe.Add(EfiGcdMemoryTypeSystemMemory, 0x10001000, 0x0FFFF000, kWb), EFI_SUCCESS);
    ASSERT_EQ(dxe.Add(EfiGcdMemoryTypeMemoryMappedIo, 0x20000000, 0x10000000, kUc), EFI_SUCCESS);
    ASSERT_EQ(dxe.Add(EfiGcdMemoryTypeSystemMemory, 0x30000000, 0x100000, kWb), EFI_SUCCESS);
  }
};

TEST_P(AllocateMemorySpaceTest, FindsTheRangeTheSearchAsksFor) {
  const AllocationCase& c = GetParam();
  auto before = Map();
  // The base is both input and output of the service, and the case is const, so the call gets a
  // copy.
  EFI_PHYSICAL_ADDRESS base = c.base_in;
  ASSERT_EQ(ds->AllocateMemorySpace(c.how, c.type, c.alignment_bits, c.length, &base,
                                    Handle(0x1A), Handle(0xDE)),
            c.status);
  // A search that fails must not leave splits or handles behind.
  if (c.status != EFI_SUCCESS) {
    EXPECT_EQ(Map(), before);
    return;
  }
  EXPECT_EQ(base, c.base_out);
  // The descriptor found at the new base must cover exactly the allocated length. The allocation
  // cuts it out of the free range, and its handles make it differ from the free space around it,
  // so it does not merge back.
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR d{};
  ASSERT_EQ(ds->GetMemorySpaceDescriptor(base, &d), EFI_SUCCESS);
  EXPECT_EQ(d.BaseAddress, c.base_out);
  EXPECT_EQ(d.Length, c.length);
  EXPECT_EQ(d.GcdMemoryType, c.type);
  EXPECT_EQ(d.ImageHandle, Handle(0x1A));
  EXPECT_EQ(d.DeviceHandle, Handle(0xDE));
}

// Where the searches without a maximum land. Bottom up, the lowest memory is 0x10001000, which 1
// MiB alignment rounds up to 0x10100000. Top down, 0x30100000 - 0x2000 gives 0x300FE000, which 1
// MiB alignment rounds down to 0x30000000, still the start of the range. A length of 0x200000 does
// not fit the upper range, so the search goes on below the MMIO: 0x20000000 - 0x200000 =
// 0x1FE00000.
constexpr auto kSystem = EfiGcdMemoryTypeSystemMemory;
// The maximum is inclusive. With 0x1FFFFFFF the page at 0x1FFFF000 just fits, as that is its last
// byte; with 0x1FFFFFFE it is one byte too high and the page below, 0x1FFFE000, is taken. In the
// same way the lowest page of memory ends at 0x10001FFF, so a maximum of 0x10001FFE finds nothing.
constexpr auto kMmio = EfiGcdMemoryTypeMemoryMappedIo;

// Among the refusals, 0x30001000 is no multiple of 0x10000, and 0x2000 bytes from 0x1FFFF000 would
// reach into the MMIO. A length of 0x10000000 is one page more than the larger memory range holds;
// the MMIO range is long enough but of the wrong type. An alignment of 64 bits cannot be formed by
// shifting a 64-bit value, and must be answered with EFI_NOT_FOUND. Non-existent space can be
// allocated like any other type, and address 0 is a valid result for it.
INSTANTIATE_TEST_SUITE_P(
    Searches, AllocateMemorySpaceTest,
    ::testing::Values(
        AllocationCase{"BottomUp", EfiGcdAllocateAnySearchBottomUp, kSystem, 12, 0x2000, 0,
                       EFI_SUCCESS, 0x10001000},
        AllocationCase{"BottomUpAligned", EfiGcdAllocateAnySearchBottomUp, kSystem, 20, 0x2000,
                       0, EFI_SUCCESS, 0x10100000},
        AllocationCase{"TopDown", EfiGcdAllocateAnySearchTopDown, kSystem, 12, 0x2000, 0,
                       EFI_SUCCESS, 0x300FE000},
        AllocationCase{"TopDownAligned", EfiGcdAllocateAnySearchTopDown, kSystem, 20, 0x2000, 0,
                       EFI_SUCCESS, 0x30000000},
        AllocationCase{"TopDownTooBigForTheUpperRange", EfiGcdAllocateAnySearchTopDown, kSystem,
                       12, 0x200000, 0, EFI_SUCCESS, 0x1FE00000},
        AllocationCase{"MaxAddressTopDownEndsAtTheMaximum",
                       EfiGcdAllocateMaxAddressSearchTopDown, kSystem, 12, 0x1000, 0x1FFFFFFE,
                       EFI_SUCCESS, 0x1FFFE000},
        AllocationCase{"MaxAddressTopDownInclusive", EfiGcdAllocateMaxAddressSearchTopDown,
                       kSystem, 12, 0x1000, 0x1FFFFFFF, EFI_SUCCESS, 0x1FFFF000},
        AllocationCase{"MaxAddressBottomUp", EfiGcdAllocateMaxAddressSearchBottomUp, kSystem, 12,
                       0x1000, 0x30000FFF, EFI_SUCCESS, 0x10001000},
        AllocationCase{"MaxAddressBelowAllMemory", EfiGcdAllocateMaxAddressSearchBottomUp,
                       kSystem, 12, 0x1000, 0x10001FFE, EFI_NOT_FOUND, 0},
        AllocationCase{"AtAddress", EfiGcdAllocateAddress, kSystem, 12, 0x100000, 0x30000000,
                       EFI_SUCCESS, 0x30000000},
        AllocationCase{"AtAddressMisaligned", EfiGcdAllocateAddress, kSystem, 16, 0x1000,
                       0x30001000, EFI_NOT_FOUND, 0},
        AllocationCase{"AtAddressRunningIntoMmio", EfiGcdAllocateAddress, kSystem, 12, 0x2000,
                       0x1FFFF000, EFI_NOT_FOUND, 0},
        AllocationCase{"AtAddressOutsideTheMap", EfiGcdAllocateAddress, kSystem, 12, 0x1000,
                       kTop, EFI_NOT_FOUND, 0},
        AllocationCase{"OfTheMmioType", EfiGcdAllocateAnySearchTopDown, kMmio, 24, 0x1000000, 0,
                       EFI_SUCCESS, 0x2F000000},
        AllocationCase{"NonExistentSpace", EfiGcdAllocateAnySearchBottomUp,
                       EfiGcdMemoryTypeNonExistent, 12, 0x1000, 0, EFI_SUCCESS, 0},
        AllocationCase{"LargerThanAnyRange", EfiGcdAllocateAnySearchBottomUp, kSystem, 12,
                       0x10000000, 0, EFI_NOT_FOUND, 0},
        AllocationCase{"AlignedTo2To64", EfiGcdAllocateAnySearchBottomUp, kSystem, 64, 0x1000, 0,
                       EFI_NOT_FOUND, 0},
        AllocationCase{"ZeroLength", EfiGcdAllocateAnySearchBottomUp, kSystem, 12, 0, 0,
                       EFI_INVALID_PARAMETER, 0},
        AllocationCase{"UnknownSearch", EfiGcdMaxAllocateType, kSystem, 12, 0x1000, 0,
                       EFI_INVALID_PARAMETER, 0},
        AllocationCase{"UnknownType", EfiGcdAllocateAnySearchBottomUp, EfiGcdMemoryTypeMaximum,
                       12, 0x1000, 0, EFI_INVALID_PARAMETER, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DxeServicesTest, AllocateMemorySpaceNeedsABaseAndAnImage) {
  // There is free memory that would satisfy both requests, so the refusals can only come from the
  // null arguments. The device handle is optional, as other tests allocate without one.
  ASSERT_EQ(dxe.Add(kSystem, 0x100000, 0x100000, kWb), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS base = 0;
  EXPECT_EQ(ds->AllocateMemorySpace(EfiGcdAllocateAnySearchBottomUp, kSystem, 12, 0x1000,
                                    nullptr, Handle(1), nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ds->AllocateMemorySpace(EfiGcdAllocateAnySearchBottomUp, kSystem, 12, 0x1000, &base,
                                    nullptr, nullptr),
            EFI_INVALID_PARAMETER);
}

TEST_F(DxeServicesTest, AllocatedRangesAreTakenUntilFreed) {
  ASSERT_EQ(dxe.Add(kSystem, 0x100000, 0x4000, kWb), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS first = 0;
  EFI_PHYSICAL_ADDRESS second = 0;
  // Four pages are free. Two allocations of two pages each use them up, the second starting where
  // the first ends, so even a single page is not found afterwards.
  ASSERT_EQ(ds->AllocateMemorySpace(EfiGcdAllocateAnySearchBottomUp, kSystem, 12, 0x2000, &first,
                                    Handle(1), nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(ds->AllocateMemorySpace(EfiGcdAllocateAnySearchBottomUp, kSystem, 12, 0x2000, &second,
                                    Handle(2), nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(first, 0x100000u);
  EXPECT_EQ(second, 0x102000u);
  EFI_PHYSICAL_ADDRESS third = 0;
  EXPECT_EQ(ds->AllocateMemorySpace(EfiGcdAllocateAnySearchBottomUp, kSystem, 12, 0x1000, &third,
                                    Handle(3), nullptr),
            EFI_NOT_FOUND);

  EXPECT_EQ(ds->RemoveMemorySpace(0x100000, 0x4000), EFI_ACCESS_DENIED) << "still allocated";
  // The range takes the second page of the first allocation and the first page of the second.
  // Freeing works on addresses, not on whole allocations, so both are cut and keep their outer
  // pages.
  EXPECT_EQ(ds->FreeMemorySpace(0x101000, 0x2000), EFI_SUCCESS) << "across two allocations";
  // Free space counts as not found, whether it was freed before or, as in the next call, was never
  // allocated.
  EXPECT_EQ(ds->FreeMemorySpace(0x101000, 0x1000), EFI_NOT_FOUND) << "freed twice";
  EXPECT_EQ(ds->FreeMemorySpace(0x104000, 0x1000), EFI_NOT_FOUND) << "never allocated";
  EXPECT_EQ(ds->FreeMemorySpace(0x100000, 0), EFI_INVALID_PARAMETER);
  // The two freed pages came from different images, but without their handles they are equal and
  // merge into one descriptor, 101000-102FFF. The outer pages keep the handles 1 and 2.
  EXPECT_THAT(Map(), ElementsAre("0-FFFFF NonExistent 0/0", "100000-100FFF SystemMemory 8/0 @1/0",
                                 "101000-102FFF SystemMemory 8/0",
                                 "103000-103FFF SystemMemory 8/0 @2/0",
                                 "104000-FFFFFFFFFFFF NonExistent 0/0"));
  // The hole is exactly two pages long, so this fits only if the freed pages really form one
  // range.
  ASSERT_EQ(ds->AllocateMemorySpace(EfiGcdAllocateAnySearchTopDown, kSystem, 12, 0x2000, &third,
                                    Handle(3), nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(third, 0x101000u) << "the freed hole";
}

TEST_F(DxeServicesTest, RemovedRangesBecomeNonExistentAgain) {
  ASSERT_EQ(dxe.Add(kSystem, 0x100000, 0x3000, kWb), EFI_SUCCESS);
  // The first page of the range does not exist and the second does, so the call is refused as a
  // whole and the memory at 0x100000 stays.
  EXPECT_EQ(ds->RemoveMemorySpace(0x0FF000, 0x2000), EFI_NOT_FOUND) << "starts in nothing";
  EXPECT_EQ(ds->RemoveMemorySpace(0x100000, 0), EFI_INVALID_PARAMETER);
  // A range outside the map gets a different status from an empty one, which the call before
  // checks.
  EXPECT_EQ(ds->RemoveMemorySpace(kTop, 0x1000), EFI_UNSUPPORTED);
  // Taking out the middle page leaves memory on both sides, so one descriptor becomes three.
  EXPECT_EQ(ds->RemoveMemorySpace(0x101000, 0x1000), EFI_SUCCESS);
  EXPECT_THAT(Map(), ElementsAre("0-FFFFF NonExistent 0/0", "100000-100FFF SystemMemory 8/0",
                                 "101000-101FFF NonExistent 0/0",
                                 "102000-102FFF SystemMemory 8/0",
                                 "103000-FFFFFFFFFFFF NonExistent 0/0"));
  // Once the outer pages are gone too, the map must be the single initial descriptor again. That
  // needs the removed ranges to lose their capabilities as well, since a leftover 8 would keep
  // them from merging.
  EXPECT_EQ(ds->RemoveMemorySpace(0x100000, 0x1000), EFI_SUCCESS);
  EXPECT_EQ(ds->RemoveMemorySpace(0x102000, 0x1000), EFI_SUCCESS);
  EXPECT_THAT(Map(), ElementsAre("0-FFFFFFFFFFFF NonExistent 0/0"));
}

TEST_F(DxeServicesTest, AttributesStayWithinTheCapabilitiesAndSplitTheRange) {
  // The two ranges touch but have different capabilities, 4009 and 8, so they stay two descriptors
  // and calls can be made across the boundary between them.
  ASSERT_EQ(dxe.Add(kSystem, 0x100000, 0x10000, kWb | kUc | kXp), EFI_SUCCESS);
  ASSERT_EQ(dxe.Add(kSystem, 0x110000, 0x10000, kWb), EFI_SUCCESS);
  auto before = Map();
  EXPECT_EQ(ds->SetMemorySpaceAttributes(0x100000, 0x1000, EFI_MEMORY_RO), EFI_UNSUPPORTED);
  // The range covers the last page of the first descriptor and the first page of the second. The
  // first could take XP, but nothing may be changed before the whole range has been checked, as
  // the comparison with the old map shows.
  EXPECT_EQ(ds->SetMemorySpaceAttributes(0x10F000, 0x2000, kXp), EFI_UNSUPPORTED)
      << "the second range cannot take XP";
  EXPECT_EQ(ds->SetMemorySpaceAttributes(0x200000, 0x1000, kWb), EFI_UNSUPPORTED)
      << "non-existent space has no capabilities";
  // Both base and length have to be multiples of 4 KiB: here the base is off by 0x800, in the next
  // call the length is.
  EXPECT_EQ(ds->SetMemorySpaceAttributes(0x100800, 0x1000, kWb), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ds->SetMemorySpaceAttributes(0x100000, 0x800, kWb), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ds->SetMemorySpaceAttributes(0x100000, 0, kWb), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Map(), before);

  // Changing two pages in the middle splits the range in three. The capabilities stay 4009 in all
  // parts; only the attributes of the middle one become 4008.
  ASSERT_EQ(ds->SetMemorySpaceAttributes(0x104000, 0x2000, kWb | kXp), EFI_SUCCESS);
  EXPECT_THAT(Map(), ElementsAre("0-FFFFF NonExistent 0/0", "100000-103FFF SystemMemory 4009/0",
                                 "104000-105FFF SystemMemory 4009/4008",
                                 "106000-10FFFF SystemMemory 4009/0",
                                 "110000-11FFFF SystemMemory 8/0",
                                 "120000-FFFFFFFFFFFF NonExistent 0/0"));
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR d{};
  // The lookup takes any address inside a range: 0x105FFF is the last byte of the changed part,
  // and the answer describes the part from its base 0x104000.
  ASSERT_EQ(ds->GetMemorySpaceDescriptor(0x105FFF, &d), EFI_SUCCESS);
  EXPECT_EQ(d.BaseAddress, 0x104000u);
  EXPECT_EQ(d.Attributes, kWb | kXp);

  ASSERT_EQ(ds->SetMemorySpaceAttributes(0x104000, 0x2000, 0), EFI_SUCCESS);
  EXPECT_EQ(Map(), before) << "equal neighbours merge again";
  // WB is among the capabilities of both ranges, so one call may cover the two of them.
  ASSERT_EQ(ds->SetMemorySpaceAttributes(0x100000, 0x20000, kWb), EFI_SUCCESS)
      << "across both ranges";
}

TEST_F(DxeServicesTest, CapabilitiesMustKeepTheAttributesInForce) {
  ASSERT_EQ(dxe.Add(kSystem, 0x100000, 0x4000, kWb | kXp), EFI_SUCCESS);
  // XP is now in force on the first of the four pages, while the other three merely allow it.
  ASSERT_EQ(dxe.SetAttributes(0x100000, 0x1000, kXp), EFI_SUCCESS);
  // Dropping XP from the capabilities would leave the first page with an attribute it no longer
  // supports, so the call is refused for the whole range. Leaving that page out, as the successful
  // call below does, makes it acceptable.
  EXPECT_EQ(ds->SetMemorySpaceCapabilities(0x100000, 0x4000, kWb), EFI_UNSUPPORTED);
  EXPECT_EQ(ds->SetMemorySpaceCapabilities(0x100000, 0x4001, kWb), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ds->SetMemorySpaceCapabilities(0x101000, 0x3000, kWb), EFI_SUCCESS);
  EXPECT_THAT(Map(), ElementsAre("0-FFFFF NonExistent 0/0", "100000-100FFF SystemMemory 4008/4000",
                                 "101000-103FFF SystemMemory 8/0",
                                 "104000-FFFFFFFFFFFF NonExistent 0/0"));
  // The lowered capabilities bind later calls: XP was allowed on this page when it was added and
  // is refused now.
  EXPECT_EQ(ds->SetMemorySpaceAttributes(0x102000, 0x1000, kXp), EFI_UNSUPPORTED);
}

TEST_F(DxeServicesTest, GetMemorySpaceDescriptorGivesTheWholeDescriptor) {
  ASSERT_EQ(dxe.Add(EfiGcdMemoryTypeReserved, 0x8000, 0x8000, 0), EFI_SUCCESS);
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR d{};
  // The address lies in the middle of 8000-FFFF and on no page boundary; the answer is still the
  // whole range.
  ASSERT_EQ(ds->GetMemorySpaceDescriptor(0xABCD, &d), EFI_SUCCESS);
  EXPECT_EQ(d.BaseAddress, 0x8000u);
  EXPECT_EQ(d.Length, 0x8000u);
  EXPECT_EQ(d.GcdMemoryType, EfiGcdMemoryTypeReserved);
  // The last address of the map has a descriptor, and the one after it has none.
  ASSERT_EQ(ds->GetMemorySpaceDescriptor(kTop - 1, &d), EFI_SUCCESS);
  EXPECT_EQ(d.GcdMemoryType, EfiGcdMemoryTypeNonExistent);
  EXPECT_EQ(ds->GetMemorySpaceDescriptor(kTop, &d), EFI_NOT_FOUND);
  EXPECT_EQ(ds->GetMemorySpaceDescriptor(0x8000, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(DxeServicesTest, TheMapBufferBelongsToTheCaller) {
  ASSERT_EQ(dxe.Add(kSystem, 0x100000, 0x100000, kWb), EFI_SUCCESS);
  // The buffer is charged to the image running at the time of the call, so a known image number is
  // set first.
  core.SetRunningImage(7);
  UINTN count = 0;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR* map = nullptr;
  ASSERT_EQ(ds->GetMemorySpaceMap(&count, &map), EFI_SUCCESS);
  // The one added range leaves non-existent space on either side, which makes three descriptors.
  ASSERT_EQ(count, 3u);
  for (UINTN i = 0; i < count; ++i) {
    EXPECT_EQ(map[i].BaseAddress, dxe.map()[i].BaseAddress);
    EXPECT_EQ(map[i].Length, dxe.map()[i].Length);
    EXPECT_EQ(map[i].GcdMemoryType, dxe.map()[i].GcdMemoryType);
  }
  const Allocation* buffer = core.machine().memory().Find(reinterpret_cast<uint64_t>(map));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->owner, 7u);
  EXPECT_EQ(buffer->tag, "pool");
  // The allocator may round the size up, so only the lower bound is checked.
  EXPECT_GE(buffer->size, count * sizeof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR));
  // The caller releases the buffer; the map inside the model is a separate vector.
  EXPECT_TRUE(core.machine().memory().Free(map, "test"));

  EXPECT_EQ(ds->GetMemorySpaceMap(nullptr, &map), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ds->GetMemorySpaceMap(&count, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(DxeServicesTest, TheMapBufferComesFromTheWiredPool) {
  std::vector<std::pair<size_t, ImageId>> requests;
  // The allocator notes what it is asked for and then fails, so one call shows both the request
  // and how the service reports a lack of memory.
  dxe.SetPoolAllocator([&](size_t size, ImageId owner) -> void* {
    requests.emplace_back(size, owner);
    return nullptr;
  });
  core.SetRunningImage(4);
  UINTN count = 0;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR* map = nullptr;
  EXPECT_EQ(ds->GetMemorySpaceMap(&count, &map), EFI_OUT_OF_RESOURCES);
  // The untouched map has one descriptor of 56 bytes: four 8-byte numbers, the 4-byte type with 4
  // bytes of padding, and two 8-byte handles. The owner is the running image, 4.
  EXPECT_THAT(requests, ElementsAre(std::pair<size_t, ImageId>{56, 4}));
}

TEST_F(DxeServicesTest, TheIoSpaceAndFirmwareVolumeServicesAreUnsupported) {
  EFI_PHYSICAL_ADDRESS base = 0;
  EFI_GCD_IO_SPACE_DESCRIPTOR io{};
  EFI_GCD_IO_SPACE_DESCRIPTOR* io_map = nullptr;
  UINTN count = 0;
  EFI_HANDLE handle = nullptr;
  EFI_GUID file{};
  EXPECT_EQ(ds->AddIoSpace(EfiGcdIoTypeIo, 0, 0x1000), EFI_UNSUPPORTED);
  EXPECT_EQ(ds->AllocateIoSpace(EfiGcdAllocateAnySearchBottomUp, EfiGcdIoTypeIo, 0, 0x10, &base,
                                Handle(1), nullptr),
            EFI_UNSUPPORTED);
  EXPECT_EQ(ds->FreeIoSpace(0, 0x10), EFI_UNSUPPORTED);
  EXPECT_EQ(ds->RemoveIoSpace(0, 0x10), EFI_UNSUPPORTED);
  EXPECT_EQ(ds->GetIoSpaceDescriptor(0, &io), EFI_UNSUPPORTED);
  EXPECT_EQ(ds->GetIoSpaceMap(&count, &io_map), EFI_UNSUPPORTED);
  EXPECT_EQ(ds->Schedule(Handle(1), &file), EFI_UNSUPPORTED);
  EXPECT_EQ(ds->Trust(Handle(1), &file), EFI_UNSUPPORTED);
  EXPECT_EQ(ds->ProcessFirmwareVolume(&file, sizeof(file), &handle), EFI_UNSUPPORTED);
  // One fault for each of the nine calls above, six for I/O space and three for firmware volumes.
  // Taking them here also keeps TearDown from reporting them.
  EXPECT_EQ(core.machine().faults().Take(FaultKind::kUnsupported), 9u);
  // Called after the faults were taken, so a fault from Dispatch would still be there for TearDown
  // to report.
  EXPECT_EQ(ds->Dispatch(), EFI_NOT_FOUND) << "nothing left to dispatch, no fault";
}

TEST_F(DxeServicesTest, TheServicesAreRefusedAfterExitBootServices) {
  core.SetBootServicesEnded(true);
  // The arguments of both calls are valid, so the refusal comes from the ended boot services
  // alone. Each call records its own fault.
  EXPECT_EQ(ds->AddMemorySpace(kSystem, 0x100000, 0x1000, kWb), EFI_UNSUPPORTED);
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR d{};
  EXPECT_EQ(ds->GetMemorySpaceDescriptor(0, &d), EFI_UNSUPPORTED);
  EXPECT_EQ(core.machine().faults().Take(FaultKind::kService), 2u);
  // Map reads the model directly and not through a service, so it still works here and shows that
  // the refused call added nothing.
  EXPECT_THAT(Map(), ElementsAre("0-FFFFFFFFFFFF NonExistent 0/0"));
}

}  // namespace
}  // namespace host::dxe::testing
