// What the password history's sources share inside the library.

#pragma once

#include <Uefi.h>

#include <Library/SystemPasswordLib.h>

// The history record of Password (its characters' low bytes, Length of
// them), salted as the library salts. FALSE when a digest cannot be
// computed or there is no pool for the bytes.
BOOLEAN PasswordHistoryRecordOf(IN CONST CHAR16 *Password, IN UINTN Length,
                                OUT PASSWORD_HISTORY_RECORD *Record);

// SR as stored, or 122 zero bytes when it cannot be read.
VOID ReadPasswordHistory(OUT PASSWORD_HISTORY_DATA *History);

// TRUE when one of the five record slots of Type's block equals Record
// (empty slots are compared too).
BOOLEAN PasswordHistoryHolds(IN CONST PASSWORD_HISTORY_DATA *History, IN UINT16 Type,
                             IN CONST PASSWORD_HISTORY_RECORD *Record);

// Adds Record to Type's block, dropping the oldest when there are five.
VOID AppendPasswordRecord(IN OUT PASSWORD_HISTORY_DATA *History, IN UINT16 Type,
                          IN CONST PASSWORD_HISTORY_RECORD *Record);
