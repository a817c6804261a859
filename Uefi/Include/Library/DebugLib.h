// Debug output and assertions.
//
// DEBUG ((Level, Format, ...)) formats with PrintLib semantics into a
// 256-byte buffer and writes the text through SerialPortWrite, when Level
// is in the print mask. ASSERT (Expression) prints
// "ASSERT [<module>] <file>(<line>): <expression>\n" and execution goes on.

#pragma once

#include <Uefi/UefiBaseType.h>

//
// Print levels
//
#define DEBUG_INIT 0x00000001U
#define DEBUG_WARN 0x00000002U
#define DEBUG_LOAD 0x00000004U
#define DEBUG_FS 0x00000008U
#define DEBUG_POOL 0x00000010U
#define DEBUG_PAGE 0x00000020U
#define DEBUG_INFO 0x00000040U
#define DEBUG_DISPATCH 0x00000080U
#define DEBUG_VARIABLE 0x00000100U
#define DEBUG_BM 0x00000400U
#define DEBUG_BLKIO 0x00001000U
#define DEBUG_NET 0x00004000U
#define DEBUG_UNDI 0x00010000U
#define DEBUG_LOADFILE 0x00020000U
#define DEBUG_EVENT 0x00080000U
#define DEBUG_GCD 0x00100000U
#define DEBUG_CACHE 0x00200000U
#define DEBUG_VERBOSE 0x00400000U
#define DEBUG_MANAGEABILITY 0x00800000U
// Bit 31. The U suffix keeps the value unsigned, so it widens to a 64-bit UINTN ErrorLevel as
// 0x80000000 with no sign extension.
#define DEBUG_ERROR 0x80000000U

// The EFI_D_ names are plain aliases, so either spelling selects the same bit. DEBUG_GCD,
// DEBUG_CACHE and DEBUG_MANAGEABILITY have none.
#define EFI_D_INIT DEBUG_INIT
#define EFI_D_WARN DEBUG_WARN
#define EFI_D_LOAD DEBUG_LOAD
#define EFI_D_FS DEBUG_FS
#define EFI_D_POOL DEBUG_POOL
#define EFI_D_PAGE DEBUG_PAGE
#define EFI_D_INFO DEBUG_INFO
#define EFI_D_DISPATCH DEBUG_DISPATCH
#define EFI_D_VARIABLE DEBUG_VARIABLE
#define EFI_D_BM DEBUG_BM
#define EFI_D_BLKIO DEBUG_BLKIO
#define EFI_D_NET DEBUG_NET
#define EFI_D_UNDI DEBUG_UNDI
#define EFI_D_LOADFILE DEBUG_LOADFILE
#define EFI_D_EVENT DEBUG_EVENT
#define EFI_D_VERBOSE DEBUG_VERBOSE
#define EFI_D_ERROR DEBUG_ERROR

// The levels this platform prints: error, information, load and warning.
#define DEBUG_PRINT_ERROR_LEVEL_MASK 0x80000046U

// Longest message, terminating NUL included; longer output is cut.
#define MAX_DEBUG_MESSAGE_LENGTH 0x100

VOID EFIAPI DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);
// Takes an argument list that the caller has already started, for wrappers that are variadic
// themselves.
VOID EFIAPI DebugVPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, IN VA_LIST VaListMarker);
VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber,
                        IN CONST CHAR8 *Description);

// The macros below call these switches at run time, each time they execute, so the guarded code is
// still compiled and must build even where a switch returns FALSE.
BOOLEAN EFIAPI DebugAssertEnabled(VOID);
BOOLEAN EFIAPI DebugPrintEnabled(VOID);
BOOLEAN EFIAPI DebugCodeEnabled(VOID);
BOOLEAN EFIAPI DebugClearMemoryEnabled(VOID);
BOOLEAN EFIAPI DebugPrintLevelEnabled(IN CONST UINTN ErrorLevel);
VOID *EFIAPI DebugClearMemory(OUT VOID *Buffer, IN UINTN Length);

// The # operator keeps its argument as written, but ASSERT expands its own argument before passing
// it here: ASSERT(Length < MAX_DEBUG_MESSAGE_LENGTH) reports "Length < 0x100".
#define _ASSERT(Expression) DebugAssert(__FILE__, __LINE__, #Expression)

// Expression is not evaluated when assertions are disabled, so it must have no side effect the
// caller relies on. A failed check does not stop the code after it, which still has to handle the
// bad case.
#define ASSERT(Expression)        \
  do {                            \
    if (DebugAssertEnabled()) {   \
      if (!(Expression)) {        \
        _ASSERT(Expression);      \
      }                           \
    }                             \
  } while (FALSE)

// Expression is a whole parenthesised argument list placed right after DebugPrint, hence the
// double parentheses at the call. The level is not tested here, so the arguments are evaluated
// even for a message the mask drops.
#define DEBUG(Expression)        \
  do {                           \
    if (DebugPrintEnabled()) {   \
      DebugPrint Expression;     \
    }                            \
  } while (FALSE)

// On an error StatusParameter is evaluated again for the message, so pass a variable rather than a
// call. _ASSERT only turns its argument into text.
#define ASSERT_EFI_ERROR(StatusParameter)                                          \
  do {                                                                             \
    if (DebugAssertEnabled()) {                                                    \
      if (EFI_ERROR(StatusParameter)) {                                            \
        DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", StatusParameter)); \
        _ASSERT(!EFI_ERROR(StatusParameter));                                      \
      }                                                                            \
    }                                                                              \
  } while (FALSE)

// Same pattern as ASSERT_EFI_ERROR, with RETURN_ERROR as the test; StatusParameter is again
// evaluated more than once on an error.
#define ASSERT_RETURN_ERROR(StatusParameter)                                          \
  do {                                                                                \
    if (DebugAssertEnabled()) {                                                       \
      if (RETURN_ERROR(StatusParameter)) {                                            \
        DEBUG((DEBUG_ERROR, "\nASSERT_RETURN_ERROR (Status = %r)\n", StatusParameter)); \
        _ASSERT(!RETURN_ERROR(StatusParameter));                                      \
      }                                                                               \
    }                                                                                 \
  } while (FALSE)

// Leaves two braces open that DEBUG_CODE_END closes, so the two must be paired in the same block.
// Variables declared between them are local, and a break there leaves only this do loop.
#define DEBUG_CODE_BEGIN() \
  do {                     \
    if (DebugCodeEnabled()) {
#define DEBUG_CODE_END() \
  }                      \
  }                      \
  while (FALSE)
// A comma outside parentheses splits the macro argument, so code such as "UINTN A, B;" needs the
// BEGIN and END pair instead.
#define DEBUG_CODE(Expression) \
  DEBUG_CODE_BEGIN();          \
  Expression                   \
  DEBUG_CODE_END()

// Address and Length are evaluated only when clearing is enabled; code must not count on the
// buffer being overwritten.
#define DEBUG_CLEAR_MEMORY(Address, Length)  \
  do {                                       \
    if (DebugClearMemoryEnabled()) {         \
      DebugClearMemory(Address, Length);     \
    }                                        \
  } while (FALSE)

// The record of type TYPE whose member Field is at Record, after checking
// the record's Signature member. A mismatch asserts "CR has Bad Signature"
// and still yields the record.
#define CR(Record, TYPE, Field, TestSignature)                                   \
  ((DebugAssertEnabled() && (BASE_CR(Record, TYPE, Field)->Signature != (TestSignature))) \
       ? (DebugAssert(__FILE__, __LINE__, "CR has Bad Signature"), BASE_CR(Record, TYPE, Field)) \
       : BASE_CR(Record, TYPE, Field))
