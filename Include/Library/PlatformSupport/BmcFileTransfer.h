// Whole files to and from the BMC's file store (<BmcFiles.h>), in chunks of
// at most 230 bytes with an 8-bit sum each, and the two requests of the
// setting hand-shake. Every request goes through IpmiLibLpcExecuteIpmiCmd.

#pragma once

#include <Uefi.h>

// Sends Length bytes of Data as file FileId: prepare (up to 3 attempts),
// the chunks (up to 4 sends each), then the finish request, which is sent
// whatever happened before. EFI_DEVICE_ERROR when the prepare or a chunk
// failed for good.
EFI_STATUS EFIAPI WriteFileToBmc(IN CONST CHAR8 *Data, IN UINT32 Length, IN UINT8 FileId);

// Reads file FileId. On success *Buffer is a new pool buffer of the file
// length + 1 bytes, the file followed by a NUL, and *Size is the file length
// + 1; the caller frees the buffer. The read-end request is always sent.
//   EFI_NOT_FOUND         the BMC has no such file (or an empty one).
//   EFI_BUFFER_TOO_SMALL  the file is above BMC_FILE_MAX_READ_SIZE, or no
//                         pool for it.
//   EFI_DEVICE_ERROR      the prepare or a chunk failed for good, or the
//                         chunks did not add up to the file.
EFI_STATUS EFIAPI ReadFileFromBmc(OUT CHAR8 **Buffer, OUT UINT32 *Size, IN UINT8 FileId);

// Sends the read-end request of FileId; a failure is logged, not returned.
VOID EFIAPI ReadFileFromBmc_SendEnd(IN UINT8 FileId);

// TRUE when the BMC's setting file (BMC_FILE_SETTING) is to be read. A
// failed request counts as FALSE.
BOOLEAN EFIAPI IsFileChanged(VOID);

// Tells the BMC that the setting change is finished; the request's status.
EFI_STATUS EFIAPI ChangeFinished(VOID);
