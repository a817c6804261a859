// The prepare steps of the protocol operation table: each fills the
// request's DQ slot and command table for its kind of command.

#include <Library/BaseMemoryLib.h>

#include "../Sat/SatRequest.h"
#include "VerdoCommand.h"
#include "VerdoOperations.h"

// The chip port id of the port the device hangs on (0 when it has none).
STATIC UINT32 VerdoDevChipPort(IN CONST VERDO_DEV *Dev) {
  // The abort step may pass a request without a device, so the chain is tested link by link before
  // the engine's port is read from pvDrvData.
  if (Dev == NULL || Dev->pstSalDev == NULL || Dev->pstSalDev->pstPort == NULL) return 0;
  CONST VERDO_PORT *Port = (CONST VERDO_PORT *)Dev->pstSalDev->pstPort->pvDrvData;
  return Port != NULL ? Port->uiChipPortId & VERDO_DQ_DW0_PORT_MASK : 0;
}

// The fields every kind sets alike: port, device id, IPTT, the SGE mode.
STATIC VOID VerdoFillCommonFields(IN VERDO_REQ *Req, IN UINT32 DevId) {
  VERDO_DQ_ENTRY *Entry = Req->pstDQEntry;
  // Dw[0] to Dw[2] are ORed, so a prepare step must assign its command word to Dw[0] before this
  // call; assigning it afterwards would wipe the port. Bits already in Dw[1] and Dw[2] stay.
  Entry->Dw[0] |= VerdoDevChipPort(Req->pstDev) << VERDO_DQ_DW0_PORT_SHIFT;
  Entry->Dw[1] |= DevId << VERDO_DQ_DW1_DEV_ID_SHIFT;
  Entry->Dw[2] |= (UINT32)VERDO_DQ_SGE_MODE_PRD << VERDO_DQ_DW2_SGE_MODE_SHIFT;
  Entry->Dw[3] = Req->uiIPTT & 0xFFFF;
}

// The slot and table every kind but the abort needs; 1 when one is
// missing. The STP step words its lines as "is NULL", the others as
// "fail BUG".
STATIC INT32 VerdoCheckSlotAndTable(IN CONST VERDO_REQ *Req, IN CONST CHAR8 *Caller,
                                    IN BOOLEAN IsNullWording) {
  // Caller is the prepare step's own __func__, so the log names that step, while __LINE__ belongs
  // to this helper.
  if (Req->pstDQEntry == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, IsNullWording ? "[%a,%d]pstDQInfo is NULL!\n"
                                                              : "[%a,%d]pstDQInfo fail BUG!\n",
                                   Caller, __LINE__));
    return 1;
  }
  if (Req->pstCmdTable == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, IsNullWording ? "[%a,%d]pstCmdTable is NULL!\n"
                                                              : "[%a,%d]pstCmdTable fail BUG!\n",
                                   Caller, __LINE__));
    return 1;
  }
  return 0;
}

// Any other direction value counts as no data: no SGE is set up, and an ATA command outside the
// protocol list gets protocol 1.
STATIC BOOLEAN VerdoMsgHasData(IN CONST SAL_MSG *Msg) {
  return Msg->stScsi.uiDataDir == SAL_DATA_DIR_WRITE || Msg->stScsi.uiDataDir == SAL_DATA_DIR_READ;
}

// Has to run after the slot's words are filled, because Verdo_PreparePrdSge reads the SGE mode
// back from Dw[2] and replaces the length in Dw[4]. A failure there becomes 2, distinct from the 1
// for a missing slot or table.
STATIC INT32 VerdoPrepareData(IN VERDO_REQ *Req, IN SAL_MSG *Msg) {
  if (!VerdoMsgHasData(Msg)) return 0;
  if (Verdo_PreparePrdSge(Req->pstCard, Msg, Req, Req->pstDQEntry) != 0) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]PrdSgePrepare Error!!!\n", __func__, __LINE__));
    return 2;
  }
  return 0;
}

