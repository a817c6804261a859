// HobLib walking a list built by the DXE core model's builder and handed
// over in a system table, as an image's constructor receives it: type and
// GUID lookups, the boot mode, and corrupt lengths ending the walk.

#include <gtest/gtest.h>

#include <ostream>

#include <Guid/HobList.h>
#include <Library/HobLib.h>

#include <cstring>
#include <string>

#include "Host/DxeCore/Hob/HobListBuilder.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/MachineTest.h"

namespace {

// GUID HOBs carry kGuidA twice and kGuidB once, so a lookup by name can be told apart from a
// lookup by type.
constexpr EFI_GUID kGuidA = {0x0A4F2E61, 0x1D2B, 0x4C8E,
                             {0x9B, 0x3D, 0x71, 0x02, 0xAE, 0x55, 0x64, 0x10}};
constexpr EFI_GUID kGuidB = {0x0B7C11D4, 0x6E50, 0x42A1,
                             {0x8F, 0x0C, 0x3B, 0x9D, 0x27, 0xE4, 0x18, 0x6A}};
// Names the configuration table entry that is not the HOB list. No HOB carries this GUID, so it
// also serves as a search that must fail.
constexpr EFI_GUID kOtherTable = {0x8868E871, 0xE4F1, 0x11D3,
                                  {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

// Offsets of the HOBs in the fixture's list.
constexpr size_t kFirstA = 56;
// An offset is the previous one plus the length of the HOB there. The handoff table takes 56
// bytes; the first GUID HOB takes 8 for the header, 16 for the name and 3 of data padded to 8, so
// the resource HOB starts at 56 + 32 = 88. Its 48 bytes lead to 136.
constexpr size_t kResource = 88;
constexpr size_t kGuidBHob = 136;
constexpr size_t kSecondA = 176;
constexpr size_t kAllocation = 208;
// The allocation HOB (48 bytes), the CPU HOB (16) and the firmware volume HOB (24) follow 208,
// which puts the end-of-list HOB at 296.
constexpr size_t kEnd = 296;

// The length leaves out the terminating NUL, so "one" becomes 3 bytes of HOB data and needs
// padding.
std::span<const uint8_t> Text(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

// Builds a fresh list for each test and runs the library's constructor on it. Tests then walk the
// list as built, or patch it in place through list and tables.
class HobLibTest : public host::testing::MachineTest {
 protected:
  void SetUp() override {
    const uint8_t sixteen[16] = {0xB0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xBF};
    // The order of these calls fixes the offset constants above. The kGuidB HOB stands between the
    // two kGuidA HOBs so that a search by name has to step over a HOB of the same type.
    builder.SetBootMode(BOOT_ON_FLASH_UPDATE)
        .AddGuidHob(kGuidA, Text("one"))
        .AddResourceDescriptor(EFI_RESOURCE_SYSTEM_MEMORY, EFI_RESOURCE_ATTRIBUTE_PRESENT,
                               0x80000000, 0x80000000)
        .AddGuidHob(kGuidB, sixteen)
        .AddGuidHob(kGuidA, Text("two!"))
        .AddMemoryAllocation(0x80000000, 0x100000, EfiBootServicesData)
        .AddCpu(48, 0)
        .AddFirmwareVolume(0x1000000, 0x100000);
    list = reinterpret_cast<UINT8*>(builder.Build());
    // Stops the test when the layout differs from the offsets: 296 plus the 8-byte end HOB makes
    // 304.
    ASSERT_EQ(builder.ListSize(), kEnd + 8);

    // The HOB list is the second entry, so the constructor has to compare GUIDs; taking the first
    // entry would give it a wrong pointer.
    tables[0] = {kOtherTable, &tables};
    tables[1] = {gEfiHobListGuid, list};
    system_table.NumberOfTableEntries = 2;
    system_table.ConfigurationTable = tables;
    ASSERT_EQ(HobLibConstructor(nullptr, &system_table), EFI_SUCCESS);
    // Tests search the captured output for messages, so text printed during the setup must not
    // count.
    host::testing::ClearCapturedSerialOutput();
  }

  // Changes the length field and nothing else. The HOBs stay where they are, so writing the old
  // length back repairs the list.
  void SetLength(size_t offset, UINT16 length) {
    reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(list + offset)->HobLength = length;
  }

  host::dxe::HobListBuilder builder{machine};
  UINT8* list = nullptr;
  // system_table points at this array, so a test can edit an entry and run the constructor again
  // without touching the system table.
  EFI_CONFIGURATION_TABLE tables[2] = {};
  EFI_SYSTEM_TABLE system_table = {};
};

TEST_F(HobLibTest, TheConstructorKeepsTheListOfTheConfigurationTable) {
  EXPECT_EQ(GetHobList(), list);
  EXPECT_EQ(GetBootModeHob(), static_cast<EFI_BOOT_MODE>(BOOT_ON_FLASH_UPDATE));
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_HANDOFF), list);
}

TEST_F(HobLibTest, TypeWalksFindEachHobOfTheType) {
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR), list + kResource);
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_MEMORY_ALLOCATION), list + kAllocation);
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_FV2), nullptr) << "no such HOB";
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_END_OF_HOB_LIST), nullptr) << "the end is no match";
  // The list does hold a CPU HOB: a null start ends the search and does not mean the start of the
  // list.
  EXPECT_EQ(GetNextHob(EFI_HOB_TYPE_CPU, nullptr), nullptr);

  std::vector<UINT8*> guid_hobs;
  // GetNextHob also tests the HOB it starts from, so the step passes GET_NEXT_HOB to avoid finding
  // the same one again. The limit of 10 ends the loop should the walk stop advancing.
  for (EFI_PEI_HOB_POINTERS Hob = {.Raw = (UINT8*)GetFirstHob(EFI_HOB_TYPE_GUID_EXTENSION)};
       Hob.Raw != nullptr && guid_hobs.size() < 10;
       Hob.Raw = (UINT8*)GetNextHob(EFI_HOB_TYPE_GUID_EXTENSION, GET_NEXT_HOB(Hob))) {
    guid_hobs.push_back(Hob.Raw);
  }
  EXPECT_EQ(guid_hobs, (std::vector<UINT8*>{list + kFirstA, list + kGuidBHob, list + kSecondA}));
  EXPECT_EQ(GetNextHob(EFI_HOB_TYPE_GUID_EXTENSION, list + kFirstA), list + kFirstA)
      << "the start itself matches";
}

