// The physical address space of the machine.
//
// Every access from firmware through the Mmio accessors, and every DMA
// access of a device model, is routed here: to a RAM region (sparse,
// host-backed), to a window of a device model, through an alias window to
// another address, or to memory the firmware was allocated. Anything else
// is an unmapped access: it is recorded as a fault and reads as all ones.
//
// A device is handed the offset of the access in its window (see
// MmioDevice.h), after the window's access rules allowed it. Regions never
// overlap. Device accesses cost a little virtual time (device_access_ns,
// 20 ns by default), so a loop that polls a status register with no delay
// still lets time-based device behaviour happen.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Host/Machine/BusAccess.h"
#include "Host/Machine/MmioDevice.h"

namespace host {

class AccessTrace;
class FaultLog;
enum class FaultKind : uint8_t;
class MemoryRegistry;
class VirtualClock;

class RamRegion {
 public:
  RamRegion(uint64_t base, uint64_t size, std::string name);
  ~RamRegion();
  RamRegion(const RamRegion&) = delete;
  RamRegion& operator=(const RamRegion&) = delete;

  uint64_t base() const { return base_; }
  uint64_t size() const { return size_; }
  const std::string& name() const { return name_; }

  // Where the host keeps the byte at physical address `address`.
  uint8_t* HostPointer(uint64_t address) { return data_ + (address - base_); }
  bool Contains(uint64_t address, uint64_t length) const {
    return address >= base_ && length <= size_ && address - base_ <= size_ - length;
  }

  // Untouched pages cost no host memory; Fill touches them.
  void Fill(uint8_t value);
  void Write(uint64_t address, const void* bytes, uint64_t length);
  void Read(uint64_t address, void* bytes, uint64_t length) const;

 private:
  uint64_t base_;
  uint64_t size_;
  std::string name_;
  uint8_t* data_;
};

class AddressSpace {
 public:
  AddressSpace(VirtualClock& clock, MemoryRegistry& memory, FaultLog& faults,
               AccessTrace& trace);
  ~AddressSpace();
  AddressSpace(const AddressSpace&) = delete;
  AddressSpace& operator=(const AddressSpace&) = delete;

  // Mapping. A range that overlaps an existing one, or that overlaps live
  // allocated memory, is a configuration error (std::logic_error).
  RamRegion& AddRam(uint64_t base, uint64_t size, std::string name);
  // A window of device: accesses that rules allow reach the device at
  // window.offset + (address - base) in region window.region.
  void AddDevice(uint64_t base, uint64_t size, MmioDevice& device, AccessRules rules = {},
                 DeviceWindow window = {});
  // Accesses to [alias_base, alias_base + size) go to target_base + offset.
  void AddAlias(uint64_t alias_base, uint64_t size, uint64_t target_base, std::string name);
  // Removes the region that starts at base (for devices that can be
  // unplugged, and for tests).
  void Remove(uint64_t base);

  // True when [base, base + size) touches a RAM, device or alias region.
  bool Overlaps(uint64_t base, uint64_t size) const;
  // Where the host keeps [address, address + length) when one RAM region
  // covers all of it (aliases followed), else nullptr. This is what
  // MapFixedArea hands to firmware.
  uint8_t* RamPointer(uint64_t address, uint64_t length);

  // Single accesses of width 1, 2, 4 or 8 bytes, as the CPU issues them.
  uint64_t Read(uint64_t address, unsigned width);
  void Write(uint64_t address, unsigned width, uint64_t value);

  // Byte transfers of a bus master (DMA) on behalf of `device`: RAM regions
  // and allocated memory only; anything else records a kBadDma fault and
  // fails (a failed read fills with 0xFF).
  bool DmaRead(uint64_t address, void* bytes, uint64_t length, std::string_view device);
  bool DmaWrite(uint64_t address, const void* bytes, uint64_t length, std::string_view device);

  void SetDeviceAccessCost(uint64_t ns) { device_access_ns_ = ns; }

  // The absolute address at which device shows offset: in the window of
  // the access in flight when that is the device's; else in the first of
  // its windows that holds offset; else, for a part of the device being
  // accessed (its register file), in the window of the access in flight;
  // else, outside any bus access and any window, offset itself.
  uint64_t AddressOf(const MmioDevice& device, uint64_t offset) const;
  // Records a kDevice fault: an access the device named source refused.
  void RecordDeviceMisuse(std::string source, uint64_t address, unsigned width, bool write,
                          uint64_t value, std::string detail);

 private:
  enum class Kind : uint8_t { kRam, kDevice, kAlias };
  struct Region {
    uint64_t base;
    uint64_t last;  // inclusive, so a region may end at the top of the space
    Kind kind;
    RamRegion* ram;
    MmioDevice* device;
    AccessRules rules;
    DeviceWindow window;
    uint64_t alias_target;
    std::string name;
  };
  // The device access being carried out: the absolute address and the
  // device offset it became.
  struct InFlight {
    const MmioDevice* device = nullptr;
    uint64_t address = 0;
    uint64_t offset = 0;
  };

  const Region* Lookup(uint64_t address) const;
  void Insert(Region region);
  uint64_t Route(uint64_t address, unsigned width, AccessKind kind, uint64_t value, int depth);
  uint64_t AccessDevice(const Region& region, uint64_t address, unsigned width, AccessKind kind,
                        uint64_t value);
  bool DmaTransfer(uint64_t address, uint8_t* bytes, uint64_t length, AccessKind kind,
                   std::string_view device);
  uint64_t Fail(uint64_t address, unsigned width, AccessKind kind, uint64_t value,
                FaultKind fault, std::string detail, std::string source = "bus");

  VirtualClock& clock_;
  MemoryRegistry& memory_;
  FaultLog& faults_;
  AccessTrace& trace_;
  std::vector<Region> regions_;  // sorted by base
  std::vector<std::unique_ptr<RamRegion>> ram_;
  mutable size_t last_hit_ = 0;
  uint64_t device_access_ns_ = 20;
  InFlight in_flight_;
};

}  // namespace host
