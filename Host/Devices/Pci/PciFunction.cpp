/*
 * Builds a PCI function's configuration header and keeps the memory windows on the machine's bus
 * in step with it. Configuration writes to the command register or the BARs reach UpdateWindows
 * through hooks the constructor installs, while the host-side setters call it directly. The bars_
 * slots tie this together: AddBar fills one, SetBarModel puts a model behind it, and UpdateWindows
 * records where it is mapped, so AddBar must come before the other two. I/O and DMA accesses are
 * checked against the command register at each call. Setup mistakes throw, whereas refused
 * accesses and windows are recorded as faults.
 */
#include "Host/Devices/Pci/PciFunction.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host::pci {
namespace {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Entries of either list are dword aligned.
unsigned AlignDword(unsigned value) { return (value + 3) & ~3u; }

// The low bits of a BAR that say what it is.
uint32_t BarTypeBits(const Bar& bar) {
  if (bar.kind == BarKind::kIo) return kBarIo;
  uint32_t bits = bar.kind == BarKind::kMemory64 ? kBarMemory64 : 0;
  return bits | (bar.prefetchable ? kBarPrefetchable : 0);
}

// An I/O BAR keeps its type in the low 2 bits, a memory BAR in the low 4; the rest is address.
uint32_t BarAddressMask(const Bar& bar) { return bar.kind == BarKind::kIo ? 0xFFFFFFFCu : 0xFFFFFFF0u; }

void CheckBarSize(const Bar& bar) {
  // This rejects 0 as well, so size - 1 is a valid mask of the offset bits wherever it is used
  // later.
  if (!std::has_single_bit(bar.size)) throw std::invalid_argument("BAR size must be a power of two");
  switch (bar.kind) {
    case BarKind::kIo:
      if (bar.size < 4 || bar.size > 256) throw std::invalid_argument("an I/O BAR holds 4 to 256 bytes");
      if (bar.prefetchable) throw std::invalid_argument("an I/O BAR is not prefetchable");
      break;
    case BarKind::kMemory32:
      // At 4 GiB no address bit would be left writable in a 32-bit register, so 2 GiB is the
      // largest size that can still be placed.
      if (bar.size < 16 || bar.size > (uint64_t{1} << 31)) {
        throw std::invalid_argument("a 32-bit memory BAR holds 16 bytes to 2 GiB");
      }
      break;
    case BarKind::kMemory64:
      if (bar.size < 16 || bar.size > (uint64_t{1} << 63)) {
        throw std::invalid_argument("a 64-bit memory BAR holds at least 16 bytes");
      }
      break;
  }
}

}  // namespace

PciFunction::PciFunction(Machine& machine, unsigned segment, PciLocation location,
                         HeaderKind kind, const Identity& identity)
    : machine_(machine), segment_(segment), location_(location), kind_(kind) {
  // Checked before the header is built, so a bad location leaves nothing behind.
  if (location.device >= kDevicesPerBus || location.function >= kFunctionsPerDevice) {
    throw std::invalid_argument("no PCI location " + location.Text());
  }
  BuildCommonHeader(identity);
  if (IsBridge()) {
    BuildBridgeHeader();
  } else {
    BuildEndpointHeader(identity);
  }
  // The hooks capture this, which holds because the function can be neither copied nor assigned.
  config_.OnWrite(kCommand, 2, [this](const ConfigSpace::Written&) { UpdateWindows(); });
  // The span follows the header kind: on a bridge the bus number registers come right after its
  // two BARs and must not count as BAR writes.
  config_.OnWrite(kBar0, 4 * BarCount(), [this](const ConfigSpace::Written&) { UpdateWindows(); });
}

// The bus has been given the models by reference, so windows still mapped are taken out here. The
// Machine must therefore outlive the function.
PciFunction::~PciFunction() {
  for (BarSlot& slot : bars_) Unmap(slot);
}

std::string PciFunction::Name() const {
  char segment[8];
  std::snprintf(segment, sizeof(segment), "%04x", segment_);
  return "pci " + std::string(segment) + ":" + location_.Text();
}

