// The core isolation records, and the report they open.

#include "CoreHealth.h"

#include <Library/BoardAccessLib.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/MemOps.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

// Data must point to CORE_ISOLATION_DATA_SIZE bytes: the socket first, then the isolation word.
// The socket goes into the record's own field, so the length passed on is one byte less.
EFI_STATUS EFIAPI ReportCoreIsolateToBmc(IN CONST UINT8 *Data) {
  IPMI_INTERFACE_PROTOCOL *Ipmi = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gIpmiInterfaceProtocolGuid, NULL, (VOID **)&Ipmi);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Locate IPMI protocol failed, Status = 0x%r\n", __func__, __LINE__, Status));
    return Status;
  }
  Status = SendDeviceStatusRecord(Ipmi, DEVICE_STATUS_RECORD_CORE_ISOLATION, Data[0], &Data[1],
                                  CORE_ISOLATION_DATA_SIZE - 1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]ExecuteIpmiCmd failed, returns Status = 0x%r\n", __func__, __LINE__,
           Status));
  }
  return Status;
}

// An absent socket is skipped, not taken as the end: with sockets 0 and 2 present, socket 2 is
// still reported. A failed send is logged by ReportCoreIsolateToBmc and the next socket follows.
VOID EFIAPI GetCoreIsolateStatus(VOID) {
  for (UINT32 Socket = 0; Socket < CORE_HEALTH_SOCKETS; Socket++) {
    if (!IsSocketNodePresent(Socket)) {
      continue;
    }
    UINTN At = Socket * CORE_HEALTH_SOCKET_STRIDE;
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 0x80000000 with low 0 gives 0x8000000000000000, sent as seven zero bytes and then 0x80.
    UINT64 Isolated = (UINT64)BootConfigReadAt<UINT32>(CORE_HEALTH_ISOLATION_LOW + At) |
                      ((UINT64)BootConfigReadAt<UINT32>(CORE_HEALTH_ISOLATION_HIGH + At) << 32);
    if (Isolated == 0) {
      continue;
    }
    UINT8 Data[CORE_ISOLATION_DATA_SIZE];
    Data[0] = (UINT8)Socket;
    // The word goes least significant byte first, as it lies in memory.
    EFI_STATUS Status = MemCpyS(&Data[1], sizeof(Data) - 1, &Isolated, sizeof(Isolated));
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a]:[%dL]:MemCpyS fail. Status %r\n", __func__, __LINE__, Status));
      continue;
    }
    (VOID)ReportCoreIsolateToBmc(Data);
  }
}

// The isolation records go out before the variable is read, so a missing OemConfig or EnFdmSupport
// 0 holds back the self-test records only.
EFI_STATUS EFIAPI ReportDeviceStatusDxe(VOID) {
  GetCoreIsolateStatus();

  OEM_CONFIG_DATA Config = {};
  UINTN Size = sizeof(Config);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)OEM_CONFIG_NAME, &gOemConfigGuid, NULL, &Size, &Config);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]SysConfiguration is Closed Status = %r\n", __func__, __LINE__, Status));
    return EFI_NOT_FOUND;
  }
  if (Config.EnFdmSupport == 0) {
    DEBUG((DEBUG_WARN, "[%a][%d] SysConfiguration.EnFdmSupport = %d\n", __func__, __LINE__,
           Config.EnFdmSupport));
    return EFI_INVALID_PARAMETER;
  }
  return ReportBistToBmc();
}
