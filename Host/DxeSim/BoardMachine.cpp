#include "Host/DxeSim/BoardMachine.h"

namespace host::sim {

BoardDevices BuildBoardMachine(Machine& machine, const BoardProfile& board) {
  BoardDevices devices;
  RamRegion& block = machine.bus().AddRam(kBootConfigBlockBase, kBootConfigBlockSize,
                                          "boot configuration block");
  for (const BlockBytes& bytes : board.boot_config_block) {
    if (bytes.offset > kBootConfigBlockSize ||
        bytes.bytes.size() > kBootConfigBlockSize - bytes.offset) {
      throw BoardError(board.source + ": bootConfigBlock: offset " + std::to_string(bytes.offset) +
                       " runs past the block");
    }
    block.Write(kBootConfigBlockBase + bytes.offset, bytes.bytes.data(), bytes.bytes.size());
  }

  RamRegion& gate = machine.bus().AddRam(kDebugGatePage, 0x1000, "debug gate page");
  uint32_t word = board.debug_gate_word.value_or(0);
  gate.Write(kDebugGateWord, &word, sizeof(word));

  devices.uart = &machine.Add<Pl011Uart>(machine);
  machine.bus().AddDevice(devices.uart->base(), Pl011Uart::kSize, *devices.uart);
  return devices;
}

}  // namespace host::sim
