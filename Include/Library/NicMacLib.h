// The on-board NIC's MAC addresses: found in the boot configuration block's
// MAC cache, else in a CRC-protected record of the NIC's EEPROM, else made
// from the board's real-time clock (or, without a clock, from the maker's
// IEEE OUI and the port), and reported to the BMC with the NIC's FRU
// identifier. Linked by the SoC I/O driver and the NIC MAC provisioning
// driver.
//
// Ports are global NIC port numbers, socket x 8 + port within the socket;
// only ports 0..8 have a cache entry and an EEPROM record: 0..7 on socket
// 0's EEPROM, 8 on socket 2's.
//
// Every wait is bounded. The clock channel is shared with the board's
// other users (the CPLD holds its state): it is claimed before the clock is
// read and always released when an address was looked for.

#pragma once

#include <Uefi.h>

#include <Library/BoardAccess/I2c.h>

#define NIC_MAC_ADDRESS_LENGTH 6
// The ports with a cache entry and an EEPROM record.
#define NIC_MAC_PORT_COUNT 9
#define NIC_MAC_PORTS_PER_SOCKET 8

//
// The EEPROM record
//
#pragma pack(1)
typedef struct {
  UINT16 Crc;     // CRC-16/XMODEM over Length and Mac
  UINT16 Length;  // NIC_MAC_ADDRESS_LENGTH
  UINT8 Mac[NIC_MAC_ADDRESS_LENGTH];
} MAC_E2PROM_RECORD;
#pragma pack()

static_assert(sizeof(MAC_E2PROM_RECORD) == 10);

// Where the records lie: socket 0's (ports 0..7) and socket 2's (port 8)
// NIC EEPROM on controller 4, two offset bytes, 64-byte pages.
#define NIC_MAC_EEPROM_PORT 4
#define NIC_MAC_EEPROM_ADDRESS 0x52
#define NIC_MAC_EEPROM_PAGE_SIZE 64
#define NIC_MAC_RECORD_BASE 0xC00
#define NIC_MAC_SECOND_EEPROM_SOCKET 2

// The board's real-time clock: socket 0, controller 5, one offset byte,
// time registers 0..6 (BCD).
#define NIC_MAC_RTC_SOCKET 0
#define NIC_MAC_RTC_ADDRESS 0x68
#define NIC_MAC_RTC_REGISTERS 7

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final
// XOR), table-driven.
UINT16 EFIAPI NicMacCrc16(IN CONST UINT8 *Data, IN UINTN Length);

//
// Finding a port's address
//
// Fills Mac[0..5] with the port's address: the cache entry when usable,
// else the EEPROM record, else a generated one (written back into the
// EEPROM when its record was blank). Failures on the way are logged and
// end in a generated address; the address is cached (block and driver
// table). EFI_SUCCESS; EFI_INVALID_PARAMETER, touching neither the EEPROM,
// the clock nor the cache, for a NULL Mac or a Port above 8.
EFI_STATUS EFIAPI OemGetMac(OUT UINT8 *Mac, IN UINTN Port);

// The cache step: copies cache entry Port into the driver table and, when
// at least one of its bytes is neither 0x00 nor 0xFF (usable), into Mac.
// TRUE when the entry is not usable. Port above 8: TRUE, nothing read.
BOOLEAN EFIAPI IsMacAllFF(IN UINTN Port, OUT UINT8 *Mac);

// The EEPROM step: reads the port's record (in two reads when it crosses
// its page) into Mac. EFI_SUCCESS with the record's address when its CRC
// matches. Otherwise an error and Mac cleared, or set to six 0xFF bytes
// when the record's address is blank (all 0x00 or all 0xFF): the record
// may then be written with a generated address.
EFI_STATUS EFIAPI OemGetMacE2prom(IN UINTN Port, OUT UINT8 *Mac);

// TRUE when the record's CRC matches its length and address; a mismatch is
// logged with the port, the computed CRC and the address.
BOOLEAN EFIAPI I2CCheckReadValue(IN UINTN Port, IN CONST MAC_E2PROM_RECORD *Record);

// The generation step: claims the clock channel, makes up to six addresses
// from the clock until one differs from the cached addresses of the ports
// below Port (the sixth is kept), and writes it back into the EEPROM when
// Mac held six 0xFF bytes on entry (a blank record). Without the clock:
// {the maker's OUI, 0x2F, counter & 0xFF, Port}, never written back. The
// channel is not released here.
VOID EFIAPI OemHandleExceptionForMac(IN UINTN Port, IN OUT UINT8 *Mac);

// The address made from a performance counter value and the seven clock
// registers R0..R6: V = (Counter & 0x3FF) | R0 << 10 | R1 << 16 | R2 << 22 |
// R4 << 27 | R5 << 32, Mac = {0x00, V >> 32, V >> 24, V >> 16, V >> 8, V}.
VOID EFIAPI NicMacFromClock(IN UINT64 Counter, IN CONST UINT8 Clock[NIC_MAC_RTC_REGISTERS],
                            OUT UINT8 Mac[NIC_MAC_ADDRESS_LENGTH]);

//
// The EEPROM record's place
//
// Initialises the EEPROM's I2C controller and gives the record's offset,
// the EEPROM and the bytes left in the record's page. I2CInit's error is
// returned (Device and BytesLeftInPage not filled); EFI_INVALID_PARAMETER,
// nothing touched, for a NULL output or a Port above 8.
EFI_STATUS EFIAPI I2CInitConfig(IN UINT32 Port, OUT UINT16 *Offset, OUT I2C_DEVICE *Device,
                                OUT UINT16 *BytesLeftInPage);

// Writes a record of Mac into the port's EEPROM: in two writes 5 ms apart
// when it crosses its page. The first failure is logged and returned.
EFI_STATUS EFIAPI OemSetMacE2prom(IN UINTN Port, IN CONST UINT8 *Mac);

// Stores Mac as the port's address in the driver table and the block's
// cache. Port above 8: logged, nothing stored.
VOID EFIAPI CopyMacToAddr(IN UINTN Port, IN CONST UINT8 *Mac);

//
// Telling the BMC
//
// The FRU identifier query of the socket's NIC (device 1 for socket 0, 2
// for any other), then the report of port PortInSocket (sent 1-based).
VOID EFIAPI ReportMacToBmc(IN UINT32 Socket, IN UINT32 PortInSocket, IN CONST UINT8 *Mac);

// OEM 0x93 sub-command 0x3B: *FruId := reply byte 4 when the reply has more
// than 4 bytes; otherwise logged and left.
VOID EFIAPI IpmiCmdGetFruId(IN UINT8 DeviceNum, IN OUT UINT8 *FruId);

// OEM 0x90: the MAC report of PortNumber with *FruId; the reply is not
// looked at.
VOID EFIAPI IpmiCmdReportMAC(IN UINT8 PortNumber, IN CONST UINT8 *FruId, IN CONST UINT8 *Mac);
