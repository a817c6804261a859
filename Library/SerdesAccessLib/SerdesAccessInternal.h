// Shared by the sources of the SerDes access library; private to it.
//
// The internal accessors report a status and log nothing; the public ones
// in SerdesRegisters.cpp log a failure once and turn it into all ones.

#pragma once

#include <Uefi.h>

#include <Library/TimerLib.h>

// How long any one wait of the bridged path may take.
#define SERDES_WAIT_LIMIT_NS 100000000ULL

// A bound on a wait, in virtual time on the performance counter.
class SerdesDeadline {
 public:
  SerdesDeadline() : mStart(GetPerformanceCounter()) {}
  BOOLEAN Passed() const {
    return GetTimeInNanoSecond(GetPerformanceCounter() - mStart) >= SERDES_WAIT_LIMIT_NS ? TRUE
                                                                                       : FALSE;
  }

 private:
  UINT64 mStart;
};

// The I2C-bridged access (SerdesBridge.cpp). EFI_TIMEOUT: a wait ran out
// (the bus held, no room in the FIFO, no byte, no stop); EFI_NO_RESPONSE:
// the bridge did not acknowledge; EFI_DEVICE_ERROR: no controller.
EFI_STATUS SerdesBridgeRead(IN UINT64 Address, OUT UINT32 *Value);
EFI_STATUS SerdesBridgeWrite(IN UINT64 Address, IN UINT64 Value);

// One slice register of a macro of the socket behind the bridge, through
// its remote register access controller (SerdesRemoteAccess.cpp): a failed
// bridged access, or EFI_TIMEOUT when the controller does not finish.
EFI_STATUS SerdesRemoteRead16(IN UINT32 Macro, IN UINT32 Index, OUT UINT16 *Value);
EFI_STATUS SerdesRemoteWrite16(IN UINT32 Macro, IN UINT32 Index, IN UINT16 Value);
