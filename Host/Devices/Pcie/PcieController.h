// The PCIe controller of one socket ("chip") as firmware sees it: one
// register region (memory_map::kPcieController, shifted by the socket base)
// from the subsystem control block to the end of the third PCS block,
// with three cores of 8, 8 and 4 root ports.
//
// The region is sparse (SparseRegisters): every 32-bit word reads back
// what was last written to it, 0 before that, and is keyed by its offset
// in the region, so names that overlap are one register: apb_base is
// ap_iob_tx, apb_base + 0x20048 is port_ctrl + 0x48, apb_base + 0x6C60 is
// ap_iob_rx_odr + 0x860, and the newer SerDes macros' word at
// subctrl + 0x110 lies here too. Behaviour comes from hooks and register
// rules on chosen words (Host/Machine/RegisterRules.h), added by whoever
// needs it, on registers().
//
// Each root port's configuration space lies at its core port + 0x1000: a
// PCI function of the PCI layer (a type-1 header, the PCI Express
// capability of a root port at 0x40), on a segment of the controller's
// own at bus BusBase(socket), device n. Through this view the controller
// lets firmware program what a root port's own capabilities advertise
// (device, link, slot and root capabilities) and the port-logic and
// extended registers from 0x80 on (plain storage); identity, header
// layout and the status registers stay as the PCI layer keeps them.
//
// What the link trained to is set by tests: the MAC link information word
// (core port + 0x3060) and the data link layer active bit of the root
// port's link status. Accesses are aligned 32-bit words.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Host/Devices/Pci/PciSegment.h"
#include "Host/Machine/Device.h"
#include "Host/Machine/SparseRegisters.h"

namespace host {

class PcieController : public Device {
 public:
  static constexpr unsigned kCores = 3;
  static constexpr unsigned kRootPorts = 20;  // cores 0 and 1: 8 each, core 2: 4
  static constexpr unsigned kSlotsPerCore = 8;

  // Blocks of the region, by offset from its base (the subsystem control
  // block).
  static constexpr uint64_t kSubctrl = 0x000000;
  static constexpr uint64_t kApb = 0x190000;  // apb_base, also ap_iob_tx
  static constexpr uint64_t kApIobRxCom = 0x194000;
  static constexpr uint64_t kApIobRxAm = 0x196000;
  static constexpr uint64_t kApIobRxOdr = 0x196400;
  static constexpr uint64_t kApMg = 0x198000;
  static constexpr uint64_t kApDma = 0x19C000;
  static constexpr uint64_t kApInt = 0x1A0000;
  static constexpr uint64_t kPortCtrl = 0x1B0000;
  static constexpr uint64_t kCoreGlobalFirst = 0x210000;
  static constexpr uint64_t kCoreGlobalStride = 0x80000;
  static constexpr uint64_t kPcsFirst = 0x350000;
  static constexpr uint64_t kPcsStride = 0x10000;
  static constexpr uint64_t kCorePortStride = 0x8000;
  static constexpr uint64_t kCorePortInCore = 0x4000;
  static constexpr uint64_t kCorePortSize = 0x4000;
  static constexpr uint64_t kRootPortConfigInCorePort = 0x1000;
  static constexpr uint64_t kRootPortConfigSize = 0x1000;
  // In a core port: the MAC link information word.
  static constexpr uint64_t kLinkInfo = 0x3060;

  static constexpr uint64_t CoreGlobal(unsigned core) { return kCoreGlobalFirst + core * kCoreGlobalStride; }
  static constexpr uint64_t Pcs(unsigned block) { return kPcsFirst + block * kPcsStride; }
  // Root port n (0..19) of the socket: core n / 8, slot n % 8.
  static constexpr uint64_t CorePort(unsigned n) {
    return CoreGlobal(n / kSlotsPerCore) + (n % kSlotsPerCore) * kCorePortStride + kCorePortInCore;
  }
  static constexpr uint64_t RootPortConfig(unsigned n) { return CorePort(n) + kRootPortConfigInCorePort; }

  // The link information word's fields.
  static constexpr uint32_t LinkInfoWord(bool up, unsigned speed, unsigned width, unsigned ltssm) {
    return (up ? 1u << 16 : 0) | ((speed & 0xF) << 8) | (width & 0x3F) | ((ltssm & 0x3F) << 24);
  }

  // The first bus of the socket's root ports: 0, 128, 192, 224.
  static uint8_t BusBase(unsigned socket);

  PcieController(Machine& machine, unsigned socket);
  ~PcieController() override;

  static AccessRules Rules();

  unsigned socket() const { return socket_; }
  // The region's absolute base.
  uint64_t base() const;

  SparseRegisters& registers() { return registers_; }
  const SparseRegisters& registers() const { return registers_; }
  // Model side, by absolute address (outside the root ports'
  // configuration spaces): no hooks.
  uint32_t Word(uint64_t address) const;
  void SetWord(uint64_t address, uint32_t value);

  // The root ports, and one by its number n in the socket (0..19).
  pci::PciSegment& root_ports() { return *root_ports_; }
  const pci::PciSegment& root_ports() const { return *root_ports_; }
  pci::PciFunction& RootPort(unsigned n) const;

  // What the link of root port n trained to.
  void SetLinkInfo(unsigned n, uint32_t word);
  uint32_t LinkInfo(unsigned n) const;
  void SetDataLinkActive(unsigned n, bool active);

  // Every word written to the region, one a line with its absolute address
  // and the block it lies in: "pcie 1 0x200148220048 port_ctrl+0x48 0x00000001".
  std::string Dump() const;
  // The block an offset of the region lies in, and the offset in it
  // ("core_port[3]+0x3060"); the innermost block names an overlap.
  static std::string BlockName(uint64_t offset);

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  void Reset() override;

 private:
  void BuildRootPorts();
  // std::out_of_range unless n is a root port (0..19).
  static void CheckRootPort(unsigned n);
  // The root port whose configuration space holds offset of the region.
  static std::optional<unsigned> RootPortAt(uint64_t offset);

  unsigned socket_;
  SparseRegisters registers_;
  std::unique_ptr<pci::PciSegment> root_ports_;
};

// A controller on the machine (which owns it), mapped at the memory map's
// base for the socket; std::out_of_range for a socket above 3.
PcieController& AddPcieController(Machine& machine, unsigned socket);

}  // namespace host
