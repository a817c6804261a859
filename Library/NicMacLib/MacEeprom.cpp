// The MAC record in the NIC's EEPROM: where it lies, reading and checking
// it, writing it back.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupportLib.h>
#include <Library/TimerLib.h>

#include "NicMacInternal.h"

namespace {

// The EEPROM's write cycle, waited between the two writes of a record that
// crosses its page.
constexpr UINTN mWriteCycleUs = 5000;
constexpr UINT32 mRecordSize = sizeof(MAC_E2PROM_RECORD);
// The CRC covers the record after its CRC field.
constexpr UINTN mCrcStart = OFFSET_OF(MAC_E2PROM_RECORD, Length);

}  // namespace

// Length and Mac must be filled in before the CRC is computed, because it covers both.
VOID BuildMacRecord(IN CONST UINT8 *Mac, OUT MAC_E2PROM_RECORD *Record) {
  Record->Length = NIC_MAC_ADDRESS_LENGTH;
  for (UINTN Index = 0; Index < NIC_MAC_ADDRESS_LENGTH; Index++) {
    Record->Mac[Index] = Mac[Index];
  }
  Record->Crc = NicMacCrc16((CONST UINT8 *)Record + mCrcStart, mRecordSize - mCrcStart);
}

// Finds a port's record and sets up the bus to it. Port 6 lies at 0xC00 + 10 * 6 = 0xC3C, which is
// 0x3C into its 64-byte page and leaves 4 bytes there, fewer than the record's ten. Callers must
// then split the transfer. The mask that finds the place in the page needs a page size that is a
// power of two.
EFI_STATUS EFIAPI I2CInitConfig(IN UINT32 Port, OUT UINT16 *Offset, OUT I2C_DEVICE *Device,
                                OUT UINT16 *BytesLeftInPage) {
  // Beyond port 8 every port would share port 8's record.
  if (Port >= NIC_MAC_PORT_COUNT || Offset == NULL || Device == NULL || BytesLeftInPage == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Socket = 0;
  // Ports 0 to 7 follow one another in socket 0's EEPROM. Port 8 is alone in the second EEPROM and
  // starts at the base again.
  if (Port < NIC_MAC_PORTS_PER_SOCKET) {
    *Offset = (UINT16)(NIC_MAC_RECORD_BASE + mRecordSize * Port);
  } else {
    Socket = NIC_MAC_SECOND_EEPROM_SOCKET;
    *Offset = NIC_MAC_RECORD_BASE;
  }
  DEBUG((DEBUG_INFO, "Port = %d Sokcket = %d I2COffset = %X\n", Port, Socket, *Offset));
  // When this fails, *Offset is already set but Device and *BytesLeftInPage are not, so callers
  // must not use the outputs after an error.
  EFI_STATUS Status = I2CInit(Socket, NIC_MAC_EEPROM_PORT);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Call I2CInit failed! p1=0x%x.\n", __func__, __LINE__, (UINT32)Status));
    return Status;
  }
  Device->Socket = Socket;
  Device->Port = NIC_MAC_EEPROM_PORT;
  Device->OffsetIs16Bit = 1;
  Device->SlaveAddress = NIC_MAC_EEPROM_ADDRESS;
  *BytesLeftInPage = (UINT16)(NIC_MAC_EEPROM_PAGE_SIZE - (*Offset & (NIC_MAC_EEPROM_PAGE_SIZE - 1)));
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI I2CCheckReadValue(IN UINTN Port, IN CONST MAC_E2PROM_RECORD *Record) {
  UINT16 Crc = NicMacCrc16((CONST UINT8 *)Record + mCrcStart, mRecordSize - mCrcStart);
  if (Crc == Record->Crc) {
    return TRUE;
  }
  CONST UINT8 *Mac = Record->Mac;
  // The CRC logged is the one just computed, not the one stored in the record.
  DEBUG((DEBUG_ERROR, "[%a]:[%dL]  Port:%d CRC:0x%x - %x.%x.%x.%x.%x.%x.\n", __func__, __LINE__, (UINT32)Port,
         Crc, Mac[0], Mac[1], Mac[2], Mac[3], Mac[4], Mac[5]));
  DEBUG((DEBUG_ERROR, "[%a]:[%dL] CRC Err !\n", __func__, __LINE__));
  return FALSE;
}

// Each error returned here makes OemGetMac generate an address. The blank record has its own sign,
// six 0xFF bytes in Mac, which lets OemHandleExceptionForMac write the new address back.
EFI_STATUS EFIAPI OemGetMacE2prom(IN UINTN Port, OUT UINT8 *Mac) {
  EFI_STATUS Status = MemSetS(Mac, NIC_MAC_ADDRESS_LENGTH, NIC_MAC_ADDRESS_LENGTH);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]MemSetS Failed. status = %r\n", "OemDealWithMacAllFF", __LINE__, Status));
    return Status;
  }
  I2cChannelSwitch();
  UINT16 Offset = 0;
  UINT16 Left = 0;
  I2C_DEVICE Eeprom;
  Status = I2CInitConfig((UINT32)Port, &Offset, &Eeprom, &Left);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  MAC_E2PROM_RECORD Record;
  UINT8 *Bytes = (UINT8 *)&Record;
  // The read is split at the same place as the write in OemSetMacE2prom. Port 6 takes 4 bytes at
  // 0xC3C, then 6 at 0xC40.
  if (Left >= mRecordSize) {
    Status = I2cRead(&Eeprom, Offset, mRecordSize, Bytes);
  } else {
    Status = I2cRead(&Eeprom, Offset, Left, Bytes);
    if (!EFI_ERROR(Status)) {
      Status = I2cRead(&Eeprom, Offset + Left, mRecordSize - Left, Bytes + Left);
    }
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Call I2cRead failed! p1=0x%x.\n", __func__, __LINE__, (UINT32)Status));
    return Status;
  }

  // The blank check has to come before the CRC check: the CRC of zero bytes is 0, so an all-zero
  // record would pass as valid.
  if (MacIsAll(Record.Mac, 0x00) || MacIsAll(Record.Mac, 0xFF)) {
    DEBUG((DEBUG_WARN, "[%dL] Port:%d Mac is 0 or 0xff,invalid parameter\n", __LINE__, (UINT32)Port));
    // An all-zero record is turned into 0xFF as well, since OemHandleExceptionForMac tests only
    // for 0xFF when it decides on the write-back.
    MemSetS(Mac, NIC_MAC_ADDRESS_LENGTH, 0xFF, NIC_MAC_ADDRESS_LENGTH);
    return EFI_NOT_FOUND;
  }
  if (!I2CCheckReadValue(Port, &Record)) {
    return EFI_CRC_ERROR;
  }
  for (UINTN Index = 0; Index < NIC_MAC_ADDRESS_LENGTH; Index++) {
    Mac[Index] = Record.Mac[Index];
  }
  LogMac(__func__, __LINE__, Port, Mac);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OemSetMacE2prom(IN UINTN Port, IN CONST UINT8 *Mac) {
  if (Mac == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  MAC_E2PROM_RECORD Record;
  BuildMacRecord(Mac, &Record);
  CONST UINT8 *Bytes = (CONST UINT8 *)&Record;

  I2cChannelSwitch();
  UINT16 Offset = 0;
  UINT16 Left = 0;
  I2C_DEVICE Eeprom;
  EFI_STATUS Status = I2CInitConfig((UINT32)Port, &Offset, &Eeprom, &Left);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Left >= mRecordSize) {
    Status = I2cWrite(&Eeprom, Offset, mRecordSize, Bytes);
  } else {
    // A write wraps at the end of its page: the rest goes after the
    // EEPROM's write cycle, at the next page.
    Status = I2cWrite(&Eeprom, Offset, Left, Bytes);
    // The wait comes before the status is looked at, so a failed first write takes the 5 ms too.
    MicroSecondDelay(mWriteCycleUs);
    if (!EFI_ERROR(Status)) {
      Status = I2cWrite(&Eeprom, Offset + Left, mRecordSize - Left, Bytes + Left);
    }
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Call I2cWrite failed! p1=0x%x.\n", __func__, __LINE__, (UINT32)Status));
  }
  return Status;
}
