// The NIC ports' addresses to the BMC, with the FRU identifier of their NIC.

#include <Uefi.h>

#include <IpmiOemCommands.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/IpmiInterface.h>

#include "NicMacInternal.h"

namespace {

// The largest length that the UINT8 ReplyLength can state.
constexpr UINT8 mReplyCapacity = 255;
// The FRU identifier in the reply (the enterprise number first).
constexpr UINTN mFruIdAt = 4;
constexpr UINT8 mMacAddressType = 0x01;
constexpr UINT8 mDeviceOfSocket0 = 1;
constexpr UINT8 mDeviceOfOtherSockets = 2;

// Looked up anew for each message, so a missing protocol is logged once per message. A NULL result
// means nothing can be sent.
IPMI_INTERFACE_PROTOCOL *LocateIpmi(VOID) {
  IPMI_INTERFACE_PROTOCOL *Ipmi = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gIpmiInterfaceProtocolGuid, NULL, (VOID **)&Ipmi)) || Ipmi == NULL) {
    DEBUG((DEBUG_ERROR, "LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n"));
    return NULL;
  }
  return Ipmi;
}

}  // namespace

// *FruId is written only on success. After any failure the caller's own value stands, so it must
// be set beforehand.
VOID EFIAPI IpmiCmdGetFruId(IN UINT8 DeviceNum, IN OUT UINT8 *FruId) {
  IPMI_INTERFACE_PROTOCOL *Ipmi = LocateIpmi();
  if (Ipmi == NULL || FruId == NULL) {
    return;
  }
  // The three enterprise number bytes lead, lowest first, and DeviceNum is the eighth byte.
  UINT8 Request[] = {IpmiOemIanaByte(MAKER_IANA_ENTERPRISE_NUMBER, 0),
                     IpmiOemIanaByte(MAKER_IANA_ENTERPRISE_NUMBER, 1),
                     IpmiOemIanaByte(MAKER_IANA_ENTERPRISE_NUMBER, 2),
                     IPMI_OEM_SUB_FRU_ID,
                     0x00,
                     0x0D,
                     0x01,
                     DeviceNum,
                     0x00,
                     0x00,
                     0x01};
  UINT8 Reply[mReplyCapacity];
  // Holds the buffer's capacity going in and the reply's length coming out, as the check below
  // relies on.
  UINT8 ReplyLength = mReplyCapacity;
  IPMI_CMD_HEADER Header = {IPMI_NETFN_LUN(IPMI_NETFN_OEM, 0), IPMI_OEM_CMD_PROPERTY_SERVICE};
  EFI_STATUS Status = Ipmi->ExecuteIpmiCmd(Ipmi, Header, Request, sizeof(Request), Reply, &ReplyLength, NULL);
  // The identifier is the fifth byte, so a reply of 4 bytes is refused and one of 5 is enough.
  if (EFI_ERROR(Status) || ReplyLength <= mFruIdAt) {
    DEBUG((DEBUG_ERROR, "[%a][%d]ExecuteIpmiCmd failed!\r\n", __func__, __LINE__));
    return;
  }
  *FruId = Reply[mFruIdAt];
}

VOID EFIAPI IpmiCmdReportMAC(IN UINT8 PortNumber, IN CONST UINT8 *FruId, IN CONST UINT8 *Mac) {
  IPMI_INTERFACE_PROTOCOL *Ipmi = LocateIpmi();
  if (Ipmi == NULL || FruId == NULL || Mac == NULL) {
    return;
  }
  DEBUG((DEBUG_INFO, "%a Port %d type %d MAC: %X %X %X %X %X %X\r\n", __func__, PortNumber, mMacAddressType,
         Mac[0], Mac[1], Mac[2], Mac[3], Mac[4], Mac[5]));
  // This command carries no enterprise number. FRU 5 and port 3 give 00 05 03 01, then the six
  // address bytes in order.
  UINT8 Request[] = {0x00,   *FruId, PortNumber, mMacAddressType, Mac[0],
                     Mac[1], Mac[2], Mac[3],     Mac[4],          Mac[5]};
  UINT8 Reply[mReplyCapacity];
  UINT8 ReplyLength = mReplyCapacity;
  IPMI_CMD_HEADER Header = {IPMI_NETFN_LUN(IPMI_NETFN_OEM, 0), IPMI_OEM_CMD_DIRECT};
  EFI_STATUS Status = Ipmi->ExecuteIpmiCmd(Ipmi, Header, Request, sizeof(Request), Reply, &ReplyLength, NULL);
  // A failed report is only logged; the caller gets no status.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]ExecuteIpmiCmd failed, returns %r \r\n", __func__, Status));
  }
}

VOID EFIAPI ReportMacToBmc(IN UINT32 Socket, IN UINT32 PortInSocket, IN CONST UINT8 *Mac) {
  UINT8 DeviceNum = Socket != 0 ? mDeviceOfOtherSockets : mDeviceOfSocket0;
  DEBUG((DEBUG_INFO, "[%a %d] Socket = %d DeviceNum = %d Port = %d\n", __func__, __LINE__, Socket, DeviceNum,
         PortInSocket));
  // Zero is what gets reported when the query fails: the report is sent all the same, with FRU 0.
  UINT8 FruId = 0;
  IpmiCmdGetFruId(DeviceNum, &FruId);
  // The BMC is given port numbers from 1, so PortInSocket 2 goes out as 3.
  IpmiCmdReportMAC((UINT8)(PortInSocket + 1), &FruId, Mac);
  DEBUG((DEBUG_INFO, "[%dL] Port:%x, FruId:%x\n", __LINE__, PortInSocket + 1, FruId));
}
