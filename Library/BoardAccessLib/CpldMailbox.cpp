// The CPLD mailbox transaction, and the clock-channel and I2C channel
// commands built on it.

#include <Uefi.h>

#include <CpldCommands.h>
#include <CpldRegisters.h>
#include <Library/BoardAccess/CpldMailbox.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PlatformSupportLib.h>
#include <Library/TimerLib.h>

namespace {

// The length byte, at most CPLD_MAILBOX_MAX_REPLY data bytes and the CRC.
constexpr UINTN mMailboxBufferSize = 1 + CPLD_MAILBOX_MAX_REPLY + 1;

constexpr CONST CHAR8 *mTransactionName = "CpldSmcWriteTransaction";

// Holds the mailbox owner flag from construction to destruction, so that
// every return after the flag was taken releases it.
class CPLD_MAILBOX_OWNER {
 public:
  // Writes the flag without testing it, so an owner is constructed only after WaitForMailboxFree
  // has returned TRUE.
  CPLD_MAILBOX_OWNER() { CpldWriteReg(CPLD_REG_MAILBOX_OWNER, CPLD_MAILBOX_TAKEN); }
  ~CPLD_MAILBOX_OWNER() { CpldWriteReg(CPLD_REG_MAILBOX_OWNER, CPLD_MAILBOX_FREE); }
  // A copy's destructor would free the flag while the original still relied on holding it.
  CPLD_MAILBOX_OWNER(CONST CPLD_MAILBOX_OWNER &) = delete;
  CPLD_MAILBOX_OWNER &operator=(CONST CPLD_MAILBOX_OWNER &) = delete;
};

// One transaction's checked arguments, reused unchanged by every attempt. Response and
// ResponseLength are the caller's own pointers, so ReadReply delivers straight into the caller's
// memory.
struct MAILBOX_COMMAND {
  UINT32 Command;
  BOOLEAN SendByte;
  UINT8 RequestByte;
  BOOLEAN ReadReply;
  VOID *Response;
  UINT8 *ResponseLength;  // capacity in, reply length out
};

// Finished means *Result has been set. Retry leaves it alone, so when the last attempt also ends
// in Retry the caller's initial value stands.
enum class MAILBOX_ATTEMPT { Finished, Retry };

// TRUE once the owner flag reads free; FALSE when another holder kept it
// through every wait.
BOOLEAN WaitForMailboxFree(VOID) {
  for (UINTN Wait = 0;; Wait++) {
    if (CpldReadReg(CPLD_REG_MAILBOX_OWNER) != CPLD_MAILBOX_TAKEN) {
      return TRUE;
    }
    // Testing the limit after the read gives one more read than there are delays: a limit of 3
    // would mean reads at Wait 0, 1, 2 and 3 with three delays between them.
    if (Wait == CPLD_MAILBOX_OWNER_WAITS) {
      return FALSE;
    }
    MicroSecondDelay(CPLD_MAILBOX_OWNER_WAIT_US);
  }
}

// Collects the reply in a local buffer and touches the caller's memory only once the CRC matches,
// so a damaged reply that leads to a retry leaves no trace there.
MAILBOX_ATTEMPT ReadReply(CONST MAILBOX_COMMAND &Mailbox, EFI_STATUS *Result) {
  UINT8 Buffer[mMailboxBufferSize];
  UINT8 Length = CpldReadReg(CPLD_REG_MAILBOX_LENGTH);
  // Must come before the loop: it keeps the data within Buffer, and a length out of range is
  // treated like a damaged reply.
  if (Length > CPLD_MAILBOX_MAX_REPLY) {
    return MAILBOX_ATTEMPT::Retry;
  }
  Buffer[0] = Length;
  for (UINTN Index = 0; Index < Length; Index++) {
    Buffer[1 + Index] = CpldReadReg(CPLD_REG_MAILBOX_DATA + Index);
  }
  UINT8 Crc = CpldReadReg(CPLD_REG_MAILBOX_DATA + Length);
  // The CRC covers the length byte as well as the data. For a 3-byte reply, the data is at offsets
  // 0 to 2, the CRC at offset 3, and 4 bytes are checked; an empty reply has its CRC at offset 0
  // and checks only the length byte.
  if (CpldCrc8(Buffer, (UINT32)Length + 1) != Crc) {
    return MAILBOX_ATTEMPT::Retry;
  }

  // Another attempt could not enlarge the caller's buffer, so this ends the transaction; the
  // caller gets the needed length and no data.
  if (*Mailbox.ResponseLength < Length) {
    *Mailbox.ResponseLength = Length;
    *Result = EFI_BUFFER_TOO_SMALL;
    return MAILBOX_ATTEMPT::Finished;
  }
  // An empty reply copies nothing (MemCpyS refuses a zero-sized destination).
  if (Length > 0) {
    EFI_STATUS Status = MemCpyS(Mailbox.Response, *Mailbox.ResponseLength, &Buffer[1], Length);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a]:[%dL] MemCpyS Fail! Status = %r \n", mTransactionName, __LINE__,
             Status));
      *Result = Status;
      return MAILBOX_ATTEMPT::Finished;
    }
  }
  *Mailbox.ResponseLength = Length;
  *Result = EFI_SUCCESS;
  return MAILBOX_ATTEMPT::Finished;
}