TEST_F(HobLibTest, GuidWalksFindEachHobOfTheNameWithItsData) {
  VOID* first = GetFirstGuidHob(&kGuidA);
  ASSERT_EQ(first, list + kFirstA);
  EXPECT_EQ(std::memcmp(GET_GUID_HOB_DATA(first), "one", 3), 0);
  EXPECT_EQ(GET_GUID_HOB_DATA_SIZE(first), 8) << "3 bytes padded to the HOB's 8-byte length";

  EFI_PEI_HOB_POINTERS second;
  // The search starts at the resource HOB at 88, passes the kGuidB HOB at 136 and matches at 176.
  second.Raw = (UINT8*)GetNextGuidHob(&kGuidA, GET_NEXT_HOB(first));
  ASSERT_EQ(second.Raw, list + kSecondA);
  EXPECT_EQ(std::memcmp(GET_GUID_HOB_DATA(second), "two!", 4), 0);
  EXPECT_EQ(GetNextGuidHob(&kGuidA, GET_NEXT_HOB(second)), nullptr);

  VOID* b = GetFirstGuidHob(&kGuidB);
  ASSERT_EQ(b, list + kGuidBHob);
  // 16 bytes are a multiple of 8 already, so nothing is padded: 40 bytes of HOB less 24 for header
  // and name.
  ASSERT_EQ(GET_GUID_HOB_DATA_SIZE(b), 16);
  EXPECT_EQ(static_cast<UINT8*>(GET_GUID_HOB_DATA(b))[15], 0xBF);

  EXPECT_EQ(GetFirstGuidHob(&kOtherTable), nullptr);
  EXPECT_EQ(GetFirstGuidHob(nullptr), nullptr);
}

// A HOB in the middle of the list given a length a sound list never has.
struct Corruption {
  // Doubles as the suffix of the generated test name, so it may hold only characters that
  // GoogleTest accepts there.
  const char* what;
  size_t offset;
  UINT16 length;
  bool without_end_bound;  // the handoff table does not say where the list ends
};

// Test names and failure messages show the case by its name.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.what; }

class HobLibCorruptionTest : public HobLibTest,
                             public ::testing::WithParamInterface<Corruption> {};

