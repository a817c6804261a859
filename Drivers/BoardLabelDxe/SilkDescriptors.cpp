// What an element of each of the label file's arrays holds and where it
// goes in a SILK_RECORD: the one description the parse walks.

#include <Library/PlatformSupport/MemOps.h>

#include "SilkParse.h"

#define SILK_NUMBER(Name, Field) \
  { Name, SILK_JSON_NUMBER, (UINT32)OFFSET_OF(SILK_RECORD, Field), 1, TRUE, MemCpyS }
#define SILK_LABEL \
  { "Silk", SILK_JSON_STRING, (UINT32)OFFSET_OF(SILK_RECORD, Silk), SILK_LABEL_SIZE, FALSE, MemCpyS }

constexpr SILK_MEMBER_DESC gSilkMemberDesc[SILK_TABLE_COUNT] = {
    {"PCIeSilk",
     SILK_JSON_ARRAY,
     {SILK_NUMBER("SocketId", Socket),
      SILK_NUMBER("RootPortDeviceId", RootPortDeviceId),
      {"DeviceType", SILK_JSON_STRING, (UINT32)OFFSET_OF(SILK_RECORD, DeviceType), 1, TRUE,
       PcieDeviceTypeAssign},
      SILK_NUMBER("SlotId", SlotId),
      SILK_LABEL},
     SILK_MEMBERS_PER_RECORD,
     IsPcieSilkDataMembValidAfterMath},
    {"MemSilk",
     SILK_JSON_ARRAY,
     {SILK_NUMBER("SocketId", Socket),
      SILK_NUMBER("LogicalChannelId", LogicalChannelId),
      SILK_NUMBER("PhysicalChannelId", PhysicalChannelId),
      SILK_NUMBER("DimmId", DimmId),
      SILK_LABEL},
     SILK_MEMBERS_PER_RECORD,
     IsMemSilkDataMembValidAfterMath},
};
