// IPMI_INTERFACE_PROTOCOL: the platform's IPMI transport to the BMC, and
// the private record of its BT provider.
//
// Drivers send requests through ExecuteIpmiCmd. The platform support
// library's BT client finds the provider's private record behind the
// protocol instance (IPMI_BT_PRIVATE_DATA_FROM_THIS) and drives the BT
// registers itself, sharing the record's sequence counter with the
// provider.

#pragma once

#include <Uefi.h>

#define IPMI_INTERFACE_PROTOCOL_GUID \
  { 0xA37E200E, 0xDA90, 0x473B, { 0x8B, 0xB5, 0x1D, 0x7B, 0x11, 0xBA, 0x32, 0x33 } }

inline EFI_GUID gIpmiInterfaceProtocolGuid = IPMI_INTERFACE_PROTOCOL_GUID;

// The first two bytes of a request, passed by value: the network function
// in the upper six bits of NetFnLun (the LUN, always 0 here, in the lower
// two) and the command. OEM NetFn 0x30 command 0x92 is {0xC0, 0x92}.
typedef struct {
  UINT8 NetFnLun;
  UINT8 Cmd;
} IPMI_CMD_HEADER;
static_assert(sizeof(IPMI_CMD_HEADER) == 2);

#define IPMI_NETFN_LUN(NetFn, Lun) ((UINT8)((((NetFn) & 0x3F) << 2) | ((Lun) & 0x03)))
#define IPMI_NETFN_OF(NetFnLun) ((UINT8)((NetFnLun) >> 2))
// The network function of the response to a request of NetFn.
#define IPMI_RESPONSE_NETFN(NetFn) ((UINT8)((NetFn) | 1))

// The longest request the BT transport can carry: the length byte (at most
// 255) also counts the NetFnLun, sequence and command bytes.
#define IPMI_BT_MAX_REQUEST_LENGTH 252

typedef struct _IPMI_INTERFACE_PROTOCOL IPMI_INTERFACE_PROTOCOL;

// Sends one request and waits for its response.
//   Request, RequestLength  the bytes after the command byte.
//   Response                receives the bytes after the completion code.
//   ResponseLength          its capacity on entry, the bytes received on
//                           return.
//   Optional                NULL, or a pointer the provider does not use.
// EFI_SUCCESS with a zero completion code. EFI_DEVICE_ERROR when every
// attempt failed; when the last one failed on a non-zero completion code,
// Response[0] holds the code and *ResponseLength is 1 (0, with nothing
// stored, when the capacity was 0).
typedef EFI_STATUS(EFIAPI *IPMI_EXECUTE_IPMI_CMD)(
    IN IPMI_INTERFACE_PROTOCOL *This,
    IN IPMI_CMD_HEADER Header,
    IN UINT8 *Request OPTIONAL,
    IN UINT8 RequestLength,
    OUT UINT8 *Response OPTIONAL,
    IN OUT UINT8 *ResponseLength,
    IN VOID *Optional OPTIONAL);

struct _IPMI_INTERFACE_PROTOCOL {
  IPMI_EXECUTE_IPMI_CMD ExecuteIpmiCmd;
};

#define IPMI_BT_PRIVATE_DATA_SIGNATURE SIGNATURE_32('d', 'i', 'p', 'm')

// The BT provider's private record. The protocol instance lies 8 bytes after
// the record's start.
typedef struct {
  UINT32 Signature;  // IPMI_BT_PRIVATE_DATA_SIGNATURE
  UINT32 Reserved;
  IPMI_INTERFACE_PROTOCOL IpmiInterface;
  // I/O port of the BT control register; the data (buffer) register is the
  // next port.
  UINT16 BtBasePort;
  // How many 5 ms waits each BT handshake may take.
  UINT16 PollCount;
  // Sequence number of the next request; every attempt takes one.
  UINT8 SequenceNumber;
  UINT8 Reserved2[3];
} IPMI_BT_PRIVATE_DATA;

static_assert(OFFSET_OF(IPMI_BT_PRIVATE_DATA, Signature) == 0);
static_assert(OFFSET_OF(IPMI_BT_PRIVATE_DATA, IpmiInterface) == 8);
static_assert(OFFSET_OF(IPMI_BT_PRIVATE_DATA, BtBasePort) == 16);
static_assert(OFFSET_OF(IPMI_BT_PRIVATE_DATA, PollCount) == 18);
static_assert(OFFSET_OF(IPMI_BT_PRIVATE_DATA, SequenceNumber) == 20);
static_assert(sizeof(IPMI_BT_PRIVATE_DATA) == 24);
