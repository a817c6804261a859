// The wired core running real driver images: the system table they see,
// variables through the runtime services, a reset, ExitBootServices.

#include <Guid/EventGroup.h>
#include <Guid/HobList.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Host/DxeCore/Test/TestBoot.h"
#include "Tests/Images/ImageTest.h"

namespace host::dxe {
namespace {

using Boot = testing::TestBoot;

// Each test builds its own Boot on the fixture's store and clock, which outlive it, so what a
// driver writes as a variable can be read afterwards and is seen by the next boot.
class DxeCoreTest : public ::testing::Test {
 protected:
  uint64_t Counter(const char16_t* name) {
    const StoredVariable* v = variables.Find(name, gImageTestGuid);
    // A missing record or one of the wrong size reads as 0, which no test expects, so either one
    // fails the check.
    if (v == nullptr || v->data.size() != sizeof(IMAGE_TEST_COUNTER)) return 0;
    IMAGE_TEST_COUNTER record;
    std::memcpy(&record, v->data.data(), sizeof(record));
    return record.Value;
  }
  VariableStore variables;
  std::unique_ptr<RealTimeClock> rtc;
};

TEST_F(DxeCoreTest, SystemTableCarriesEveryServiceAndTable) {
  Boot boot(variables, rtc, 1);
  EFI_SYSTEM_TABLE* st = boot.core->system_table();
  EXPECT_EQ(st->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(st->BootServices, boot.core->boot().table());
  EXPECT_EQ(st->RuntimeServices, boot.core->runtime().table());
  EXPECT_NE(st->ConOut, nullptr);
  EXPECT_NE(st->ConIn, nullptr);
  bool hob_list = false;
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
    // The flag gathers over all entries, so the table's place in the list does not matter.
    hob_list |= SameGuid(st->ConfigurationTable[i].VendorGuid, gEfiHobListGuid);
  }
  EXPECT_TRUE(hob_list);
  EXPECT_GE(st->NumberOfTableEntries, 4u) << "HOB list, DXE services, ACPI, SMBIOS";
}

TEST_F(DxeCoreTest, ImagesKeepTheirOwnGlobalsAndStartFreshEachBoot) {
  for (int number = 1; number <= 2; ++number) {
    Boot boot(variables, rtc, number);
    EXPECT_EQ(boot.core->Dispatch("CounterATestDxe"), EFI_SUCCESS);
    EXPECT_EQ(boot.core->Dispatch("CounterBTestDxe"), EFI_SUCCESS);
    EXPECT_EQ(Counter(u"CounterA"), 1u) << "boot " << number;
    // If B shared A's global this would be 2, and so would both counters in boot 2 if globals
    // outlived a boot.
    EXPECT_EQ(Counter(u"CounterB"), 1u) << "boot " << number;
    EXPECT_NE(boot.uart->Transmitted().find("CounterATestDxe: counter 1"), std::string::npos);
    EXPECT_EQ(boot.core->Dispatch("NoSuchDxe"), EFI_NOT_FOUND);
  }
}

TEST_F(DxeCoreTest, ResetEndsTheBootAndVariablesSurviveIt) {
  {
    Boot boot(variables, rtc, 1);
    // A reset does not return to the driver: BootEnded unwinds out of Dispatch.
    EXPECT_THROW(boot.core->Dispatch("ResetOnceTestDxe"), BootEnded);
    ASSERT_TRUE(boot.core->runtime().last_reset().has_value());
    EXPECT_EQ(boot.core->runtime().last_reset()->type, EfiResetCold);
  }
  {
    // The first Boot is destroyed by its scope before this one opens the same store.
    Boot boot(variables, rtc, 2);
    EXPECT_EQ(boot.core->Dispatch("ResetOnceTestDxe"), EFI_SUCCESS);
    // The reset record belongs to one boot, so it starts empty again.
    EXPECT_FALSE(boot.core->runtime().last_reset().has_value());
    EXPECT_NE(boot.uart->Transmitted().find("boot 2, entry 1 of this image"), std::string::npos);
  }
}

TEST_F(DxeCoreTest, ExitBootServicesEndsBootServicesAndRecordsHoldings) {
  Boot boot(variables, rtc, 1);
  ASSERT_EQ(boot.core->Dispatch("CounterATestDxe"), EFI_SUCCESS);
  boot.core->boot().SignalEventGroup(gEfiEventReadyToBootGuid);
  EXPECT_EQ(boot.core->boot().ExitBootServices(boot.core->image_handle()), EFI_SUCCESS);
  EXPECT_TRUE(boot.core->BootServicesEnded());
  // Image names can still be looked up after boot services have ended; the first dispatched image
  // has id 1.
  EXPECT_EQ(boot.core->ImageName(1), "CounterATestDxe");
}

}  // namespace
}  // namespace host::dxe