void PciFunction::BuildCommonHeader(const Identity& identity) {
  config_.Set(kVendorId, 2, identity.vendor_id);
  config_.Set(kDeviceId, 2, identity.device_id);
  config_.Set(kRevision, 1, identity.revision);
  // The class code is three bytes wide and is written as one byte plus two: 0x060400 puts 0x00 at
  // kClassCode and 0x0604 above it.
  config_.Set(kClassCode, 1, identity.class_code & 0xFF);
  config_.Set(kClassCode + 1, 2, (identity.class_code >> 8) & 0xFFFF);
  config_.Set(kHeaderType, 1, IsBridge() ? kHeaderBridge : kHeaderEndpoint);
  config_.Set(kInterruptPin, 1, identity.interrupt_pin);
  config_.SetWritable(kCommand, 2, kCommandWritable);
  config_.SetWriteOneToClear(kStatus, 2, kStatusErrors);
  config_.SetWritable(kCacheLineSize, 1, 0xFF);
  config_.SetWritable(kLatencyTimer, 1, 0xFF);
  config_.SetWritable(kInterruptLine, 1, 0xFF);
}

void PciFunction::BuildEndpointHeader(const Identity& identity) {
  config_.Set(kSubsystemVendorId, 2, identity.subsystem_vendor_id);
  config_.Set(kSubsystemId, 2, identity.subsystem_id);
}

void PciFunction::BuildBridgeHeader() {
  config_.SetWritable(kPrimaryBus, 4, 0x00FFFFFF);  // the bus numbers and the secondary latency
  config_.SetWritable(kSecondaryLatency, 1, 0xFF);
  // Each byte holds address bits 12-15 in its upper half: base 0x10 and limit 0x20 describe 0x1000
  // to 0x2FFF. The lower halves stay 0 and read only, which tells firmware the window is 16-bit.
  config_.SetWritable(kIoBase, 2, 0xF0F0);          // 16-bit I/O window, 4 KiB granules
  config_.SetWriteOneToClear(kSecondaryStatus, 2, kStatusErrors);
  config_.SetWritable(kMemoryBase, 4, 0xFFF0FFF0);  // 1 MiB granules
  // The 1 in the low bits of base and limit is outside the writable mask below, so firmware keeps
  // seeing that the upper registers exist.
  config_.Set(kPrefetchableBase, 4, 0x00010001);     // a 64-bit prefetchable window
  config_.SetWritable(kPrefetchableBase, 4, 0xFFF0FFF0);
  config_.SetWritable(kPrefetchableUpper, 4, 0xFFFFFFFF);
  config_.SetWritable(kPrefetchableUpper + 4, 4, 0xFFFFFFFF);
  config_.SetWritable(kBridgeControl, 2, kBridgeControlWritable);
}

// Stores the value and then refreshes the windows, so they match the new memory enable bit by the
// time this returns.
void PciFunction::SetCommand(uint16_t command) {
  config_.Set(kCommand, 2, command);
  UpdateWindows();
}

void PciFunction::SetMultiFunction(bool multi) {
  // The old byte is read back so that the header layout in the lower bits survives.
  uint32_t type = config_.Get(kHeaderType, 1) & ~uint32_t{kHeaderMultiFunction};
  config_.Set(kHeaderType, 1, type | (multi ? kHeaderMultiFunction : 0));
}

void PciFunction::SetBusNumbers(uint8_t primary, uint8_t secondary, uint8_t subordinate) {
  if (!IsBridge()) throw std::logic_error(Name() + " is no bridge");
  config_.Set(kPrimaryBus, 1, primary);
  config_.Set(kSecondaryBus, 1, secondary);
  config_.Set(kSubordinateBus, 1, subordinate);
}

