// A port's MAC address: the cache, the EEPROM record, or a generated one.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>

#include "NicMacInternal.h"

EFI_STATUS EFIAPI OemGetMac(OUT UINT8 *Mac, IN UINTN Port) {
  if (Mac == NULL || Port >= NIC_MAC_PORT_COUNT) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] no MAC address for port %lu\n", __func__, __LINE__, (UINT64)Port));
    return EFI_INVALID_PARAMETER;
  }
  DEBUG((DEBUG_INFO, "[%a %d] Socket = %lu Port = %lu\n", "GetMacStoragePos", __LINE__,
         (UINT64)(Port / NIC_MAC_PORTS_PER_SOCKET), (UINT64)(Port % NIC_MAC_PORTS_PER_SOCKET)));
  DEBUG((DEBUG_INFO, "[%a %d] PosIndex = %lu\n", "GetMacStoragePos", __LINE__, (UINT64)Port));

  if (!IsMacAllFF(Port, Mac)) {
    DEBUG((DEBUG_INFO, "[%a]:[%dL] Get mac , So using MAC from g_2pserveraddr !\n", __func__, __LINE__));
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(OemGetMacE2prom(Port, Mac))) {
    OemHandleExceptionForMac(Port, Mac);
  }
  // Released also after an EEPROM read, where it was never claimed.
  RtcI2cChannelRelease();
  CopyMacToAddr(Port, Mac);
  return EFI_SUCCESS;
}