// One attempt: command, request, doorbell, status and reply. Sets *Result
// when the transaction ends with this attempt.
MAILBOX_ATTEMPT RunAttempt(CONST MAILBOX_COMMAND &Mailbox, EFI_STATUS *Result) {
  if (CpldWaitReady() != CPLD_READY) {
    return MAILBOX_ATTEMPT::Retry;
  }
  // Clears what an earlier transaction or attempt left behind. It has to precede the request
  // bytes, which go into these same registers.
  for (UINTN Register = CPLD_REG_MAILBOX_LENGTH; Register <= CPLD_REG_MAILBOX_LAST; Register++) {
    CpldWriteReg(Register, 0);
  }
  MmioWrite32((UINTN)CPLD_REGISTER_WINDOW + CPLD_REG_MAILBOX_COMMAND, Mailbox.Command);

  if (Mailbox.SendByte) {
    UINT8 Buffer[mMailboxBufferSize];
    // The request is framed like a reply: length, data, then a CRC over both, here 2 bytes.
    Buffer[0] = 1;
    EFI_STATUS Status = MemCpyS(&Buffer[1], sizeof(Buffer) - 1, &Mailbox.RequestByte, 1);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a]:[%dL] MemCpyS Fail! Status = %r \n", mTransactionName, __LINE__,
             Status));
      return MAILBOX_ATTEMPT::Retry;
    }
    CpldWriteReg(CPLD_REG_MAILBOX_LENGTH, Buffer[0]);
    CpldWriteReg(CPLD_REG_MAILBOX_DATA, Buffer[1]);
    CpldWriteReg(CPLD_REG_MAILBOX_DATA + 1, CpldCrc8(Buffer, 2));
  }

  // Rung last, once the command and any request are in place.
  CpldWriteReg(CPLD_REG_MAILBOX_DOORBELL, CPLD_MAILBOX_RING);
  if (CpldWaitReady() != CPLD_READY) {
    return MAILBOX_ATTEMPT::Retry;
  }
  switch (CpldReadReg(CPLD_REG_MAILBOX_STATUS)) {
    case CPLD_MAILBOX_STATUS_RETRY_LATER:
      MicroSecondDelay(CPLD_MAILBOX_RETRY_LATER_US);
      return MAILBOX_ATTEMPT::Retry;
    case CPLD_MAILBOX_STATUS_RETRY_NOW:
      return MAILBOX_ATTEMPT::Retry;
    case CPLD_MAILBOX_STATUS_REFUSED:
    case CPLD_MAILBOX_STATUS_REFUSED_OTHER:
      *Result = EFI_UNSUPPORTED;
      return MAILBOX_ATTEMPT::Finished;
    // Any status not named above counts as success.
    default:
      break;
  }
  if (!Mailbox.ReadReply) {
    *Result = EFI_SUCCESS;
    return MAILBOX_ATTEMPT::Finished;
  }
  return ReadReply(Mailbox, Result);
}

}  // namespace

