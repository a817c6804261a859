// The warning window: OemConfig1 byte 218 in range is taken, out of range
// is repaired to 90 and written back with the size and attributes read, and
// an OemConfig1 that cannot be read (or does not hold the byte) gives 90
// without a write.

#include <gtest/gtest.h>

#include <OemSetupVariables.h>

#include "TrustExpiryDxe.h"
#include "TrustExpiryFixture.h"

namespace trust_expiry_test {
namespace {

size_t OemConfig1Writes(host::dxe::DxeCore& core) {
  size_t writes = 0;
  for (const auto& write : core.runtime().VariableWrites()) writes += write.name == OEM_CONFIG1_NAME ? 1 : 0;
  return writes;
}

TEST_F(TrustExpiryTest, AWindowInRangeIsTakenAndOneOutsideIsRepaired) {
  struct Case {
    uint8_t stored;
    size_t size;
    uint32_t attributes;
    UINT8 window;
    bool repaired;
  };
  const Case cases[] = {
      {7, 1024, 7, 7, false},    {180, 1024, 7, 180, false}, {30, 300, 3, 30, false},
      {6, 1024, 7, 90, true},    {181, 1024, 7, 90, true},   {200, 1024, 7, 90, true},
      {0, 1024, 7, 90, true},    {200, 300, 3, 90, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 218 = " << int(c.stored) << ", " << c.size << " bytes");
    PutOemConfig1(c.stored, c.size, c.attributes);
    size_t writes = OemConfig1Writes(core());
    EXPECT_EQ(GetCertWarningDays(), c.window);
    EXPECT_EQ(OemConfig1Writes(core()) - writes, c.repaired ? 1u : 0u);
    const host::dxe::StoredVariable* stored = variables().Find(OEM_CONFIG1_NAME, gOemConfig1Guid);
    EXPECT_EQ(stored->data.size(), c.size) << "written back with the size read";
    EXPECT_EQ(stored->attributes, c.attributes) << "and the attributes read";
    EXPECT_EQ(stored->data[OEM_CONFIG1_CERTIFICATE_WARNING_TIME], c.repaired ? 90 : c.stored);
  }
}

TEST_F(TrustExpiryTest, AnUnreadableOemConfig1GivesTheDefaultWithoutAWrite) {
  // Absent; failing to read; larger than the record; too short for byte 218.
  EXPECT_EQ(GetCertWarningDays(), 90);
  PutOemConfig1(200);
  variables().FailNext(OEM_CONFIG1_NAME, gOemConfig1Guid, host::dxe::VariableStore::Access::kRead, EFI_DEVICE_ERROR);
  EXPECT_EQ(GetCertWarningDays(), 90);
  PutOemConfig1(200, 1025);
  EXPECT_EQ(GetCertWarningDays(), 90);
  PutOemConfig1(0, 100);
  EXPECT_EQ(GetCertWarningDays(), 90);
  EXPECT_EQ(OemConfig1Writes(core()), 0u);
}

TEST_F(TrustExpiryTest, AFailedRepairIsLoggedAndTheDefaultHolds) {
  PutOemConfig1(200);
  variables().FailNext(OEM_CONFIG1_NAME, gOemConfig1Guid, host::dxe::VariableStore::Access::kWrite,
                       EFI_WRITE_PROTECTED);
  EXPECT_EQ(GetCertWarningDays(), 90);
  EXPECT_TRUE(Printed("SetVariable failed. Status:Write Protected")) << Serial();
}

}  // namespace
}  // namespace trust_expiry_test
