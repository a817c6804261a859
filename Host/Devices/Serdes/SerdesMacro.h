// One SerDes macro of one socket as firmware sees it: a control block of
// 32-bit registers (at the memory map's SerdesControlBlock) and a slice
// block (SerdesSliceBlock): the clock slice, the data slices and the
// microcontroller's window, whose 16-bit registers live in the low half of
// 32-bit words, index n at byte 2n (microcontroller RAM at indices
// 0x10000..0x1FFFF).
//
// Both blocks are sparse (SparseRegisters): every word reads back what was
// last written to it, 0 before that, except where the macro's own
// behaviour (SerdesBehaviour.h: lock, power and calibration status bits,
// and the faults that keep them from setting) acts. More behaviour comes
// from hooks and register rules on chosen words
// (Host/Machine/RegisterRules.h), added by whoever needs it:
//
//   rules.After({&macro.control(), 0x2A14, 0},
//               {&macro.slice(), SerdesMacro::SliceOffset(392), 3},
//               RegisterRules::Delay::Polls(2));
//
// The control block takes aligned 32-bit accesses and aligned 64-bit pairs
// (the bridge moves 64 bits at a time); the slice block 32-bit words only.

#pragma once

#include <cstdint>
#include <string>

#include "Host/Devices/Serdes/SerdesBehaviour.h"
#include "Host/Machine/Device.h"
#include "Host/Machine/SparseRegisters.h"

namespace host {

class SerdesMacro : public Device {
 public:
  // The device regions of the two windows.
  static constexpr unsigned kControlRegion = 0;
  static constexpr unsigned kSliceRegion = 1;

  SerdesMacro(Machine& machine, unsigned socket, unsigned macro);

  static AccessRules ControlRules();
  static AccessRules SliceRules();

  unsigned socket() const { return socket_; }
  unsigned macro() const { return macro_; }

  SparseRegisters& control() { return control_; }
  SparseRegisters& slice() { return slice_; }
  const SparseRegisters& control() const { return control_; }
  const SparseRegisters& slice() const { return slice_; }
  // The status bits that set on their own, and their faults.
  SerdesBehaviour& behaviour() { return behaviour_; }

  // Where slice register `index` (even) lies in the slice block, and back.
  static constexpr uint64_t SliceOffset(uint64_t index) { return index * 2; }
  static constexpr uint64_t SliceIndex(uint64_t offset) { return offset / 2; }
  // Model side: the 16-bit value of slice register `index`.
  uint16_t SliceValue(uint64_t index) const;
  void SetSliceValue(uint64_t index, uint16_t value);

  // Every word written, one a line: "serdes 1.4 control 0x00002a00 0x0001000c",
  // "serdes 1.4 slice 0x00004000 0x00001234" (slice words by register index).
  std::string Dump() const;

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  uint64_t ReadRegion(unsigned region, uint64_t offset, unsigned width) override;
  void WriteRegion(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;
  void Reset() override;

 private:
  unsigned socket_;
  unsigned macro_;
  SparseRegisters control_;
  SparseRegisters slice_;
  SerdesBehaviour behaviour_;
};

}  // namespace host
