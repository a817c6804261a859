/*
 * Runs the library constructor by hand on a system table built for each case, then checks both the
 * returned status and the global gDS. As gDS outlives a case, it is set to a wrong non-null
 * pointer before each call, so a null result proves that the constructor cleared it.
 */
#include <PiDxe.h>

#include <Guid/DxeServices.h>
#include <Guid/HobList.h>
#include <Library/DxeServicesTableLib.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DxeServicesTableLibTest, FindsTheTableAmongTheOthersOrLeavesGdsNull) {
  DXE_SERVICES Services = {};
  Services.Hdr.Signature = DXE_SERVICES_SIGNATURE;
  int OtherTable = 0;
  // Any address will do, as the constructor ignores the handle.
  EFI_HANDLE ImageHandle = &OtherTable;

  struct Case {
    const char *Name;
    std::vector<EFI_CONFIGURATION_TABLE> Tables;
    EFI_STATUS Status;
    DXE_SERVICES *Found;
  } const Cases[] = {
      {"last of several",
       {{gEfiHobListGuid, &OtherTable}, {gEfiDxeServicesTableGuid, &Services}},
       EFI_SUCCESS,
       &Services},
      {"absent", {{gEfiHobListGuid, &OtherTable}}, EFI_NOT_FOUND, nullptr},
      {"no tables at all", {}, EFI_NOT_FOUND, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Cases is const, while the system table takes a pointer to modifiable entries, hence the
    // copy.
    std::vector<EFI_CONFIGURATION_TABLE> Tables = C.Tables;
    EFI_SYSTEM_TABLE SystemTable = {};
    SystemTable.NumberOfTableEntries = Tables.size();
    SystemTable.ConfigurationTable = Tables.data();
    // A stale value of an earlier run must not survive a failed lookup.
    gDS = reinterpret_cast<DXE_SERVICES *>(&OtherTable);
    EXPECT_EQ(DxeServicesTableLibConstructor(ImageHandle, &SystemTable), C.Status);
    EXPECT_EQ(gDS, C.Found);
  }
}

}  // namespace
