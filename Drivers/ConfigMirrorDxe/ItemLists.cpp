// The old, new and error item lists of one run: signed nodes in pool memory,
// each with its own copy of the name.

#include "AttributeRegistry.h"
#include "AttributeRegistryData.h"
#include "SettingApplyInternal.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

// Keeps the setting changes of a run in three global lists whose nodes are told apart by signature
// and looked up by exact, case-sensitive name. InsertOrUpdateList pairs a value before the change
// with the latest value after it, while InsertErrorNode appends failures without a lookup, so one
// name may occur there several times. The lists own their nodes until FreeItemLists releases them,
// after which the empty heads can be filled again.
LIST_ENTRY gOldItemList = INITIALIZE_LIST_HEAD_VARIABLE(gOldItemList);
LIST_ENTRY gNewItemList = INITIALIZE_LIST_HEAD_VARIABLE(gNewItemList);
LIST_ENTRY gErrorItemList = INITIALIZE_LIST_HEAD_VARIABLE(gErrorItemList);

namespace {

// One allocation holds the node and its name.
ATTRIBUTE_ITEM_NODE *NewItemNode(UINT32 Signature, CONST CHAR8 *Name) {
  // The size counts the terminating zero, so the loop below copies that too. Name must not be NULL
  // here; both callers see to that or take it from the registry table.
  UINTN NameSize = AsciiStrSize(Name);
  ATTRIBUTE_ITEM_NODE *Node = (ATTRIBUTE_ITEM_NODE *)AllocateZeroPool(sizeof(*Node) + NameSize);
  if (Node == NULL) {
    return NULL;
  }
  // The name sits directly behind the node, so one FreePool on the node releases both.
  CHAR8 *Copy = (CHAR8 *)(Node + 1);
  for (UINTN Index = 0; Index < NameSize; Index++) {
    Copy[Index] = Name[Index];
  }
  Node->Signature = Signature;
  Node->Name = Copy;
  // Stands for "no registry record" until the caller sets an index; error nodes keep it.
  Node->AttributeIndex = MAX_UINT16;
  return Node;
}

VOID FreeList(LIST_ENTRY *List, UINT32 Signature) {
  // A head with a null link cannot be walked, so it is only reset to an empty list.
  if (List->ForwardLink == NULL || List->BackLink == NULL) {
    InitializeListHead(List);
    return;
  }
  while (!IsListEmpty(List)) {
    LIST_ENTRY *Link = GetFirstNode(List);
    // Unlinking comes before the signature test and the free: the loop then always advances, and
    // no link is read from released memory.
    RemoveEntryList(Link);
    ATTRIBUTE_ITEM_NODE *Node = ItemNodeFromLink(Link, Signature);
    if (Node != NULL) {
      FreePool(Node);
    }
  }
}

}  // namespace

ATTRIBUTE_ITEM_NODE *EFIAPI ItemNodeFromLink(IN LIST_ENTRY *Link, IN UINT32 Signature) {
  ATTRIBUTE_ITEM_NODE *Node = CR(Link, ATTRIBUTE_ITEM_NODE, Link, Signature);
  // CR merely asserts on a wrong signature, and only when debug asserts are enabled, so the test
  // is repeated here to give callers a NULL.
  return Node->Signature == Signature ? Node : NULL;
}

ATTRIBUTE_ITEM_NODE *EFIAPI FindItemNode(IN LIST_ENTRY *List, IN UINT32 Signature,
                                         IN CONST CHAR8 *Name) {
  if (List == NULL || Name == NULL) {
    return NULL;
  }
  for (LIST_ENTRY *Link = GetFirstNode(List); !IsNull(List, Link); Link = GetNextNode(List, Link)) {
    ATTRIBUTE_ITEM_NODE *Node = ItemNodeFromLink(Link, Signature);
    if (Node == NULL) {
      // A foreign node ends the search instead of being skipped, since its link is not to be
      // relied on.
      return NULL;
    }
    if (AsciiStrCmp(Node->Name, Name) == 0) {
      return Node;
    }
  }
  return NULL;
}

EFI_STATUS EFIAPI InsertOrUpdateList(IN UINT16 AttributeIndex, IN UINT32 OldValue,
                                     IN UINT32 NewValue) {
  if (AttributeIndex >= ATTRIBUTE_RECORD_COUNT) {
    return EFI_INVALID_PARAMETER;
  }
  CONST CHAR8 *Name = gAttributeRecord[AttributeIndex].AttributeName;

  // The first old value is kept. Changes 1 to 2 and then 2 to 3 leave 1 in the old list and 3 in
  // the new one.
  if (FindItemNode(&gOldItemList, ATTRIBUTE_ITEM_OLD_SIGNATURE, Name) != NULL) {
    DEBUG((DEBUG_ERROR, "The item %a is exist in the old item list\n", Name));
  } else {
    ATTRIBUTE_ITEM_NODE *Node = NewItemNode(ATTRIBUTE_ITEM_OLD_SIGNATURE, Name);
    if (Node == NULL) {
      DEBUG((DEBUG_ERROR, "Insert old item node error %r\n", EFI_OUT_OF_RESOURCES));
      return EFI_OUT_OF_RESOURCES;
    }
    Node->AttributeIndex = AttributeIndex;
    Node->Value = OldValue;
    InsertTailList(&gOldItemList, &Node->Link);
    DEBUG((DEBUG_ERROR, "Insert the Item %a to old Item list\n", Name));
  }

  ATTRIBUTE_ITEM_NODE *Latest = FindItemNode(&gNewItemList, ATTRIBUTE_ITEM_NEW_SIGNATURE, Name);
  if (Latest != NULL) {
    Latest->AttributeIndex = AttributeIndex;
    Latest->Value = NewValue;
    DEBUG((DEBUG_ERROR, "The item %a value update to %lu\n", Name, (UINT64)NewValue));
    return EFI_SUCCESS;
  }
  Latest = NewItemNode(ATTRIBUTE_ITEM_NEW_SIGNATURE, Name);
  if (Latest == NULL) {
    DEBUG((DEBUG_ERROR, "Insert new item node error %r\n", EFI_OUT_OF_RESOURCES));
    // The old node added above stays in its list when this allocation fails.
    return EFI_OUT_OF_RESOURCES;
  }
  Latest->AttributeIndex = AttributeIndex;
  Latest->Value = NewValue;
  InsertTailList(&gNewItemList, &Latest->Link);
  DEBUG((DEBUG_ERROR, "Insert the Item %a to new Item list\n", Name));
  return EFI_SUCCESS;
}

VOID EFIAPI InsertErrorNode(IN CONST CHAR8 *Name, IN UINT8 ErrorCode) {
  if (Name == NULL) {
    return;
  }
  ATTRIBUTE_ITEM_NODE *Node = NewItemNode(ATTRIBUTE_ITEM_ERROR_SIGNATURE, Name);
  if (Node == NULL) {
    DEBUG((DEBUG_ERROR, "Insert The ErrorNode %a failed: %r\n", Name, EFI_OUT_OF_RESOURCES));
    return;
  }
  Node->ErrorCode = ErrorCode;
  InsertTailList(&gErrorItemList, &Node->Link);
  DEBUG((DEBUG_ERROR, "Insert The ErrorNode %a\n", Name));
}

VOID EFIAPI FreeItemLists(VOID) {
  FreeList(&gOldItemList, ATTRIBUTE_ITEM_OLD_SIGNATURE);
  FreeList(&gNewItemList, ATTRIBUTE_ITEM_NEW_SIGNATURE);
  FreeList(&gErrorItemList, ATTRIBUTE_ITEM_ERROR_SIGNATURE);
}
