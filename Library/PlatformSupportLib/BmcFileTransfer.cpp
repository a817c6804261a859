// Files to and from the BMC's file store, and the setting hand-shake.
//
// Requests (after the enterprise number and the sub-command):
//   write prepare  0x00, file, 0x00, 0x00, UINT32 length
//   write data     0x00, file, 0x01, sum8 of the chunk, UINT32 offset, chunk
//   write finish   0x00, file, 0x03, sum8 of the file
//   read prepare   0x00, file, 0x00
//   read data      0x00, file, 0x01, UINT32 offset, chunk size
//   read end       0x00, file, 0x03
// A read-prepare reply has the absent flag at byte 3 and the length at bytes
// 4..7; a read-data reply has the last-chunk flag at byte 3, the data, and
// the sum8 of the data in its last byte.

#include <Uefi.h>

#include <BmcFiles.h>
#include <IpmiOemCommands.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/BmcFileTransfer.h>
#include <Library/PlatformSupport/IpmiInterfaceLib.h>

#include "BmcChannelInternal.h"

namespace {

constexpr IPMI_CMD_HEADER mBiosServiceHeader = {IPMI_OEM_BIOS_SERVICE_NETFN_LUN,
                                                IPMI_OEM_CMD_BIOS_SERVICE};

constexpr UINTN mPrepareAttempts = 3;
constexpr UINTN mChunkSends = 4;
// What the failure lines report as the number of failed tries.
constexpr INT32 mReportedFailures = 3;

// Enterprise number, sub-command, 0x00, file, step: the start of every
// transfer request.
constexpr UINTN mTransferHeaderLength = IPMI_OEM_IANA_LENGTH + 4;
constexpr UINTN mWriteDataHeaderLength = mTransferHeaderLength + 1 + 4;
constexpr UINTN mReadDataRequestLength = mTransferHeaderLength + 4 + 1;

// Reply layout: enterprise number, then the flag byte.
constexpr UINTN mReplyFlag = IPMI_OEM_IANA_LENGTH;
constexpr UINTN mReplyData = IPMI_OEM_IANA_LENGTH + 1;
constexpr UINTN mReadPrepareReplyLength = mReplyData + 4;

UINTN PutTransferHeader(OUT UINT8 *Request, IN UINT8 SubCommand, IN UINT8 FileId, IN UINT8 Step) {
  BmcPutMakerIana(Request);
  Request[IPMI_OEM_IANA_LENGTH + 0] = SubCommand;
  Request[IPMI_OEM_IANA_LENGTH + 1] = 0x00;
  Request[IPMI_OEM_IANA_LENGTH + 2] = FileId;
  Request[IPMI_OEM_IANA_LENGTH + 3] = Step;
  return mTransferHeaderLength;
}

EFI_STATUS SendBiosService(IN UINT8 *Request, IN UINTN RequestLength, OUT UINT8 *Response,
                           IN OUT UINT8 *ResponseLength) {
  return IpmiLibLpcExecuteIpmiCmd(mBiosServiceHeader, Request, (UINT8)RequestLength, Response,
                                  ResponseLength);
}

EFI_STATUS WriteFileToBmc_SendPrepare(IN UINT32 Length, IN UINT8 FileId) {
  UINT8 Request[mTransferHeaderLength + 1 + 4];
  UINTN Used = PutTransferHeader(Request, IPMI_OEM_SUB_FILE_WRITE, FileId, BMC_FILE_STEP_PREPARE);
  Request[Used++] = 0x00;
  BmcPutUint32(&Request[Used], Length);
  Used += 4;

  for (UINTN Attempt = 0; Attempt < mPrepareAttempts; Attempt++) {
    UINT8 Response[BMC_FILE_WRITE_REPLY_CAPACITY];
    UINT8 ResponseLength = sizeof(Response);
    if (!EFI_ERROR(SendBiosService(Request, Used, Response, &ResponseLength))) {
      return EFI_SUCCESS;
    }
  }
  DEBUG((DEBUG_ERROR, "%a:%d IPMI(Prepare Write) Fail %d Times\n", __func__, __LINE__,
         mReportedFailures));
  return EFI_DEVICE_ERROR;
}

VOID WriteFileToBmc_SendFinish(IN UINT8 FileId, IN UINT8 FileSum) {
  UINT8 Request[mTransferHeaderLength + 1];
  UINTN Used = PutTransferHeader(Request, IPMI_OEM_SUB_FILE_WRITE, FileId, BMC_FILE_STEP_END);
  Request[Used++] = FileSum;

  UINT8 Response[BMC_FILE_WRITE_REPLY_CAPACITY];
  UINT8 ResponseLength = sizeof(Response);
  if (EFI_ERROR(SendBiosService(Request, Used, Response, &ResponseLength))) {
    DEBUG((DEBUG_ERROR, "IPMI (Write Finish) failed.\n"));
  }
}

// Sends the read-prepare request; on success *Reply holds the reply and
// *ReplyLength its length (at least mReadPrepareReplyLength).
EFI_STATUS ReadFileFromBmc_SendPrepare(IN UINT8 FileId, OUT UINT8 *Reply, OUT UINT8 *ReplyLength) {
  UINT8 Request[mTransferHeaderLength];
  UINTN Used = PutTransferHeader(Request, IPMI_OEM_SUB_FILE_READ, FileId, BMC_FILE_STEP_PREPARE);

  for (UINTN Attempt = 0; Attempt < mPrepareAttempts; Attempt++) {
    *ReplyLength = BMC_FILE_READ_REPLY_CAPACITY;
    ZeroMem(Reply, BMC_FILE_READ_REPLY_CAPACITY);
    EFI_STATUS Status = SendBiosService(Request, Used, Reply, ReplyLength);
    // A reply too short to hold the flag and the length says nothing.
    if (!EFI_ERROR(Status) && *ReplyLength >= mReadPrepareReplyLength) {
      return EFI_SUCCESS;
    }
  }
  DEBUG((DEBUG_ERROR, "%a:%d IPMI(Read Prepare) Fail %d Times\n", __func__, __LINE__,
         mReportedFailures));
  return EFI_DEVICE_ERROR;
}

// Reads the chunks of a file of Length bytes into File (Length + 1 bytes).
EFI_STATUS ReadFileFromBmc_ReadData(IN UINT8 FileId, IN UINT32 Length, OUT UINT8 *File) {
  UINT8 Request[mReadDataRequestLength];
  UINT8 Reply[BMC_FILE_READ_REPLY_CAPACITY];
  UINT32 Offset = 0;
  UINTN Tries = 0;

  for (;;) {
    UINTN Used = PutTransferHeader(Request, IPMI_OEM_SUB_FILE_READ, FileId, BMC_FILE_STEP_DATA);
    BmcPutUint32(&Request[Used], Offset);
    Used += 4;
    Request[Used++] = BMC_FILE_CHUNK_SIZE;

    UINT8 ReplyLength = sizeof(Reply);
    ZeroMem(Reply, sizeof(Reply));
    EFI_STATUS Status = SendBiosService(Request, Used, Reply, &ReplyLength);
    Tries++;

    // Enterprise number, flag, data, sum: a reply without the flag byte, or
    // whose sum does not match, is asked for again.
    UINTN DataLength = (ReplyLength < mReplyData + 1) ? 0 : (UINTN)ReplyLength - mReplyData - 1;
    BOOLEAN Good = (!EFI_ERROR(Status) && ReplyLength > mReplyFlag &&
                    BmcSum8(&Reply[mReplyData], DataLength) == Reply[ReplyLength - 1])
                       ? TRUE
                       : FALSE;
    BOOLEAN Last = (Reply[mReplyFlag] != 0) ? TRUE : FALSE;
    // A chunk that is neither data nor the end brings the file no further:
    // it counts as a bad reply, so a BMC that keeps sending it cannot hold
    // the read forever.
    if (Good && DataLength == 0 && !Last) {
      Good = FALSE;
    }
    if (!Good) {
      if (Tries >= mChunkSends) {
        DEBUG((DEBUG_ERROR, "ReadData failed > %d times \n", mReportedFailures));
        return EFI_DEVICE_ERROR;
      }
      continue;
    }

    if (DataLength > (UINTN)(Length - Offset)) {
      DEBUG((DEBUG_ERROR,
             "ReadData failed, Offset:0x%x, ResponseLength:0x%x, ExpectLen:0x%x, DataFlag:%d\n",
             Offset, (UINT32)ReplyLength, Length, (INT32)Reply[mReplyFlag]));
      return EFI_DEVICE_ERROR;
    }
    if (DataLength != 0) {
      Status = MemCpyS(&File[Offset], (UINTN)Length + 1 - Offset, &Reply[mReplyData], DataLength);
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "[%a]:[%dL]MemCpyS Failed. status = %r\n", __func__, __LINE__,
               Status));
        return EFI_DEVICE_ERROR;
      }
      Offset += (UINT32)DataLength;
      Tries = 0;
    }

    if (!Last) {
      continue;
    }
    if (Offset != Length) {
      DEBUG((DEBUG_ERROR, "Receive file fail,offset= 0x%x \n", Offset));
      return EFI_DEVICE_ERROR;
    }
    return EFI_SUCCESS;
  }
}

}  // namespace

