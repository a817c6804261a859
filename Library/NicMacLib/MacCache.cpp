// The MAC cache of the boot configuration block and the driver's table
// that mirrors it.

#include <Uefi.h>

#include <Library/BootConfigBlockLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupportLib.h>

#include <array>

#include "NicMacInternal.h"

// One port number indexes both the table and the block's cache, so the checks against
// NIC_MAC_PORT_COUNT bound both only while the two counts agree.
static_assert(NIC_MAC_PORT_COUNT == BOOT_CONFIG_NIC_MAC_CACHE_ENTRIES);

namespace {

typedef std::array<std::array<UINT8, NIC_MAC_ADDRESS_LENGTH>, NIC_MAC_PORT_COUNT> MAC_TABLE;

// Being constexpr, this makes mMacTable's initializer a constant expression: the table holds 0xFF
// before any code of the driver runs.
constexpr MAC_TABLE AllOnes() {
  MAC_TABLE Table{};
  for (auto &Entry : Table) {
    for (UINT8 &Byte : Entry) {
      Byte = 0xFF;
    }
  }
  return Table;
}

// The driver's MAC table: all 0xFF at load, then each entry as its port's
// cache entry was read or written.
MAC_TABLE mMacTable = AllOnes();

// Port is not checked here. Callers must keep it below NIC_MAC_PORT_COUNT, or the offset lies past
// the cache.
UINTN CacheOffset(UINTN Port) {
  return BootConfigNicMacCache.Offset + Port * BOOT_CONFIG_NIC_MAC_CACHE_STRIDE;
}

// At least one byte is neither 0x00 nor 0xFF.
BOOLEAN IsMacUsable(CONST UINT8 *Mac) {
  for (UINTN Index = 0; Index < NIC_MAC_ADDRESS_LENGTH; Index++) {
    // One such byte is enough: 00 00 00 00 00 01 is usable, while FF 00 FF 00 FF 00 is refused
    // like a blank entry.
    if (Mac[Index] != 0x00 && Mac[Index] != 0xFF) {
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

VOID ReadCachedMac(IN UINTN Port, OUT UINT8 Mac[NIC_MAC_ADDRESS_LENGTH]) {
  for (UINTN Index = 0; Index < NIC_MAC_ADDRESS_LENGTH; Index++) {
    Mac[Index] = BootConfigReadAt<UINT8>(CacheOffset(Port) + Index);
  }
}

BOOLEAN MacIsAll(IN CONST UINT8 Mac[NIC_MAC_ADDRESS_LENGTH], IN UINT8 Value) {
  for (UINTN Index = 0; Index < NIC_MAC_ADDRESS_LENGTH; Index++) {
    if (Mac[Index] != Value) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID LogMac(IN CONST CHAR8 *Function, IN UINT32 Line, IN UINTN Port, IN CONST UINT8 *Mac) {
  DEBUG((DEBUG_INFO, "[%a]:[%dL]  Port:%d - %x.%x.%x.%x.%x.%x.\n", Function, Line, (UINT32)Port, Mac[0],
         Mac[1], Mac[2], Mac[3], Mac[4], Mac[5]));
}

// TRUE means there is no usable cached address, which covers a bad port or a null Mac too. Mac is
// written only when the answer is FALSE.
BOOLEAN EFIAPI IsMacAllFF(IN UINTN Port, OUT UINT8 *Mac) {
  if (Port >= NIC_MAC_PORT_COUNT || Mac == NULL) {
    return TRUE;
  }
  // The table row is refreshed before it is judged, so it mirrors the block even when the address
  // is refused.
  ReadCachedMac(Port, mMacTable[Port].data());
  CONST UINT8 *Entry = mMacTable[Port].data();
  LogMac(__func__, __LINE__, Port, Entry);
  if (!IsMacUsable(Entry)) {
    DEBUG((DEBUG_INFO, "%a:Mac is invaild \n", __func__));
    return TRUE;
  }
  DEBUG((DEBUG_INFO, "%a:Mac is vaild \n", __func__));
  for (UINTN Index = 0; Index < NIC_MAC_ADDRESS_LENGTH; Index++) {
    Mac[Index] = Entry[Index];
  }
  return FALSE;
}

VOID EFIAPI CopyMacToAddr(IN UINTN Port, IN CONST UINT8 *Mac) {
  DEBUG((DEBUG_INFO, "[%d]Port:%x\n", __LINE__, (UINT32)Port));
  if (Port >= NIC_MAC_PORT_COUNT || Mac == NULL) {
    DEBUG((DEBUG_WARN, "[%a]:[%dL] no cache entry for port %lu\n", __func__, __LINE__, (UINT64)Port));
    return;
  }
  EFI_STATUS Status = MemCpyS(mMacTable[Port].data(), NIC_MAC_ADDRESS_LENGTH, Mac, NIC_MAC_ADDRESS_LENGTH);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a:%d, MemCpyS fail\n", __func__, __LINE__));
  }
  // The block is written from the table row rather than from Mac, so both end up with the same
  // bytes.
  for (UINTN Index = 0; Index < NIC_MAC_ADDRESS_LENGTH; Index++) {
    BootConfigWriteAt<UINT8>(CacheOffset(Port) + Index, mMacTable[Port][Index]);
  }
}
