// Records in the BMC's operation log: one text line each, stamped with the
// firmware's time and an event code that tells success from failure, sent
// through IPMI_INTERFACE_PROTOCOL. Best effort: nothing is returned.

#pragma once

#include <Uefi.h>

// Record types.
#define OPERATION_LOG_TYPE_SETTING 0          // certificate and setting results
#define OPERATION_LOG_TYPE_CUSTOM_DEFAULTS 1  // custom defaults

// The longest record text sent; a longer text loses its tail.
#define OPERATION_LOG_MAX_TEXT 230

// Sends "BIOS,<Admin><Local>" + "<yyyy-mm-dd hh:mm:ss>" (or "<UnknowTime>")
// + Message + ", EvtCode:21700BE1.\n" (IsError) or ", EvtCode:21700BE0.\n",
// cut to OPERATION_LOG_MAX_TEXT bytes, as a record of Type.
VOID EFIAPI VoEfiLogRecord(IN UINT8 Type, IN BOOLEAN IsError, IN CONST CHAR8 *Message);

// Severities of VoEfiLogSeverityRecord.
#define OPERATION_LOG_SEVERITY_WARNING 2
#define OPERATION_LOG_SEVERITY_ERROR 3

// VoEfiLogRecord with a severity tag right after the time stamp: "<Error>"
// for OPERATION_LOG_SEVERITY_ERROR, "<Warning>" for
// OPERATION_LOG_SEVERITY_WARNING, nothing for any other value; always a
// record of type 0 (the password hand-over's failures use it).
VOID EFIAPI VoEfiLogSeverityRecord(IN UINT8 Severity, IN BOOLEAN IsError, IN CONST CHAR8 *Message);

// Records "<Operation> <Content> content successfully!" when Status is not an
// error or is EFI_NOT_FOUND, else "ERROR : <Operation> <Content> content
// failed!", as a record of type 0 flagged as an error.
VOID EFIAPI RecordLog(IN EFI_STATUS Status, IN CONST CHAR16 *Content, IN CONST CHAR8 *Operation);
