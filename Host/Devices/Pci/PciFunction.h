// One PCI function: its configuration space with a type-0 (endpoint) or
// type-1 (bridge) header, its capability lists, its BARs with the windows
// they decode, and its bus mastering.
//
// A BAR is sized as hardware sizes it: its address bits inside the BAR are
// read only, so writing all ones reads back the size. A memory BAR with an
// MMIO model behind it (SetBarModel) maps that model into the machine's
// address space at the BAR's address while the command register's memory
// enable bit is set and the BAR holds an address (not 0); rewriting the
// BAR moves the window, clearing the bit removes it. A window that would
// overlap another region is not mapped and is recorded as a kDevice fault.
// I/O BARs keep their value and size only: the machine has no I/O space,
// and IoRead / IoWrite hand an access to the BAR's I/O model directly.
//
// The function's DMA goes through DmaRead / DmaWrite, which refuse (a
// kDevice fault naming the function) while bus mastering is off.
//
// A later model gives the function behaviour by hooking configuration
// writes (OnConfigWrite: a link retrain bit, a secondary bus reset), by
// putting its own MMIO model behind a BAR, and by appending capabilities
// (PciCapabilities.h, or AppendCapability for its own).

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Host/Devices/Pci/ConfigSpace.h"
#include "Host/Devices/Pci/PciLocation.h"
#include "Host/Machine/MmioDevice.h"

namespace host {
class Machine;
}

namespace host::pci {

enum class HeaderKind : uint8_t { kEndpoint, kBridge };

struct Identity {
  uint16_t vendor_id = 0;
  uint16_t device_id = 0;
  uint32_t class_code = 0;  // base class, sub-class, programming interface: 0x060400
  uint8_t revision = 0;
  uint16_t subsystem_vendor_id = 0;  // endpoints only
  uint16_t subsystem_id = 0;
  uint8_t interrupt_pin = 0;  // 0 none, 1 INTA# .. 4 INTD#
};

enum class BarKind : uint8_t { kMemory32, kMemory64, kIo };

struct Bar {
  BarKind kind = BarKind::kMemory32;
  bool prefetchable = false;
  uint64_t size = 0;  // a power of two: memory at least 16 bytes, I/O 4 to 256
};

class PciFunction {
 public:
  static constexpr unsigned kMaxBars = kEndpointBars;

  PciFunction(Machine& machine, unsigned segment, PciLocation location, HeaderKind kind,
              const Identity& identity);
  ~PciFunction();
  PciFunction(const PciFunction&) = delete;
  PciFunction& operator=(const PciFunction&) = delete;

  // "pci 0000:01:00.0": the source of the function's faults.
  std::string Name() const;
  unsigned segment() const { return segment_; }
  PciLocation location() const { return location_; }
  HeaderKind kind() const { return kind_; }
  bool IsBridge() const { return kind_ == HeaderKind::kBridge; }
  Machine& machine() const { return machine_; }

  // The configuration space: the host side (Get/Set and the masks) and the
  // bus's configuration access (ConfigRead/ConfigWrite).
  ConfigSpace& config() { return config_; }
  const ConfigSpace& config() const { return config_; }
  uint32_t ConfigRead(unsigned offset, unsigned width) const { return config_.Read(offset, width); }
  void ConfigWrite(unsigned offset, unsigned width, uint32_t value) {
    config_.Write(offset, width, value);
  }
  void OnConfigWrite(unsigned offset, unsigned length, ConfigSpace::WriteHook hook) {
    config_.OnWrite(offset, length, std::move(hook));
  }

  uint16_t Command() const { return static_cast<uint16_t>(config_.Get(kCommand, 2)); }
  // Host side: sets the command register and applies what it decodes.
  void SetCommand(uint16_t command);
  bool MemoryDecoding() const { return (Command() & kCommandMemory) != 0; }
  bool IoDecoding() const { return (Command() & kCommandIo) != 0; }
  bool BusMastering() const { return (Command() & kCommandBusMaster) != 0; }
  // Marks the function as one of several of its device (header type bit 7).
  void SetMultiFunction(bool multi);

