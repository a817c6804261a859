// Shared by the I2C sources of the board access library; private to it.

#pragma once

#include <Uefi.h>

#include <Library/BoardAccess/I2c.h>

// The base of the die that Port of Socket sits on (the die system base for
// die 0); I2C_BASE_INVALID when the port is above 9, the socket above 3 or
// the die has no base. Presence is not checked.
UINT64 I2cGetPortDieBase(IN UINT32 Socket, IN UINT32 Port);
