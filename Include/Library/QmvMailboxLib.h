// Sending messages to the on-chip management unit through its mailbox
// (<QmvMailbox.h>). Every sender of the system links this library and
// builds its own kind of message; the unit takes a message once its
// doorbell is rung and never answers.
//
// No lock is taken: the busy word is the only arbitration between the
// drivers and the other agents that use the mailbox.

#pragma once

#include <Uefi.h>

#include <QmvMailbox.h>

// Sends the first ByteCount bytes of Message (the header and Length
// payload bytes), as ceil (ByteCount / 4) words. Up to
// QMV_CHANNEL_SCAN_PASSES reads of the busy word, without delay, each
// testing channels 2 to 7 in that order; the first free one takes the
// words at ascending addresses from the start of its window, then a data
// synchronisation barrier, then its doorbell. The unit is not waited for.
//
// Returns:
//   EFI_SUCCESS            the doorbell was rung
//   EFI_NOT_READY          every channel stayed busy; nothing was written
//   EFI_INVALID_PARAMETER  Message is NULL
//   EFI_BAD_BUFFER_SIZE    ByteCount is below QMV_HEADER_SIZE or above
//                          QMV_WINDOW_SIZE
// The last two touch no register.
EFI_STATUS EFIAPI SendQmvMessage(IN CONST QMV_MESSAGE *Message, IN UINTN ByteCount);

// Sends Length bytes of Payload as messages of Kind. A payload of at most
// QMV_MAX_PAYLOAD bytes is one message with PayloadOffset and PayloadTotal
// 0. A longer one is split into consecutive messages, in order, each
// carrying as many whole records of RecordSize bytes as fit
// QMV_MAX_PAYLOAD (16 three-byte records; 48 bytes of an opaque block,
// RecordSize 1), its Length its own bytes, PayloadOffset where they start
// and PayloadTotal the whole Length.
//
// Each message is built in a zero-filled QMV_MESSAGE on the stack, so the
// routine allocates nothing. It stops at the first message that is not
// sent and returns its status (EFI_NOT_READY: the earlier messages are
// with the unit, the rest are not sent).
//
// EFI_INVALID_PARAMETER, with nothing sent, when Payload is NULL while
// Length is not 0, RecordSize is 0 or above QMV_MAX_PAYLOAD, Length is not
// a whole number of records, or Length exceeds MAX_UINT32.
EFI_STATUS EFIAPI SendQmvSplitPayload(IN UINT32 Kind, IN CONST VOID *Payload OPTIONAL,
                                      IN UINTN Length, IN UINTN RecordSize);
