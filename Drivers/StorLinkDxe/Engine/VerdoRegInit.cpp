// Register programming of the probe: the global and per-phy tables, the
// queue registers and the structure bases.

#include <Library/IoLib.h>

#include "VerdoEngine.h"
#include "VerdoRegisterTables.h"
#include "VerdoRegisters.h"

// Writes the controller's start values through ulRegBase, which must be set beforehand. The global
// and phy steps walk constant tables, while the queue and structure steps publish addresses held
// in the card, so the memory must be allocated first. 64-bit addresses go out as two 32-bit
// halves, low word first: 0x123456000 becomes 0x23456000 and then 0x1.
STATIC VOID VerdoWriteBus(IN VERDO_CARD *Card, IN UINT64 LowOffset, IN UINT64 Address) {
  MmioWrite32(Card->ulRegBase + LowOffset, (UINT32)Address);
  MmioWrite32(Card->ulRegBase + LowOffset + 4, (UINT32)(Address >> 32));
}

VOID EFIAPI Verdo_GlobalRegInit(IN VERDO_CARD *Card) {
  for (CONST VERDO_REG_INIT_ROW &Row : gVerdoGlobalRegTable) {
    if (Row.Enable != 1) continue;
    MmioWrite32(Card->ulRegBase + Row.Offset, Row.Value);
    // The log shows the value read back, which can differ from the one written.
    UINT32 ReadBack = MmioRead32(Card->ulRegBase + Row.Offset);
    VERDO_PRINT(SAS_LEVEL_VERBOSE, (DEBUG_ERROR, "[%a,%d]GlobalOffset[0x%llx]WriteValue[0x%x]\n",
                                    __func__, __LINE__, Row.Offset, ReadBack));
  }
}

VOID EFIAPI Verdo_PortRegInit(IN VERDO_CARD *Card) {
  for (UINT32 Phy = 0; Phy < VERDO_MAX_PHY_NUM; Phy++) {
    for (CONST VERDO_REG_INIT_ROW &Row : gVerdoPhyRegTable) {
      if (Row.Enable != 1) continue;
      // Row offsets are those of phy 0: offset 0x2094 for phy 3 becomes 0x2094 + 3 * 0x400 =
      // 0x2C94.
      UINT64 Offset = VERDO_PHY_REG(Phy, Row.Offset);
      MmioWrite32(Card->ulRegBase + Offset, Row.Value);
      UINT32 ReadBack = MmioRead32(Card->ulRegBase + Offset);
      VERDO_PRINT(SAS_LEVEL_VERBOSE,
                  (DEBUG_ERROR, "[%a,%d]PortId[%d]Offset[0x%llx]WriteValue[0x%x]\n", __func__,
                   __LINE__, Phy, Offset, ReadBack));
    }
  }
}

VOID EFIAPI Verdo_QueueRegInit(IN VERDO_CARD *Card) {
  for (UINT32 Queue = 0; Queue < Card->uiVerdoCanDQ && Queue < VERDO_MAX_DQ_NUM; Queue++) {
    VERDO_DQ *Dq = &Card->astDQ[Queue];
    VerdoWriteBus(Card, VERDO_DQ_BASE_LO_REG(Queue), Dq->ulBusAddr);
    MmioWrite32(Card->ulRegBase + VERDO_DQ_DEPTH_REG(Queue), Dq->uiDQDepth);
    // Software owns this pointer and starts it at slot 0; the hardware's read pointer is left
    // alone. For queue 1 the register is 0x26C + 0x14 = 0x280.
    MmioWrite32(Card->ulRegBase + VERDO_DQ_WPTR_REG(Queue), 0);
    MmioWrite32(Card->ulRegBase + VERDO_DQ_WORD_REG(Queue), 0);
  }
  for (UINT32 Queue = 0; Queue < Card->uiVerdoCanCQ && Queue < VERDO_MAX_CQ_NUM; Queue++) {
    VERDO_CQ *Cq = &Card->astCQ[Queue];
    VerdoWriteBus(Card, VERDO_CQ_BASE_LO_REG(Queue), Cq->ulBusAddr);
    MmioWrite32(Card->ulRegBase + VERDO_CQ_DEPTH_REG(Queue), Cq->uiCQDepth);
    // For completion queues the roles swap: software owns the read pointer, and the hardware's
    // write pointer is not written.
    MmioWrite32(Card->ulRegBase + VERDO_CQ_RPTR_REG(Queue), 0);
  }
}

// The CPU pointers are written as bus addresses without translation, so these blocks must have the
// same address for the CPU and the controller.
VOID EFIAPI Verdo_StructBaseRegInit(IN VERDO_CARD *Card) {
  VerdoWriteBus(Card, VERDO_IOST_BASE_LO_REG, (UINTN)Card->stIost.pvAddr);
  VerdoWriteBus(Card, VERDO_ITCT_BASE_LO_REG, (UINTN)Card->stItct.pvAddr);
  VerdoWriteBus(Card, VERDO_BREAKPOINT_BASE_LO_REG, (UINTN)Card->stBreakPoint.pvAddr);
  VerdoWriteBus(Card, VERDO_STP_BREAKPOINT_BASE_LO_REG, (UINTN)Card->stStpBreakPoint.pvAddr);
  VerdoWriteBus(Card, VERDO_SATA_INIT_FIS_BASE_LO_REG, (UINTN)Card->stSataInitFis.pvAddr);
}
