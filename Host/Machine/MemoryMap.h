// Where the modelled memory and devices of the machine lie in the physical
// address space: the one table the models and the board wiring take their
// bases from. Windows that repeat per socket are given for socket 0; add
// SocketBase(socket) for the others.
//
// The model keeps these numbers itself and never takes them from the
// firmware's headers, so that a wrong address on either side shows as a
// failure (see docs/machine-model.md).

#pragma once

#include <cstdint>
#include <stdexcept>

namespace host::memory_map {

struct Window {
  uint64_t base = 0;
  uint64_t size = 0;
};

// Each socket's part of the address space lies 1 << 45 above the one before.
inline constexpr unsigned kSockets = 4;
inline constexpr unsigned kSocketShift = 45;
inline constexpr uint64_t kSocketStride = uint64_t{1} << kSocketShift;

constexpr uint64_t SocketBase(unsigned socket) { return uint64_t{socket} << kSocketShift; }
constexpr Window InSocket(Window window, unsigned socket) {
  return {window.base + SocketBase(socket), window.size};
}

// RAM the earlier boot stages fill.
inline constexpr Window kBootConfigBlock{0x700A0F80000, 512 * 1024};
// The enterprise number override word of the boot configuration block.
inline constexpr uint64_t kEnterpriseNumberOverrideWord = kBootConfigBlock.base + 0x79CE4;
inline constexpr Window kDebugGatePage{0x4F000000, 0x1000};
inline constexpr uint64_t kDebugGateWord = 0x4F000C28;

// Devices of socket 0, or of the system.
inline constexpr Window kDebugUart{0x94080000, 0x1000};
inline constexpr Window kCpld{0x80000000, 0x100};
inline constexpr Window kTrngOutput{0x2010C00F0, 16};
// One per socket.
inline constexpr Window kSocketVersionRegister{0x20107E21C, 4};
inline constexpr Window kLpcController{0x201190000, 0x100};
// The SPI flash's read window, as large as the part (16 MiB by default).
inline constexpr Window kSpiFlash{0x204800000, 16ull << 20};
// The on-chip management unit's mailbox: the doorbell, the channel busy
// word and the eight channels' message windows.
inline constexpr Window kQmvMailbox{0x202010000, 0x400};
// The flash area: RAM the earlier boot stages fill with the flash contents
// at every boot (flash offset n at base + n), where firmware reads images
// and the running BIOS ID by plain copies. The flash part owns it.
inline constexpr Window kFlashArea{0x5F000000, 16ull << 20};

// The PCI segments' enhanced configuration windows: 256 buses of 1 MiB
// each, one window after the other by segment number. The SoC's own
// places come with its PCIe controller model.
inline constexpr Window kPciEcam{0x10000000000, 256ull << 20};
inline constexpr unsigned kPciSegments = 16;
constexpr uint64_t PciEcamBase(unsigned segment) {
  if (segment >= kPciSegments) throw std::out_of_range("no such PCI segment");
  return kPciEcam.base + uint64_t{segment} * kPciEcam.size;
}

// The on-chip SAS controllers: two per socket on sockets 0 and 1, their
// 32 KiB register windows in the 32-bit space (controller n: socket n / 2,
// position n % 2), and per socket the system controller block that resets
// and clocks them.
inline constexpr unsigned kSasControllers = 4;
constexpr Window SasControllerWindow(unsigned controller) {
  if (controller >= kSasControllers) throw std::out_of_range("no such SAS controller");
  return {0xA2000000 + 0x1000000ull * (controller / 2) + 0x8000ull * (controller % 2), 0x8000};
}
inline constexpr Window kSasSystemController{0x140070000, 0x7000};

// The dies of a socket that hold I2C controllers and their recovery
// registers.
inline constexpr uint64_t kDie0SystemBase = 0x201000000;
inline constexpr uint64_t kDie1Base = 0x9C000000;
inline constexpr uint64_t kDie3Base = 0x94000000;

// I2C controllers, ports 0..9 of each socket; ports 7, 8 and 9 are one
// controller.
inline constexpr unsigned kI2cPorts = 10;
inline constexpr unsigned kI2cSharedPort = 7;
inline constexpr uint64_t kI2cControllerSize = 0x100;

// Port 5 of sockets 0 and 1 lies apart from the die-0 block.
inline constexpr uint64_t kI2cPort5LowSocketsBase = 0x202020000;

constexpr uint64_t I2cControllerBase(unsigned socket, unsigned port) {
  constexpr uint64_t kBases[kI2cPorts] = {
      kDie3Base + 0x140000,       kDie3Base + 0x150000,       kDie1Base + 0x140000,
      kDie1Base + 0x150000,       kDie0SystemBase + 0x160000, kDie0SystemBase + 0x20000,
      kDie0SystemBase + 0x170000, kDie0SystemBase,            kDie0SystemBase,
      kDie0SystemBase,
  };
  if (socket >= kSockets || port >= kI2cPorts) throw std::out_of_range("no such I2C controller");
  if (port == 5 && socket < 2) return kI2cPort5LowSocketsBase + SocketBase(socket);
  return kBases[port] + SocketBase(socket);
}

// SerDes macros, eleven per socket: 0..3 of the newer generation, 4..10 of
// the older one. Each has a slice block (clock and data slices and the
// microcontroller's window: 16-bit values in the low half of 32-bit words,
// index n at byte 2n) and a control block of 32-bit registers.
inline constexpr unsigned kSerdesMacros = 11;
inline constexpr unsigned kSerdesNewerMacros = 4;
inline constexpr uint64_t kSerdesSliceBlocksBase = 0x100200000;
inline constexpr uint64_t kSerdesOlderSliceBlocksOffset = 0x48000000;
inline constexpr uint64_t kSerdesSliceBlockSize = 0x80000;
inline constexpr uint64_t kSerdesControlBlocksBase = 0x200200000;
inline constexpr uint64_t kSerdesControlBlockSize = 0x10000;

constexpr Window SerdesSliceBlock(unsigned macro) {
  if (macro >= kSerdesMacros) throw std::out_of_range("no such SerDes macro");
  uint64_t older = macro >= kSerdesNewerMacros ? kSerdesOlderSliceBlocksOffset : 0;
  return {kSerdesSliceBlocksBase + older + macro * kSerdesSliceBlockSize, kSerdesSliceBlockSize};
}
constexpr Window SerdesControlBlock(unsigned macro) {
  if (macro >= kSerdesMacros) throw std::out_of_range("no such SerDes macro");
  return {kSerdesControlBlocksBase + macro * kSerdesControlBlockSize, kSerdesControlBlockSize};
}

// The SerDes bridge to the other sockets hangs on this controller of
// socket 0; its remote register access controller lies at these addresses
// of the bridge's own requests (in socket 0's numbering), not on the bus.
inline constexpr unsigned kSerdesBridgeI2cPort = 4;
inline constexpr Window kSerdesRemoteAccessController{0x2002CD800, 0x1800};

// The PCIe controller of each socket: one register region from its
// subsystem control block to the end of its third PCS block. The blocks
// inside it and the root ports' configuration spaces are the model's own
// (Host/Devices/Pcie/PcieController.h).
inline constexpr Window kPcieController{0x148070000, 0x380000};

// The bus recovery registers: those of ports 0 and 1 at the die-3 base,
// those of port 4 at the die-0 system base; their offsets from there are
// the device's (I2cRecoveryRegisters).
inline constexpr uint64_t kI2cRecoveryPorts01Base = kDie3Base;
inline constexpr uint64_t kI2cRecoveryPort4Base = kDie0SystemBase;

// The ranges of a socket that hold the RAM and devices above. A window a
// board places itself (a PCI segment's ECAM window) stays clear of them.
inline constexpr Window kDeviceAreas[] = {
    kDebugGatePage,
    kFlashArea,
    {0x80000000, 0x20000000},      // the CPLD and the die-3 and die-1 devices
    {kDie0SystemBase, 0x10000000},  // die 0: I2C, TRNG, version register, LPC, SPI flash
    kBootConfigBlock,
    kPcieController,
};

// True when [base, base + size) touches a device area of any socket.
constexpr bool InDeviceArea(uint64_t base, uint64_t size) {
  if (size == 0) return false;
  uint64_t last = base + (size - 1);
  for (unsigned socket = 0; socket < kSockets; ++socket) {
    for (Window area : kDeviceAreas) {
      Window at = InSocket(area, socket);
      if (base <= at.base + (at.size - 1) && at.base <= last) return true;
    }
  }
  return false;
}

// The L3 tag self-test results: per socket, at each of two dies' bases and
// each of eight cluster offsets, two words from kL3TagBistFirstWord.
inline constexpr uint64_t kL3TagBistDie1Base = 0x98000000;
inline constexpr uint64_t kL3TagBistDie3Base = 0x90000000;
inline constexpr uint64_t kL3TagBistFirstCluster = 0x180000;
inline constexpr uint64_t kL3TagBistClusterStride = 0x10000;
inline constexpr unsigned kL3TagBistClusters = 8;
inline constexpr uint64_t kL3TagBistFirstWord = 0x4F0;
inline constexpr uint64_t kL3TagBistWords = 2;

// The two result words of one cluster of die 1 or 3 of a socket.
constexpr Window L3TagBistWords(unsigned socket, unsigned die, unsigned cluster) {
  if (socket >= kSockets || (die != 1 && die != 3) || cluster >= kL3TagBistClusters) {
    throw std::out_of_range("no such L3 tag self-test cluster");
  }
  uint64_t die_base = die == 1 ? kL3TagBistDie1Base : kL3TagBistDie3Base;
  return {SocketBase(socket) + die_base + kL3TagBistFirstCluster +
              cluster * kL3TagBistClusterStride + kL3TagBistFirstWord,
          kL3TagBistWords * 4};
}

}  // namespace host::memory_map