// Checks the arguments, takes the mailbox and repeats RunAttempt until one finishes.
// EFI_DEVICE_ERROR means the mailbox never came free or every attempt asked for a retry;
// EFI_UNSUPPORTED means the command was refused.
EFI_STATUS EFIAPI CpldSmcWriteTransaction(IN CONST UINT32 *Command, IN UINT8 RequestLength,
                                          IN CONST UINT8 *Request OPTIONAL,
                                          OUT VOID *Response OPTIONAL,
                                          IN OUT UINT8 *ResponseLength OPTIONAL) {
  // A request byte travels in the registers that carry the reply, so a
  // reply command cannot take one; longer requests do not exist.
  if (Command == NULL || RequestLength > 1 ||
      (RequestLength == 1 && (Request == NULL || (*Command & CPLD_SMC_COMMAND_REPLY) != 0)) ||
      (Response != NULL && ResponseLength == NULL) ||
      (ResponseLength != NULL && *ResponseLength != 0 && Response == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  MAILBOX_COMMAND Mailbox;
  Mailbox.Command = *Command;
  Mailbox.SendByte = RequestLength == 1;
  Mailbox.RequestByte = Mailbox.SendByte ? *Request : 0;
  Mailbox.ReadReply = Response != NULL && ResponseLength != NULL &&
                      (Mailbox.Command & CPLD_SMC_COMMAND_REPLY) != 0;
  Mailbox.Response = Response;
  Mailbox.ResponseLength = ResponseLength;

  // Returning before Owner exists leaves the other holder's flag untouched.
  if (!WaitForMailboxFree()) {
    return EFI_DEVICE_ERROR;
  }
  // Held across all attempts, so the flag is not given up between retries.
  CPLD_MAILBOX_OWNER Owner;

  EFI_STATUS Result = EFI_DEVICE_ERROR;
  for (UINTN Attempt = 0; Attempt < CPLD_MAILBOX_ATTEMPTS; Attempt++) {
    if (RunAttempt(Mailbox, &Result) == MAILBOX_ATTEMPT::Finished) {
      break;
    }
  }
  // No reply was read, so a caller that passed a capacity is told that 0 bytes arrived.
  if (Result == EFI_SUCCESS && !Mailbox.ReadReply && ResponseLength != NULL) {
    *ResponseLength = 0;
  }
  return Result;
}

// Data is one byte, filled by a read and sent by a write. A NULL Data yields EFI_INVALID_PARAMETER
// from the transaction's own argument check in both cases.
EFI_STATUS EFIAPI CpldRtcChannelCommand(IN UINT8 Operation, IN OUT UINT8 *Data) {
  UINT32 Command;
  switch (Operation) {
    case CPLD_RTC_CHANNEL_READ: {
      Command = CPLD_CMD_RTC_CHANNEL | CPLD_SMC_COMMAND_REPLY;
      UINT8 Length = 1;
      EFI_STATUS Status = CpldSmcWriteTransaction(&Command, 0, NULL, Data, &Length);
      // An empty reply would leave the caller's state byte unset.
      if (!EFI_ERROR(Status) && Length == 0) {
        return EFI_DEVICE_ERROR;
      }
      return Status;
    }
    case CPLD_RTC_CHANNEL_WRITE:
      Command = CPLD_CMD_RTC_CHANNEL;
      return CpldSmcWriteTransaction(&Command, 1, Data, NULL, NULL);
    default:
      return EFI_INVALID_PARAMETER;
  }
}

// Retries whole transactions, each with its own attempts inside, and delays only between tries.
// The caller is not told when the last try fails.
VOID EFIAPI RtcI2cChannelRelease(VOID) {
  UINT8 State = CPLD_RTC_CHANNEL_RELEASE;
  for (UINTN Try = 1;; Try++) {
    EFI_STATUS Status = CpldRtcChannelCommand(CPLD_RTC_CHANNEL_WRITE, &State);
    if (!EFI_ERROR(Status) || Try == CPLD_RTC_RELEASE_TRIES) {
      return;
    }
    MicroSecondDelay(CPLD_RTC_RELEASE_RETRY_US);
  }
}

// A failure is only logged, so callers cannot tell whether the switch took place.
VOID EFIAPI I2cChannelSwitch(VOID) {
  UINT32 Command = CPLD_CMD_I2C_CHANNEL_SWITCH;
  UINT8 Select = CPLD_I2C_CHANNEL_SWITCH_SELECT;
  EFI_STATUS Status = CpldSmcWriteTransaction(&Command, 1, &Select, NULL, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] Status = %r\r\n", __func__, __LINE__, Status));
  }
}
