// The label file's text to the two tables: the bounds on the text, the
// parse with cJSON, and the walk over each array guided by its descriptor.

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/JsonSupportLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PlatformSupport/MemOps.h>

#include <cjson/cJSON.h>

#include "SilkParse.h"

// The descriptors carry these numbers so that SilkParse.h needs only a forward declaration of
// cJSON. GetChildcJSONByObjTypeName compares them with cJSON's own type byte, so a differing cJSON
// has to fail the build here instead of making members look wrongly typed at boot.
static_assert(SILK_JSON_NUMBER == cJSON_Number && SILK_JSON_STRING == cJSON_String &&
              SILK_JSON_ARRAY == cJSON_Array);

namespace {

CONST UINT8 mUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// The record fields are bytes: a number counts only as a whole number from
// 0 to 255, never cut to its low byte.
BOOLEAN NumberAsByte(IN CONST cJSON *Item, OUT UINT8 *Byte) {
  double Value = Item->valuedouble;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // The test has to precede the cast, because converting a double whose whole part does not fit a
  // UINT8 is undefined.
  if (!(Value >= 0.0 && Value <= 255.0)) {
    return FALSE;
  }
  UINT8 Whole = (UINT8)Value;
  // The cast drops a fraction, so 3.5 becomes 3, no longer compares equal and is refused, while
  // 255.0 passes.
  if ((double)Whole != Value) {
    return FALSE;
  }
  *Byte = Whole;
  return TRUE;
}

// End itself is not read, and an empty range counts as white space.
BOOLEAN OnlyWhitespace(IN CONST CHAR8 *From, IN CONST CHAR8 *End) {
  for (; From < End; From++) {
    if (*From != ' ' && *From != '\t' && *From != '\r' && *From != '\n') {
      return FALSE;
    }
  }
  return TRUE;
}

// The whole text as one JSON value, or NULL; trailing text other than
// white space makes it no JSON.
cJSON *ParseWhole(IN CONST CHAR8 *Text, IN UINTN Length) {
  CONST CHAR8 *End = NULL;
  // This call comes before the parse here and again before the cJSON_Delete in ParseSilkFile; keep
  // both, because the nodes must be freed by the allocator that made them.
  JsonUseBootServicesPool();
  // With FALSE, cJSON accepts a value that no NUL follows and reports where it stopped in End. The
  // rest is judged below: "{} x" parses, but the x makes the text count as no JSON.
  cJSON *Root = cJSON_ParseWithLengthOpts(Text, Length, &End, FALSE);
  if (Root != NULL && (End == NULL || !OnlyWhitespace(End, Text + Length))) {
    cJSON_Delete(Root);
    Root = NULL;
  }
  return Root;
}

VOID ClearRecord(OUT SILK_RECORD *Record) {
  EFI_STATUS Status = MemSetSSizeChecked(Record, sizeof(*Record), 0, sizeof(*Record));
  if (EFI_ERROR(Status)) {
    REPORT_MEM_OP_FAILURE(Status);
  }
}

// Every kept record, so that the serial log shows the board's labels.
VOID LogSilkTable(IN CONST SILK_TABLE *Table) {
  // ParseSilk leaves Count at 0 in a table with an error status, so nothing is logged for one.
  for (UINT32 Index = 0; Index < Table->Count; Index++) {
    CONST SILK_RECORD *Record = &Table->Records[Index];
    if (Table->Type == SILK_TABLE_TYPE_PCIE) {
      DEBUG((DEBUG_INFO, "Silk PCIe socket %d root port %d type %d slot %d: %a\n", (INT32)Record->Socket,
             (INT32)Record->RootPortDeviceId, (INT32)Record->DeviceType, (INT32)Record->SlotId, Record->Silk));
    } else {
      DEBUG((DEBUG_INFO, "Silk DIMM socket %d channel %d (physical %d) DIMM %d: %a\n", (INT32)Record->Socket,
             (INT32)Record->LogicalChannelId, (INT32)Record->PhysicalChannelId, (INT32)Record->DimmId,
             Record->Silk));
    }
  }
}

}  // namespace