  // A bridge's bus numbers.
  uint8_t PrimaryBus() const { return static_cast<uint8_t>(config_.Get(kPrimaryBus, 1)); }
  uint8_t SecondaryBus() const { return static_cast<uint8_t>(config_.Get(kSecondaryBus, 1)); }
  uint8_t SubordinateBus() const { return static_cast<uint8_t>(config_.Get(kSubordinateBus, 1)); }
  void SetBusNumbers(uint8_t primary, uint8_t secondary, uint8_t subordinate);

  // BARs. AddBar refuses (std::invalid_argument) a BAR the header cannot
  // hold: index beyond the header's BARs, a 64-bit BAR without the next
  // index free, a size that is not a power of two in its kind's range.
  void AddBar(unsigned index, const Bar& bar);
  const Bar* BarAt(unsigned index) const;
  // The address the BAR holds now.
  uint64_t BarAddress(unsigned index) const;
  // Host side: the BAR's address as earlier boot stages left it.
  void SetBarAddress(unsigned index, uint64_t address);
  // The model behind the BAR; its window is mapped with rules and in
  // region `region` of the model (the BAR index unless given, so one model
  // behind several BARs tells them apart; a RegisterFile answers region 0).
  void SetBarModel(unsigned index, MmioDevice& model, AccessRules rules = {},
                   std::optional<unsigned> region = std::nullopt);
  // Where the BAR's window is mapped now, if it is.
  std::optional<uint64_t> WindowOf(unsigned index) const { return bars_[index].mapped; }

  // An access to an I/O BAR's model at offset in the BAR: all ones and a
  // kDevice fault while I/O decoding is off, beyond the BAR, or with no
  // model behind it.
  uint64_t IoRead(unsigned index, uint64_t offset, unsigned width);
  void IoWrite(unsigned index, uint64_t offset, unsigned width, uint64_t value);

  // The function's DMA at a bus address; false (and a kDevice fault)
  // while bus mastering is off, or when the bus refuses the address.
  bool DmaRead(uint64_t address, void* bytes, uint64_t length);
  bool DmaWrite(uint64_t address, const void* bytes, uint64_t length);

  // Capability lists: an entry of size bytes appended to the chain (from
  // 0x40, dword aligned; std::length_error when it does not fit) with its
  // ID and next pointer written; the offset of its first byte.
  unsigned AppendCapability(uint8_t id, unsigned size);
  unsigned AppendExtendedCapability(uint16_t id, uint8_t version, unsigned size);
  // The walk a driver makes: the first entry with the ID, if any.
  std::optional<unsigned> FindCapability(uint8_t id) const;
  std::optional<unsigned> FindExtendedCapability(uint16_t id) const;

  // Records a kDevice fault under the function's name.
  void Fault(uint64_t address, unsigned width, bool write, uint64_t value, std::string detail) const;

 private:
  struct BarSlot {
    std::optional<Bar> bar;
    bool upper_half = false;  // the upper dword of the 64-bit BAR before it
    MmioDevice* model = nullptr;
    AccessRules rules;
    unsigned region = 0;
    std::optional<uint64_t> mapped;
  };

  void BuildCommonHeader(const Identity& identity);
  void BuildEndpointHeader(const Identity& identity);
  void BuildBridgeHeader();
  unsigned BarCount() const { return IsBridge() ? kBridgeBars : kEndpointBars; }
  // The I/O BAR's slot when an access of width at offset may reach its
  // model; else nullptr, the refusal recorded.
  const BarSlot* IoSlot(unsigned index, uint64_t offset, unsigned width, bool write,
                        uint64_t value) const;
  // Maps, moves or removes each BAR's window as the command register and
  // the BARs now say.
  void UpdateWindows();
  void Unmap(BarSlot& slot);

  Machine& machine_;
  unsigned segment_;
  PciLocation location_;
  HeaderKind kind_;
  ConfigSpace config_;
  std::array<BarSlot, kMaxBars> bars_;
  unsigned next_capability_ = kFirstCapability;
  unsigned last_capability_ = 0;
  unsigned next_extended_ = kFirstExtendedCapability;
  unsigned last_extended_ = 0;
};

}  // namespace host::pci
