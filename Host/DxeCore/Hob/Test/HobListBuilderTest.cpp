// The layout of a built HOB list: the PHIT first and describing the list,
// the added HOBs in order with 8-byte lengths and zero padding, the
// end-of-list HOB last; rebuilding, ownership and the length limit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/Hob/HobListBuilder.h"
#include "Host/Testing/MachineTest.h"

namespace host::dxe {
namespace {

using ::testing::ElementsAre;

constexpr EFI_GUID kPlatformInfo = {0x1B4E52D7, 0x3C9A, 0x4F08,
                                    {0x9E, 0x21, 0x57, 0xA0, 0x6C, 0x3D, 0x80, 0xF1}};
constexpr EFI_GUID kFvName = {0x5C2D8A10, 0x11F4, 0x4E6B,
                              {0x8A, 0x77, 0x0D, 0x3E, 0x92, 0x51, 0xC6, 0x0A}};

// One HOB as its header states it, with its offset from the start of the list. The defaulted
// comparison checks all three fields, which lets ElementsAre match a whole layout.
struct Seen {
  UINT16 type;
  UINT16 length;
  size_t offset;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed match prints the fields instead
// of raw bytes.
void PrintTo(const Seen& seen, std::ostream* os) {
  *os << "{type " << seen.type << ", length " << seen.length << ", at " << seen.offset << "}";
}

// Every HOB up to and including the end-of-list HOB.
std::vector<Seen> Layout(EFI_PHYSICAL_ADDRESS list) {
  std::vector<Seen> seen;
  const auto* bytes = reinterpret_cast<const uint8_t*>(list);
  size_t offset = 0;
  // The bound of 64 HOBs and the stop at a zero length keep a malformed list from holding the walk
  // in an endless loop.
  for (int i = 0; i < 64; ++i) {
    EFI_HOB_GENERIC_HEADER header;
    std::memcpy(&header, bytes + offset, sizeof(header));
    seen.push_back({header.HobType, header.HobLength, offset});
    if (header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || header.HobLength == 0) break;
    offset += header.HobLength;
  }
  return seen;
}

class HobListBuilderTest : public testing::MachineTest {
 protected:
  HobListBuilder builder{machine};
};

// Adds one HOB of each typed kind, plus a second GUID HOB without data, then checks the layout,
// the PHIT and the payloads at the offsets the layout gives.
TEST_F(HobListBuilderTest, ThePhitComesFirstAndTheEndLast) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  builder.SetBootMode(BOOT_ON_S4_RESUME)
      .AddGuidHob(kPlatformInfo, data)
      .AddResourceDescriptor(EFI_RESOURCE_SYSTEM_MEMORY, EFI_RESOURCE_ATTRIBUTE_PRESENT,
                             0x80000000, 0x40000000)
      .AddMemoryAllocation(0x80000000, 0x10000, EfiBootServicesData,
                           gEfiHobMemoryAllocStackGuid)
      .AddCpu(48, 16)
      .AddFirmwareVolume(0x1000000, 0x200000)
      .AddFirmwareVolume2(0x1200000, 0x100000, kFvName, kPlatformInfo)
      .AddGuidHob(kPlatformInfo, {});
  // Seven were added; the PHIT and the end-of-list HOB exist just in the built list.
  EXPECT_EQ(builder.count(), 7u);
  EFI_PHYSICAL_ADDRESS list = builder.Build();
  ASSERT_EQ(list % 8, 0u);

  // Each offset is the one before plus that HOB's length: 56 + 32 = 88, 88 + 48 = 136, and so on
  // to 280 + 24 = 304. The end-of-list HOB adds 8, which gives the 312 bytes checked below. A
  // change in one length moves every later offset, here and in the casts further down.
  EXPECT_THAT(Layout(list),
              ElementsAre(Seen{EFI_HOB_TYPE_HANDOFF, 56, 0},
                          Seen{EFI_HOB_TYPE_GUID_EXTENSION, 32, 56},  // 24 + 5, padded
                          Seen{EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 48, 88},
                          Seen{EFI_HOB_TYPE_MEMORY_ALLOCATION, 48, 136},
                          Seen{EFI_HOB_TYPE_CPU, 16, 184},
                          Seen{EFI_HOB_TYPE_FV, 24, 200},
                          Seen{EFI_HOB_TYPE_FV2, 56, 224},
                          Seen{EFI_HOB_TYPE_GUID_EXTENSION, 24, 280},
                          Seen{EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 304}));
  // Still the same after Build, because building leaves the added HOBs in place.
  EXPECT_EQ(builder.ListSize(), 312u);

  const auto* phit = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  EXPECT_EQ(phit->Version, EFI_HOB_HANDOFF_TABLE_VERSION);
  EXPECT_EQ(phit->BootMode, static_cast<EFI_BOOT_MODE>(BOOT_ON_S4_RESUME));
  EXPECT_EQ(phit->EfiMemoryBottom, list);
  EXPECT_EQ(phit->EfiMemoryTop, list + 312);
  EXPECT_EQ(phit->EfiEndOfHobList, list + 304);
  EXPECT_EQ(phit->EfiFreeMemoryBottom, list + 312);