EFI_STATUS EFIAPI ParseSilkFile(IN OUT BOARD_LABEL_PRIVATE_DATA *Private, IN CONST CHAR8 *File,
                                IN UINT32 Size) {
  CONST CHAR8 *Text = File;
  // A file without a NUL is cut at the smaller of Size and the limit. A NULL or empty File gives
  // Length 0, which skips the parse and ends in EFI_DEVICE_ERROR.
  UINTN Length = (File == NULL) ? 0 : AsciiStrnLenS(File, MIN((UINTN)Size, (UINTN)SILK_FILE_MAX_LENGTH));
  // The length is tested first so that the comparison does not read past a shorter text. Text and
  // Length move together, which keeps Text + Length at the end of the text for ParseWhole.
  if (Length >= sizeof(mUtf8ByteOrderMark) &&
      CompareMem(Text, mUtf8ByteOrderMark, sizeof(mUtf8ByteOrderMark)) == 0) {
    Text += sizeof(mUtf8ByteOrderMark);
    Length -= sizeof(mUtf8ByteOrderMark);
  }

  cJSON *Root = NULL;
  if (!JsonNestingWithin(Text, Length, SILK_FILE_MAX_NESTING)) {
    DEBUG((DEBUG_WARN, "[%a][%dL] the label file nests deeper than %d levels\n", __func__, __LINE__,
           SILK_FILE_MAX_NESTING));
  } else if (Length != 0) {
    Root = ParseWhole(Text, Length);
  }
  if (Root == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%dL]Parse SilkcJSON failed %r\n", __func__, __LINE__, EFI_DEVICE_ERROR));
    return EFI_DEVICE_ERROR;
  }

  ParseAllSilk(Private, Root);

  // The tree can go now: the setters copied labels and numbers into the records, so the tables
  // point neither into it nor into File.
  JsonUseBootServicesPool();
  cJSON_Delete(Root);
  return EFI_SUCCESS;
}

VOID EFIAPI ParseAllSilk(IN OUT BOARD_LABEL_PRIVATE_DATA *Private, IN cJSON *Root) {
  // Index picks both the descriptor and the table, so gSilkMemberDesc must keep the order in which
  // InitBoardLabelPrivate sets the table types. A table that fails does not stop the next one.
  for (UINT32 Index = 0; Index < SILK_TABLE_COUNT; Index++) {
    SILK_TABLE *Table = &Private->SilkTable[Index];
    ParseSilk(Private, &gSilkMemberDesc[Index], Root, Table);
    if (EFI_ERROR(Table->Status)) {
      DEBUG((DEBUG_WARN, "[%a][%dL] SilkTable[%d] Type[%d] Parse Status:%r\n", __func__, __LINE__,
             Index, Table->Type, Table->Status));
    }
    LogSilkTable(Table);
  }
}

VOID EFIAPI ParseSilk(IN OUT BOARD_LABEL_PRIVATE_DATA *Private, IN CONST SILK_MEMBER_DESC *Desc,
                      IN cJSON *Root, OUT SILK_TABLE *Table) {
  // Set before anything can fail, so that each early return leaves an empty table with an error
  // status. The old pointer is overwritten, not freed: a table that holds records must go through
  // ReleaseSilkTables first.
  Table->Records = NULL;
  Table->Count = 0;
  Table->Status = EFI_NOT_FOUND;

  cJSON *Array = NULL;
  EFI_STATUS Status = GetChildcJSONByObjTypeName(Root, Desc->ArrayName, Desc->ArrayJsonType, &Array);
  // Only absence is logged here, since the lookup has already logged a wrong type. Both leave the
  // table at EFI_NOT_FOUND.
  if (Status == EFI_NOT_FOUND) {
    DEBUG((DEBUG_WARN, "[%a][%dL]Warning: Not FindObjItem[%a]\n", __func__, __LINE__, Desc->ArrayName));
  }
  if (EFI_ERROR(Status)) {
    return;
  }

  INT32 ChildSize = (INT32)cJSON_GetArraySize(Array);
  DEBUG((DEBUG_INFO, "[%a][%dL] %a ChildSize:%d\n", __func__, __LINE__, Desc->ArrayName, ChildSize));
  if (ChildSize <= 0) {
    return;
  }

  // Room for the case that every element is kept. The zeroes supply the label's NUL and the value
  // of members the element lacks.
  SILK_RECORD *Records = (SILK_RECORD *)AllocateZeroPool((UINTN)ChildSize * sizeof(SILK_RECORD));
  if (Records == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%dL] AllocateZeroPool failed\n", __func__, __LINE__));
    Table->Status = EFI_OUT_OF_RESOURCES;
    return;
  }

  // Kept is the next free slot, Index the element's place in the file for the log. If the second
  // of three elements is refused, the third goes to Records[1] and is still logged as 2.
  UINT32 Kept = 0;
  UINT32 Index = 0;
  cJSON *Element = NULL;
  cJSON_ArrayForEach(Element, Array) {
    SILK_RECORD *Record = &Records[Kept];
    UINT32 Stored = 0;
    Status = ParseMembFromRoot(Desc, Element, Index, Record, &Stored);
    // Check runs last because it marks the duplicate maps: an element that was dropped for a
    // missing member must not block a later one for the same place.
    if (!EFI_ERROR(Status) && Stored != 0) {
      if (Desc->Check(Private, Record)) {
        Kept++;
        Index++;
        continue;
      }
      DEBUG((DEBUG_WARN, "[%a][%dL] %a->ChildIdx:%d is invalid!\n", __func__, __LINE__,
             Desc->ArrayName, Index));
    }
    // The next element reuses this slot. A label left behind would otherwise pass for its own if
    // it has no "Silk", and the default label would not be set.
    ClearRecord(Record);
    Index++;
  }

  // A table with EFI_SUCCESS therefore has at least one record.
  if (Kept == 0) {
    FreePool(Records);
    return;
  }
  Table->Records = Records;
  Table->Count = Kept;
  Table->Status = EFI_SUCCESS;
}

