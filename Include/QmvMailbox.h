// The on-chip management unit's (QMV) mailbox and the messages the DXE
// drivers send through it. A sender picks a free channel, writes its
// message into that channel's window, one 32-bit word at a time, and rings
// the channel's doorbell; the unit never answers. Send with SendQmvMessage
// or SendQmvSplitPayload (<Library/QmvMailboxLib.h>).

#pragma once

#include <Base.h>

//
// QMV_MAILBOX: registers and windows, all reached as aligned 32-bit words.
//
#define QMV_MAILBOX_BASE 0x202010000ULL
// Writing 1 << n hands channel n's message to the unit.
#define QMV_MAILBOX_DOORBELL 0x08
// Bit n set: channel n is busy. The hardware and the unit set and clear it;
// the drivers only read it.
#define QMV_MAILBOX_CHANNEL_BUSY 0x34
// The message window of channel n.
#define QMV_MAILBOX_WINDOW(Channel) (0x200 + QMV_WINDOW_SIZE * (Channel))
#define QMV_WINDOW_SIZE 64

// The channels the drivers use; 0 and 1 belong to other agents.
#define QMV_FIRST_CHANNEL 2
#define QMV_LAST_CHANNEL 7

// Passes over the busy word before a send gives up.
#define QMV_CHANNEL_SCAN_PASSES 1000

//
// QMV_MESSAGE: the message as it lies in a window, little-endian.
//
#define QMV_HEADER_SIZE 16
// What one window holds after the header.
#define QMV_MAX_PAYLOAD (QMV_WINDOW_SIZE - QMV_HEADER_SIZE)
// The buffer a sender builds its message in.
#define QMV_MESSAGE_BUFFER_SIZE 256

typedef struct {
  UINT32 Kind;    // QMV_KIND_*
  UINT32 Length;  // payload bytes after the header, at most QMV_MAX_PAYLOAD
  // A payload longer than one window goes out as consecutive messages of
  // the same kind: where this message's bytes start in the whole payload,
  // and the whole payload's length. 0 and 0 for a payload that fits one
  // message.
  UINT32 PayloadOffset;
  UINT32 PayloadTotal;
  UINT8 Payload[QMV_MESSAGE_BUFFER_SIZE - QMV_HEADER_SIZE];
} QMV_MESSAGE;

static_assert(sizeof(QMV_MESSAGE) == QMV_MESSAGE_BUFFER_SIZE);
static_assert(OFFSET_OF(QMV_MESSAGE, Payload) == QMV_HEADER_SIZE);

//
// Message kinds, each built by its own sender.
//
#define QMV_KIND_BDF_REPORT_END 0x04   // no payload: the BDF report to the BMC is finished
#define QMV_KIND_BIOS_END 0x05         // no payload: end of POST
#define QMV_KIND_PCC_AREA 0x07         // UINT64 address of the PCC area
#define QMV_KIND_APEI_CONTEXT 0x08     // UINT64 address of the APEI context
#define QMV_KIND_PCIE_CARD_LIST 0x0A   // 3-byte {bus, device, function} records
#define QMV_KIND_SILK_DATA 0x0C        // 3-byte {socket, logical channel, physical channel} records
#define QMV_KIND_NCL_CUSTOM 0x0D       // the 84-byte NCL information block
#define QMV_KIND_BAR_INFO 0x0E         // UINT64 BAR information table address, UINT64 count
