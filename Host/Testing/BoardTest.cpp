/*
 * Takes a board through the boots of one test. Each boot is started first and the firmware's table
 * pointers are set from its core afterwards. Each ends in a fixed order: release the core, check
 * the faults, end the boot.
 */
#include "Host/Testing/BoardTest.h"

#include <Library/DxeServicesTableLib.h>
#include <Library/HobLib.h>
#include <Library/PcdLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Host/Board/PartsTable.h"

namespace host::testing {

BoardTest::BoardTest(Spec spec) : text_(std::move(spec.board)), board_(board::MakeBoardParts(spec.parts)) {}

BoardTest::~BoardTest() = default;

void BoardTest::SetUp() {
  board_.LoadText(text_, "test board");
  board_.StartBoot(board::ResetKind::kPowerOn);
  PointFirmwareAtCore();
}

void BoardTest::TearDown() {
  // With no boot running there is no core to release.
  if (!board_.booting()) return;
  board_.ReleaseCore();
  // Checked after the release, so faults caused by releasing the core count as well.
  ExpectNoFaults();
  board_.EndBoot();
}

void BoardTest::Reboot(board::ResetKind reset) {
  board_.ReleaseCore();
  ExpectNoFaults();
  board_.EndBoot();
  board_.StartBoot(reset);
  PointFirmwareAtCore();
}

void BoardTest::ExpectNoFaults() {
  for (const Fault& fault : machine().faults().All()) {
    ADD_FAILURE() << "unexpected machine fault: " << Describe(fault);
  }
  machine().faults().Clear();
}

void BoardTest::PointFirmwareAtCore() {
  EFI_HANDLE image = core().image_handle();
  EFI_SYSTEM_TABLE* table = core().system_table();
  // A failed ASSERT_EQ leaves only this function: later constructors are skipped, but a test that
  // called Reboot carries on.
  ASSERT_EQ(UefiBootServicesTableLibConstructor(image, table), EFI_SUCCESS);
  ASSERT_EQ(UefiRuntimeServicesTableLibConstructor(image, table), EFI_SUCCESS);
  ASSERT_EQ(DxeServicesTableLibConstructor(image, table), EFI_SUCCESS);
  ASSERT_EQ(HobLibConstructor(image, table), EFI_SUCCESS);
  ASSERT_EQ(PcdLibConstructor(image, table), EFI_SUCCESS);
}

}  // namespace host::testing
