// The register accessors: each decides, on every call, whether the socket
// is reached directly or through the bridge, and turns a failure of the
// bridged path into one log line and all ones.

#include <Uefi.h>

#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/SerdesAccessLib.h>

#include "SerdesAccessInternal.h"

namespace {

constexpr UINT32 mBridgeSocket = 0;
constexpr UINT32 mSliceRegisterBits = 16;

// Socket 0 is ruled out first, so its accesses never depend on the configuration word.
BOOLEAN Bridged(IN UINT32 Socket) {
  return (Socket != mBridgeSocket &&
          BootConfigRead(BootConfigSerdesRemoteAccess) == BOOT_CONFIG_SERDES_REMOTE_BRIDGED)
             ? TRUE
             : FALSE;
}

// Caller is the accessor's own name, so the log line points at the access that was refused and not
// at this helper.
CONST SERDES_MACRO_INFO *FindMacro(IN UINT32 Socket, IN UINT32 Macro, IN CONST CHAR8 *Caller) {
  CONST SERDES_MACRO_INFO *Info = GetSerdesMacroInfo(Socket, Macro);
  if (Info == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] no SerDes macro %u on socket %u\n", Caller, Macro, Socket));
  }
  return Info;
}

// Socket 0's address of control register Offset of Macro, which the bridge
// reaches on the other socket.
UINT64 BridgedControlAddress(IN UINT32 Macro, IN UINT32 Offset) {
  // Macro indexes the table unchecked, so callers run FindMacro first. Macro 5 with offset 0x2A08
  // gives 0x200252A08.
  return gSerdesMacroInfo[mBridgeSocket][Macro].CtrlBase + Offset;
}

// Index counts 16-bit registers, two bytes apart: index 0x4202 lies 0x8404 above the base.
// Widening before doubling keeps a large index from wrapping at 32 bits.
UINT64 SliceAddress(IN CONST SERDES_MACRO_INFO *Info, IN UINT32 Index) {
  return Info->CsBase + 2 * (UINT64)Index;
}

// Value is all ones from the start, so a caller that ignores the status still gets a defined
// result on the early return.
EFI_STATUS SliceRead(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index, OUT UINT16 *Value) {
  *Value = MAX_UINT16;
  CONST SERDES_MACRO_INFO *Info = FindMacro(Socket, Macro, __func__);
  if (Info == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Bridged(Socket)) {
    *Value = (UINT16)MmioRead32((UINTN)SliceAddress(Info, Index));
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = SerdesRemoteRead16(Macro, Index, Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a] remote read of socket %u macro %u index 0x%x failed: %r\n", __func__,
           Socket, Macro, Index, Status));
  }
  return Status;
}

// Info supplies the address only on the direct path; the bridged path needs the lookup just for
// its range check.
EFI_STATUS SliceWrite(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index, IN UINT16 Value) {
  CONST SERDES_MACRO_INFO *Info = FindMacro(Socket, Macro, __func__);
  if (Info == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Bridged(Socket)) {
    MmioWrite32((UINTN)SliceAddress(Info, Index), Value);
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = SerdesRemoteWrite16(Macro, Index, Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a] remote write of socket %u macro %u index 0x%x failed: %r\n",
           __func__, Socket, Macro, Index, Status));
  }
  return Status;
}

// The field's shift and its mask before the shift; FALSE for a bit beyond
// the 16-bit register.
BOOLEAN FieldOf(IN UINT32 BitA, IN UINT32 BitB, OUT UINT32 *Shift, OUT UINT32 *Mask) {
  // Sorting the two bits lets callers name them in either order: 7,4 and 4,7 both give shift 4 and
  // mask 0xF.
  UINT32 Low = BitA < BitB ? BitA : BitB;
  UINT32 High = BitA < BitB ? BitB : BitA;
  // This also bounds the shift below: the widest field, 15:0, shifts by 16 and gives 0xFFFF, well
  // within 32 bits.
  if (High >= mSliceRegisterBits) {
    DEBUG((DEBUG_ERROR, "[%a] bits %u:%u lie outside a 16-bit register\n", __func__, High, Low));
    return FALSE;
  }
  *Shift = Low;
  *Mask = (1U << (High - Low + 1)) - 1;
  return TRUE;
}

}  // namespace

