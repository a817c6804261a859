// The boot configuration block (BOOT_CONFIG_BLOCK): settings and board facts
// that the earlier boot stages leave in on-chip SRAM, read by nearly every
// driver and written in a few single fields.
//
// Each field shared by several drivers is named here once, with its offset
// from the start of the block and its width (the type it is read as). All
// fields are little-endian. Fields that only one subsystem uses are defined
// by that subsystem, in the same form. Read and write them with
// BootConfigRead and BootConfigWrite (<Library/BootConfigBlockLib.h>).

#pragma once

#include <Base.h>

#include <type_traits>

#define BOOT_CONFIG_BLOCK_BASE 0x700A0F80000ULL
#define BOOT_CONFIG_BLOCK_SIZE SIZE_512KB

// Named only where it is used out of place, so that a field defined with an
// offset that is misaligned or beyond the block does not compile.
VOID BootConfigFieldOutOfPlace(VOID);

// A field of Type (UINT8, UINT16 or UINT32) at Offset from the block base.
template <typename Type>
struct BOOT_CONFIG_FIELD {
  static_assert(std::is_unsigned_v<Type> && (sizeof(Type) == 1 || sizeof(Type) == 2 ||
                                             sizeof(Type) == 4),
                "block fields are 8, 16 or 32 bits wide");
  UINT32 Offset;

  consteval BOOT_CONFIG_FIELD(UINT32 FieldOffset) : Offset(FieldOffset) {
    if ((FieldOffset % sizeof(Type)) != 0 || FieldOffset > BOOT_CONFIG_BLOCK_SIZE - sizeof(Type)) {
      BootConfigFieldOutOfPlace();
    }
  }
};

//
// Socket topology
//
// 0x55: a single-socket board; consulted only while BootConfigSocketCount is 0.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigSingleSocketMarker{0x310};
#define BOOT_CONFIG_SINGLE_SOCKET 0x55
// 'U' for three sockets, 'Z' for four; takes precedence over the count word
// on a multi-socket board.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigSocketCountLetter{0x314};
#define BOOT_CONFIG_THREE_SOCKETS 'U'
#define BOOT_CONFIG_FOUR_SOCKETS 'Z'
// Bit n set: socket n is present. Bit 0 is treated as set.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigSocketNodeMap{0xC00};
// Compared with the socket count by the attribute registry conditions (1..4).
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigCpuNumberCode{0x116C};
// The number of sockets in its low byte; 0 when the earlier stages did not
// fill it in (the markers at 0x310 and 0x314 decide then).
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigSocketCount{0x1170};

// 0x5A5A5A5A: socket 1's on-chip devices use the alternate bus and address
// layout (the SAS controllers of socket 1 sit on bus 0xD4, the NIC's
// configuration space moves).
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigAlternateLayout{0x1684};
#define BOOT_CONFIG_ALTERNATE_LAYOUT 0x5A5A5A5AU

//
// Processor
//
// CPU kind code 0..4; kinds 1 and 4 change setup defaults and registry
// conditions.
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigCpuKind{0x12C4};
#define BOOT_CONFIG_CPU_KIND_1 1
#define BOOT_CONFIG_CPU_KIND_4 4
// (Code >> 1) & 0x7F is the highest processor ratio (the flexible-ratio limit).
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigCpuFrequencyCode{0x730};
#define BOOT_CONFIG_MAX_RATIO(Code) (((Code) >> 1) & 0x7F)
// 'C' in either byte turns off the registry records of condition type 5.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigVariantMarker0{0x7F94};
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigVariantMarker1{0x7F9C};
#define BOOT_CONFIG_VARIANT_C 'C'

//
// Debug output
//
// Non-zero forces debug output whatever the debug gate says.
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigDebugForce{0x388};

// The debug UART as the earlier stages describe it.
typedef struct {
  BOOT_CONFIG_FIELD<UINT8> BaudCode;  // 1: 57600, 2: 19200, otherwise 115200
  BOOT_CONFIG_FIELD<UINT8> DataBits;  // 5 to 8; anything else means 8
  BOOT_CONFIG_FIELD<UINT8> Parity;    // not used: the port always runs without parity
  BOOT_CONFIG_FIELD<UINT8> StopBits;  // 1: one stop bit; 2: see SerialPortInitialize
  BOOT_CONFIG_FIELD<UINT8> Marker;    // 0xFF: ignore the bytes above, use 115200 8N1
} BOOT_CONFIG_UART_SETTINGS;