// Describes the message's buffer in the SGE page that belongs to the request's IPTT, then points
// the DQ slot at that page. Dw[2] must already hold the SGE mode. Returns -1 for a missing
// argument or page.
INT32 EFIAPI Verdo_PreparePrdSge(IN VERDO_CARD *Card, IN SAL_MSG *Msg, IN VERDO_REQ *Req,
                                 IN VERDO_DQ_ENTRY *Entry) {
  if (Card == NULL || Msg == NULL || Req == NULL || Entry == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]NULL Pointer!\n", __func__, __LINE__));
    return -1;
  }
  // The SGE fields are cleared first because the count is ORed into Dw[6], whose low 16 bits must
  // survive. The early returns below then leave no stale SGE address in Dw[12] and Dw[13].
  Entry->Dw[1] &= ~VERDO_DQ_DW1_SGE_BIT;
  Entry->Dw[6] &= 0xFFFF;
  Entry->Dw[12] = 0;
  Entry->Dw[13] = 0;
  UINT32 Mode = (Entry->Dw[2] & VERDO_DQ_DW2_SGE_MODE_MASK) >> VERDO_DQ_DW2_SGE_MODE_SHIFT;
  if (Mode != VERDO_DQ_SGE_MODE_PRD) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card[%d]Unsupport Mode[%d]!\n", __func__,
                                    __LINE__, Card->uiCardId, Mode));
    return 0;
  }
  // astSge is indexed by IPTT, so the bound is tested before the lookup. An IPTT out of range and
  // a page that was not allocated both end in the NULL test below.
  VERDO_SGE *Sge = Req->uiIPTT < Card->uiMaxReqNum ? (VERDO_SGE *)Card->astSge[Req->uiIPTT].pvAddr : NULL;
  if (Sge == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]NULL Pointer!\n", __func__, __LINE__));
    return -1;
  }
  VOID *Buffer = NULL;
  UINT32 Length = 0;
  UINT32 Count = 0;
  if (Msg->uiIOType == SAL_IO_TYPE_TAKEN) {
    // An STP message's buffer comes from its SAT request, an SSP message's from the message
    // itself.
    if (Msg->uiProtocol == SAL_MSG_PROTOCOL_STP) {
      SAT_REQ *Sat = SAL_MSG_SAT_REQ(Msg);
      Buffer = Sat->stInnerBuf.pvAddr;
      Length = Sat->stInnerBuf.uiLength;
      Count = Sat->stInnerBuf.uiBufCount;
    } else if (Msg->uiProtocol == SAL_MSG_PROTOCOL_SSP) {
      Buffer = Msg->unProtocol.stSSP.pvBuffer;
      Length = Msg->unProtocol.stSSP.uiLength;
      Count = Msg->unProtocol.stSSP.uiBufCount;
    } else {
      VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]IOType:%d MsgType:%d not support SGE\n",
                                      __func__, __LINE__, Msg->uiIOType, Msg->uiProtocol));
    }
    // The pointer's value serves as the bus address without translation. Split into words,
    // 0x180000000 gives AddrLow 0x80000000 and AddrHigh 1.
    UINT64 Address = (UINT64)(UINTN)Buffer;
    ZeroMem(Sge, sizeof(*Sge));
    Sge->AddrLow = (UINT32)Address;
    Sge->AddrHigh = (UINT32)RShiftU64(Address, 32);
    Sge->Length = Length;
  }
  UINT64 SgeBus = (UINT64)(UINTN)Sge;
  // Replaces the data length the prepare step stored, so the slot and the SGE carry the same
  // number.
  Entry->Dw[4] = Length;
  Entry->Dw[6] |= Count << VERDO_DQ_DW6_SGE_COUNT_SHIFT;
  Entry->Dw[12] = (UINT32)SgeBus;
  Entry->Dw[13] = (UINT32)RShiftU64(SgeBus, 32);
  // This second address lies 16 bytes into the same page. The sum is formed in 64 bits before the
  // split, so a carry would reach the high word.
  Entry->Dw[14] = (UINT32)(SgeBus + 16);
  Entry->Dw[15] = (UINT32)RShiftU64(SgeBus + 16, 32);
  return 0;
}

