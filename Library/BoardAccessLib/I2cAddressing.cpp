// Where each I2C controller lies: the port table and the die bases.

#include <Uefi.h>

#include <Library/BoardAccessLib.h>
#include <Library/DebugLib.h>

#include "I2cInternal.h"

namespace {

typedef struct {
  UINT8 DieSelector;
  UINT32 Offset;  // from the die base
} I2C_PORT_LOCATION;

constexpr I2C_PORT_LOCATION mI2cPorts[I2C_PORT_COUNT] = {
    {3, 0x140000}, {3, 0x150000}, {1, 0x140000}, {1, 0x150000}, {0, 0x160000},
    {0, 0x20000},  {0, 0x170000}, {0, 0},        {0, 0},        {0, 0},
};

// Port 5 of sockets 0 and 1 sits outside the die map.
constexpr UINT64 mI2cRtcPortFixedBase = 0x202020000ULL;
constexpr UINT32 mI2cRtcPortFixedSockets = 2;

// Die bases of socket 0 by die selector; die 0 is the die system base and
// die 2 has none.
constexpr UINT64 mI2cDie1Base = 0x9C000000ULL;
constexpr UINT64 mI2cDie3Base = 0x94000000ULL;
constexpr UINT32 mI2cNoBaseDie = 2;

// DieId = socket << 2 | die; sockets 0..3.
constexpr UINT32 mI2cMaxSocket = 3;

UINT64 I2cDieBase(IN UINT32 DieId) {
  UINT32 Socket = (DieId >> 2) & 3;
  switch (DieId & 3) {
    case 0:
      return GetDieSysBase(DieId);
    case 1:
      return mI2cDie1Base + GetSocketBase(Socket);
    case 3:
      return mI2cDie3Base + GetSocketBase(Socket);
    default:
      return I2C_BASE_INVALID;
  }
}

}  // namespace

UINT32 EFIAPI I2cGetDieId(IN UINT32 Socket, IN UINT32 Port) {
  if (Port >= I2C_PORT_COUNT) {
    return I2C_DIE_ID_NONE;
  }
  return ((Socket & 3) << 2) | mI2cPorts[Port].DieSelector;
}

UINT64 I2cGetPortDieBase(IN UINT32 Socket, IN UINT32 Port) {
  if (Port >= I2C_PORT_COUNT || Socket > mI2cMaxSocket) {
    return I2C_BASE_INVALID;
  }
  return I2cDieBase(I2cGetDieId(Socket, Port));
}

UINT64 EFIAPI PlatformGetI2cBase(IN UINT32 Socket, IN UINT32 Port) {
  if (Port >= I2C_PORT_COUNT) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Invalid port number %u\n", __func__, __LINE__, Port));
    return I2C_BASE_INVALID;
  }
  if (Port == I2C_RTC_PORT && Socket < mI2cRtcPortFixedSockets) {
    return mI2cRtcPortFixedBase + GetSocketBase(Socket);
  }
  CONST I2C_PORT_LOCATION *Location = &mI2cPorts[Port];
  // The die ID keeps two socket bits only, so a socket above 3 would pass
  // for socket Socket & 3: it has no controllers.
  if (Socket > mI2cMaxSocket) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Node with ID %lu is not Present\n", __func__, __LINE__,
           ((UINT64)Socket << 2) | Location->DieSelector));
    return I2C_BASE_INVALID;
  }
  UINT32 DieId = I2cGetDieId(Socket, Port);
  UINT32 DieSocket = DieId >> 2;
  if (Location->DieSelector == 0 && (DieSocket == 2 || DieSocket == 3)) {
    UINT32 Sockets = GetSocketNum();
    if (Sockets > 2 && DieSocket < Sockets) {
      return GetDieSysBase(DieId) + Location->Offset;
    }
  }
  if (!IsSocketNodePresent(DieSocket) || Location->DieSelector == mI2cNoBaseDie) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Node with ID %lu is not Present\n", __func__, __LINE__,
           (UINT64)DieId));
    return I2C_BASE_INVALID;
  }
  return I2cDieBase(DieId) + Location->Offset;
}
