// Command words of the board CPLD's mailbox (CPLD_SMC_COMMAND), as the
// mailbox transaction sends them (<Library/BoardAccessLib.h>). Each user of
// a command names its own request and reply bytes; those of the clock
// channel and the I2C channel switch are here with the transaction.

#pragma once

#include <Base.h>

// Set in a command word whose command returns a reply.
#define CPLD_SMC_COMMAND_REPLY BIT22

// Bits 16..17: the socket of a command that concerns one socket.
#define CPLD_SMC_COMMAND_SOCKET_SHIFT 16
#define CPLD_SMC_COMMAND_SOCKET_MASK (0x3U << CPLD_SMC_COMMAND_SOCKET_SHIFT)
#define CPLD_SMC_COMMAND_FOR_SOCKET(Command, Socket)                            \
  ((UINT32)(Command) |                                                          \
   (((UINT32)(Socket) << CPLD_SMC_COMMAND_SOCKET_SHIFT) & CPLD_SMC_COMMAND_SOCKET_MASK))

// The real-time clock's I2C channel, shared with other users of the board:
// written with one state byte; with CPLD_SMC_COMMAND_REPLY it reads the
// state back (one byte).
#define CPLD_CMD_RTC_CHANNEL 0x00800205U
// Switches the I2C channel to the firmware's devices; one request byte.
#define CPLD_CMD_I2C_CHANNEL_SWITCH 0x00800305U
// Reports the BIOS boot state; one request byte.
#define CPLD_CMD_BIOS_BOOT_STATE 0x00800605U
// Per socket (CPLD_SMC_COMMAND_FOR_SOCKET): one reply byte each.
#define CPLD_CMD_NIC_PRESENT 0x00C00405U
#define CPLD_CMD_NIC_TYPE 0x00C00505U
// Battery back-up unit: one reply byte each.
#define CPLD_CMD_BBU_PRESENT 0x00C00500U
#define CPLD_CMD_BBU_WORKING 0x00C00703U
// DIMM slots per memory channel: reply bytes form a little-endian value.
#define CPLD_CMD_SLOTS_PER_CHANNEL 0xFFC00201U

// Clock channel state: bit 0 set while another user holds the channel.
#define CPLD_RTC_CHANNEL_BUSY BIT0
#define CPLD_RTC_CHANNEL_RELEASE 0x00
#define CPLD_RTC_CHANNEL_CLAIM 0x01

// The request byte of CPLD_CMD_I2C_CHANNEL_SWITCH.
#define CPLD_I2C_CHANNEL_SWITCH_SELECT 0x01

// The request byte of CPLD_CMD_BIOS_BOOT_STATE at the end of POST.
#define CPLD_BIOS_BOOT_STATE_COMPLETED 0x04