// Fills the slot, then the command IU, then the data description. Returns 1 for a missing slot or
// table and 2 when the SGE setup fails.
INT32 EFIAPI Verdo_PrepareSSP(VERDO_REQ *Req) {
  if (VerdoCheckSlotAndTable(Req, __func__, FALSE) != 0) return 1;
  SAL_MSG *Msg = Req->pstSalMsg;
  VERDO_DQ_ENTRY *Entry = Req->pstDQEntry;
  Entry->Dw[0] = VERDO_DQ_DW0_SSP;
  VerdoFillCommonFields(Req, Req->pstDev->uiDevId);
  Entry->Dw[1] |= Verdo_GetDataDirection(Msg) << VERDO_DQ_DW1_DIR_SHIFT | BIT11;
  Entry->Dw[2] |= VERDO_DQ_FRAME_LEN_SSP | BIT23;
  // Stands as it is for a command without data; with data, the buffer's own length replaces it in
  // the last step.
  Entry->Dw[4] = Msg->stScsi.uiDataLen;

  // The command IU in the SAS standard's layout.
  CONST SAL_MSG_SSP *Ssp = &Msg->unProtocol.stSSP;
  UINT8 *Iu = Req->pstCmdTable->Bytes + VERDO_CMD_TABLE_COMMAND_IU;
  // The command table belongs to the IPTT and serves one request after another, so the old IU is
  // wiped before the fields are set.
  ZeroMem(Iu, VERDO_SSP_IU_SIZE);
  CopyMem(Iu + VERDO_SSP_IU_LUN, Ssp->aucLun, sizeof(Ssp->aucLun));
  Iu[VERDO_SSP_IU_TASK_ATTR] = Ssp->ucTaskAttr;
  Iu[VERDO_SSP_IU_ADD_CDB_LEN] = Ssp->ucAddCdbLen;
  CopyMem(Iu + VERDO_SSP_IU_CDB, Ssp->aucCdb, sizeof(Ssp->aucCdb));
  CONST UINT8 *Cdb = Ssp->aucCdb;
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]CDB[%02x %02x %02x %02x %02x %02x %02x %02x %02x %02x]\n",
                                __func__, __LINE__, Cdb[0], Cdb[1], Cdb[2], Cdb[3], Cdb[4], Cdb[5],
                                Cdb[6], Cdb[7], Cdb[8], Cdb[9]));
  return VerdoPrepareData(Req, Msg);
}

// A task management request carries a LUN, a function and the tag of the command it acts on. It
// has no data, so Dw[4] is 0 and no SGE is built.
INT32 EFIAPI Verdo_PrepareTmMsg(VERDO_REQ *Req) {
  if (Req->pstDQEntry == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[Verdo_PrepareTmMsg,%d]pstDQInfo fail BUG!\n", __LINE__));
    return 1;
  }
  if (Req->pstCmdTable == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[Verdo_PrepareTmMsg,%d]pstCmdTable fail BUG!\n", __LINE__));
    return 1;
  }
  VERDO_DQ_ENTRY *Entry = Req->pstDQEntry;
  Entry->Dw[0] = VERDO_DQ_DW0_TM;
  VerdoFillCommonFields(Req, Req->pstDev->uiDevId);
  Entry->Dw[1] |= BIT12;
  Entry->Dw[2] |= VERDO_DQ_FRAME_LEN_SSP | BIT23;
  Entry->Dw[4] = 0;

  UINT8 *Iu = Req->pstCmdTable->Bytes + VERDO_CMD_TABLE_COMMAND_IU;
  ZeroMem(Iu, VERDO_SSP_IU_SIZE);
  CopyMem(Iu + VERDO_SSP_IU_LUN, Req->pstSalMsg->unProtocol.stSSP.aucLun, 8);
  Iu[VERDO_TASK_IU_FUNCTION] = Req->ucTmFunc;
  // The tag goes in high byte first: a managed IPTT of 0x0123 is stored as 0x01, then 0x23.
  Iu[VERDO_TASK_IU_TAG] = (UINT8)(Req->usManagedIPTT >> 8);
  Iu[VERDO_TASK_IU_TAG + 1] = (UINT8)Req->usManagedIPTT;
  return 0;
}

