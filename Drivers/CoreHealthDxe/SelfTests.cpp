// The self-test records: memory BIST (L1/L2, processor self-test, home
// agent) and L3 tag BIST, socket by socket.

#include "CoreHealth.h"

#include <Library/BaseLib.h>
#include <Library/BoardAccessLib.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PlatformSupport/MemOps.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

// Bit s set: an L1/L2 memory BIST word of socket s is not 0.
UINT32 L1L2FailedSockets(VOID) {
  // The result has the same layout as the self-test and home agent words, one bit per socket, so
  // that ReportBistToBmc can OR the three together.
  UINT32 Mask = 0;
  CONST UINTN Words[] = {CORE_HEALTH_L1L2_BIST_A, CORE_HEALTH_L1L2_BIST_B};
  for (UINT32 Socket = 0; Socket < CORE_HEALTH_SOCKETS; Socket++) {
    UINTN At = Socket * CORE_HEALTH_SOCKET_STRIDE;
    for (UINTN Word : Words) {
      if (BootConfigReadAt<UINT32>(Word + At) != 0) {
        DEBUG((DEBUG_ERROR, "L1L2 Mbist Failed\n"));
        // Either word is enough to fail the socket. If both are nonzero the bit is set twice to
        // the same effect, and the message is logged twice.
        Mask |= 1U << Socket;
      }
    }
  }
  return Mask;
}

// Summed in 32 bits: sixteen clusters of up to 39 failing tags each would
// wrap a byte, and a wrapped sum of 0 would hide the failure.
UINT32 L3TagFailures(UINT32 Socket) {
  UINT32 Failures = 0;
  // Die 3 is counted on every CPU kind, die 1 on the standard kind only. The kind is asked once,
  // as it holds for all clusters.
  BOOLEAN Die1 = IsCpuTypeStandard();
  for (UINT32 Cluster = 0; Cluster < L3_TAG_BIST_CLUSTERS; Cluster++) {
    UINT64 Offset = L3_TAG_BIST_FIRST_CLUSTER + (UINT64)Cluster * L3_TAG_BIST_CLUSTER_STRIDE;
    Failures += GetL3TagBistFailCount(Socket, L3_TAG_BIST_DIE_3, Offset);
    if (Die1) {
      Failures += GetL3TagBistFailCount(Socket, L3_TAG_BIST_DIE_1, Offset);
    }
  }
  return Failures;
}

}  // namespace

// Counts the set bits of the cluster's two words, leaving out the bits above the last tag of each.
// With 15 tags in the low word and 24 in the high one the count is at most 39, so one cluster fits
// the byte returned.
UINT8 EFIAPI GetL3TagBistFailCount(IN UINT32 Socket, IN UINT32 Die, IN UINT64 ClusterOffset) {
  UINT64 Cluster = GetSocketBase(Socket) + GetDieBase(Die) + ClusterOffset;
  UINT64 LowAddress = Cluster + L3_TAG_BIST_WORD_LOW;
  UINT64 HighAddress = Cluster + L3_TAG_BIST_WORD_HIGH;
  UINT32 Low = MmioRead32((UINTN)LowAddress);
  // The test is on the whole word, so a word such as 0xFFFF8000, with no tag bit set, is logged
  // and still counts as 0.
  if (Low != 0) {
    DEBUG((DEBUG_INFO, "L3T[0x%x]=0x%lx\n", (UINT32)LowAddress, (UINT64)Low));
  }
  UINT32 High = MmioRead32((UINTN)HighAddress);
  if (High != 0) {
    DEBUG((DEBUG_INFO, "L3T[0x%lx]=0x%x\n", HighAddress, High));
  }
  return (UINT8)(BitFieldCountOnes32(Low, 0, L3_TAG_BIST_LOW_LAST_BIT) +
                 BitFieldCountOnes32(High, 0, L3_TAG_BIST_HIGH_LAST_BIT));
}

EFI_STATUS EFIAPI ReportBistToBmc(VOID) {
  UINT8 Zeros[DEVICE_STATUS_RECORD_ZERO_DATA];
  EFI_STATUS Status = MemSetS(Zeros, sizeof(Zeros), 0, sizeof(Zeros));
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]MemSetS RequestDeviceData failed, Status=%r!\n", __func__, __LINE__, Status));
  }
  IPMI_INTERFACE_PROTOCOL *Ipmi = NULL;
  Status = gBS->LocateProtocol(&gIpmiInterfaceProtocolGuid, NULL, (VOID **)&Ipmi);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Locate IPMI protocol for BIST To Bmc failed! Status = %r\n", __func__,
           __LINE__, Status));
    return Status;
  }

  // These three results are read once, before the loop, and each covers all sockets: bit 0 is
  // socket 0. The L3 tags have no such summary and are read per socket inside the loop.
  UINT32 L1L2Failed = L1L2FailedSockets();
  UINT32 SelfTest = BootConfigReadAt<UINT32>(CORE_HEALTH_SELF_TEST_RESULT);
  DEBUG((DEBUG_INFO, "STL Test Result: %x\n", SelfTest));
  UINT32 HomeAgent = BootConfigReadAt<UINT32>(CORE_HEALTH_KNA_MBIST_RESULT);
  if (HomeAgent != 0) {
    DEBUG((DEBUG_ERROR, "KNA Mbist Failed \n"));
  }

  // The status of the last record sent: a socket without failures sends none.
  EFI_STATUS Last = EFI_SUCCESS;
  // The first absent socket ends the loop, unlike in GetCoreIsolateStatus: with sockets 0 and 2
  // present only socket 0 is looked at. The presence check comes before the body, so no L3
  // register of an absent socket is read.
  for (UINT32 Socket = 0; Socket < CORE_HEALTH_SOCKETS && IsSocketNodePresent(Socket); Socket++) {
    UINT32 Bit = 1U << Socket;
    if (((L1L2Failed | SelfTest | HomeAgent) & Bit) != 0) {
      DEBUG((DEBUG_ERROR, "chip %x  Mbist Failed\n", Socket));
      // A failed send does not end the loop, and a later record overwrites Last: refused for
      // socket 0 and accepted for socket 1 gives EFI_SUCCESS.
      Last = SendDeviceStatusRecord(Ipmi, DEVICE_STATUS_RECORD_MEMORY_BIST, (UINT8)Socket, Zeros, sizeof(Zeros));
      if (EFI_ERROR(Last)) {
        DEBUG((DEBUG_ERROR, "ChipSocketId = %d,IpmiCmdReportBistToBmc failed.\n", Socket));
      }
    }
    // Independent of the check above: a socket failing both ways sends two records, memory BIST
    // first.
    if (L3TagFailures(Socket) != 0) {
      DEBUG((DEBUG_ERROR, "chip %x  LLC bistFail\n", Socket));
      Last = SendDeviceStatusRecord(Ipmi, DEVICE_STATUS_RECORD_L3_TAG_BIST, (UINT8)Socket, Zeros, sizeof(Zeros));
      if (EFI_ERROR(Last)) {
        DEBUG((DEBUG_ERROR, "ChipSocketId = %d,IpmiCmdReportLLCBistToBmc failed.\n", Socket));
      }
    }
  }
  if (EFI_ERROR(Last)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]InitializeBistDxe failed.Status = %r\n", __func__, __LINE__, Last));
  }
  return Last;
}
