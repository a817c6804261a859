// The custom BMC display name of the platform build (dynamic PCDs: the
// name, and whether it is in use) kept in the variable CustomBmcName, so
// that the registry published to the BMC is refreshed when the name
// changes.

#pragma once

#include <Uefi.h>

// Brings CustomBmcName in step with the PCDs. With the custom name in use
// and configured, a stored name that differs (or none) is replaced by the
// configured one: at most CUSTOM_BMC_NAME_SIZE - 1 characters, a longer
// name cut (logged), always written as CUSTOM_BMC_NAME_SIZE zero-padded
// bytes. Otherwise a stored non-empty name is emptied; the variable stays.
// TRUE when CustomBmcName was written (set, changed or cleared), also when
// the write failed: the registry texts follow the PCDs, not the variable.
BOOLEAN EFIAPI SyncCustomBmcName(VOID);
