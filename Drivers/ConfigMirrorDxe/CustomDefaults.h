// Custom defaults: an administrator saves the current OEM settings
// (OemConfig and OemConfig1) as CustomConfig and CustomConfig1 and later
// loads them back, by setting one of two one-shot request bytes of
// OemConfig1 (from the setup UI, or from the BMC through the attribute
// registry). The driver entry runs the load, then the save, at the end of
// its run; each of them sets gRebootFlag when the settings it changed need
// a restart.

#pragma once

#include <Uefi.h>

// A load request (OemConfig1 LoadCustomDefaults = 1): copies CustomConfig
// over OemConfig and CustomConfig1 over OemConfig1, then clears the request
// in the freshly loaded OemConfig1. Without saved defaults (CusFlag 0) the
// request is only cleared. gRebootFlag is set only when at least one
// variable was loaded and the request is known to be cleared, so that an
// OemConfig1 that cannot be written never resets the board at every boot;
// otherwise the failure is recorded in the BMC's operation log.
VOID EFIAPI LoadCustomDefaults(VOID);

// A save request (OemConfig1 SetCustomDefaults non-zero): copies OemConfig
// to CustomConfig and OemConfig1 to CustomConfig1, the copy marked as saved
// (CusFlag 1) with both request bytes cleared, so that loading it never
// triggers another save or load. Then OemConfig1 itself gets CusFlag 1 and
// its save request cleared; when that is written gRebootFlag is set. The
// outcome is recorded in the BMC's operation log.
VOID EFIAPI SetCustomDefaults(VOID);
