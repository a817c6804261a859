// The probe's steps between the card allocation and the register
// programming: the register test, the configuration items, the start
// parameters, the logical ports, the limits and the phy and port records.

#include <Library/IoLib.h>
#include <Library/PlatformSupport/MemOps.h>

#include "VerdoEngine.h"
#include "VerdoRegisters.h"

// Turns the start parameters into the card state that later probe steps rely on. Verdo_GetCardCfg
// checks and stores the scalar items, and Verdo_CopyInitParam adds the per-phy arrays.
// Verdo_SetUpPortId and Verdo_SetLimits then derive ports and limits from stCfg, so they must run
// after those two. Verdo_InitRsc ties the engine's phy and port records to the SAL card's.
VOID EFIAPI Verdo_TestRegAccess(IN VERDO_CARD *Card) {
  MmioWrite32(Card->ulRegBase + VERDO_GLOBAL_TEST_REG, 0);
  UINT32 Value = MmioRead32(Card->ulRegBase + VERDO_GLOBAL_TEST_REG);
  // Only the low 16 bits count, so a read of 0xABCD0000 passes. The result is logged and not
  // returned, so the probe goes on either way.
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_ERROR, "[%a,%d]Card:%d register access %a\n", __func__,
                                 __LINE__, Card->uiCardId,
                                 (Value & 0xFFFF) == 0 ? "TEST PASS" : "TEST FAIL"));
}

INT32 EFIAPI Verdo_GetCardCfg(IN VERDO_CARD *Card, IN CONST SAS_CARD_CFG_ITEM *Items,
                              IN UINT32 Count, IN UINT32 MaxTargets) {
  for (UINT32 Index = 0; Index < Count && Index < SAS_CARD_CFG_ITEM_NUM; Index++) {
    // The caller's target count replaces the table's default but must still lie within that item's
    // Min and Max, both inclusive.
    UINT32 Value = Index == SAS_CFG_MAX_TARGETS ? MaxTargets : Items[Index].Value;
    if (Value < Items[Index].Min || Value > Items[Index].Max) {
      VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]item:%a value:%d exceed normal\n",
                                      __func__, __LINE__, Items[Index].Name, Value));
      VERDO_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d get card config failed\n",
                                      __func__, __LINE__, Card->uiCardId));
      // Items before the failing one stay stored in stCfg, so the card must not be used after -1.
      return -1;
    }
    Card->stCfg.Values[Index] = Value;
  }
  return 0;
}

VOID EFIAPI Verdo_CopyInitParam(IN VERDO_CARD *Card, IN CONST SAS_INIT_CONFIG *Config) {
  struct {
    UINT32 *To;
    CONST UINT32 *From;
  } CONST Copies[] = {
      {Card->stCfg.Item.phy_max_rate, Config->auiPhyMaxRate},
      {Card->stCfg.Item.phy_addr_high, Config->auiPhyAddrHigh},
      {Card->stCfg.Item.phy_addr_low, Config->auiPhyAddrLow},
      {Card->stCfg.Item.port_bit_map, Config->auiPortBitMap},
  };
  for (CONST auto &Copy : Copies) {
    // One size serves as both the room and the length, so all eight arrays must hold
    // SAL_MAX_PHY_NUM words. A failed copy is logged and the next one still runs.
    UINTN Bytes = SAL_MAX_PHY_NUM * sizeof(UINT32);
    if (EFI_ERROR(MemCpyS(Copy.To, Bytes, Copy.From, Bytes))) {
      VERDO_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]MemCpyS fail BUG!\n", __func__, __LINE__));
    }
  }
}

// Joins the two halves of a phy's address: high 0x5 and low 0x10 give 0x0000000500000010.
STATIC UINT64 VerdoPhySasAddr(IN CONST VERDO_CARD *Card, IN UINT32 Phy) {
  return LShiftU64(Card->stCfg.Item.phy_addr_high[Phy], 32) | Card->stCfg.Item.phy_addr_low[Phy];
}

