// CoreHealthDxe: the health results the earlier boot stages left for
// sockets 0 to 2 (isolated cores, the L1/L2 memory, processor, home agent
// memory and L3 tag self-tests), reported to the BMC at the driver's entry
// as OEM device status records. A failed record is logged and the next one
// is still sent.

#pragma once

#include <Uefi.h>

#include <Protocol/IpmiInterface.h>

// The block's per-socket health words lie 16 bytes apart, for three
// sockets; a fourth socket has none.
#define CORE_HEALTH_SOCKETS 3
#define CORE_HEALTH_SOCKET_STRIDE 16
// Boot configuration block offsets, socket 0's.
#define CORE_HEALTH_L1L2_BIST_A 0x70704          // non-zero: failed
#define CORE_HEALTH_ISOLATION_LOW 0x70708        // isolated cores, bits 0..31
#define CORE_HEALTH_L1L2_BIST_B 0x7070C          // non-zero: failed
#define CORE_HEALTH_ISOLATION_HIGH 0x70710       // isolated cores, bits 32..63
// One word for all sockets: bit s set, socket s failed.
#define CORE_HEALTH_SELF_TEST_RESULT 0x7B67C     // the processor self-test (STL)
#define CORE_HEALTH_KNA_MBIST_RESULT 0x70744     // the memory home agent's memory BIST

// The L3 tag self-test results: at (socket << 45) + GetDieBase (die) +
// cluster offset, two words whose set bits within the given ranges are
// failing tags.
#define L3_TAG_BIST_FIRST_CLUSTER 0x180000
#define L3_TAG_BIST_CLUSTER_STRIDE 0x10000
#define L3_TAG_BIST_CLUSTERS 8
#define L3_TAG_BIST_WORD_LOW 0x4F0   // bits 0..14
#define L3_TAG_BIST_WORD_HIGH 0x4F4  // bits 0..23
#define L3_TAG_BIST_LOW_LAST_BIT 14
#define L3_TAG_BIST_HIGH_LAST_BIT 23
// The dies whose tags are tested; die 1 only on the standard CPU kind.
#define L3_TAG_BIST_DIE_1 1
#define L3_TAG_BIST_DIE_3 3

// The OEM device status record (OEM 0x92 sub-command 0x05) after the
// enterprise number: sub-command, 0x01, 0x00, type, socket, the type's data.
#define DEVICE_STATUS_RECORD_CORE_ISOLATION 0x0F  // data: the 64-bit word, least significant first
#define DEVICE_STATUS_RECORD_MEMORY_BIST 0x02     // data: four zero bytes
#define DEVICE_STATUS_RECORD_L3_TAG_BIST 0x12     // data: four zero bytes
#define DEVICE_STATUS_RECORD_ZERO_DATA 4
// What ReportCoreIsolateToBmc takes: the socket, then the isolation word.
#define CORE_ISOLATION_DATA_SIZE 9

// Sends one device status record of Type for Socket with DataLength bytes
// of Data through Ipmi (one exchange, reply capacity 255). Returns the
// status of ExecuteIpmiCmd.
EFI_STATUS SendDeviceStatusRecord(IN IPMI_INTERFACE_PROTOCOL *Ipmi, IN UINT8 Type, IN UINT8 Socket,
                                  IN CONST UINT8 *Data, IN UINTN DataLength);

// The whole report: the core isolation records, then, when OemConfig can
// be read and its EnFdmSupport byte is set, the self-test records. Returns
// EFI_NOT_FOUND when OemConfig cannot be read, EFI_INVALID_PARAMETER when
// EnFdmSupport is 0, else the status of ReportBistToBmc.
EFI_STATUS EFIAPI ReportDeviceStatusDxe(VOID);

// A core isolation record for every present socket of 0 to 2 whose
// isolation word is not 0. Failures are logged.
VOID EFIAPI GetCoreIsolateStatus(VOID);

// Sends the core isolation record of Data (CORE_ISOLATION_DATA_SIZE bytes:
// the socket, the word least significant byte first), locating the IPMI
// protocol for it. Returns the first failure, logged.
EFI_STATUS EFIAPI ReportCoreIsolateToBmc(IN CONST UINT8 *Data);

// The memory BIST and L3 tag BIST records of sockets 0 to 2, up to the
// first socket that is not present. Returns the status of the last record
// sent, EFI_SUCCESS when none was, or the failure to locate the IPMI
// protocol.
EFI_STATUS EFIAPI ReportBistToBmc(VOID);

// The failing tags counted in one cluster of Die (1 or 3) of Socket; the
// non-zero words are logged.
UINT8 EFIAPI GetL3TagBistFailCount(IN UINT32 Socket, IN UINT32 Die, IN UINT64 ClusterOffset);
