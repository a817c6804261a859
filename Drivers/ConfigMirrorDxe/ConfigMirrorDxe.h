// ConfigMirrorDxe: brings the BIOS settings, the certificate stores and the
// BMC's copies of the attribute registry and current values into step, once
// per boot, in its entry point. It installs nothing and registers no event;
// when a stored setting changed it resets the system cold so that every
// driver reads the new values.

#pragma once

#include <Uefi.h>

// The entry. Returns the status of the last file written to the BMC (the
// registry, then the current values), or, when neither was written, the
// status of the Setup read that chose the registry version query.
EFI_STATUS EFIAPI ConfigMirrorDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Shows (TRUE) or hides the core isolation online menu of the setup UI:
// OemConfig1 CoreIsolateOnlineShow, written only when it differs.
VOID EFIAPI SetCoreIsolateOnlineMenuShow(IN BOOLEAN Show);

// Logs the Setup read that the setup UI's default collection would follow;
// nothing depends on its outcome.
VOID EFIAPI CheckDefaultVariable(VOID);
