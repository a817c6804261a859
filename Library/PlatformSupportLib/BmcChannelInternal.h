// What the BMC channel's sources share inside the platform support library.

#pragma once

#include <Uefi.h>

#include <IpmiOemCommands.h>
#include <Library/PlatformSupport/MemOps.h>

// TRUE when the LPC controller reports itself ready for a cycle.
BOOLEAN LpcControllerReady(VOID);

// Forgets the IPMI_INTERFACE_PROTOCOL instance that IpmiLibLpcExecuteIpmiCmd
// keeps, so that a unit test can start each case with a fresh core.
VOID IpmiInterfaceLibForgetProtocol(VOID);

// The 8-bit sum of Length bytes, modulo 256, not complemented.
inline UINT8 BmcSum8(IN CONST UINT8 *Bytes, IN UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Bytes[Index]);
  }
  return Sum;
}

// Writes the maker's enterprise number, least significant byte first, at
// Bytes[0..2].
inline VOID BmcPutMakerIana(OUT UINT8 *Bytes) {
  for (UINTN Index = 0; Index < IPMI_OEM_IANA_LENGTH; Index++) {
    Bytes[Index] = IpmiOemIanaByte(MAKER_IANA_ENTERPRISE_NUMBER, Index);
  }
}

inline VOID BmcPutUint32(OUT UINT8 *Bytes, IN UINT32 Value) {
  for (UINTN Index = 0; Index < 4; Index++) {
    Bytes[Index] = (UINT8)(Value >> (8 * Index));
  }
}

inline UINT32 BmcGetUint32(IN CONST UINT8 *Bytes) {
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) |
         ((UINT32)Bytes[3] << 24);
}