EFI_STATUS EFIAPI ParseMembFromRoot(IN CONST SILK_MEMBER_DESC *Desc, IN cJSON *Element,
                                    IN UINT32 Index, OUT SILK_RECORD *Record, OUT UINT32 *Stored) {
  *Stored = 0;
  for (UINT32 Member = 0; Member < Desc->MemberCount; Member++) {
    CONST SILK_MEMBER_ITEM *Item = &Desc->Members[Member];
    cJSON *Value = NULL;
    EFI_STATUS Status = GetChildcJSONByObjTypeName(Element, Item->Name, Item->JsonType, &Value);

    // Declared outside the branches because Source may point at it until the setter has run.
    UINT8 Byte = 0;
    CONST VOID *Source = NULL;
    UINTN Count = 0;
    if (!EFI_ERROR(Status)) {
      if (Item->JsonType == SILK_JSON_NUMBER) {
        if (NumberAsByte(Value, &Byte)) {
          Source = &Byte;
          Count = sizeof(Byte);
        } else {
          DEBUG((DEBUG_WARN, "[%a] %a[%d]->%a is not a whole number from 0 to 255\n", __func__,
                 Desc->ArrayName, Index, Item->Name));
          Status = EFI_INVALID_PARAMETER;
        }
      } else if (Value->valuestring != NULL) {
        Source = Value->valuestring;
        // For "DeviceType", whose field is one byte, this gives 0; its setter ignores Count and
        // compares the whole string.
        Count = AsciiStrnLenS(Value->valuestring, Item->Size - 1);
      } else {
        Status = EFI_INVALID_PARAMETER;
      }
    }
    // A wrong type or an unusable number is treated like a missing member: it drops the element if
    // required, otherwise the field stays zero.
    if (EFI_ERROR(Status)) {
      if (Item->Required) {
        DEBUG((DEBUG_WARN, "[%a] %a[%d]->%a is necessary, failed to get it!\n", __func__,
               Desc->ArrayName, Index, Item->Name));
        return EFI_NOT_FOUND;
      }
      continue;
    }

    Status = Item->Setter((UINT8 *)Record + Item->Offset, Item->Size, Source, Count);
    if (EFI_ERROR(Status)) {
      REPORT_MEM_OP_FAILURE(Status);
      continue;
    }
    (*Stored)++;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetChildcJSONByObjTypeName(IN cJSON *Parent, IN CONST CHAR8 *Name,
                                             IN UINT32 JsonType, OUT cJSON **Child) {
  *Child = NULL;
  if (Parent == NULL || !cJSON_IsObject(Parent)) {
    return EFI_NOT_FOUND;
  }
  // Walked by hand because cJSON_GetObjectItem ignores case. The first match decides, even if a
  // later member of the same name has the right type.
  for (cJSON *Item = Parent->child; Item != NULL; Item = Item->next) {
    if (Item->string == NULL || AsciiStrCmp(Item->string, Name) != 0) {
      continue;
    }
    // cJSON keeps flags such as cJSON_IsReference above the low byte, so they are masked off
    // before the comparison.
    UINT32 Type = (UINT32)Item->type & 0xFF;
    if (Type != JsonType) {
      DEBUG((DEBUG_WARN, "[%a][%dL] the type[0x%x] of %a is invalid!\n", __func__, __LINE__, Type, Name));
      return EFI_INVALID_PARAMETER;
    }
    *Child = Item;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI PcieDeviceTypeAssign(OUT VOID *Field, IN UINTN FieldSize, IN CONST VOID *Value,
                                       IN UINTN Count) {
  (VOID)Count;  // the whole string is compared
  static CONST struct {
    CONST CHAR8 *Name;
    UINT8 Type;
  } Types[] = {
      {"PCIe", SILK_DEVICE_TYPE_PCIE_SLOT},
      {"NVMe", SILK_DEVICE_TYPE_NVME_BAY},
      {"OCP", SILK_DEVICE_TYPE_OCP_SLOT},
  };
  CONST CHAR8 *Name = (CONST CHAR8 *)Value;
  if (Name == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Type = SILK_DEVICE_TYPE_UNKNOWN;
  for (UINTN Index = 0; Index < ARRAY_SIZE(Types); Index++) {
    if (AsciiStrCmp(Name, Types[Index].Name) == 0) {
      Type = Types[Index].Type;
    }
  }
  // An unknown type is no error: the record can still be kept, and its default label then starts
  // with "PCIe SLOT".
  if (Type == SILK_DEVICE_TYPE_UNKNOWN) {
    DEBUG((DEBUG_WARN, "[%a][%dL] Unknown device type:%a\n", __func__, __LINE__, Name));
  }
  return MemCpyS(Field, FieldSize, &Type, sizeof(Type));
}
