// The 4 KiB configuration space of one PCI function: a value, a write mask
// and a write-1-to-clear mask per byte (a byte bit in neither mask is read
// only), and hooks that give behaviour to a write.
//
// Two roads reach it: the configuration access of the bus (Read, Write:
// widths 1, 2 and 4, naturally aligned, the masks applied, the hooks
// called), and the host side (Get, Set and the mask setters), with which
// the function's builders, a test or a later model read and write fields
// directly, masks and hooks bypassed.

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Host/Devices/Pci/PciRegisters.h"

namespace host::pci {

class ConfigSpace {
 public:
  // A configuration write that reached the space: the bytes it covered,
  // the value the firmware wrote and what those bytes held before it.
  struct Written {
    unsigned offset;
    unsigned width;
    uint32_t value;
    uint32_t previous;
  };
  // Called after the write was stored. A hook may change the space
  // (Set: a bit that reads back as 0, a status that follows a control).
  using WriteHook = std::function<void(const Written&)>;

  ConfigSpace();

  // Host side: little-endian values of width 1, 2 or 4 at offset.
  uint32_t Get(unsigned offset, unsigned width) const;
  void Set(unsigned offset, unsigned width, uint32_t value);
  uint8_t Byte(unsigned offset) const { return bytes_[offset]; }
  const std::array<uint8_t, kConfigSize>& bytes() const { return bytes_; }

  // The bits of [offset, offset + width) a write may change, and those a
  // write of 1 clears. A bit in neither is read only (the default).
  void SetWritable(unsigned offset, unsigned width, uint32_t mask);
  void SetWriteOneToClear(unsigned offset, unsigned width, uint32_t mask);
  uint32_t Writable(unsigned offset, unsigned width) const;
  uint32_t WriteOneToClear(unsigned offset, unsigned width) const;

  // The configuration access: std::invalid_argument for a width other than
  // 1, 2 or 4, an unaligned offset or one beyond the space (the bus
  // refuses those before they get here).
  uint32_t Read(unsigned offset, unsigned width) const;
  void Write(unsigned offset, unsigned width, uint32_t value);

  // hook runs after every configuration write that touches
  // [offset, offset + length), in the order the hooks were added.
  void OnWrite(unsigned offset, unsigned length, WriteHook hook);

 private:
  struct Hook {
    unsigned offset;
    unsigned length;
    WriteHook call;
  };

  std::array<uint8_t, kConfigSize> bytes_{};
  std::array<uint8_t, kConfigSize> writable_{};
  std::array<uint8_t, kConfigSize> write_one_clear_{};
  std::vector<Hook> hooks_;
};

}  // namespace host::pci
