// Doubly linked lists of LIST_ENTRY nodes.

#include <Library/BaseLib.h>

namespace {

// Links Entry in between Previous and Previous->ForwardLink.
void InternalLinkAfter(LIST_ENTRY *Previous, LIST_ENTRY *Entry) {
  // Entry takes its own links first, while Previous->ForwardLink still names the old successor;
  // the last assignment overwrites that link.
  Entry->ForwardLink = Previous->ForwardLink;
  Entry->BackLink = Previous;
  // In an empty list Previous is its own successor, so this sets the head's BackLink.
  Previous->ForwardLink->BackLink = Entry;
  Previous->ForwardLink = Entry;
}

// Needs an Entry that is linked in, since both neighbours are written through its links.
void InternalUnlink(LIST_ENTRY *Entry) {
  Entry->ForwardLink->BackLink = Entry->BackLink;
  Entry->BackLink->ForwardLink = Entry->ForwardLink;
}

}  // namespace

LIST_ENTRY *EFIAPI InitializeListHead(IN OUT LIST_ENTRY *ListHead) {
  if (ListHead != NULL) {
    // An empty list is a head that points to itself both ways, which lets linking and unlinking
    // work without NULL checks.
    ListHead->ForwardLink = ListHead;
    ListHead->BackLink = ListHead;
  }
  return ListHead;
}

LIST_ENTRY *EFIAPI InsertHeadList(IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry) {
  if ((ListHead == NULL) || (Entry == NULL)) {
    return NULL;
  }
  // The newest entry becomes the first, so repeated head inserts give reverse order.
  InternalLinkAfter(ListHead, Entry);
  return ListHead;
}

LIST_ENTRY *EFIAPI InsertTailList(IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry) {
  if ((ListHead == NULL) || (Entry == NULL)) {
    return NULL;
  }
  // The list is circular, so the place after the last node is also the place before the head.
  InternalLinkAfter(ListHead->BackLink, Entry);
  return ListHead;
}

LIST_ENTRY *EFIAPI GetFirstNode(IN CONST LIST_ENTRY *List) {
  // An empty list returns its own head here, so callers test the result with IsNull before using
  // it as an entry.
  return (List == NULL) ? NULL : List->ForwardLink;
}

LIST_ENTRY *EFIAPI GetNextNode(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  return ((List == NULL) || (Node == NULL)) ? NULL : Node->ForwardLink;
}

LIST_ENTRY *EFIAPI GetPreviousNode(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  return ((List == NULL) || (Node == NULL)) ? NULL : Node->BackLink;
}

BOOLEAN EFIAPI IsListEmpty(IN CONST LIST_ENTRY *ListHead) {
  return (BOOLEAN)((ListHead == NULL) || (ListHead->ForwardLink == ListHead));
}

BOOLEAN EFIAPI IsNull(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  // Reaching the head again marks the end of a walk in either direction.
  return (BOOLEAN)((List == NULL) || (Node == NULL) || (Node == List));
}

BOOLEAN EFIAPI IsNodeAtEnd(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  // The IsNull test keeps the head of an empty list, whose BackLink is itself, from counting as a
  // last node.
  return (BOOLEAN)(!IsNull(List, Node) && (List->BackLink == Node));
}

LIST_ENTRY *EFIAPI SwapListEntries(IN OUT LIST_ENTRY *FirstEntry, IN OUT LIST_ENTRY *SecondEntry) {
  if ((FirstEntry == NULL) || (SecondEntry == NULL)) {
    return NULL;
  }
  if (FirstEntry == SecondEntry) {
    return SecondEntry;
  }

  // Neighbours need only one move. The general case would take SecondEntry or FirstEntry itself as
  // the anchor for the other.
  if (FirstEntry->ForwardLink == SecondEntry) {
    InternalUnlink(FirstEntry);
    InternalLinkAfter(SecondEntry, FirstEntry);
  } else if (SecondEntry->ForwardLink == FirstEntry) {
    InternalUnlink(SecondEntry);
    InternalLinkAfter(FirstEntry, SecondEntry);
  } else {
    // Not neighbours: FirstEntry moves behind SecondEntry, then SecondEntry
    // into the place FirstEntry left.
    LIST_ENTRY *BeforeFirst = FirstEntry->BackLink;
    // In A F B S C, this step and the next give A B S F C; the last two give A S B F C.
    InternalUnlink(FirstEntry);
    InternalLinkAfter(SecondEntry, FirstEntry);
    InternalUnlink(SecondEntry);
    InternalLinkAfter(BeforeFirst, SecondEntry);
  }
  return SecondEntry;
}

LIST_ENTRY *EFIAPI RemoveEntryList(IN CONST LIST_ENTRY *Entry) {
  if (Entry == NULL) {
    return NULL;
  }
  // The links of Entry are not changed, only those of its neighbours.
  LIST_ENTRY *Node = const_cast<LIST_ENTRY *>(Entry);
  InternalUnlink(Node);
  // The return value is the node that followed Entry, or the list head when Entry was the last
  // one.
  return Node->ForwardLink;
}
