// Drives every board channel of the platform support library once, so a
// dxe-sim run shows them end to end: the BMC file store (reads file 27,
// writes it back as file 28), the operation log, the CPLD (a register that
// must survive the reset into the next boot), the TRNG and a SiP call.

#include <Uefi.h>

#include <BmcFiles.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupportLib.h>
#include <SipSmc.h>

#define BOARD_CHANNELS_CPLD_REGISTER 0x10

EFI_STATUS EFIAPI BoardChannelsTestDxeEntry(IN EFI_HANDLE ImageHandle,
                                            IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: CPLD register 0x10 reads 0x%x\n",
         CpldReadReg(BOARD_CHANNELS_CPLD_REGISTER)));
  CpldWriteReg(BOARD_CHANNELS_CPLD_REGISTER, 0x5A);

  CHAR8 *File = NULL;
  UINT32 Size = 0;
  EFI_STATUS Status = ReadFileFromBmc(&File, &Size, BMC_FILE_SETTING);
  DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: file 27 %r, %u bytes\n", Status, Size));
  if (!EFI_ERROR(Status)) {
    Status = WriteFileToBmc(File, Size - 1, BMC_FILE_SETTING_RESULT);
    DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: file 28 %r\n", Status));
    FreePool(File);
  }
  VoEfiLogRecord(0, FALSE, "Board channels checked");

  UINT64 Random = 0;
  DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: random %a\n",
         GetRandomNumber(&Random) ? "ready" : "not ready"));
  SipSmcCall(SIP_SMC_END_OF_POST, 0, 0, 0);
  return EFI_SUCCESS;
}