// Checks everything before changing anything, so a refused BAR leaves the slots and registers as
// they were. The new BAR holds address 0 and has no model; nothing is mapped until SetBarModel and
// an address follow.
void PciFunction::AddBar(unsigned index, const Bar& bar) {
  bool wide = bar.kind == BarKind::kMemory64;
  if (index >= BarCount() || (wide && index + 1 >= BarCount())) {
    throw std::invalid_argument(Name() + " has no BAR " + std::to_string(index) +
                                (wide ? " for a 64-bit BAR" : ""));
  }
  // A 64-bit BAR needs both slots free, and the upper half of an earlier one counts as taken. The
  // bound check above makes index + 1 valid here.
  if (bars_[index].bar || bars_[index].upper_half || (wide && (bars_[index + 1].bar || bars_[index + 1].upper_half))) {
    throw std::invalid_argument(Name() + " BAR " + std::to_string(index) + " is taken");
  }
  CheckBarSize(bar);
  bars_[index].bar = bar;
  unsigned offset = kBar0 + 4 * index;
  config_.Set(offset, 4, BarTypeBits(bar));
  // Address bits below the size stay read only: a 64 KiB memory BAR gets the mask 0xFFFF0000, and
  // writing all ones reads back that plus the type bits.
  config_.SetWritable(offset, 4, BarAddressMask(bar) & ~static_cast<uint32_t>(bar.size - 1));
  if (wide) {
    bars_[index + 1].upper_half = true;
    config_.Set(offset + 4, 4, 0);
    // For 8 GiB, size - 1 is 0x1FFFFFFFF: the low register has no writable bit and this one gets
    // 0xFFFFFFFE.
    config_.SetWritable(offset + 4, 4, ~static_cast<uint32_t>((bar.size - 1) >> 32));
  }
}

// Gives nullptr for an empty slot and for the upper half of a 64-bit BAR. The pointer leads into
// bars_ and stays valid as long as the function, since AddBar never replaces a BAR.
const Bar* PciFunction::BarAt(unsigned index) const {
  if (index >= kMaxBars || !bars_[index].bar) return nullptr;
  return &*bars_[index].bar;
}

// A missing BAR and one holding 0 both give 0, so callers that must tell them apart ask BarAt. A
// 64-bit BAR with 0x8000000C low and 1 high gives 0x180000000, the type bits masked off.
uint64_t PciFunction::BarAddress(unsigned index) const {
  const Bar* bar = BarAt(index);
  if (bar == nullptr) return 0;
  unsigned offset = kBar0 + 4 * index;
  uint64_t address = config_.Get(offset, 4) & BarAddressMask(*bar);
  if (bar->kind == BarKind::kMemory64) address |= uint64_t{config_.Get(offset + 4, 4)} << 32;
  return address;
}

void PciFunction::SetBarAddress(unsigned index, uint64_t address) {
  const Bar* bar = BarAt(index);
  if (bar == nullptr) throw std::invalid_argument(Name() + " has no BAR " + std::to_string(index));
  // Firmware could not write the bits below the size either, so an unaligned address would be one
  // the register cannot hold. Address 0 passes and leaves the BAR unmapped.
  if (address % bar->size != 0) throw std::invalid_argument("BAR address not aligned to its size");
  if (bar->kind != BarKind::kMemory64 && address > 0xFFFFFFFFu) {
    throw std::invalid_argument("BAR address beyond 32 bits");
  }
  unsigned offset = kBar0 + 4 * index;
  // The type bits are put back because the whole dword is replaced. Both halves are stored before
  // UpdateWindows runs, so it sees the complete address.
  config_.Set(offset, 4, static_cast<uint32_t>(address) | BarTypeBits(*bar));
  if (bar->kind == BarKind::kMemory64) config_.Set(offset + 4, 4, static_cast<uint32_t>(address >> 32));
  UpdateWindows();
}

// Keeps a pointer to the model, which must stay alive while the function can still map or reach
// it. An I/O BAR takes a model too, for IoRead and IoWrite, but gets no window.
void PciFunction::SetBarModel(unsigned index, MmioDevice& model, AccessRules rules,
                              std::optional<unsigned> region) {
  if (BarAt(index) == nullptr) throw std::invalid_argument(Name() + " has no BAR " + std::to_string(index));
  BarSlot& slot = bars_[index];
  // The old window has to go first: at an unchanged address UpdateWindows would find nothing to do
  // and leave the previous model mapped.
  Unmap(slot);
  slot.model = &model;
  slot.rules = std::move(rules);
  slot.region = region.value_or(index);
  UpdateWindows();
}

// The stored base address identifies the window to the bus. Clearing it makes a second call
// harmless.
void PciFunction::Unmap(BarSlot& slot) {
  if (!slot.mapped) return;
  machine_.bus().Remove(*slot.mapped);
  slot.mapped.reset();
}