// The request bytes travel in the command table itself, so no SGE is built and Dw[4] is 0.
INT32 EFIAPI Verdo_PrepareSMP(VERDO_REQ *Req) {
  if (VerdoCheckSlotAndTable(Req, __func__, FALSE) != 0) return 1;
  CONST SAL_MSG_SMP *Smp = &Req->pstSalMsg->unProtocol.stSMP;
  // The message holds at most its request area; a longer length would
  // send bytes that are not the request.
  if (Smp->uiReqLen > sizeof(Smp->aucReq)) {
    VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]IPTT:%d SMP request length %d above %d\n",
                                    __func__, __LINE__, Req->uiIPTT, Smp->uiReqLen,
                                    (UINT32)sizeof(Smp->aucReq)));
    return 1;
  }
  VERDO_DQ_ENTRY *Entry = Req->pstDQEntry;
  Entry->Dw[0] = VERDO_DQ_DW0_SMP;
  VerdoFillCommonFields(Req, Req->pstDev->uiDevId);
  Entry->Dw[1] |= BIT10 | BIT11;
  // The frame length is in 4-byte words, rounded up: a 10-byte request gives (10 + 3) / 4 = 3.
  Entry->Dw[2] |= ((Smp->uiReqLen + 3) / 4 & VERDO_DQ_DW2_FRAME_LEN_MASK) | BIT23;
  Entry->Dw[4] = 0;

  UINT8 *Frame = Req->pstCmdTable->Bytes + VERDO_CMD_TABLE_FRAME;
  // Clearing before the copy also makes the padding up to the next whole word zero.
  ZeroMem(Frame, VERDO_SMP_FRAME_SIZE);
  CopyMem(Frame, Smp->aucReq, Smp->uiReqLen);
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_INFO, "[%a,%d]%a:IPTT:%d,ITCT:%d,Queue:%d\n", __func__,
                                 __LINE__, __func__, Req->uiIPTT, Req->pstDev->uiDevId,
                                 Req->uiQueueId));
  return 0;
}

// Returns 1 for non-data, 2 for PIO and 4 for DMA commands. A listed opcode wins over WithData:
// 0xEF gives 1 even with data. The flag decides for opcodes outside the list.
UINT32 EFIAPI Verdo_GetAtaProtocol(IN UINT8 Command, IN BOOLEAN WithData) {
  switch (Command) {
    case 0x08:
    case 0xE5:
    case 0xEF:
      return 1;
    case 0x20:
    case 0x24:
    case 0x2F:
    case 0x30:
    case 0x34:
    case 0xEC:
      return 2;
    case 0x25:
    case 0x35:
    case 0xC8:
    case 0xCA:
      return 4;
    default:
      return WithData ? 2 : 1;
  }
}

STATIC UINT32 VerdoStpCommandType(IN CONST VERDO_DEV *Dev) {
  switch (Dev->uiKind) {
    case VERDO_DEV_KIND_SATA_EXPANDER:
      return VERDO_STP_CMD_TYPE_EXPANDER;
    case VERDO_DEV_KIND_SATA_DIRECT:
      return VERDO_STP_CMD_TYPE_DIRECT;
    default:
      VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]dev_type:%d is invalid from STP/SATA request\n",
                                      __func__, __LINE__, Dev->uiKind));
      return VERDO_STP_CMD_TYPE_INVALID;
  }
}

