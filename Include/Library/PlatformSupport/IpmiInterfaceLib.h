// IPMI client of the platform support library: requests to the BMC over the
// BT system interface, reached through the SoC's LPC controller.
//
// IpmiLibLpcExecuteIpmiCmd finds the platform provider's private record
// behind IPMI_INTERFACE_PROTOCOL and drives the BT registers itself; the
// call form is that of the protocol's ExecuteIpmiCmd (capacity in, count
// out, reply without the completion code).

#pragma once

#include <Uefi.h>

#include <Protocol/IpmiInterface.h>

// One request and its response through the provider's BT interface. The
// first call locates IPMI_INTERFACE_PROTOCOL and keeps the instance for
// later calls; without a provider the lookup's status is returned.
EFI_STATUS EFIAPI IpmiLibLpcExecuteIpmiCmd(IN IPMI_CMD_HEADER Header, IN UINT8 *Request OPTIONAL,
                                           IN UINT8 RequestLength, OUT UINT8 *Response OPTIONAL,
                                           IN OUT UINT8 *ResponseLength);

// One request/response exchange on the BT interface of Private, with up to
// three attempts. In OEM requests the maker's enterprise number is replaced
// by the override of the boot configuration block (the caller's buffer is
// not changed).
//   EFI_INVALID_PARAMETER  Private or ResponseLength is NULL, Response is
//                          NULL with a non-zero capacity, Request is NULL
//                          with a non-zero RequestLength, or RequestLength
//                          is above IPMI_BT_MAX_REQUEST_LENGTH; nothing is
//                          sent.
//   EFI_DEVICE_ERROR       every attempt failed (see IPMI_EXECUTE_IPMI_CMD).
EFI_STATUS EFIAPI BtExecuteIpmiCmd(IN IPMI_BT_PRIVATE_DATA *Private, IN IPMI_CMD_HEADER Header,
                                   IN UINT8 *Request OPTIONAL, IN UINT8 RequestLength,
                                   OUT UINT8 *Response OPTIONAL, IN OUT UINT8 *ResponseLength);

//
// BT registers. Port is the interface's base port: the control register is
// there, the data register at Port + 1. A read whose I/O cycle failed
// returns 0.
//
UINT8 EFIAPI BtReadCtrlReg(IN UINT16 Port);
UINT8 EFIAPI BtReadDataReg(IN UINT16 Port);
VOID EFIAPI BtWriteCtrlReg(IN UINT16 Port, IN UINT8 Value);
VOID EFIAPI BtWriteDataReg(IN UINT16 Port, IN UINT8 Value);

//
// One-byte I/O cycles through the LPC controller, with IRQ and FIQ masked
// for the cycle. EFI_TIMEOUT when the cycle does not complete,
// EFI_DEVICE_ERROR when it completes with an error.
//
EFI_STATUS EFIAPI LpcIoWrite8(IN UINT16 Port, IN UINT8 Value);
EFI_STATUS EFIAPI LpcIoRead8(IN UINT16 Port, OUT UINT8 *Value);
