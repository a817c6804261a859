// The password hand-over's two requests and the reply's layout.

#include <IpmiOemCommands.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/MemOps.h>

#include "AdminCredentialDxe.h"

namespace {

// Request bytes after the enterprise number.
constexpr UINTN mRequestLength = IPMI_OEM_IANA_LENGTH + 5;
// Both requests share one layout, and the byte at IPMI_OEM_SUB_COMMAND_OFFSET + 2 tells them
// apart: 0x00 asks for a waiting change, 0x01 hands its outcome back.
constexpr UINT8 mQuery = 0x00;
constexpr UINT8 mResult = 0x01;
// Where the reply's fields begin.
constexpr UINTN mOldLengthAt = IPMI_OEM_IANA_LENGTH;
constexpr UINTN mOldPasswordAt = IPMI_OEM_IANA_LENGTH + 1;

// The enterprise number, the sub-command, 0x00, Operation, 0x00, Value.
VOID BuildRequest(OUT UINT8 Request[mRequestLength], IN UINT8 Operation, IN UINT8 Value) {
  for (UINTN Index = 0; Index < IPMI_OEM_IANA_LENGTH; Index++) {
    Request[Index] = IpmiOemIanaByte(MAKER_IANA_ENTERPRISE_NUMBER, Index);
  }
  // The five bytes written from here on are the + 5 in mRequestLength; a further field has to grow
  // both.
  Request[IPMI_OEM_SUB_COMMAND_OFFSET] = IPMI_OEM_SUB_ADMIN_PASSWORD;
  Request[IPMI_OEM_SUB_COMMAND_OFFSET + 1] = 0x00;
  Request[IPMI_OEM_SUB_COMMAND_OFFSET + 2] = Operation;
  Request[IPMI_OEM_SUB_COMMAND_OFFSET + 3] = 0x00;
  Request[IPMI_OEM_SUB_COMMAND_OFFSET + 4] = Value;
}

CONST IPMI_CMD_HEADER mHeader = {IPMI_OEM_BIOS_SERVICE_NETFN_LUN, IPMI_OEM_CMD_BIOS_SERVICE};

}  // namespace

EFI_STATUS GetPasswordDataFromBmc(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private) {
  UINT8 Request[mRequestLength];
  BuildRequest(Request, mQuery, 0x00);
  // In, the room in Reply; out, the bytes received, so it is set anew before the call. The field
  // is a UINT8 and 255 is the most it can hold.
  Private->ReplyLength = BMC_PASSWORD_REPLY_CAPACITY;
  EFI_STATUS Status = Private->Ipmi->ExecuteIpmiCmd(Private->Ipmi, mHeader, Request, sizeof(Request),
                                                    Private->Reply, &Private->ReplyLength, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "GetPasswordDataFromBmc Ipmi failed\n"));
    // With no length left, ParsePasswordData would refuse the reply as too small rather than read
    // stale bytes.
    Private->ReplyLength = 0;
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ParsePasswordData(IN OUT ADMIN_CREDENTIAL_PRIVATE_DATA *Private) {
  // Widened from UINT8 so that the sums below cannot wrap at 256.
  CONST UINTN Length = Private->ReplyLength;
  BMC_PASSWORD_DATA *Data = &Private->Data;
  // The copies below bring no terminator; these zeros are the terminators. They also keep both
  // lengths 0 on every error return.
  ZeroMem(Data, sizeof(*Data));

  // The shortest reply is 5 bytes, two zero lengths after the enterprise number, which the entry
  // takes as no change waiting. 4 bytes are refused.
  if (Length <= mOldLengthAt + 1) {
    DEBUG((DEBUG_ERROR, "ParsePasswordData fail, ResponseLength=%d too small.\n", (INT32)Length));
    return EFI_INVALID_PARAMETER;
  }
  CONST UINTN OldLength = Private->Reply[mOldLengthAt];
  // Keeps the new length's byte inside the reply. A reply of 6 bytes that claims an old length of
  // 5 would need at least 10, so it is refused before Reply[9] is read.
  if (Length < OldLength + 5) {
    DEBUG((DEBUG_ERROR, "ParsePasswordData fail, ResponseLength=%d, old pass len:%d.\n", (INT32)Length,
           (INT32)OldLength));
    return EFI_INVALID_PARAMETER;
  }
  CONST UINTN NewLengthAt = mOldPasswordAt + OldLength;
  CONST UINTN NewLength = Private->Reply[NewLengthAt];
  // Exact on purpose, so surplus bytes are refused too: lengths 1 and 1 make 7 bytes, and a reply
  // of 8 fails.
  if (Length != OldLength + NewLength + 5) {
    DEBUG((DEBUG_ERROR, "ParsePasswordData fail. ResponseLength=%d old pass len:%d, new pass len:%d.\n",
           (INT32)Length, (INT32)OldLength, (INT32)NewLength));
    return EFI_INVALID_PARAMETER;
  }

  // One character of each buffer stays for the terminator.
  EFI_STATUS Status =
      MemCpyS(Data->OldPassword, BMC_PASSWORD_MAX_LENGTH, &Private->Reply[mOldPasswordAt], OldLength);
  // This is where an old password over the limit ends: 32 characters fit and leave index 32 as the
  // NUL, 33 make MemCpyS fail.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "MemCpyS failed %r, OldPassLen=%d\n", Status, (INT32)OldLength));
    return EFI_INVALID_PARAMETER;
  }
  Status = MemCpyS(Data->NewPassword, BMC_PASSWORD_MAX_LENGTH, &Private->Reply[NewLengthAt + 1], NewLength);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "MemCpyS failed %r, NewPassLen=%d\n", Status, (INT32)NewLength));
    return EFI_INVALID_PARAMETER;
  }
  // A NUL inside would cut the password short without anyone seeing it.
  if (AsciiStrnLenS(Data->OldPassword, sizeof(Data->OldPassword)) != OldLength ||
      AsciiStrnLenS(Data->NewPassword, sizeof(Data->NewPassword)) != NewLength) {
    DEBUG((DEBUG_ERROR, "ParsePasswordData fail, a password holds a NUL character.\n"));
    return EFI_INVALID_PARAMETER;
  }
  // Set last, so nonzero lengths stand only beside passwords that passed every check. Both are at
  // most 32 here, so the casts lose nothing.
  Data->OldLength = (UINT8)OldLength;
  Data->NewLength = (UINT8)NewLength;
  return EFI_SUCCESS;
}

EFI_STATUS SetPasswordResultToBmc(IN ADMIN_CREDENTIAL_PRIVATE_DATA *Private, IN UINT8 Result) {
  UINT8 Request[mRequestLength];
  BuildRequest(Request, mResult, Result);
  // A buffer of its own: the entry has already wiped Private->Reply, and the answer to the result
  // is not used.
  UINT8 Reply[BMC_PASSWORD_REPLY_CAPACITY];
  UINT8 ReplyLength = sizeof(Reply);
  EFI_STATUS Status =
      Private->Ipmi->ExecuteIpmiCmd(Private->Ipmi, mHeader, Request, sizeof(Request), Reply, &ReplyLength, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetPasswordResultToBmc Ipmi failed\n"));
  }
  return Status;
}
