// The driver's messages: every one has a level, and prints only when the
// print level of its layer (the SAL's or the engine's, both 2 at start) is
// at least that level. Level-1 messages (an impossible argument, an
// allocation that failed) have no level test. All of them also pass the
// platform's debug gate, as every DEBUG output does.
//
//   SAL_PRINT (SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]...", __func__, __LINE__, ...));

#pragma once

#include <Uefi.h>

#include <Library/DebugLib.h>

#define SAS_LEVEL_ALWAYS 1   // impossible arguments, allocation failures
#define SAS_LEVEL_DEFAULT 2  // failures and the start-up summary
#define SAS_LEVEL_DETAIL 3   // detail of a failure, events worth knowing
#define SAS_LEVEL_VERBOSE 4  // register writes, allocations, progress
#define SAS_LEVEL_TRACE 5    // per-command tracing

#define SAS_PRINT_LEVEL_AT_START 2

#define SAS_PRINT(PrintLevel, Level, Expression)           \
  do {                                                     \
    if ((Level) <= SAS_LEVEL_ALWAYS || (PrintLevel) >= (Level)) { \
      DEBUG(Expression);                                   \
    }                                                      \
  } while (FALSE)

// The SAL's and the discovery layer's messages.
#define SAL_PRINT(Level, Expression) SAS_PRINT(gSalGlobal.uiPrintLevel, Level, Expression)
