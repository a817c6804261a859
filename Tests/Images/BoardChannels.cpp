// Drives every board channel of the platform and board libraries once, so
// a dxe-sim run shows them end to end: the BMC file store (reads file 27,
// writes it back as file 28), the operation log, the CPLD (a register that
// must survive the reset into the next boot, and a mailbox command), an
// I2C EEPROM (a byte that must survive too), the TRNG and a SiP call.

#include <Uefi.h>

#include <BmcFiles.h>
#include <CpldCommands.h>
#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupportLib.h>
#include <SipSmc.h>

// Outside the mailbox's registers (8 to 223), which a transaction clears.
#define BOARD_CHANNELS_CPLD_REGISTER 0xF0

EFI_STATUS EFIAPI BoardChannelsTestDxeEntry(IN EFI_HANDLE ImageHandle,
                                            IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: CPLD register 0xF0 reads 0x%x\n",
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

  UINT32 Command = CPLD_CMD_NIC_PRESENT;
  UINT8 Present = 0;
  UINT8 PresentLength = sizeof(Present);
  Status = CpldSmcWriteTransaction(&Command, 0, NULL, &Present, &PresentLength);
  DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: NIC present %r, %u\n", Status, Present));
  I2cChannelSwitch();

  // A boot counter in the EEPROM at socket 0, port 4, address 0x52.
  I2C_DEVICE Eeprom = {0, 4, 1, 0x52};
  UINT8 Count = 0;
  Status = I2CInit(0, 4);
  if (!EFI_ERROR(Status)) {
    Status = I2cRead(&Eeprom, 0x10, sizeof(Count), &Count);
  }
  DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: EEPROM read %r, count %u\n", Status, Count));
  Count++;
  Status = I2cWrite(&Eeprom, 0x10, sizeof(Count), &Count);
  DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: EEPROM write %r\n", Status));

  UINT64 Random = 0;
  DEBUG((DEBUG_INFO, "BoardChannelsTestDxe: random %a\n",
         GetRandomNumber(&Random) ? "ready" : "not ready"));
  SipSmcCall(SIP_SMC_END_OF_POST, 0, 0, 0);
  return EFI_SUCCESS;
}
