// Socket, die and CPU-kind answers from the boot configuration block.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/IoLib.h>

namespace {

// A multi-socket board has at least two sockets, whatever a count byte of 0
// says: with 0 no socket, not even the one running this code, would count
// as present.
constexpr UINT32 mMinimumMultiSocketCount = 2;

constexpr UINT32 mNodeMapBits = 8;

// By the low two bits of a die id; die 2 has no cluster registers.
constexpr UINT64 mDieBases[4] = {0x200000000ULL, 0x98000000ULL, DIE_BASE_NONE, 0x90000000ULL};

}  // namespace

UINT64 EFIAPI GetSocketBase(IN UINT32 Socket) {
  return (UINT64)Socket << SOCKET_ADDRESS_SHIFT;
}

BOOLEAN EFIAPI IsMultiSocket(VOID) {
  UINT32 Count = BootConfigRead(BootConfigSocketCount);
  if (Count != 0) {
    return Count > 1 ? TRUE : FALSE;
  }
  return BootConfigRead(BootConfigSingleSocketMarker) != BOOT_CONFIG_SINGLE_SOCKET ? TRUE : FALSE;
}

UINT32 EFIAPI GetSocketNum(VOID) {
  if (!IsMultiSocket()) {
    return 1;
  }
  switch (BootConfigRead(BootConfigSocketCountLetter)) {
    case BOOT_CONFIG_THREE_SOCKETS:
      return 3;
    case BOOT_CONFIG_FOUR_SOCKETS:
      return 4;
    default:
      break;
  }
  UINT32 Count = BootConfigRead(BootConfigSocketCount) & 0xFF;
  return Count != 0 ? Count : mMinimumMultiSocketCount;
}

UINT32 EFIAPI GetSocketNumForLabels(VOID) {
  if (!IsMultiSocket()) {
    return 1;
  }
  UINT32 Count = BootConfigRead(BootConfigSocketCount);
  return Count != 0 ? Count : mMinimumMultiSocketCount;
}

BOOLEAN EFIAPI IsSocketNodePresent(IN UINT64 Socket) {
  if (!IsMultiSocket()) {
    return Socket == 0 ? TRUE : FALSE;
  }
  if (Socket >= mNodeMapBits) {
    return FALSE;
  }
  UINT32 NodeMap = BootConfigRead(BootConfigSocketNodeMap) | 1U;
  return ((NodeMap >> Socket) & 1U) != 0 ? TRUE : FALSE;
}

BOOLEAN EFIAPI IsSocketPresent(IN UINT64 Socket) {
  if (!IsMultiSocket()) {
    return Socket == 0 ? TRUE : FALSE;
  }
  return Socket < GetSocketNum() ? TRUE : FALSE;
}

BOOLEAN EFIAPI IsCpuType4(VOID) {
  return BootConfigRead(BootConfigCpuKind) == BOOT_CONFIG_CPU_KIND_4 ? TRUE : FALSE;
}

BOOLEAN EFIAPI IsCpuTypeStandard(VOID) {
  UINT32 Kind = BootConfigRead(BootConfigCpuKind);
  return (Kind != BOOT_CONFIG_CPU_KIND_1 && Kind != BOOT_CONFIG_CPU_KIND_4) ? TRUE : FALSE;
}

UINT64 EFIAPI GetDieSysBase(IN UINT32 DieId) {
  if ((DieId & 3) != 0) {
    return DIE_SYSTEM_BASE_NONE;
  }
  return DIE0_SYSTEM_BASE + GetSocketBase((DieId >> 2) & 3);
}

UINT64 EFIAPI GetDieBase(IN UINT32 DieId) {
  UINT64 Base = mDieBases[DieId & 3];
  // Adding a socket base to "none" would wrap to an address that exists.
  if (Base == DIE_BASE_NONE) {
    return DIE_BASE_NONE;
  }
  return Base + GetSocketBase((DieId >> 2) & 3);
}

UINT32 EFIAPI GetSocketVersionBit(IN UINT32 Socket) {
  UINT32 Value = MmioRead32((UINTN)(SOCKET_VERSION_REGISTER + GetSocketBase(Socket)));
  return (Value >> SOCKET_VERSION_BIT) & 1U;
}
