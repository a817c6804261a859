// IpmiLibLpcExecuteIpmiCmd: requests through the BT interface of the
// platform's IPMI provider.

#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/PlatformSupport/IpmiInterfaceLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "BmcChannelInternal.h"

namespace {

// The provider's instance, located on the first call.
IPMI_INTERFACE_PROTOCOL *mIpmiInterface = NULL;

}  // namespace

VOID IpmiInterfaceLibForgetProtocol(VOID) { mIpmiInterface = NULL; }

EFI_STATUS EFIAPI IpmiLibLpcExecuteIpmiCmd(IN IPMI_CMD_HEADER Header, IN UINT8 *Request OPTIONAL,
                                           IN UINT8 RequestLength, OUT UINT8 *Response OPTIONAL,
                                           IN OUT UINT8 *ResponseLength) {
  if (mIpmiInterface == NULL) {
    EFI_STATUS Status = gBS->LocateProtocol(&gIpmiInterfaceProtocolGuid, NULL,
                                            (VOID **)&mIpmiInterface);
    if (EFI_ERROR(Status) || mIpmiInterface == NULL) {
      mIpmiInterface = NULL;
      DEBUG((DEBUG_ERROR, "[IpmiLibLpcExecuteIpmiCmd] Locate ipmi protocol failed! \n"));
      return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
    }
  }

  IPMI_BT_PRIVATE_DATA *Private = CR(mIpmiInterface, IPMI_BT_PRIVATE_DATA, IpmiInterface,
                                     IPMI_BT_PRIVATE_DATA_SIGNATURE);
  // Another provider's record: its port and poll count cannot be trusted.
  if (Private->Signature != IPMI_BT_PRIVATE_DATA_SIGNATURE) {
    return EFI_UNSUPPORTED;
  }
  return BtExecuteIpmiCmd(Private, Header, Request, RequestLength, Response, ResponseLength);
}