inline constexpr BOOT_CONFIG_UART_SETTINGS BootConfigUartSettings = {
    {0x724}, {0x725}, {0x726}, {0x727}, {0x72B}};
#define BOOT_CONFIG_UART_BAUD_57600 1
#define BOOT_CONFIG_UART_BAUD_19200 2
#define BOOT_CONFIG_UART_ONE_STOP_BIT 1
#define BOOT_CONFIG_UART_TWO_STOP_BITS 2
#define BOOT_CONFIG_UART_FIXED_SETTINGS 0xFF

//
// Board features
//
// 0x3B3B3B3B: the board has a battery back-up unit.
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigBatteryBackup{0x428};
#define BOOT_CONFIG_BATTERY_BACKUP_SUPPORTED 0x3B3B3B3BU
// Bit n set: setup disabled the on-chip NIC (NCL) of socket n.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigNicDisable{0x4D4};
// The on-board NIC's MAC address cache: the entry of global NIC port p
// (socket x 8 + port, p = 0..8) is BOOT_CONFIG_NIC_MAC_CACHE_STRIDE bytes
// from the one before, its first 6 bytes the address, first byte first.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigNicMacCache{0x42C};
#define BOOT_CONFIG_NIC_MAC_CACHE_STRIDE 8
#define BOOT_CONFIG_NIC_MAC_CACHE_ENTRIES 9
// Three bytes used, least significant first: replaces the maker's enterprise
// number in OEM IPMI requests when it differs from it.
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigEnterpriseNumberOverride{0x79CE4};
#define BOOT_CONFIG_ENTERPRISE_NUMBER_MASK 0x00FFFFFFU

//
// PCIe ports: one byte per port index (socket x 20 + root port, 0..79)
//
#define BOOT_CONFIG_PCIE_PORT_COUNT 80
// The port's index when the SoC I/O driver enables it, else 0xFF.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigPcieEnabledPorts{0x478};
// 0xFF before training; the negotiated width of a port that kept missing
// its expected width or speed.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigPcieMissedWidth{0xCC0};
#define BOOT_CONFIG_PCIE_WIDTH_NOT_MISSED 0xFF
// 1: PXE boot is enabled on the port, 0: not.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigPciePxeEnable{0x14D4};
#define BOOT_CONFIG_PCIE_PXE_ENABLED 1
#define BOOT_CONFIG_PCIE_PXE_DISABLED 0

//
// SerDes (the SoC I/O bring-up and the data-slice power control)
//
// The board identity the earlier stages report; 0xE01 changes which sockets
// the SerDes bring-up starts.
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigBoardIdentity{0x2EC};
#define BOOT_CONFIG_BOARD_IDENTITY_E01 0xE01U
// 0x5C5C5C5C: the SerDes debug print stays silent.
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigSerdesPrintSuppress{0x2F0};
#define BOOT_CONFIG_SERDES_PRINT_SUPPRESSED 0x5C5C5C5CU
// How the SerDes macros of sockets other than 0 are reached: 0x5A5A5A5A
// through the I2C bridge; 1 selects the reduced bring-up on multi-socket
// boards (single-socket boards clear it); anything else directly.
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigSerdesRemoteAccess{0x378};
#define BOOT_CONFIG_SERDES_REMOTE_BRIDGED 0x5A5A5A5AU
#define BOOT_CONFIG_SERDES_REMOTE_REDUCED 1U
// The SerDes lane records (SERDES_LANE_RECORD, <Library/SerdesAccessLib.h>):
// the record of (socket, macro) starts (macro + 11 x socket) x stride bytes
// after the first, the stride being the word below.
inline constexpr BOOT_CONFIG_FIELD<UINT8> BootConfigSerdesLaneRecords{0x1000};
inline constexpr BOOT_CONFIG_FIELD<UINT32> BootConfigSerdesLaneRecordStride{0x1160};