// Compares the address each memory BAR should decode with the one it is mapped at, and acts on a
// difference. It runs after each hooked write, so a 64-bit BAR moved in two dword writes with
// decoding on is also evaluated at the address in between.
void PciFunction::UpdateWindows() {
  for (unsigned index = 0; index < kMaxBars; ++index) {
    BarSlot& slot = bars_[index];
    if (!slot.bar || slot.bar->kind == BarKind::kIo || slot.model == nullptr) continue;
    uint64_t address = BarAddress(index);
    std::optional<uint64_t> wanted;
    if (MemoryDecoding() && address != 0) wanted = address;
    if (wanted == slot.mapped) continue;
    // The old window is removed even if the new one then fails, as the BAR no longer decodes
    // there. After a failure mapped stays empty, so the next call tries again and records another
    // fault if it still cannot map.
    Unmap(slot);
    if (!wanted) continue;
    // Adding size - 1 rather than size lets a window end on the very last byte: 0xFFFFFFFFFFFFF000
    // with 0x1000 bytes reaches all ones without wrapping.
    if (address + (slot.bar->size - 1) < address) {
      Fault(address, 4, true, address, "BAR " + std::to_string(index) + " window runs past the top of the address space; not decoded");
      continue;
    }
    // A refusal by the bus becomes a fault, so a bad address from firmware does not throw out of
    // its configuration write. mapped is set after AddDevice succeeds, never before.
    try {
      machine_.bus().AddDevice(address, slot.bar->size, *slot.model, slot.rules,
                               DeviceWindow{slot.region, 0});
      slot.mapped = address;
    } catch (const std::logic_error& error) {
      Fault(address, 4, true, address,
            "BAR " + std::to_string(index) + " window at " + Hex(address) + " not decoded: " + error.what());
    }
  }
}

const PciFunction::BarSlot* PciFunction::IoSlot(unsigned index, uint64_t offset, unsigned width,
                                                bool write, uint64_t value) const {
  const Bar* bar = BarAt(index);
  const char* access = write ? "I/O write" : "I/O read";
  // The first failing check supplies the text. The range check subtracts instead of adding, so a
  // huge offset cannot wrap: with 8 bytes, offset 6 and width 4, the 2 bytes left are too few.
  std::string problem;
  if (bar == nullptr || bar->kind != BarKind::kIo) {
    problem = "no I/O BAR " + std::to_string(index);
  } else if (!IoDecoding()) {
    problem = std::string(access) + " while I/O decoding is off";
  } else if (offset >= bar->size || bar->size - offset < width) {
    problem = std::string(access) + " beyond BAR " + std::to_string(index);
  } else if (bars_[index].model == nullptr) {
    problem = "no I/O model behind BAR " + std::to_string(index);
  } else if (!bars_[index].rules.Allows(offset, width)) {
    problem = bars_[index].rules.Text();
  }
  if (problem.empty()) return &bars_[index];
  // For a missing BAR the base is 0, so the fault then shows the bare offset.
  Fault(BarAddress(index) + offset, width, write, value, problem);
  return nullptr;
}

uint64_t PciFunction::IoRead(unsigned index, uint64_t offset, unsigned width) {
  const BarSlot* slot = IoSlot(index, offset, width, false, 0);
  // A refused read gives all ones of its width, 0xFFFF for 2 bytes. Width 8 is handled apart
  // because shifting a 64-bit value by 64 is undefined.
  if (slot == nullptr) return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
  return slot->model->ReadRegion(slot->region, offset, width);
}

void PciFunction::IoWrite(unsigned index, uint64_t offset, unsigned width, uint64_t value) {
  const BarSlot* slot = IoSlot(index, offset, width, true, value);
  // A refused write is dropped; IoSlot has already recorded it.
  if (slot != nullptr) slot->model->WriteRegion(slot->region, offset, width, value);
}

bool PciFunction::DmaRead(uint64_t address, void* bytes, uint64_t length) {
  if (!BusMastering()) {
    // The buffer is filled with ones, so a caller that ignores the result does not go on with
    // stale bytes.
    std::memset(bytes, 0xFF, length);
    Fault(address, 0, false, 0,
          "DMA read of " + std::to_string(length) + " bytes at " + Hex(address) + " while bus mastering is off");
    return false;
  }
  return machine_.bus().DmaRead(address, bytes, length, Name());
}