VOID EFIAPI Verdo_SetUpPortId(IN VERDO_CARD *Card) {
  SAL_CARD *Sal = Card->pstSalCard;
  for (UINT32 Index = 0; Index < SAL_MAX_PORT_NUM; Index++) {
    Sal->stConfig.auiPortBitMap[Index] = Card->stCfg.Item.port_bit_map[Index];
    Sal->astPhy[Index].ulSasAddr = VerdoPhySasAddr(Card, Index);
    // Only the low 16 bits of the map decide: 0x3 at index 2 gives logical port 2, while 0 or
    // 0x10000 marks the entry invalid. The phy address above is set in both cases.
    if ((Card->stCfg.Item.port_bit_map[Index] & 0xFFFF) == 0) {
      Sal->stConfig.auiLogicPortId[Index] = SAL_INVALID_LOGIC_PORT_ID;
      continue;
    }
    Sal->stConfig.auiLogicPortId[Index] = Index;
    VERDO_PRINT(SAS_LEVEL_VERBOSE, (DEBUG_ERROR, "[%a,%d]Card:%d set up logic port:0x%x succeed\n",
                                    __func__, __LINE__, Card->uiCardId, Index));
  }
}

// Cuts each configured count to the engine's fixed maximum so that later loops and index checks
// stay within the card's arrays; a smaller count is kept.
VOID EFIAPI Verdo_SetLimits(IN VERDO_CARD *Card) {
  Card->uiVerdoCanDQ = MIN(Card->stCfg.Item.numinboundqueues, (UINT32)VERDO_MAX_DQ_NUM);
  Card->uiVerdoCanCQ = MIN(Card->stCfg.Item.numoutboundqueues, (UINT32)VERDO_MAX_CQ_NUM);
  Card->uiMaxDevNum = MIN(Card->stCfg.Item.max_targets, (UINT32)VERDO_MAX_DEV_NUM);
  Card->uiMaxReqNum = MIN(Card->stCfg.Item.max_active_io, (UINT32)VERDO_MAX_REQ_NUM);
}

VOID EFIAPI Verdo_InitRsc(IN VERDO_CARD *Card) {
  SAL_CARD *Sal = Card->pstSalCard;
  for (UINT32 Index = 0; Index < VERDO_MAX_PHY_NUM; Index++) {
    SAL_PHY *SalPhy = &Sal->astPhy[Index];
    Card->astPhy[Index].pstSalPhy = SalPhy;
    Card->astPhy[Index].uiPhyId = Index;
    SalPhy->ucPhyId = (UINT8)Index;
    SalPhy->ulSasAddr = VerdoPhySasAddr(Card, Index);
    SalPhy->ucLinkState = SAL_PHY_LINK_STOPPED;
    SalPhy->ucLinkRate = 0;
    SalPhy->ucPortId = SAL_INVALID_PORT_ID;

    // Ports share the phy loop, one port record per phy index. Each starts free, with no chip port
    // and an empty phy mask.
    VERDO_PORT *Port = &Card->astPort[Index];
    Port->uiIndex = Index;
    Port->uiState = VERDO_PORT_FREE;
    Port->uiChipPortId = VERDO_NO_CHIP_PORT;
    Port->uiLastPhy = VERDO_NO_CHIP_PORT;
    Port->uiPhyMask = 0;
    Port->pstSalPort = &Sal->astPort[Index];
    // The link goes both ways: pstSalPort leads from engine to SAL, pvDrvData leads back.
    Sal->astPort[Index].pvDrvData = Port;
  }
}

VOID EFIAPI Verdo_DumpRsc(IN VERDO_CARD *Card) {
  // The division drops the remainder, so 1536 bytes are shown as 1KB.
  VERDO_PRINT(SAS_LEVEL_DETAIL, (DEBUG_ERROR, "[%a,%d]Card:%d pool mem:%dKB dma mem:%dKB\n", __func__,
                                 __LINE__, Card->uiCardId, Card->uiPoolMemSize / SIZE_1KB,
                                 Card->DmaMemSize / SIZE_1KB));
}
