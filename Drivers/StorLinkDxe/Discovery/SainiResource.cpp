// The discovery resources of a card: creation and release.

#include "Saini.h"

#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "../Sal/SalDevice.h"
#include "../Sal/SalMessage.h"

// Static storage starts zeroed, so a card reads as not inited before its first init.
SAINI_GLOBAL gSainiGlobal;

// The record is zeroed first, since clearing it later would wipe the list heads: an empty list is
// a head that points to itself, not a null one.
STATIC VOID SainiInitPort(IN SAINI_CARD *Card, IN UINT32 Index) {
  SAINI_PORT *Port = &Card->astPort[Index];
  ZeroMem(Port, sizeof(*Port));
  InitializeListHead(&Port->stDevList);
  InitializeListHead(&Port->stExpList);
  Port->uiIndex = Index;
  Port->uiState = SAINI_PORT_IDLE;
  Port->uiStatus = SAINI_PORT_STATUS_DISABLE;
  Port->pstCard = Card;
}

// Links the entries in place inside the two areas, so both must be allocated and zeroed
// beforehand. An entry is never freed by itself; its memory goes with the area.
STATIC VOID SainiFillFreeLists(IN SAINI_CARD *Card) {
  InitializeListHead(&Card->stFreeDevList);
  InitializeListHead(&Card->stFreeExpList);
  for (UINT32 Index = 0; Index < SAINI_MAX_DEVICE_NUM; Index++) {
    SAINI_DEVICE *Device = &Card->pstDevArea[Index];
    Device->ucRegMark = SAINI_REG_FREE;
    InsertTailList(&Card->stFreeDevList, &Device->stListEntry);
  }
  for (UINT32 Index = 0; Index < SAINI_MAX_EXPANDER_NUM; Index++) {
    SAINI_EXPANDER *Expander = &Card->pstExpArea[Index];
    // The cleared attribute is 3, so the zeroed allocation isn't enough and each phy's byte has to
    // be set.
    SetMem(Expander->aucRouteAttr, sizeof(Expander->aucRouteAttr), SAINI_ROUTE_CLEARED);
    Expander->uiWalkFlag = SAINI_EXP_TAKEN;
    InsertTailList(&Card->stFreeExpList, &Expander->stListEntry);
  }
}

// The three pointers are checked before anything is stored, so a failure leaves the card's earlier
// functions in place. The structure is copied, which lets the caller pass a local one.
INT32 EFIAPI SAINI_RegEventFunc(IN UINT32 CardId, IN CONST SAL_EVENT_FUNC *Functions) {
  if (CardId >= SAINI_MAX_CARD_NUM || Functions == NULL) return -1;
  SAINI_CARD *Card = &gSainiGlobal.astCard[CardId];
  if (Functions->pfnSendDiscSmp == NULL || Functions->pfnDiscAddDisk == NULL ||
      Functions->pfnDiscDelDisk == NULL) {
    SAL_PRINT(SAS_LEVEL_ALWAYS,
              (DEBUG_ERROR, "[%a,%d]Err! Card %d register function is null,register failed\n",
               __func__, __LINE__, CardId));
    return -1;
  }
  Card->stEventFunc = *Functions;
  Card->EventFuncRegistered = TRUE;
  return 0;
}

INT32 EFIAPI SAINI_InitDiscRsc(IN UINT32 CardId) {
  if (CardId >= SAINI_MAX_CARD_NUM) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]ASSERT fail BUG!\n", __func__, __LINE__));
    return -1;
  }
  SAINI_CARD *Card = &gSainiGlobal.astCard[CardId];
  // A second init returns success without touching the card; clearing it here would lose the areas
  // and the entries already in use.
  if (Card->Inited) {
    SAL_PRINT(SAS_LEVEL_DEFAULT,
              (DEBUG_ERROR, "[%a,%d]Card:%d already inited\n", __func__, __LINE__, CardId));
    return 0;
  }
  // Clearing comes before the allocations so that an area not yet made stays NULL, which is how
  // the release tells what there is to free.
  ZeroMem(Card, sizeof(*Card));
  Card->uiCardId = CardId;
  // Marked inited from here on, so that a failure releases what was made.
  Card->Inited = TRUE;
  Card->pstDevArea = (SAINI_DEVICE *)AllocateZeroPool(SAINI_MAX_DEVICE_NUM * sizeof(SAINI_DEVICE));
  if (Card->pstDevArea == NULL) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Card:%d vmalloc device memory failed\n",
                                 __func__, __LINE__, CardId));
    SAINI_ReleaseDiscRsc(CardId);
    return -1;
  }
  Card->pstExpArea =
      (SAINI_EXPANDER *)AllocateZeroPool(SAINI_MAX_EXPANDER_NUM * sizeof(SAINI_EXPANDER));
  if (Card->pstExpArea == NULL) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]Card:%d vmalloc expander memory failed\n",
                                 __func__, __LINE__, CardId));
    SAINI_ReleaseDiscRsc(CardId);
    return -1;
  }
  SainiFillFreeLists(Card);
  for (UINT32 Index = 0; Index < SAINI_MAX_PORT_NUM; Index++) SainiInitPort(Card, Index);
  CONST SAL_EVENT_FUNC Functions = {SAL_SendDiscSmp, SAL_DiscAddDisk, SAL_DiscDelDisk};
  if (SAINI_RegEventFunc(CardId, &Functions) != 0) {
    SAINI_ReleaseDiscRsc(CardId);
    return -1;
  }
  SAL_PRINT(SAS_LEVEL_VERBOSE,
            (DEBUG_ERROR, "[%a,%d]Card:%d expphy0:%d expphy1:%d priphy0:%d priphy1:%d\n", __func__,
             __LINE__, CardId, Card->uiExpPhy0, Card->uiExpPhy1, Card->uiPriPhy0, Card->uiPriPhy1));
  return 0;
}

// Also the cleanup path of a failed init, so it accepts a card with one area or none. Entries
// still held by a caller point into freed memory afterwards.
VOID EFIAPI SAINI_ReleaseDiscRsc(IN UINT32 CardId) {
  if (CardId >= SAINI_MAX_CARD_NUM) {
    SAL_PRINT(SAS_LEVEL_ALWAYS, (DEBUG_ERROR, "[%a,%d]ASSERT fail BUG!\n", __func__, __LINE__));
    return;
  }
  SAINI_CARD *Card = &gSainiGlobal.astCard[CardId];
  SAL_PRINT(SAS_LEVEL_VERBOSE,
            (DEBUG_ERROR, "[%a,%d]Card:%d release disc rsc\n", __func__, __LINE__, CardId));
  if (!Card->Inited) {
    SAL_PRINT(SAS_LEVEL_DEFAULT,
              (DEBUG_ERROR, "[%a,%d]Card:%d was not inited\n", __func__, __LINE__, CardId));
    return;
  }
  // The heads are made empty before the areas go, so the free lists don't point into freed pool.
  InitializeListHead(&Card->stFreeDevList);
  InitializeListHead(&Card->stFreeExpList);
  if (Card->pstDevArea != NULL) FreePool(Card->pstDevArea);
  if (Card->pstExpArea != NULL) FreePool(Card->pstExpArea);
  Card->pstDevArea = NULL;
  Card->pstExpArea = NULL;
  if (Card->EventFuncRegistered) {
    ZeroMem(&Card->stEventFunc, sizeof(Card->stEventFunc));
    Card->EventFuncRegistered = FALSE;
  }
  // Cleared last; from here a second release returns early and a new init starts from scratch.
  Card->Inited = FALSE;
}
