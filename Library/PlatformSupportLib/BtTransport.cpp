// The IPMI BT system interface: register access over LPC I/O cycles and the
// request/response transaction.

#include <Uefi.h>

#include <IpmiOemCommands.h>
#include <Library/BaseMemoryLib.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/IpmiInterfaceLib.h>
#include <Library/TimerLib.h>

#include "BmcChannelInternal.h"

namespace {

// Control register bits.
constexpr UINT8 mBtClrWrPtr = BIT0;
constexpr UINT8 mBtClrRdPtr = BIT1;
constexpr UINT8 mBtH2bAtn = BIT2;
constexpr UINT8 mBtB2hAtn = BIT3;
constexpr UINT8 mBtHBusy = BIT6;
constexpr UINT8 mBtBBusy = BIT7;

// The BT message buffers: a length byte covers at most 255 bytes.
constexpr UINTN mBtBufferSize = 255;
// NetFnLun, sequence and command, counted by the request length byte.
constexpr UINT8 mBtRequestHeaderLength = 3;
// NetFnLun, sequence, command and completion code of a response.
constexpr UINT8 mBtResponseHeaderLength = 4;

constexpr UINTN mBtAttempts = 3;
constexpr UINTN mBtPollDelayUs = 5000;

constexpr UINT8 mIpmiNetFnTransport = 0x0C;
constexpr UINT8 mIpmiTransportSetLanConfig = 0x01;
// LAN configuration parameters whose data starts with an enterprise number.
constexpr UINT8 mOemLanParameters[] = {0xCC, 0xCD, 0xCE, 0xD0, 0xD7};

// Replaces the maker's enterprise number in the request by the override of
// the boot configuration block, when that differs from the maker's number:
// at byte 0 of OEM commands 0x92 and 0x93, at byte 2 of the transport
// command Set LAN Configuration Parameters for the OEM parameters.
VOID ReplaceEnterpriseNumber(IN IPMI_CMD_HEADER Header, IN OUT UINT8 *Request,
                             IN UINT8 RequestLength) {
  UINT32 Override = BootConfigRead(BootConfigEnterpriseNumberOverride);
  if (Override == MAKER_IANA_ENTERPRISE_NUMBER) {
    return;
  }

  UINT8 NetFn = IPMI_NETFN_OF(Header.NetFnLun);
  UINTN Position;
  if (NetFn == IPMI_NETFN_OEM && IpmiOemCommandHasIana(Header.Cmd)) {
    Position = 0;
  } else if (NetFn == mIpmiNetFnTransport && Header.Cmd == mIpmiTransportSetLanConfig &&
             RequestLength >= 2) {
    BOOLEAN OemParameter = FALSE;
    for (UINT8 Parameter : mOemLanParameters) {
      OemParameter |= (Request[1] == Parameter) ? TRUE : FALSE;
    }
    if (!OemParameter) {
      return;
    }
    Position = 2;
  } else {
    return;
  }
  if ((UINTN)RequestLength < Position + IPMI_OEM_IANA_LENGTH) {
    return;
  }

  for (UINTN Index = 0; Index < IPMI_OEM_IANA_LENGTH; Index++) {
    if (Request[Position + Index] != IpmiOemIanaByte(MAKER_IANA_ENTERPRISE_NUMBER, Index)) {
      return;
    }
  }
  for (UINTN Index = 0; Index < IPMI_OEM_IANA_LENGTH; Index++) {
    Request[Position + Index] = IpmiOemIanaByte(Override, Index);
  }
}

// Polls the control register until (Control & Mask) == Want, with at most
// PollCount waits of 5 ms. Returns the last value read in *Control.
BOOLEAN BtWaitControl(IN UINT16 Port, IN UINT16 PollCount, IN UINT8 Mask, IN UINT8 Want,
                      OUT UINT8 *Control) {
  for (UINTN Waits = 0;; Waits++) {
    *Control = BtReadCtrlReg(Port);
    if ((*Control & Mask) == Want) {
      return TRUE;
    }
    if (Waits >= PollCount) {
      return FALSE;
    }
    MicroSecondDelay(mBtPollDelayUs);
  }
}

EFI_STATUS BtWriteTransaction(IN IPMI_BT_PRIVATE_DATA *Private, IN IPMI_CMD_HEADER Header,
                              IN UINT8 Sequence, IN CONST UINT8 *Request,
                              IN UINT8 RequestLength) {
  UINT16 Port = Private->BtBasePort;

  if (!LpcControllerReady()) {
    DEBUG((DEBUG_ERROR, "uart not ready.\r\n"));
    return EFI_NOT_READY;
  }

  UINT8 Control;
  if (!BtWaitControl(Port, Private->PollCount, mBtBBusy | mBtH2bAtn, 0, &Control)) {
    DEBUG((DEBUG_ERROR, "BtWaitWrite TIMEOUT\r\n"));
    return EFI_TIMEOUT;
  }

  // A host-busy flag left set by an earlier, broken exchange is cleared here
  // (writing 1 toggles it).
  BtWriteCtrlReg(Port, (UINT8)((Control & mBtHBusy) | mBtClrWrPtr));
  BtWriteDataReg(Port, (UINT8)(RequestLength + mBtRequestHeaderLength));
  BtWriteDataReg(Port, Header.NetFnLun);
  BtWriteDataReg(Port, Sequence);
  BtWriteDataReg(Port, Header.Cmd);
  for (UINTN Index = 0; Index < RequestLength; Index++) {
    BtWriteDataReg(Port, Request[Index]);
  }
  BtWriteCtrlReg(Port, mBtH2bAtn);
  return EFI_SUCCESS;
}

// Reads one response into Receive (mBtBufferSize bytes); *ReceiveLength is
// the length byte the BMC sent.
EFI_STATUS BtReadTransaction(IN IPMI_BT_PRIVATE_DATA *Private, OUT UINT8 *Receive,
                             OUT UINT8 *ReceiveLength) {
  UINT16 Port = Private->BtBasePort;

  UINT8 Control;
  if (!BtWaitControl(Port, Private->PollCount, mBtB2hAtn, mBtB2hAtn, &Control)) {
    DEBUG((DEBUG_ERROR, "BtWaitRead TIMEOUT\r\n"));
    return EFI_TIMEOUT;
  }

  BtWriteCtrlReg(Port, mBtHBusy);
  BtWriteCtrlReg(Port, mBtB2hAtn);
  BtWriteCtrlReg(Port, mBtClrRdPtr);
  UINT8 Length = BtReadDataReg(Port);
  for (UINTN Index = 0; Index < Length; Index++) {
    Receive[Index] = BtReadDataReg(Port);
  }
  BtWriteCtrlReg(Port, mBtHBusy);

  *ReceiveLength = Length;
  return EFI_SUCCESS;
}

}  // namespace

