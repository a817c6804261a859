// The lane records the earlier boot stages leave in the block, and the
// macro mode their function code gives.

#include <Uefi.h>

#include <Library/BootConfigBlockLib.h>
#include <Library/SerdesAccessLib.h>

namespace {

typedef struct {
  UINT8 FunctionCode;
  UINT32 Mode;
} SERDES_MODE_ENTRY;

// The first match wins.
constexpr SERDES_MODE_ENTRY mModeTable[] = {{2, 0}, {1, 1}, {3, 2}, {4, 2},
                                            {6, 3}, {255, 4}, {0, 0}, {0, 0}};
// Returned for a code that is in no row, such as 5. No row holds this mode itself, so it stands
// apart from the modes of known codes.
constexpr UINT32 mUnknownCodeMode = 5;

}  // namespace

// Records run macro by macro within a socket, then socket by socket: with 11 macros to a socket,
// macro 2 of socket 1 is record 13.
UINTN EFIAPI GetSerdesLaneRecord(IN UINT32 Socket, IN UINT32 Macro) {
  if (Socket >= SERDES_SOCKET_COUNT || Macro >= SERDES_MACRO_COUNT) {
    return SERDES_LANE_RECORD_NONE;
  }
  UINT64 Stride = BootConfigRead(BootConfigSerdesLaneRecordStride);
  UINT64 Offset =
      BootConfigSerdesLaneRecords.Offset + (UINT64)(Macro + SERDES_MACRO_COUNT * Socket) * Stride;
  // The stride is read from the block, so a large one can carry the offset past the end. The whole
  // record has to fit, not just its first byte.
  if (Offset > BOOT_CONFIG_BLOCK_SIZE - sizeof(SERDES_LANE_RECORD)) {
    return SERDES_LANE_RECORD_NONE;
  }
  return (UINTN)Offset;
}

UINT32 EFIAPI GetSerdesMacroMode(IN UINT32 Socket, IN UINT32 Macro) {
  UINT8 Code = BootConfigReadAt<UINT8>(GetSerdesLaneRecord(Socket, Macro) +
                                       OFFSET_OF(SERDES_LANE_RECORD, FunctionCode));
  for (CONST SERDES_MODE_ENTRY &Entry : mModeTable) {
    if (Entry.FunctionCode == Code) {
      return Entry.Mode;
    }
  }
  return mUnknownCodeMode;
}