  const auto* guid_hob = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(list + 56);
  EXPECT_EQ(std::memcmp(&guid_hob->Name, &kPlatformInfo, sizeof(EFI_GUID)), 0);
  // The payload starts right after the 24 bytes of header and name, at list + 80, and runs for 8
  // bytes up to the next HOB at 88.
  const auto* payload = reinterpret_cast<const uint8_t*>(guid_hob + 1);
  EXPECT_THAT(std::vector<uint8_t>(payload, payload + 8), ElementsAre(1, 2, 3, 4, 5, 0, 0, 0))
      << "the data, then zero padding";

  const auto* resource = reinterpret_cast<const EFI_HOB_RESOURCE_DESCRIPTOR*>(list + 88);
  EXPECT_EQ(resource->PhysicalStart, 0x80000000u);
  EXPECT_EQ(resource->ResourceLength, 0x40000000u);
  const auto* allocation = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>(list + 136);
  EXPECT_EQ(allocation->AllocDescriptor.MemoryType, EfiBootServicesData);
  EXPECT_EQ(std::memcmp(&allocation->AllocDescriptor.Name, &gEfiHobMemoryAllocStackGuid,
                        sizeof(EFI_GUID)),
            0);
  const auto* cpu = reinterpret_cast<const EFI_HOB_CPU*>(list + 184);
  EXPECT_EQ(cpu->SizeOfMemorySpace, 48);
  EXPECT_EQ(cpu->SizeOfIoSpace, 16);
  const auto* fv2 = reinterpret_cast<const EFI_HOB_FIRMWARE_VOLUME2*>(list + 224);
  EXPECT_EQ(fv2->BaseAddress, 0x1200000u);
  EXPECT_EQ(std::memcmp(&fv2->FvName, &kFvName, sizeof(EFI_GUID)), 0);
}

// Without any added HOB the end-of-list HOB directly follows the 56-byte PHIT, and the boot mode
// is the builder's default.
TEST_F(HobListBuilderTest, AnEmptyListIsThePhitAndTheEnd) {
  EFI_PHYSICAL_ADDRESS list = builder.Build();
  EXPECT_THAT(Layout(list), ElementsAre(Seen{EFI_HOB_TYPE_HANDOFF, 56, 0},
                                        Seen{EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 56}));
  const auto* phit = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  EXPECT_EQ(phit->BootMode, static_cast<EFI_BOOT_MODE>(BOOT_WITH_FULL_CONFIGURATION));
}

// The first list keeps its three HOBs (PHIT, CPU, end) after the second is built with four, so a
// later Build neither moves nor rewrites an earlier list.
TEST_F(HobListBuilderTest, RebuildingMakesANewListAndKeepsTheOldOne) {
  builder.AddCpu(48, 0);
  EFI_PHYSICAL_ADDRESS first = builder.Build();
  builder.AddFirmwareVolume(0x1000, 0x1000);
  EFI_PHYSICAL_ADDRESS second = builder.Build();
  EXPECT_NE(first, second);
  EXPECT_EQ(Layout(first).size(), 3u);
  EXPECT_EQ(Layout(second).size(), 4u);

  const Allocation* memory = machine.memory().Find(second);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->owner, kCoreImage);
  // At least, not exactly, the list size: the test leaves the allocator free to record a larger
  // block.
  EXPECT_GE(memory->size, builder.ListSize());
}

// Uses a builder of its own in an inner scope, since the fixture's builder outlives the test body.
// Two builds without any HOB still make two allocations, and both are gone after the scope.
TEST_F(HobListBuilderTest, TheBuilderFreesItsListsWhenItGoes) {
  size_t before = machine.memory().Live().size();
  {
    HobListBuilder scoped(machine);
    scoped.Build();
    scoped.Build();
    EXPECT_EQ(machine.memory().Live().size(), before + 2);
  }
  EXPECT_EQ(machine.memory().Live().size(), before);
}

// The GUID HOB has 24 bytes before its data, so 65528 - 24 = 65504 data bytes fill the longest HOB
// exactly. One byte more makes 65529, which rounds up to 65536 and is refused. The count of 1
// shows that the refused HOB was not added.
TEST_F(HobListBuilderTest, AHobLongerThanItsLengthFieldIsRefused) {
  std::vector<uint8_t> largest(0xFFF8 - sizeof(EFI_HOB_GUID_TYPE));
  EXPECT_NO_THROW(builder.AddGuidHob(kPlatformInfo, largest));
  largest.push_back(0);
  EXPECT_THROW(builder.AddGuidHob(kPlatformInfo, largest), std::length_error);
  EXPECT_EQ(builder.count(), 1u);
}

}  // namespace
}  // namespace host::dxe