VOID EFIAPI SerdesMacroCtrlWrite(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Offset,
                                 IN UINT32 Value) {
  CONST SERDES_MACRO_INFO *Info = FindMacro(Socket, Macro, __func__);
  if (Info == NULL) {
    return;
  }
  // The address handed over is the one in socket 0's numbering, not Info->CtrlBase, which carries
  // the other socket's bits.
  if (Bridged(Socket)) {
    SerdesIndirectRegAccess(BridgedControlAddress(Macro, Offset), (UINT64)Value);
    return;
  }
  MmioWrite32((UINTN)(Info->CtrlBase + Offset), Value);
}

// All ones stands for a failure as well as for a register that really holds it; the caller cannot
// tell them apart.
UINT32 EFIAPI SerdesMacroCtrlRead(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Offset) {
  CONST SERDES_MACRO_INFO *Info = FindMacro(Socket, Macro, __func__);
  if (Info == NULL) {
    return MAX_UINT32;
  }
  if (Bridged(Socket)) {
    return SerdesIndirectRegAccess(BridgedControlAddress(Macro, Offset));
  }
  return MmioRead32((UINTN)(Info->CtrlBase + Offset));
}

// The status can be dropped because SliceRead sets Value on every path.
UINT16 EFIAPI SerdesRegRead16(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index) {
  UINT16 Value;
  (VOID)SliceRead(Socket, Macro, Index, &Value);
  return Value;
}

VOID EFIAPI SerdesRegWrite16(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index,
                             IN UINT16 Value) {
  (VOID)SliceWrite(Socket, Macro, Index, Value);
}

// Writing 0xA to bits 7:4 of 0xFFFF clears the field to 0xFF0F, then sets it to give 0xFFAF. The
// read and the write are separate accesses, so a change made between them is lost.
VOID EFIAPI SerdesWriteRegBits(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index,
                               IN UINT32 BitA, IN UINT32 BitB, IN UINT32 Value) {
  UINT32 Shift;
  UINT32 Mask;
  if (!FieldOf(BitA, BitB, &Shift, &Mask)) {
    return;
  }
  // Checked before the register is touched, so an oversized value cannot spill into the bits
  // above. For bits 3:2 the mask is 3, and 4 is refused.
  if ((Value & ~Mask) != 0) {
    EfiSerialPortPrint("val:0x%x invalid\n", Value);
    return;
  }
  UINT16 Old;
  // Going on after a failed read would write the all-ones placeholder into the bits outside the
  // field.
  if (EFI_ERROR(SliceRead(Socket, Macro, Index, &Old))) {
    return;
  }
  (VOID)SliceWrite(Socket, Macro, Index,
                   (UINT16)((Old & ~(Mask << Shift)) | (Value << Shift)));
}

// Bits out of range return MAX_UINT32, but a failed register read returns all ones of the field's
// width, such as 0xF for bits 7:4.
UINT32 EFIAPI SerdesReadRegBits(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Index,
                                IN UINT32 BitA, IN UINT32 BitB) {
  UINT32 Shift;
  UINT32 Mask;
  if (!FieldOf(BitA, BitB, &Shift, &Mask)) {
    return MAX_UINT32;
  }
  return ((UINT32)SerdesRegRead16(Socket, Macro, Index) >> Shift) & Mask;
}

// Value is returned even after an error, so this relies on SerdesBridgeRead to set it to all ones
// when it fails.
UINT32 EFIAPI SerdesIndirectRegAccess(IN UINT64 Address) {
  UINT32 Value;
  EFI_STATUS Status = SerdesBridgeRead(Address, &Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a] bridged read of 0x%lx failed: %r\n", __func__, Address, Status));
  }
  return Value;
}

// The argument count alone picks this overload: a second argument turns the read into a write.
VOID EFIAPI SerdesIndirectRegAccess(IN UINT64 Address, IN UINT64 Value) {
  EFI_STATUS Status = SerdesBridgeWrite(Address, Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a] bridged write of 0x%lx failed: %r\n", __func__, Address, Status));
  }
}
