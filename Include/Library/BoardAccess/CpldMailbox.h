// The board CPLD's command mailbox: one transaction (take the owner flag,
// send a command word and at most one request byte, ring the doorbell, read
// the CRC-protected reply, release the flag) and the clock-channel and I2C
// channel commands built on it. Command words are in <CpldCommands.h>.
//
// No lock is taken: the owner flag is the only arbitration against the
// other firmware that talks to the CPLD. A transaction holds the flag for
// its own length and always releases it before returning.

#pragma once

#include <Uefi.h>

#include <CpldCommands.h>

// Waiting for the owner flag: up to CPLD_MAILBOX_OWNER_WAITS waits of
// CPLD_MAILBOX_OWNER_WAIT_US while it reads taken (about 5 s).
#define CPLD_MAILBOX_OWNER_WAITS 1000
#define CPLD_MAILBOX_OWNER_WAIT_US 5000
// Attempts of one transaction; a "retry after 5 ms" status waits this long
// before the next one.
#define CPLD_MAILBOX_ATTEMPTS 3
#define CPLD_MAILBOX_RETRY_LATER_US 5000

// Runs one command. *Command is the command word; with
// CPLD_SMC_COMMAND_REPLY set the command returns a reply.
//
// RequestLength is 0 or 1; with 1 the byte at Request is sent. Only a
// command without CPLD_SMC_COMMAND_REPLY takes a request byte.
//
// *ResponseLength is the capacity of Response on entry and the reply
// length on return. The reply is read only when Response and
// ResponseLength are both given and the command has a reply; a command
// without one sets a given *ResponseLength to 0. Both may be NULL.
//
// Returns:
//   EFI_SUCCESS            done (the reply copied, when one was read)
//   EFI_INVALID_PARAMETER  Command NULL; RequestLength above 1, or 1 with
//                          Request NULL or with a reply command; Response
//                          without ResponseLength; *ResponseLength non-zero
//                          with Response NULL. Nothing is touched.
//   EFI_BUFFER_TOO_SMALL   the reply is longer than *ResponseLength, which
//                          is set to the reply length; nothing copied
//   EFI_UNSUPPORTED        the CPLD refused the command (no further attempt)
//   EFI_DEVICE_ERROR       the owner flag stayed taken (mailbox untouched),
//                          or every attempt was lost to a busy time-out, a
//                          retry status or a corrupt reply
EFI_STATUS EFIAPI CpldSmcWriteTransaction(IN CONST UINT32 *Command, IN UINT8 RequestLength,
                                          IN CONST UINT8 *Request OPTIONAL,
                                          OUT VOID *Response OPTIONAL,
                                          IN OUT UINT8 *ResponseLength OPTIONAL);

// Operations of CpldRtcChannelCommand.
#define CPLD_RTC_CHANNEL_WRITE 0
#define CPLD_RTC_CHANNEL_READ 1

// CPLD_RTC_CHANNEL_READ reads the clock channel's state byte into *Data;
// CPLD_RTC_CHANNEL_WRITE writes the byte at *Data. Returns the
// transaction's status; a read whose reply is empty is EFI_DEVICE_ERROR
// (*Data unchanged), and another Operation is EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI CpldRtcChannelCommand(IN UINT8 Operation, IN OUT UINT8 *Data);

// Tries to hand the clock channel back (state CPLD_RTC_CHANNEL_RELEASE)
// up to CPLD_RTC_RELEASE_TRIES times, CPLD_RTC_RELEASE_RETRY_US apart,
// while the write fails.
VOID EFIAPI RtcI2cChannelRelease(VOID);

#define CPLD_RTC_RELEASE_TRIES 3
#define CPLD_RTC_RELEASE_RETRY_US 30000

// Switches the I2C channel to the firmware's devices. A failure is logged
// and not returned.
VOID EFIAPI I2cChannelSwitch(VOID);
