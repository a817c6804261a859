// The identify address frame every phy transmits: device type 1 (end
// device), the initiator protocols in initiator mode, the phy's SAS address
// twice and the phy id, written as six words.

#include <Library/IoLib.h>

#include "VerdoEngine.h"
#include "VerdoRegisters.h"

#define VERDO_IDENTIFY_END_DEVICE 0x10
#define VERDO_IDENTIFY_ADDRESS_FRAME 0x01
#define VERDO_IDENTIFY_INITIATOR_PROTOCOLS 0x0E  // SSP, STP and SMP initiator

INT32 EFIAPI Verdo_ConfigIdentifyFrame(IN VERDO_CARD *Card, IN UINT32 PhyId, IN UINT64 SasAddr) {
  if (Card == NULL || PhyId >= VERDO_MAX_PHY_NUM) return -1;
  UINT32 Initiator =
      Card->stCfg.Item.work_mode == SAL_WORK_MODE_INITIATOR ? VERDO_IDENTIFY_INITIATOR_PROTOCOLS : 0;
  // Bytes 0-3 and 20-23 of the frame, each group byte-swapped into a word.
  UINT32 Words[VERDO_PHY_IDENTIFY_WORDS] = {
      (UINT32)VERDO_IDENTIFY_END_DEVICE << 24 | (UINT32)VERDO_IDENTIFY_ADDRESS_FRAME << 16 |
          Initiator << 8,
      (UINT32)RShiftU64(SasAddr, 32),
      (UINT32)SasAddr,
      (UINT32)RShiftU64(SasAddr, 32),
      (UINT32)SasAddr,
      PhyId << 24,
  };
  for (UINT32 Word = 0; Word < VERDO_PHY_IDENTIFY_WORDS; Word++) {
    MmioWrite32(Card->ulRegBase + VERDO_PHY_REG(PhyId, VERDO_PHY_TX_IDENTIFY_REG) + 4 * Word,
                Words[Word]);
  }
  return 0;
}

VOID EFIAPI Verdo_InitIdentifyFrame(IN VERDO_CARD *Card) {
  for (UINT32 Phy = 0; Phy < VERDO_MAX_PHY_NUM; Phy++) {
    UINT64 SasAddr = Card->astPhy[Phy].pstSalPhy->ulSasAddr;
    if (Verdo_ConfigIdentifyFrame(Card, Phy, SasAddr) != 0) {
      VERDO_PRINT(SAS_LEVEL_DEFAULT,
                  (DEBUG_ERROR,
                   "[%a,%d]Card:%d config identify frame failed with phy:%d(addr:0x%016llx)\n",
                   __func__, __LINE__, Card->uiCardId, Phy, SasAddr));
    }
  }
}
