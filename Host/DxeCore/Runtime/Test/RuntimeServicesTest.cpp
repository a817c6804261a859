// The table itself, ResetSystem, the services the model does not provide,
// and which instance the services act on.

#include <gtest/gtest.h>

#include <Library/BaseLib.h>

#include "Host/DxeCore/Runtime/Test/RuntimeFixture.h"

namespace host::dxe::testing {
namespace {

using RuntimeServicesTest = RuntimeTest;

TEST_F(RuntimeServicesTest, TheTableHasItsHeaderAndEveryService) {
  EXPECT_EQ(rt->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  EXPECT_EQ(rt->Hdr.Revision, EFI_2_70_SYSTEM_TABLE_REVISION);
  EXPECT_EQ(rt->Hdr.HeaderSize, sizeof(EFI_RUNTIME_SERVICES));
  EXPECT_EQ(rt->Hdr.Reserved, 0u);
  // The header's CRC is defined over the table with the CRC32 field itself zero, so it is
  // recomputed on a copy to leave the live table intact.
  EFI_RUNTIME_SERVICES copy = *rt;
  copy.Hdr.CRC32 = 0;
  EXPECT_EQ(rt->Hdr.CRC32, CalculateCrc32(&copy, sizeof(copy)));

  // Reads everything after the header as an array of pointers, starting at GetTime, the first
  // service. The division by 8 relies on 64-bit pointers and on the table holding nothing but
  // pointers after its header.
  const void* const* members = reinterpret_cast<const void* const*>(&rt->GetTime);
  for (size_t i = 0; i < (sizeof(EFI_RUNTIME_SERVICES) - sizeof(EFI_TABLE_HEADER)) / 8; ++i) {
    EXPECT_NE(members[i], nullptr) << "member " << i;
  }
  const Allocation* memory = core.machine().memory().Find(reinterpret_cast<uint64_t>(rt));
  ASSERT_NE(memory, nullptr) << "the table is not at a physical address of the machine";
  EXPECT_EQ(memory->owner, kCoreImage);
}

TEST_F(RuntimeServicesTest, ResetSystemEndsTheBootAndRecordsTheCall) {
  ASSERT_EQ(Set(u"Before", kVendorA, kNvBs, Bytes("x")), EFI_SUCCESS);
  // Taken after a write, so the comparison at the end is made on a store that has something in it.
  std::vector<uint8_t> before = store.Serialize();
  // The running image is what the record stores as the caller; its name is what appears in
  // brackets in the detail text.
  core.SetRunningImage(3);
  core.NameImage(3, "PlatformResetDxe");

  try {
    rt->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
    // ResetSystem has no status to return and must leave by throwing BootEnded, so reaching this
    // line is itself the failure.
    FAIL() << "ResetSystem returned";
  } catch (const BootEnded& ended) {
    EXPECT_EQ(ended.reason, BootEndReason::kResetSystem);
    EXPECT_EQ(ended.detail, "EfiResetWarm, status 0x0 (PlatformResetDxe)");
  }
  ASSERT_TRUE(services.last_reset().has_value());
  EXPECT_EQ(services.last_reset()->type, EfiResetWarm);
  EXPECT_EQ(services.last_reset()->status, EFI_SUCCESS);
  EXPECT_TRUE(services.last_reset()->data.empty());
  EXPECT_EQ(services.last_reset()->caller, 3u);
  EXPECT_EQ(store.Serialize(), before) << "a reset writes nothing";
}

TEST_F(RuntimeServicesTest, PlatformSpecificResetKeepsItsDataAndReason) {
  // ResetData: a NUL-terminated string, then the GUID naming the reset.
  std::vector<uint8_t> data;
  // Spells the text as little-endian 16-bit units, low byte first. The high byte can be a constant
  // 0 because the text is ASCII.
  for (char16_t unit : std::u16string(u"Capsule update")) {
    data.push_back(static_cast<uint8_t>(unit));
    data.push_back(0);
  }
  data.insert(data.end(), {0, 0});
  // The GUID follows directly after the NUL, so the buffer is 28 bytes of text, 2 of NUL and 16 of
  // GUID: 46 in all, and the record must keep all of them.
  const uint8_t* guid = reinterpret_cast<const uint8_t*>(&kVendorB);
  data.insert(data.end(), guid, guid + sizeof(EFI_GUID));

  // The inner handler checks the detail text and rethrows, because EXPECT_THROW only sees an
  // exception that leaves the block. The status text is EFI_DEVICE_ERROR, error code 7 with the
  // top bit set, and the caller is the core since no image was made current.
  EXPECT_THROW(
      {
        try {
          rt->ResetSystem(EfiResetPlatformSpecific, EFI_DEVICE_ERROR, data.size(), data.data());
        } catch (const BootEnded& ended) {
          EXPECT_EQ(ended.detail,
                    "EfiResetPlatformSpecific, status 0x8000000000000007: Capsule update (core)");
          throw;
        }
      },
      BootEnded);
  EXPECT_EQ(services.last_reset()->data, data);
  EXPECT_EQ(services.last_reset()->status, EFI_DEVICE_ERROR);
}

TEST_F(RuntimeServicesTest, AnUndefinedResetTypeIsMisuseButStillResets) {
  EXPECT_THROW(rt->ResetSystem(static_cast<EFI_RESET_TYPE>(9), EFI_SUCCESS, 0, nullptr),
               BootEnded);
  // Taking the fault both checks it and removes it; left in place, it would make TearDown fail the
  // test.
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
  EXPECT_EQ(services.last_reset()->type, static_cast<EFI_RESET_TYPE>(9));
}

TEST_F(RuntimeServicesTest, ServicesTheModelLacksAreUnsupportedFaults) {
  EXPECT_EQ(rt->SetVirtualAddressMap(0, sizeof(EFI_MEMORY_DESCRIPTOR), 1, nullptr),
            EFI_UNSUPPORTED);
  VOID* pointer = nullptr;
  EXPECT_EQ(rt->ConvertPointer(0, &pointer), EFI_UNSUPPORTED);
  EXPECT_EQ(rt->UpdateCapsule(nullptr, 0, 0), EFI_UNSUPPORTED);
  UINT64 maximum = 0;
  EFI_RESET_TYPE type = EfiResetCold;
  EXPECT_EQ(rt->QueryCapsuleCapabilities(nullptr, 0, &maximum, &type), EFI_UNSUPPORTED);
  // One fault for each of the four calls above. They are taken before the wakeup timer calls, so a
  // fault from those would remain and be reported by TearDown.
  EXPECT_EQ(TakeFaults(FaultKind::kUnsupported), 4u);

  // A platform without a wakeup timer answers this way: no fault.
  BOOLEAN enabled = FALSE;
  BOOLEAN pending = FALSE;
  EFI_TIME time{};
  EXPECT_EQ(rt->GetWakeupTime(&enabled, &pending, &time), EFI_UNSUPPORTED);
  EXPECT_EQ(rt->SetWakeupTime(FALSE, nullptr), EFI_UNSUPPORTED);
}

TEST_F(RuntimeServicesTest, TheHighMonotonicCountGrowsByOne) {
  UINT32 first = 0;
  UINT32 second = 0;
  ASSERT_EQ(rt->GetNextHighMonotonicCount(&first), EFI_SUCCESS);
  ASSERT_EQ(rt->GetNextHighMonotonicCount(&second), EFI_SUCCESS);
  // Only the step between two calls is checked, so the test does not depend on where the count
  // starts.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(rt->GetNextHighMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(RuntimeServicesTest, TheServicesActOnTheNewestInstance) {
  VariableStore other_store;
  {
    // The table entries are static functions that look up Current(), so a call through the outer
    // table, as Set makes it, reaches the inner instance and its store. The inner scope ends that
    // instance, after which the outer one must be current again.
    RuntimeServices inner(core, other_store, rtc);
    EXPECT_EQ(&RuntimeServices::Current(), &inner);
    ASSERT_EQ(Set(u"Inner", kVendorA, kBs, Bytes("i")), EFI_SUCCESS)
        << "through the outer table, on the inner instance";
  }
  EXPECT_EQ(&RuntimeServices::Current(), &services);
  // The variable outlives the inner services because it sits in other_store, declared outside the
  // scope.
  EXPECT_NE(other_store.Find(u"Inner", kVendorA), nullptr);
  EXPECT_EQ(store.Find(u"Inner", kVendorA), nullptr);
}

}  // namespace
}  // namespace host::dxe::testing
