// The card table, card creation and release.

#include "SalCard.h"

#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "SalModule.h"

// Keeps one table slot per controller and moves it through three values: NULL when free, a marker
// while allocation runs, and the card pointer once the record is set up. SAL_AllocCard takes a
// slot and fills it, SAL_GetCard reads it and hides the marker from callers, and SAL_PutCard
// empties it. A new card carries only the ALLOCATING flag, so SAL_IsCardActive rejects it until
// READY is set.
SAL_CARD *EFIAPI SAL_GetCard(IN UINT32 CardId) {
  if (CardId >= SAL_MAX_CARD_NUM) return NULL;
  SAL_CARD *Card = gSalGlobal.apstCard[CardId];
  return Card == SAL_CARD_SLOT_ALLOCATING ? NULL : Card;
}

BOOLEAN EFIAPI SAL_IsCardActive(IN CONST SAL_CARD *Card) {
  CONST UINT32 Blocking =
      SAL_CARD_FLAG_REMOVED | SAL_CARD_FLAG_RESETTING | SAL_CARD_FLAG_REMOVING | SAL_CARD_FLAG_HALTED;
  return Card != NULL && (Card->uiFlag & SAL_CARD_FLAG_READY) != 0 && (Card->uiFlag & Blocking) == 0;
}

STATIC VOID SalInitPhysAndPorts(IN SAL_CARD *Card) {
  Card->uiPhyNum = SAL_MAX_PHY_NUM;
  // One index serves both phys and ports, which works because SAL_MAX_PHY_NUM and SAL_MAX_PORT_NUM
  // are both 8. The pointers lead into the card's own block, so they are not freed separately.
  for (UINT32 Index = 0; Index < SAL_MAX_PHY_NUM; Index++) {
    SAL_PHY *Phy = &Card->astPhy[Index];
    Card->apstPhy[Index] = Phy;
    Phy->ucPhyId = (UINT8)Index;
    // The zeroed block is not enough here: 0 would read as a port id, so "none" has to be stored
    // explicitly.
    Phy->ucPortId = SAL_INVALID_PORT_ID;
    Phy->ucLinkRate = 0;
    Phy->uiResetPending = 0;
    Phy->uiCableType = SAL_CABLE_NONE;

    SAL_PORT *Port = &Card->astPort[Index];
    Card->apstPort[Index] = Port;
    Port->pstCard = Card;
    Port->uiIndex = Index;
    Port->uiPortId = SAL_INVALID_PORT_ID;
    Port->uiLogicPortId = SAL_INVALID_LOGIC_PORT_ID;
    Port->uiState = SAL_PORT_FREE;
    Port->uiFirstDisc = 1;
  }
}

SAL_CARD *EFIAPI SAL_AllocCard(IN UINT32 CardId, IN UINT32 DrvDataSize) {
  if (CardId >= SAL_MAX_CARD_NUM) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]uiCardId fail BUG!\n", __func__, __LINE__));
    return NULL;
  }
  SAL_PRINT(SAS_LEVEL_VERBOSE,
            (DEBUG_ERROR, "[%a,%d]Alloc card in slot:%d.\n", __func__, __LINE__, CardId));
  // Runs on the first allocation only; clearing again later would drop the cards already
  // published.
  if (!gSalGlobal.CardTableCleared) {
    ZeroMem(gSalGlobal.apstCard, sizeof(gSalGlobal.apstCard));
    gSalGlobal.CardTableCleared = TRUE;
  }
  // Also refuses a slot that holds the allocating marker, since that is not NULL either.
  if (gSalGlobal.apstCard[CardId] != NULL) {
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d\n", __func__, __LINE__, CardId));
    return NULL;
  }
  // Reserves the slot before memory is requested; from here on each failure must set it back to
  // NULL, or the id stays unusable.
  gSalGlobal.apstCard[CardId] = SAL_CARD_SLOT_ALLOCATING;
  UINT32 Size = (UINT32)sizeof(SAL_CARD) + DrvDataSize;
  SAL_CARD *Card = (SAL_CARD *)AllocateZeroPool(Size);
  if (Card == NULL) {
    SAL_PRINT(SAS_LEVEL_DEFAULT, (DEBUG_ERROR, "[%a,%d]Card:%d alloc memory(size:%u) failed\n",
                                  __func__, __LINE__, CardId, Size));
    gSalGlobal.apstCard[CardId] = NULL;
    return NULL;
  }
  Card->uiSignature = SAL_CARD_SIGNATURE;
  SalInitPhysAndPorts(Card);
  Card->ucResetFlag = 0;
  Card->ucRetryCount = SAL_CARD_RETRY_COUNT;
  Card->ucCardId = (UINT8)CardId;
  Card->uiFlag = SAL_CARD_FLAG_ALLOCATING;
  InitializeListHead(&Card->stFreeDevList);
  InitializeListHead(&Card->stUsedDevList);
  InitializeListHead(&Card->stFreeMsgList);
  InitializeListHead(&Card->stUsedMsgList);
  Card->pvDrvData = DrvDataSize != 0 ? (UINT8 *)Card + sizeof(SAL_CARD) : NULL;
  // Published last, so a lookup yields the card only after its phys, ports and lists are set up.
  gSalGlobal.apstCard[CardId] = Card;
  return Card;
}

// The device and message pools are separate allocations: release them with SAL_DevFree and
// SAL_MsgRscFree first, because clearing the record loses their pointers.
VOID EFIAPI SAL_PutCard(IN SAL_CARD *Card) {
  if (Card == NULL) return;
  SAL_PRINT(SAS_LEVEL_VERBOSE, (DEBUG_ERROR, "[%a,%d]it is going to free sal card:%d mem\n",
                                __func__, __LINE__, Card->ucCardId));
  // The slot is emptied only if it still holds this very card, so another card under the same id
  // keeps its entry.
  if (Card->ucCardId < SAL_MAX_CARD_NUM && gSalGlobal.apstCard[Card->ucCardId] == Card) {
    gSalGlobal.apstCard[Card->ucCardId] = NULL;
  }
  // The record is cleared so that a pointer kept to it finds no card.
  ZeroMem(Card, sizeof(SAL_CARD));
  FreePool(Card);
}
