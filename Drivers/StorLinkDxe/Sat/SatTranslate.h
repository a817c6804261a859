// The SCSI-to-ATA translation's driver-wide start. Built by the SCSI-to-ATA
// layer; the SAL's module start calls it once.

#pragma once

#include <Uefi.h>

// Fills the table of translation handlers by SCSI operation code.
VOID EFIAPI SAT_InitTransArray(VOID);
