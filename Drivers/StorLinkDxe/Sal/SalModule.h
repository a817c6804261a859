// The SAL's driver-wide state: the card table, the module state, the print
// level and the SAL event functions, in one record; and the module start
// that the first successful probe runs.

#pragma once

#include <Uefi.h>

#include "SalCard.h"
#include "SasLog.h"

struct _SAINI_DEVICE;

// The SAL functions discovery calls through a card (SAINI_RegEventFunc).
typedef struct {
  INT32(EFIAPI *pfnSendDiscSmp)(struct _SAINI_DEVICE *Entry, VOID *Request, UINT32 RequestLength,
                                VOID *Response, UINT32 ResponseLength);
  INT32(EFIAPI *pfnDiscAddDisk)(struct _SAINI_DEVICE *Entry);
  VOID(EFIAPI *pfnDiscDelDisk)(struct _SAINI_DEVICE *Entry);
} SAL_EVENT_FUNC;

#define SAL_STATE_STARTED 1

typedef struct {
  SAL_CARD *apstCard[SAL_MAX_CARD_NUM];  // NULL, SAL_CARD_SLOT_ALLOCATING or the card
  BOOLEAN CardTableCleared;              // the first allocation clears the table
  UINT32 uiState;                        // SAL_STATE_STARTED once SAL_ModuleInit ran
  UINT32 uiPrintLevel;
  SAL_EVENT_FUNC stEventFunc;
} SAL_GLOBAL;

extern SAL_GLOBAL gSalGlobal;

// The module start, once per driver: SAL_InitGlobalVar, the SAL event
// functions, the device state machine, the SCSI-to-ATA translation table;
// the state becomes SAL_STATE_STARTED. TRUE when this call ran it, FALSE
// when an earlier one had.
BOOLEAN EFIAPI SAL_ModuleInit(VOID);

// The driver-wide values the module start sets before anything else: no
// event functions, state not started. The card table and the print level
// are kept.
VOID EFIAPI SAL_InitGlobalVar(VOID);
