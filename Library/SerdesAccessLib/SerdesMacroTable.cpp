// The macro table: each macro's built-in description and the bases of its
// blocks.

#include <Uefi.h>

#include <Library/SerdesAccessLib.h>

namespace {

// Socket 1 thus adds 0x200000000000 to both its slice and its control bases.
constexpr UINT32 mSocketShift = 45;
constexpr UINT64 mSliceBlocksBase = 0x100200000ULL;
constexpr UINT64 mOlderSliceBlocksOffset = 0x48000000ULL;
constexpr UINT64 mSliceBlockStride = 0x80000ULL;
constexpr UINT64 mControlBlocksOffset = 0x100000000ULL;  // from the slice blocks' base
constexpr UINT64 mControlBlockStride = 0x10000ULL;

// By macro, the same on every socket but for PllSelect of macros 4 and 6
// on socket 0.
constexpr UINT32 mPllSelect[SERDES_MACRO_COUNT] = {0, 0, 3, 3, 1, 1, 1, 1, 1, 1, 1};
// Takes the place of the 1 that mPllSelect holds for macros 4 and 6.
constexpr UINT32 mSocket0OlderPllSelect = 2;
constexpr UINT32 mLaneCount[SERDES_MACRO_COUNT] = {8, 8, 8, 4, 4, 8, 8, 4, 8, 4, 4};
constexpr UINT32 mServiceSlice[SERDES_MACRO_COUNT] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0};
constexpr UINT32 mLaneFlag[SERDES_MACRO_COUNT] = {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1};

// The stride counts from macro 0 for the older macros too, and their offset comes on top. Without
// that offset, macro 2 on socket 1 is at 0x100200000 + 0x200000000000 + 0x100000 = 0x200100300000.
constexpr UINT64 SliceBlockBase(UINT32 Socket, UINT32 Macro) {
  UINT64 Older = Macro >= SERDES_FIRST_OLDER_MACRO ? mOlderSliceBlocksOffset : 0;
  return mSliceBlocksBase + ((UINT64)Socket << mSocketShift) + Older + Macro * mSliceBlockStride;
}

// The older macros get no extra offset here. Macro 5 on socket 0 is at 0x200200000 + 0x50000 =
// 0x200250000.
constexpr UINT64 ControlBlockBase(UINT32 Socket, UINT32 Macro) {
  return mSliceBlocksBase + ((UINT64)Socket << mSocketShift) + mControlBlocksOffset +
         Macro * mControlBlockStride;
}

// The initializer is positional, so its order has to stay that of the fields in SERDES_MACRO_INFO.
constexpr SERDES_MACRO_INFO Record(UINT32 Socket, UINT32 Macro) {
  BOOLEAN Socket0Exception = Socket == 0 && (Macro == 4 || Macro == 6);
  return {Socket,
          Macro,
          Socket0Exception ? mSocket0OlderPllSelect : mPllSelect[Macro],
          mLaneCount[Macro],
          mServiceSlice[Macro],
          mLaneFlag[Macro],
          SliceBlockBase(Socket, Macro),
          ControlBlockBase(Socket, Macro)};
}

}  // namespace

#define SERDES_SOCKET_RECORDS(Socket)                                                      \
  {                                                                                        \
    Record(Socket, 0), Record(Socket, 1), Record(Socket, 2), Record(Socket, 3),            \
        Record(Socket, 4), Record(Socket, 5), Record(Socket, 6), Record(Socket, 7),        \
        Record(Socket, 8), Record(Socket, 9), Record(Socket, 10)                           \
  }

// constinit makes the compiler fill the table, so it can be read before InitSerdesWindowTable has
// run. It is not const because that function writes to it.
constinit SERDES_MACRO_INFO gSerdesMacroInfo[SERDES_SOCKET_COUNT][SERDES_MACRO_COUNT] = {
    SERDES_SOCKET_RECORDS(0), SERDES_SOCKET_RECORDS(1), SERDES_SOCKET_RECORDS(2),
    SERDES_SOCKET_RECORDS(3)};

// Computes the same two bases as the static initializer and leaves the other fields alone, so a
// repeated call changes nothing unless a base was altered in between.
VOID EFIAPI InitSerdesWindowTable(VOID) {
  for (UINT32 Socket = 0; Socket < SERDES_SOCKET_COUNT; Socket++) {
    for (UINT32 Macro = 0; Macro < SERDES_MACRO_COUNT; Macro++) {
      gSerdesMacroInfo[Socket][Macro].CsBase = SliceBlockBase(Socket, Macro);
      gSerdesMacroInfo[Socket][Macro].CtrlBase = ControlBlockBase(Socket, Macro);
    }
  }
}

// The pointer leads into the shared table, not to a copy, so later writes to the table show
// through it. A pair out of range gives NULL, which callers test before use.
CONST SERDES_MACRO_INFO *EFIAPI GetSerdesMacroInfo(IN UINT32 Socket, IN UINT32 Macro) {
  if (Socket >= SERDES_SOCKET_COUNT || Macro >= SERDES_MACRO_COUNT) {
    return NULL;
  }
  return &gSerdesMacroInfo[Socket][Macro];
}