// Fills the slot and copies the FIS, which must already be built in the message's SAT request. The
// data buffer is left to Verdo_PrepareSTP.
INT32 EFIAPI Verdo_PrepareBaseSTP(IN VERDO_REQ *Req) {
  if (VerdoCheckSlotAndTable(Req, __func__, TRUE) != 0) return 1;
  SAL_MSG *Msg = Req->pstSalMsg;
  CONST SATA_H2D_FIS *Fis = &SAL_MSG_SAT_REQ(Msg)->stH2DFis;
  // NCQ commands carry their queue tag in bits 3..7 of the count.
  UINT32 NcqTag = 0;
  if (Fis->Command == ATA_CMD_READ_FPDMA_QUEUED || Fis->Command == ATA_CMD_WRITE_FPDMA_QUEUED) {
    // A count byte of 0x28 gives tag 5, which the shift by 10 below turns into 0x1400 in Dw[2].
    NcqTag = (UINT32)(Fis->Count[0] >> 3) & 0x1F;
  }

  VERDO_DQ_ENTRY *Entry = Req->pstDQEntry;
  Entry->Dw[0] = VerdoStpCommandType(Req->pstDev) << VERDO_DQ_DW0_STP_TYPE_SHIFT | BIT28;
  VerdoFillCommonFields(Req, Req->pstDev->uiDevId);
  Entry->Dw[1] |= Verdo_GetDataDirection(Msg) << VERDO_DQ_DW1_DIR_SHIFT |
                  Verdo_GetAtaProtocol(Fis->Command, VerdoMsgHasData(Msg)) << 11 | BIT10;
  // Command 0 alone does not mark a soft reset, since ATA's NOP has the same opcode; the message's
  // flag must be set too.
  if (Fis->Command == 0 && Msg->ucSoftReset != 0) Entry->Dw[1] |= BIT7;
  Entry->Dw[2] |= VERDO_DQ_FRAME_LEN_STP | BIT15 | BIT16 | BIT17 | NcqTag << 10;
  Entry->Dw[4] = Msg->stScsi.uiDataLen;

  UINT8 *Frame = Req->pstCmdTable->Bytes + VERDO_CMD_TABLE_FRAME;
  ZeroMem(Frame, VERDO_STP_FRAME_CLEAR);
  CopyMem(Frame, Fis, sizeof(*Fis));
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]FisType:%02xh PmPort:%02xh Command:%02xh Features:%02xh NcqTag:%d\n",
                                __func__, __LINE__, Fis->FisType, Fis->PmPortC, Fis->Command,
                                Fis->Features, NcqTag));
  return 0;
}

// The base step comes first because it sets the SGE mode the data step depends on. Its failure is
// passed on before any SGE is touched.
INT32 EFIAPI Verdo_PrepareSTP(VERDO_REQ *Req) {
  INT32 Result = Verdo_PrepareBaseSTP(Req);
  if (Result != 0) return Result;
  return VerdoPrepareData(Req, Req->pstSalMsg);
}

// Needs no command table, because the slot alone says what to abort.
INT32 EFIAPI Verdo_PrepareAbort(VERDO_REQ *Req) {
  if (Req->pstDQEntry == NULL) {
    VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]pstDQInfo is NULL!\n", __func__, __LINE__));
    return 1;
  }
  VERDO_DQ_ENTRY *Entry = Req->pstDQEntry;
  // Two bits of the flag are kept, so a larger value cannot spill into the command word's other
  // fields.
  Entry->Dw[0] = VERDO_DQ_DW0_ABORT | (Req->uiAbortFlag & 3);
  if (Req->pstDev != NULL && Req->pstDev->uiKind != VERDO_DEV_KIND_SAS) {
    Entry->Dw[0] |= VERDO_DQ_DW0_ABORT_NOT_SSP;
  }
  // The device id comes from the request's usAbortDevId, not from pstDev, which may be NULL here;
  // the port is then 0.
  VerdoFillCommonFields(Req, Req->usAbortDevId);
  VERDO_PRINT(SAS_LEVEL_TRACE, (DEBUG_INFO, "[%a,%d]Manage iptt %d, Abort Flag:%d, DevId:%d, AbortIPTT:%d\n",
                                __func__, __LINE__, Req->usManagedIPTT, Req->uiAbortFlag,
                                Req->usAbortDevId, Req->uiIPTT));
  return 0;
}