bool PciFunction::DmaWrite(uint64_t address, const void* bytes, uint64_t length) {
  if (!BusMastering()) {
    Fault(address, 0, true, 0,
          "DMA write of " + std::to_string(length) + " bytes at " + Hex(address) + " while bus mastering is off");
    return false;
  }
  // The name goes along so that the bus can tell which function made the access.
  return machine_.bus().DmaWrite(address, bytes, length, Name());
}

// Hands out space upwards from next_capability_ and never takes it back, so list order is the
// order of the calls. A refusal comes before the first write and leaves the list intact.
unsigned PciFunction::AppendCapability(uint8_t id, unsigned size) {
  unsigned offset = next_capability_;
  if (size < 2 || offset + size > kConventionalSize) {
    throw std::length_error(Name() + ": capability " + Hex(id) + " does not fit the first 256 bytes");
  }
  config_.Set(offset, 1, id);
  config_.Set(offset + 1, 1, 0);
  // Offsets start above the header, so 0 can mean that there is no entry yet. The first entry also
  // sets the status bit without which FindCapability does not walk at all.
  if (last_capability_ == 0) {
    config_.Set(kCapabilityPointer, 1, offset);
    config_.Set(kStatus, 2, config_.Get(kStatus, 2) | kStatusCapabilities);
  } else {
    config_.Set(last_capability_ + 1, 1, offset);
  }
  last_capability_ = offset;
  // An entry of 10 bytes at 0x40 ends at 0x4A, and the next starts at 0x4C.
  next_capability_ = AlignDword(offset + size);
  return offset;
}

unsigned PciFunction::AppendExtendedCapability(uint16_t id, uint8_t version, unsigned size) {
  unsigned offset = next_extended_;
  if (size < 4 || offset + size > kConfigSize) {
    throw std::length_error(Name() + ": extended capability " + Hex(id) + " does not fit");
  }
  // The ID takes bits 0-15, the version 16-19 and the next offset 20-31, which stays 0 on the last
  // entry.
  config_.Set(offset, 4, id | (uint32_t{version & 0xFu} << 16));
  // The first entry needs no pointer because this list starts at a fixed offset. Later ones are
  // linked by rewriting the header before them: 0x00020001 followed by an entry at 0x12C becomes
  // 0x12C20001.
  if (last_extended_ != 0) {
    uint32_t header = config_.Get(last_extended_, 4) & 0x000FFFFF;
    config_.Set(last_extended_, 4, header | (offset << 20));
  }
  last_extended_ = offset;
  next_extended_ = AlignDword(offset + size);
  return offset;
}

std::optional<unsigned> PciFunction::FindCapability(uint8_t id) const {
  if ((config_.Get(kStatus, 2) & kStatusCapabilities) == 0) return std::nullopt;
  unsigned offset = config_.Get(kCapabilityPointer, 1) & 0xFC;
  // 48 dword-aligned entries fit above the header: a longer walk is a loop.
  for (unsigned steps = 0; offset >= kFirstCapability && steps < 48; ++steps) {
    if (config_.Get(offset, 1) == id) return offset;
    // The low two bits are dropped as in the start pointer. An offset below the first entry, 0
    // included, ends the loop.
    offset = config_.Get(offset + 1, 1) & 0xFC;
  }
  return std::nullopt;
}

std::optional<unsigned> PciFunction::FindExtendedCapability(uint16_t id) const {
  unsigned offset = kFirstExtendedCapability;
  for (unsigned steps = 0; offset >= kFirstExtendedCapability && steps < (kConfigSize - kFirstExtendedCapability) / 4; ++steps) {
    uint32_t header = config_.Get(offset, 4);
    // A header of 0 means that the list is empty; all ones is what an absent register reads as.
    if (header == 0 || header == 0xFFFFFFFFu) return std::nullopt;
    if ((header & 0xFFFF) == id) return offset;
    offset = (header >> 20) & 0xFFC;
  }
  return std::nullopt;
}

void PciFunction::Fault(uint64_t address, unsigned width, bool write, uint64_t value,
                        std::string detail) const {
  machine_.bus().RecordDeviceMisuse(Name(), address, width, write, value, std::move(detail));
}

}  // namespace host::pci
