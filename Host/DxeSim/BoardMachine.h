// The machine of a board profile: the memory and devices the drivers find
// at boot, filled as the earlier boot stages leave them.

#pragma once

#include <cstdint>

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/DxeSim/BoardProfile.h"
#include "Host/Machine/Machine.h"

namespace host::sim {

// The boot configuration block in on-chip SRAM.
inline constexpr uint64_t kBootConfigBlockBase = 0x700A0F80000;
inline constexpr uint64_t kBootConfigBlockSize = 0x80000;
// The page that holds the debug gate word at 0x4F000C28.
inline constexpr uint64_t kDebugGatePage = 0x4F000000;
inline constexpr uint64_t kDebugGateWord = 0x4F000C28;

struct BoardDevices {
  Pl011Uart* uart = nullptr;
};

// Maps the board's RAM regions and devices into a fresh machine and fills
// the boot configuration block and the debug gate word from the board.
BoardDevices BuildBoardMachine(Machine& machine, const BoardProfile& board);

}  // namespace host::sim