EFI_STATUS EFIAPI WriteFileToBmc(IN CONST CHAR8 *Data, IN UINT32 Length, IN UINT8 FileId) {
  CONST UINT8 *Bytes = (CONST UINT8 *)Data;
  EFI_STATUS Result = WriteFileToBmc_SendPrepare(Length, FileId);

  if (!EFI_ERROR(Result)) {
    UINT8 Request[mWriteDataHeaderLength + BMC_FILE_CHUNK_SIZE];
    for (UINT64 Offset = 0; Offset < Length; Offset += BMC_FILE_CHUNK_SIZE) {
      UINTN ChunkLength = (UINTN)MIN((UINT64)Length - Offset, (UINT64)BMC_FILE_CHUNK_SIZE);
      UINTN Used = PutTransferHeader(Request, IPMI_OEM_SUB_FILE_WRITE, FileId, BMC_FILE_STEP_DATA);
      UINTN SumAt = Used++;
      BmcPutUint32(&Request[Used], (UINT32)Offset);
      Used += 4;
      EFI_STATUS Status = MemCpyS(&Request[Used], sizeof(Request) - Used,
                                  (Bytes != NULL) ? &Bytes[Offset] : NULL, ChunkLength);
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "[%a]:[%dL]MemCpyS Failed. status = %r\n", __func__, __LINE__,
               Status));
        return Status;
      }
      Request[SumAt] = BmcSum8(&Request[Used], ChunkLength);
      Used += ChunkLength;

      UINTN Sends = 0;
      for (; Sends < mChunkSends; Sends++) {
        UINT8 Response[BMC_FILE_WRITE_REPLY_CAPACITY];
        UINT8 ResponseLength = sizeof(Response);
        if (!EFI_ERROR(SendBiosService(Request, Used, Response, &ResponseLength))) {
          break;
        }
      }
      if (Sends == mChunkSends) {
        DEBUG((DEBUG_ERROR, "%a:%d IPMI(Write Data) Fail %d Times\n", __func__, __LINE__,
               mReportedFailures));
        Result = EFI_DEVICE_ERROR;
        break;
      }
    }
  }

  WriteFileToBmc_SendFinish(FileId, (Bytes != NULL) ? BmcSum8(Bytes, Length) : (UINT8)0);
  return Result;
}