// Damages one HOB between the two kGuidA HOBs. The second one stays intact behind the damage, so a
// walk that got past the bad length could still return it.
TEST_P(HobLibCorruptionTest, EndsTheWalkAtTheBadHob) {
  const Corruption& c = GetParam();
  SetLength(c.offset, c.length);
  if (c.without_end_bound) {
    // With no end address to compare against, the bad length has to be noticed from its own value.
    reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(list)->EfiEndOfHobList = 0;
  }
  ASSERT_EQ(HobLibConstructor(nullptr, &system_table), EFI_SUCCESS);

  EXPECT_EQ(GetFirstGuidHob(&kGuidA), list + kFirstA) << "HOBs before it are still found";
  // Offset 88 lies behind the first match and at or before the damaged HOB in all cases, so the
  // bad HOB is on the path.
  EXPECT_EQ(GetNextGuidHob(&kGuidA, list + kResource), nullptr);
  EXPECT_NE(host::testing::CapturedSerialOutput().find("has a bad length"), std::string::npos)
      << host::testing::CapturedSerialOutput();
}

// A sound kGuidB HOB has 40 bytes and a sound resource HOB 48, so 44 and 52 are each off by 4. The
// length 16 is a multiple of 8, yet smaller than the 24 bytes of header and name.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HobLibCorruptionTest,
    ::testing::Values(Corruption{"Zero", kGuidBHob, 0, false},
                      Corruption{"ZeroWithoutEndBound", kGuidBHob, 0, true},
                      Corruption{"NotAMultipleOf8", kGuidBHob, 44, false},
                      Corruption{"NotAMultipleOf8WithoutEndBound", kResource, 52, true},
                      Corruption{"GuidHobShorterThanItsName", kGuidBHob, 16, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HobLibTest, AJumpPastTheEndHobIsCaughtByTheHandoffTable) {
  // A copy of the list with a GUID HOB of the searched name right after its
  // end-of-list HOB: a walk that jumps over the end would find it.
  alignas(8) UINT8 copy[kEnd + 8 + sizeof(EFI_HOB_GUID_TYPE) + 8] = {};
  std::memcpy(copy, list, kEnd + 8);
  // The copied field still holds the end address of the original list and has to be moved to the
  // copy.
  reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(copy)->EfiEndOfHobList = (UINTN)(copy + kEnd);
  EFI_HOB_GUID_TYPE beyond = {{EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE), 0}, kGuidA};
  std::memcpy(copy + kEnd + 8, &beyond, sizeof(beyond));
  // A second end HOB closes the buffer, so even a walk that escapes the list stops inside it.
  EFI_HOB_GENERIC_HEADER end = {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 0};
  std::memcpy(copy + kEnd + 8 + sizeof(beyond), &end, sizeof(end));
  // The length becomes 304 - 136 = 168, a multiple of 8 and above 24, so it looks sound by itself.
  // It leads straight to the extra GUID HOB at 304, and just the end address in the handoff table
  // shows that it goes too far.
  reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(copy + kGuidBHob)->HobLength =
      static_cast<UINT16>(kEnd + 8 - kGuidBHob);
  tables[1].VendorTable = copy;
  ASSERT_EQ(HobLibConstructor(nullptr, &system_table), EFI_SUCCESS);

  EXPECT_EQ(GetFirstGuidHob(&kGuidA), copy + kFirstA);
  EXPECT_EQ(GetNextGuidHob(&kGuidA, copy + kResource), nullptr);
  EXPECT_NE(host::testing::CapturedSerialOutput().find("has a bad length"), std::string::npos);
}

TEST_F(HobLibTest, ACorruptHobEndsTypeWalksToo) {
  // No constructor call follows either change: the walk reads lengths from the list each time.
  // With 0 the search stops at 88, before the allocation HOB at 208; with the true 48 it gets
  // there.
  SetLength(kResource, 0);
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_MEMORY_ALLOCATION), nullptr);
  SetLength(kResource, 48);
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_MEMORY_ALLOCATION), list + kAllocation);
}

TEST_F(HobLibTest, WithoutAListTheWalksFindNothing) {
  // Renaming the entry leaves the table without a HOB list. The constructor must then also drop
  // the list it kept in SetUp, or the lookups below would still find HOBs.
  tables[1].VendorGuid = kOtherTable;
  EXPECT_EQ(HobLibConstructor(nullptr, &system_table), EFI_NOT_FOUND);
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_HANDOFF), nullptr);
  EXPECT_EQ(GetFirstGuidHob(&kGuidA), nullptr);
  EXPECT_EQ(GetBootModeHob(), static_cast<EFI_BOOT_MODE>(BOOT_WITH_FULL_CONFIGURATION));
  EXPECT_NE(host::testing::CapturedSerialOutput().find("ASSERT"), std::string::npos)
      << "reading HOBs without a list is a mistake worth telling";
  EXPECT_EQ(HobLibConstructor(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