UINT8 EFIAPI BtReadCtrlReg(IN UINT16 Port) {
  UINT8 Value = 0;
  if (EFI_ERROR(LpcIoRead8(Port, &Value))) {
    DEBUG((DEBUG_ERROR, "BT read byte failed. \r\n"));
    return 0;
  }
  return Value;
}

UINT8 EFIAPI BtReadDataReg(IN UINT16 Port) {
  UINT8 Value = 0;
  if (EFI_ERROR(LpcIoRead8((UINT16)(Port + 1), &Value))) {
    return 0;
  }
  return Value;
}

VOID EFIAPI BtWriteCtrlReg(IN UINT16 Port, IN UINT8 Value) {
  if (EFI_ERROR(LpcIoWrite8(Port, Value))) {
    DEBUG((DEBUG_ERROR, "Write ctrl reg failed \r\n"));
  }
}

VOID EFIAPI BtWriteDataReg(IN UINT16 Port, IN UINT8 Value) {
  if (EFI_ERROR(LpcIoWrite8((UINT16)(Port + 1), Value))) {
    DEBUG((DEBUG_ERROR, "Write DATA reg failed \r\n"));
  }
}

EFI_STATUS EFIAPI BtExecuteIpmiCmd(IN IPMI_BT_PRIVATE_DATA *Private, IN IPMI_CMD_HEADER Header,
                                   IN UINT8 *Request OPTIONAL, IN UINT8 RequestLength,
                                   OUT UINT8 *Response OPTIONAL, IN OUT UINT8 *ResponseLength) {
  if (Private == NULL || ResponseLength == NULL || (Response == NULL && *ResponseLength != 0) ||
      (Request == NULL && RequestLength != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  // The length byte counts the request and three header bytes; a longer
  // request would wrap it.
  if (RequestLength > IPMI_BT_MAX_REQUEST_LENGTH) {
    return EFI_INVALID_PARAMETER;
  }

  UINT8 SendData[mBtBufferSize];
  UINT8 ReceiveData[mBtBufferSize];
  ZeroMem(SendData, sizeof(SendData));
  ZeroMem(ReceiveData, sizeof(ReceiveData));
  UINT8 Capacity = *ResponseLength;

  CONST UINT8 *Send = Request;
  if (RequestLength != 0) {
    EFI_STATUS CopyStatus = MemCpyS(SendData, sizeof(SendData), Request, RequestLength);
    if (EFI_ERROR(CopyStatus)) {
      DEBUG((DEBUG_ERROR,
             "[IpmiInterface] Copy SendData Error, Failed to update manufacture id \n"));
    } else {
      ReplaceEnterpriseNumber(Header, SendData, RequestLength);
      Send = SendData;
    }
  }

  for (UINTN Attempt = 0;; Attempt++) {
    if (Attempt == mBtAttempts) {
      DEBUG((DEBUG_ERROR, "[IpmiInterface] BtExecuteIpmiCmd TIMEOUT. \n"));
      return EFI_DEVICE_ERROR;
    }

    UINT8 Sequence = Private->SequenceNumber;
    Private->SequenceNumber = (UINT8)(Sequence + 1);

    EFI_STATUS Status = BtWriteTransaction(Private, Header, Sequence, Send, RequestLength);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[IpmiInterface] BtWriteTransaction failed.Returns %r\n", Status));
      continue;
    }

    UINT8 ReceiveLength = 0;
    Status = BtReadTransaction(Private, ReceiveData, &ReceiveLength);
    if (!EFI_ERROR(Status) && ReceiveLength < mBtResponseHeaderLength) {
      // No completion code: nothing of this response can be trusted.
      Status = EFI_DEVICE_ERROR;
    }
    UINTN DataLength = EFI_ERROR(Status) ? 0 : (UINTN)(ReceiveLength - mBtResponseHeaderLength);
    if (!EFI_ERROR(Status) && DataLength > Capacity) {
      Status = EFI_BUFFER_TOO_SMALL;
    }
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[IpmiInterfaceDxe] BtReadTransaction failed.Returns %r\n", Status));
      continue;
    }

    *ResponseLength = (UINT8)DataLength;
    if (DataLength != 0) {
      Status = MemCpyS(Response, Capacity, &ReceiveData[mBtResponseHeaderLength], DataLength);
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "RecvLength = 0x%x\n", (UINT32)DataLength));
        DEBUG((DEBUG_ERROR, "%a(%d):error!Status = %r\n", __func__, __LINE__, Status));
        continue;
      }
    }

    UINT8 CompletionCode = ReceiveData[3];
    if (CompletionCode != 0) {
      // A caller that offered no room gets the code through the status only.
      if (Capacity != 0) {
        Response[0] = CompletionCode;
        *ResponseLength = 1;
      } else {
        *ResponseLength = 0;
      }
      DEBUG((DEBUG_ERROR, "[IpmiInterface] BtExecuteIpmiCmd failed.CompletionCode 0x%x ERROR.\n",
             CompletionCode));
      continue;
    }

    if (IPMI_NETFN_OF(ReceiveData[0]) != IPMI_RESPONSE_NETFN(IPMI_NETFN_OF(Header.NetFnLun))) {
      DEBUG((DEBUG_ERROR, "[IpmiInterface] BtExecuteIpmiCmd failed. Response.NetFn ERROR.\n"));
      continue;
    }

    return EFI_SUCCESS;
  }
}