EFI_STATUS EFIAPI ReadFileFromBmc(OUT CHAR8 **Buffer, OUT UINT32 *Size, IN UINT8 FileId) {
  if (Buffer == NULL || Size == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  UINT8 Reply[BMC_FILE_READ_REPLY_CAPACITY];
  UINT8 ReplyLength = 0;
  UINT8 *File = NULL;
  EFI_STATUS Status = ReadFileFromBmc_SendPrepare(FileId, Reply, &ReplyLength);
  if (EFI_ERROR(Status)) {
    ReadFileFromBmc_SendEnd(FileId);
    return Status;
  }

  UINT32 Length = BmcGetUint32(&Reply[mReplyData]);
  if (Reply[mReplyFlag] == BMC_FILE_READ_ABSENT || Length == 0) {
    DEBUG((DEBUG_ERROR, "File is not exit\n"));
    Status = EFI_NOT_FOUND;
  } else {
    DEBUG((DEBUG_INFO, "File Length = 0x%x byte \n", Length));
    if (Length > BMC_FILE_MAX_READ_SIZE) {
      Status = EFI_BUFFER_TOO_SMALL;
    } else {
      File = (UINT8 *)AllocatePool((UINTN)Length + 1);
      Status = (File == NULL) ? EFI_BUFFER_TOO_SMALL
                              : ReadFileFromBmc_ReadData(FileId, Length, File);
    }
  }

  if (EFI_ERROR(Status)) {
    if (File != NULL) {
      FreePool(File);
    }
    DEBUG((DEBUG_ERROR, "Not enough pool for file\n"));
  } else {
    File[Length] = '\0';
    *Buffer = (CHAR8 *)File;
    *Size = Length + 1;
  }
  ReadFileFromBmc_SendEnd(FileId);
  return Status;
}

VOID EFIAPI ReadFileFromBmc_SendEnd(IN UINT8 FileId) {
  UINT8 Request[mTransferHeaderLength];
  UINTN Used = PutTransferHeader(Request, IPMI_OEM_SUB_FILE_READ, FileId, BMC_FILE_STEP_END);
  UINT8 Reply[BMC_FILE_READ_REPLY_CAPACITY];
  UINT8 ReplyLength = sizeof(Reply);
  if (EFI_ERROR(SendBiosService(Request, Used, Reply, &ReplyLength))) {
    DEBUG((DEBUG_ERROR, "Read file end failed.\n"));
  }
}

BOOLEAN EFIAPI IsFileChanged(VOID) {
  UINT8 Request[IPMI_OEM_IANA_LENGTH + 3];
  BmcPutMakerIana(Request);
  Request[IPMI_OEM_IANA_LENGTH + 0] = IPMI_OEM_SUB_FILE_CHANGED;
  Request[IPMI_OEM_IANA_LENGTH + 1] = 0x00;
  Request[IPMI_OEM_IANA_LENGTH + 2] = 0x00;

  UINT8 Reply[BMC_FILE_CHANGED_REPLY_CAPACITY];
  ZeroMem(Reply, sizeof(Reply));
  UINT8 ReplyLength = sizeof(Reply);
  EFI_STATUS Status = SendBiosService(Request, sizeof(Request), Reply, &ReplyLength);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "IsFileChanged BMC request failed. Status  %r\n", Status));
    return FALSE;
  }
  if (ReplyLength > 2 && Reply[mReplyFlag] == 0) {
    DEBUG((DEBUG_INFO, "File is not changed \n"));
    return FALSE;
  }
  DEBUG((DEBUG_INFO, "File changed \n"));
  return TRUE;
}

EFI_STATUS EFIAPI ChangeFinished(VOID) {
  UINT8 Request[IPMI_OEM_IANA_LENGTH + 5];
  BmcPutMakerIana(Request);
  Request[IPMI_OEM_IANA_LENGTH] = IPMI_OEM_SUB_CHANGE_FINISHED;
  for (UINTN Index = IPMI_OEM_IANA_LENGTH + 1; Index < sizeof(Request); Index++) {
    Request[Index] = 0x00;
  }

  UINT8 Reply[BMC_CHANGE_FINISHED_REPLY_CAPACITY];
  UINT8 ReplyLength = sizeof(Reply);
  return SendBiosService(Request, sizeof(Request), Reply, &ReplyLength);
}
