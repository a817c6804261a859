// The board CPLD's register window: byte registers at CPLD_REGISTER_WINDOW
// plus the register number, with two 32-bit registers (the mailbox command
// word and the word at 0xFC). Access them with CpldReadReg and CpldWriteReg
// (<Library/PlatformSupport/CpldAccess.h>).

#pragma once

#include <Base.h>

#define CPLD_REGISTER_WINDOW 0x80000000ULL
#define CPLD_REGISTER_WINDOW_SIZE 0x100

//
// Command mailbox
//
// Owner flag: 1 while a driver (or other firmware) holds the mailbox.
#define CPLD_REG_MAILBOX_OWNER 0x00
#define CPLD_MAILBOX_TAKEN 1
#define CPLD_MAILBOX_FREE 0
// Status, read-only.
#define CPLD_REG_MAILBOX_STATUS 0x01
#define CPLD_MAILBOX_STATUS_REFUSED 1
#define CPLD_MAILBOX_STATUS_BUSY 2
#define CPLD_MAILBOX_STATUS_REFUSED_OTHER 3
#define CPLD_MAILBOX_STATUS_RETRY_LATER 4  // retry after 5 ms
#define CPLD_MAILBOX_STATUS_RETRY_NOW 5
// Doorbell: writing 1 starts the command.
#define CPLD_REG_MAILBOX_DOORBELL 0x02
#define CPLD_MAILBOX_RING 1
// Written 1 when the status stayed busy for the whole wait.
#define CPLD_REG_MAILBOX_READY_TIMEOUT 0x03
// The 32-bit command word at registers 4..7, written as one 32-bit store.
#define CPLD_REG_MAILBOX_COMMAND 0x04
// Request length (1) or reply length n, then the data bytes and the CRC-8
// over {length, data}, within registers 8..223.
#define CPLD_REG_MAILBOX_LENGTH 0x08
#define CPLD_REG_MAILBOX_DATA 0x09
#define CPLD_REG_MAILBOX_LAST 0xDF
#define CPLD_MAILBOX_MAX_REPLY 214

//
// Board registers
//
// Written by the PCIe card identity report.
#define CPLD_REG_CARD_IDENTITY 0x10
// Bit 6: RAM backup state.
#define CPLD_REG_RAM_BACKUP 0x20
#define CPLD_RAM_BACKUP_STATE BIT6
// Bit 1 is copied into OemConfig1 byte 268 by the defaults filler.
#define CPLD_REG_BOARD_OPTIONS 0x74
#define CPLD_BOARD_OPTION_BIT1 BIT1
// Written 0x65 and 0, then read, to find the source of an internal error.
#define CPLD_REG_ERROR_SOURCE_0 0xBA
#define CPLD_REG_ERROR_SOURCE_1 0xBB
#define CPLD_REG_ERROR_SOURCE_2 0xBC
// 32-bit value read by the APEI table builder.
#define CPLD_REG_APEI_WORD 0xFC
