// LabelRelayDxe: tells the management unit how the board numbers its
// memory channels. It takes the memory table of the silk-screen label
// service (SILK_PROTOCOL) and sends one {socket, logical channel, physical
// channel} triple per DIMM label record, in table order, as message kind
// 0x0C. A payload longer than one mailbox window goes out as consecutive
// messages of whole triples (QmvMailboxLib's split send).
//
// The relay runs at the entry when the label service is there. Drivers
// declare no dispatch order here, so when it is not there yet the entry
// waits for it: a protocol notify runs the relay once SILK_PROTOCOL is
// installed. Every failure ends the relay for this boot.

#pragma once

#include <Uefi.h>

#include <Protocol/Silk.h>

// One triple of the payload.
#define SILK_TRIPLE_SIZE 3
// The longest payload the relay sends: 80 triples.
#define SILK_RELAY_MAX_LENGTH 240

#define LABEL_RELAY_PRIVATE_SIGNATURE SIGNATURE_32('l', 'r', 'l', 'y')

// The driver's state while it waits for the label service.
typedef struct {
  UINT32 Signature;  // LABEL_RELAY_PRIVATE_SIGNATURE
  EFI_EVENT SilkProtocolEvent;
  VOID *SilkProtocolRegistration;
} LABEL_RELAY_PRIVATE_DATA;

// With SILK_PROTOCOL installed: the relay, and the status of GetSilkTable.
// Without it: EFI_SUCCESS once the wait for it is set up, else the status
// of the locate; nothing is sent then.
EFI_STATUS EFIAPI LabelRelayDxeEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The protocol notify of the wait; Context is the driver's record, freed
// with the event once the relay has run.
VOID EFIAPI LabelRelayOnSilkProtocol(IN EFI_EVENT Event, IN VOID *Context);

// Reads Silk's memory table and sends its triples. Returns the status of
// GetSilkTable; an error sends nothing, and so does a failed allocation
// of the payload.
EFI_STATUS EFIAPI RelaySilkTable(IN SILK_PROTOCOL *Silk);

// Sends Length bytes of triples as message kind 0x0C. Nothing is sent,
// with a log line, when Length is above SILK_RELAY_MAX_LENGTH, when Length
// is 0 or Payload NULL, or when no mailbox channel became free.
VOID EFIAPI ReportSilkDataToQmv(IN UINT8 *Payload, IN UINT32 Length);
