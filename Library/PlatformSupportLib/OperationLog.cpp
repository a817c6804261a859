// Records in the BMC's operation log.

#include <Uefi.h>

#include <IpmiOemCommands.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/OperationLog.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/IpmiInterface.h>

#include "BmcChannelInternal.h"

namespace {

// This counts the closing NUL, so a record holds at most 255 characters.
constexpr UINTN mRecordTextSize = 256;
// A normal stamp such as <2024-01-02 03:04:05> takes 21 characters and its NUL.
constexpr UINTN mTimeTextSize = 48;
constexpr UINT8 mReplyCapacity = 4;
// Enterprise number, sub-command, record type.
constexpr UINTN mRecordHeaderLength = IPMI_OEM_IANA_LENGTH + 2;

// Appends as much of Source as fits, so that an over-long message loses its
// tail rather than the whole message. A failure is logged and the record is
// built on without that part.
VOID AppendPart(IN OUT CHAR8 *Text, IN CONST CHAR8 *Source) {
  // One byte is kept for the NUL. After the 19-character prefix, Room is 256 - 1 - 19 = 236.
  UINTN Room = mRecordTextSize - 1 - AsciiStrnLenS(Text, mRecordTextSize);
  EFI_STATUS Status = EFI_SUCCESS;
  if (Source == NULL) {
    Status = EFI_INVALID_PARAMETER;
  } else if (Room != 0) {
    // Room as the count makes AsciiStrnCatS cut a long Source to fit; without that limit it would
    // refuse the whole string. When Room is 0 the part is dropped without a log line, as Status
    // stays EFI_SUCCESS.
    Status = AsciiStrnCatS(Text, mRecordTextSize, Source, Room);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]AsciiStrCatS Failed. status = %r\n", __func__, __LINE__,
           Status));
  }
}

// Builds the record (a non-NULL Tag right after the time stamp) and sends
// it as a record of Type.
VOID SendRecord(IN UINT8 Type, IN CONST CHAR8 *Tag OPTIONAL, IN BOOLEAN IsError,
                IN CONST CHAR8 *Message) {
  CHAR8 Text[mRecordTextSize];
  // AppendPart measures the text already there, so the buffer must start as an empty string.
  Text[0] = '\0';

  AppendPart(Text, "BIOS,<Admin><Local>");

  CHAR8 TimeText[mTimeTextSize];
  TimeText[0] = '\0';
  EFI_TIME Time;
  EFI_STATUS Status = gRT->GetTime(&Time, NULL);
  // A clock failure doesn't stop the record; a fixed marker takes the place of the stamp.
  if (EFI_ERROR(Status)) {
    AsciiStrCpyS(TimeText, sizeof(TimeText), "<UnknowTime>");
  } else if (AsciiSPrint(TimeText, sizeof(TimeText), "<%04d-%02d-%02d %02d:%02d:%02d>",
                         (INT32)Time.Year, (INT32)Time.Month, (INT32)Time.Day, (INT32)Time.Hour,
                         (INT32)Time.Minute, (INT32)Time.Second) == 0) {
    DEBUG((DEBUG_ERROR, "%a(%d):AsciiSPrintS() Failed!\n", __func__, __LINE__));
  }
  AppendPart(Text, TimeText);
  if (Tag != NULL) {
    AppendPart(Text, Tag);
  }
  AppendPart(Text, Message);
  // The event code goes in last, so a message that fills the buffer pushes out the code and the
  // newline first.
  AppendPart(Text, IsError ? ", EvtCode:21700BE1.\n" : ", EvtCode:21700BE0.\n");

  IPMI_INTERFACE_PROTOCOL *Ipmi = NULL;
  Status = gBS->LocateProtocol(&gIpmiInterfaceProtocolGuid, NULL, (VOID **)&Ipmi);
  // Without an IPMI provider the finished text is dropped, and the debug output is the only trace
  // of it.
  if (EFI_ERROR(Status) || Ipmi == NULL) {
    DEBUG((DEBUG_ERROR, "LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n"));
    return;
  }

  UINT8 Request[mRecordHeaderLength + OPERATION_LOG_MAX_TEXT];
  BmcPutMakerIana(Request);
  Request[IPMI_OEM_IANA_LENGTH] = IPMI_OEM_SUB_OPERATION_LOG;
  Request[IPMI_OEM_IANA_LENGTH + 1] = Type;
  // Text can be longer than the request allows, so it is cut a second time here. The NUL is not
  // counted and not sent; the BMC gets the length from the request size.
  UINTN TextLength = MIN(AsciiStrnLenS(Text, sizeof(Text)), (UINTN)OPERATION_LOG_MAX_TEXT);
  Status = MemCpyS(&Request[mRecordHeaderLength], OPERATION_LOG_MAX_TEXT, Text, TextLength);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a:%d, MemCpyS fail\n", __func__, __LINE__));
    return;
  }

  CONST IPMI_CMD_HEADER Header = {IPMI_OEM_BIOS_SERVICE_NETFN_LUN, IPMI_OEM_CMD_BIOS_SERVICE};
  UINT8 Reply[mReplyCapacity];
  UINT8 ReplyLength = sizeof(Reply);
  UINT16 Unused = 0;
  // The request length is passed as one byte, so the header plus OPERATION_LOG_MAX_TEXT must stay
  // within 255.
  Status = Ipmi->ExecuteIpmiCmd(Ipmi, Header, Request, (UINT8)(mRecordHeaderLength + TextLength),
                                Reply, &ReplyLength, &Unused);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_INFO, "Report SETUP event to BMC Error\n"));
  } else {
    DEBUG((DEBUG_INFO, "Report SETUP event to BMC Success\n"));
  }
}

}  // namespace

VOID EFIAPI VoEfiLogRecord(IN UINT8 Type, IN BOOLEAN IsError, IN CONST CHAR8 *Message) {
  SendRecord(Type, NULL, IsError, Message);
}

// A severity other than error or warning is still recorded, just without a tag. The severity only
// selects the tag; the record type is fixed.
VOID EFIAPI VoEfiLogSeverityRecord(IN UINT8 Severity, IN BOOLEAN IsError, IN CONST CHAR8 *Message) {
  CONST CHAR8 *Tag = NULL;
  if (Severity == OPERATION_LOG_SEVERITY_ERROR) {
    Tag = "<Error>";
  } else if (Severity == OPERATION_LOG_SEVERITY_WARNING) {
    Tag = "<Warning>";
  }
  SendRecord(OPERATION_LOG_TYPE_SETTING, Tag, IsError, Message);
}

VOID EFIAPI RecordLog(IN EFI_STATUS Status, IN CONST CHAR16 *Content, IN CONST CHAR8 *Operation) {
  CHAR8 Text[mRecordTextSize];
  UINTN Length;
  // EFI_NOT_FOUND is worded as a success along with the real successes; every other error gets the
  // failure text.
  if (!EFI_ERROR(Status) || Status == EFI_NOT_FOUND) {
    // In this print library %a takes a CHAR8 string and %s a CHAR16 string, so the order must
    // follow the types of Operation and Content.
    Length = AsciiSPrint(Text, sizeof(Text), "%a %s content successfully!", Operation, Content);
  } else {
    Length = AsciiSPrint(Text, sizeof(Text), "ERROR : %a %s content failed!", Operation, Content);
  }
  if (Length == 0) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Ascii Print Fail.\n", __func__, __LINE__));
    return;
  }
  VoEfiLogRecord(OPERATION_LOG_TYPE_SETTING, TRUE, Text);
}
