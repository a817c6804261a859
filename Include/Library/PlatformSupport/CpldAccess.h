// Single-register access to the board CPLD, the CRC-8 that protects its
// mailbox payloads and the wait for the mailbox to leave its busy state.
// Register numbers are in <CpldRegisters.h>.

#pragma once

#include <Uefi.h>

#include <CpldRegisters.h>

// One uncached byte load at CPLD_REGISTER_WINDOW + Register.
UINT8 EFIAPI CpldReadReg(IN UINTN Register);

// One uncached byte store at CPLD_REGISTER_WINDOW + Register; no read-back.
VOID EFIAPI CpldWriteReg(IN UINTN Register, IN UINT8 Value);

// CRC-8 of Length bytes: polynomial 0x07, initial value 0, most significant
// bit first, no reflection, no final XOR. Callers pass the length byte and
// the data. 0 for a NULL Data.
UINT8 EFIAPI CpldCrc8(IN CONST UINT8 *Data, IN UINT32 Length);

#define CPLD_READY 0
#define CPLD_READY_TIMEOUT 1

// Polls the mailbox status up to CPLD_READY_POLLS times, 1 ms apart, for a
// value other than busy: CPLD_READY as soon as it reads so. When it stays
// busy, writes 1 to the ready time-out register once and returns
// CPLD_READY_TIMEOUT (after about 3 s).
UINT32 EFIAPI CpldWaitReady(VOID);

#define CPLD_READY_POLLS 3001
#define CPLD_READY_POLL_INTERVAL_US 1000
