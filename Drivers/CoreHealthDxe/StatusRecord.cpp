// One OEM device status record to the BMC.

#include "CoreHealth.h"

#include <IpmiOemCommands.h>
#include <Library/BaseMemoryLib.h>

namespace {

// The enterprise number, the sub-command, 0x01, 0x00, type and socket.
constexpr UINTN mRecordHeader = IPMI_OEM_IANA_LENGTH + 5;
// Sized for the isolation word, the longest data sent. Longer data needs a larger value here, as
// Request is sized from it.
constexpr UINTN mLongestData = 8;
constexpr UINT8 mResponseCapacity = 255;

}  // namespace

EFI_STATUS SendDeviceStatusRecord(IN IPMI_INTERFACE_PROTOCOL *Ipmi, IN UINT8 Type, IN UINT8 Socket,
                                  IN CONST UINT8 *Data, IN UINTN DataLength) {
  // The length is checked before anything is copied, since Request is a fixed stack buffer. A null
  // Data is accepted only with length 0, where CopyMem is skipped.
  if (Ipmi == NULL || DataLength > mLongestData || (Data == NULL && DataLength != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Request[mRecordHeader + mLongestData];
  for (UINTN Index = 0; Index < IPMI_OEM_IANA_LENGTH; Index++) {
    Request[Index] = IpmiOemIanaByte(MAKER_IANA_ENTERPRISE_NUMBER, Index);
  }
  Request[IPMI_OEM_SUB_COMMAND_OFFSET] = IPMI_OEM_SUB_DEVICE_STATUS;
  Request[IPMI_OEM_SUB_COMMAND_OFFSET + 1] = 0x01;
  Request[IPMI_OEM_SUB_COMMAND_OFFSET + 2] = 0x00;
  Request[IPMI_OEM_SUB_COMMAND_OFFSET + 3] = Type;
  Request[IPMI_OEM_SUB_COMMAND_OFFSET + 4] = Socket;
  if (DataLength != 0) {
    CopyMem(&Request[mRecordHeader], Data, DataLength);
  }

  IPMI_CMD_HEADER Header = {IPMI_OEM_BIOS_SERVICE_NETFN_LUN, IPMI_OEM_CMD_BIOS_SERVICE};
  UINT8 Response[mResponseCapacity];
  UINT8 ResponseLength = mResponseCapacity;
  // Only the bytes filled in are sent. With a 3-byte enterprise number the header is 8 bytes, so a
  // request is 8 to 16 bytes long and the cast to UINT8 loses nothing.
  return Ipmi->ExecuteIpmiCmd(Ipmi, Header, Request, (UINT8)(mRecordHeader + DataLength), Response,
                              &ResponseLength, NULL);
}
