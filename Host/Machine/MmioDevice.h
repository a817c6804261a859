// A device model: a register map with read, write and reset.
//
// The address space hands the device every access that falls in one of its
// windows as an offset and a width in bytes (1, 2, 4 or 8). The offset is
// counted from the start of the window, plus the window's device offset, so
// a device whose registers are mapped one at a time, with other devices
// between them, still sees one offset space. A device that maps distinct
// spaces (a configuration window beside a register window) tells them apart
// by the window's region index.
//
// Before the device sees an access, the address space checks it against the
// window's access rules; an access they refuse never reaches the device.

#pragma once

#include <cstdint>
#include <string>

namespace host {

// The accesses a window allows. A refused access is a kDevice fault with the
// text below; it reads as all ones and writes nothing.
struct AccessRules {
  // Bit mask of the allowed widths in bytes: 1 | 2 | 4 | 8 allows all.
  uint8_t widths = 1 | 2 | 4 | 8;
  // The offset must be a multiple of this; 0: a multiple of the access width.
  unsigned alignment = 1;
  // The fault text, e.g. "registers are 32 bits wide and word aligned";
  // empty: one made from the rules.
  std::string misuse;

  // Accesses of exactly `width` bytes, aligned to it.
  static AccessRules Only(unsigned width, std::string misuse = {});

  bool Allows(uint64_t offset, unsigned width) const {
    if ((widths & width) == 0) return false;
    unsigned align = alignment == 0 ? width : alignment;
    return align <= 1 || offset % align == 0;
  }
  // What a refused access is told.
  std::string Text() const;
};

// Where a window lies in the device: its region index and the device-side
// offset of its first byte.
struct DeviceWindow {
  unsigned region = 0;
  uint64_t offset = 0;
};

class MmioDevice {
 public:
  virtual ~MmioDevice() = default;

  virtual uint64_t Read(uint64_t offset, unsigned width) = 0;
  virtual void Write(uint64_t offset, unsigned width, uint64_t value) = 0;

  // What the address space calls. Region 0 goes to Read and Write; any
  // other region is a kDevice fault unless the device overrides these.
  virtual uint64_t ReadRegion(unsigned region, uint64_t offset, unsigned width);
  virtual void WriteRegion(unsigned region, uint64_t offset, unsigned width, uint64_t value);

  // Back to the power-on state (a cold reset of the machine).
  virtual void Reset() {}

  virtual std::string Name() const = 0;

 private:
  void RefuseRegion(unsigned region, uint64_t offset, unsigned width, bool write,
                    uint64_t value) const;
};

}  // namespace host
