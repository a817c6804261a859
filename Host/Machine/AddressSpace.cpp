/*
 * Carries CPU and DMA accesses to the memory or device behind an address. Read and Write pass
 * through Route, which asks Lookup for the region and ends in host memory, in AccessDevice, in
 * another Route pass for an alias, or in Fail. DMA resolves a whole range to one host pointer
 * instead and never enters a device. Lookup's binary search depends on Insert keeping regions_
 * sorted and free of overlaps. Changing the map can invalidate region pointers, so none may be
 * held across a call that can do so.
 */
#include "Host/Machine/AddressSpace.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Host/Machine/AccessTrace.h"
#include "Host/Machine/FaultLog.h"
#include "Host/Machine/MemoryRegistry.h"
#include "Host/Machine/VirtualClock.h"

namespace host {
namespace {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

bool ValidWidth(unsigned width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// A single access to host memory: RAM region backing or allocated memory.
uint64_t AccessHostBytes(uint8_t* p, unsigned width, AccessKind kind, uint64_t value) {
  if (kind == AccessKind::kRead) {
    // Starts at zero because a narrow read fills only some of the bytes. On a little-endian host,
    // bytes 34 12 read with width 2 give 0x1234. memcpy also makes unaligned addresses acceptable.
    uint64_t v = 0;
    std::memcpy(&v, p, width);
    return v;
  }
  std::memcpy(p, &value, width);
  return value;
}

// Aliases may point at aliases; a loop of them is a configuration error
// that must not hang the model.
constexpr int kMaxAliasDepth = 8;

}  // namespace

RamRegion::RamRegion(uint64_t base, uint64_t size, std::string name)
    : base_(base), size_(size), name_(std::move(name)) {
  // Anonymous pages start as zeros and are backed on first touch; MAP_NORESERVE lets a large
  // region be mapped without setting swap aside for it.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("cannot back RAM region " + name_);
  data_ = static_cast<uint8_t*>(p);
}

RamRegion::~RamRegion() { munmap(data_, size_); }

void RamRegion::Fill(uint8_t value) { std::memset(data_, value, size_); }

void RamRegion::Write(uint64_t address, const void* bytes, uint64_t length) {
  // An empty transfer succeeds even at an address outside the region, because it returns before
  // the check.
  if (length == 0) return;
  if (!Contains(address, length)) throw std::out_of_range("write outside RAM region " + name_);
  std::memcpy(HostPointer(address), bytes, length);
}

void RamRegion::Read(uint64_t address, void* bytes, uint64_t length) const {
  if (length == 0) return;
  if (!Contains(address, length)) throw std::out_of_range("read outside RAM region " + name_);
  std::memcpy(bytes, data_ + (address - base_), length);
}

AddressSpace::AddressSpace(VirtualClock& clock, MemoryRegistry& memory, FaultLog& faults,
                           AccessTrace& trace)
    : clock_(clock), memory_(memory), faults_(faults), trace_(trace) {}

AddressSpace::~AddressSpace() = default;

bool AddressSpace::Overlaps(uint64_t base, uint64_t size) const {
  if (size == 0) return false;
  // Ends are inclusive, so a range up to the top of the address space does not overflow. Base
  // 0x1000 with size 0x1000 ends at 0x1FFF and does not touch a region at 0x2000.
  uint64_t last = base + (size - 1);
  for (const Region& r : regions_) {
    if (r.base <= last && base <= r.last) return true;
  }
  return false;
}

void AddressSpace::Insert(Region region) {
  uint64_t size = region.last - region.base + 1;
  // The overlap tests below assume that base is not above last, so a range that wrapped must be
  // refused first.
  if (region.last < region.base) throw std::logic_error("region wraps: " + region.name);
  if (Overlaps(region.base, size)) {
    throw std::logic_error("region " + region.name + " at " + Hex(region.base) +
                           " overlaps an existing region");
  }
  // The arena is refused as a whole, whether or not anything is allocated in it at the moment.
  uint64_t arena = MemoryRegistry::LowArenaBase();
  uint64_t arena_last = arena + MemoryRegistry::LowArenaSize() - 1;
  if (region.base <= arena_last && arena <= region.last) {
    throw std::logic_error("region " + region.name + " at " + Hex(region.base) +
                           " overlaps the range kept for allocations below 4 GiB");
  }
  for (const Allocation& a : memory_.Live()) {
    if (region.base <= a.base + a.size - 1 && a.base <= region.last) {
      throw std::logic_error("region " + region.name + " overlaps allocated memory");
    }
  }
  // Finds the first region that starts above the new one; inserting before it keeps the order by
  // base.
  auto at = std::upper_bound(regions_.begin(), regions_.end(), region.base,
                             [](uint64_t b, const Region& r) { return b < r.base; });
  regions_.insert(at, std::move(region));
  last_hit_ = 0;
}

RamRegion& AddressSpace::AddRam(uint64_t base, uint64_t size, std::string name) {
  if (size == 0) throw std::logic_error("empty RAM region " + name);
  // The local pointer owns the region until Insert has accepted it, so a refused range unmaps its
  // memory again. Afterwards ram_ owns it and the map entry holds only a plain pointer.
  auto ram = std::make_unique<RamRegion>(base, size, name);
  RamRegion& ref = *ram;
  Insert(Region{base, base + (size - 1), Kind::kRam, &ref, nullptr, {}, {}, 0, std::move(name)});
  ram_.push_back(std::move(ram));
  return ref;
}

void AddressSpace::AddDevice(uint64_t base, uint64_t size, MmioDevice& device, AccessRules rules,
                             DeviceWindow window) {
  if (size == 0) throw std::logic_error("empty device range for " + device.Name());
  Insert(Region{base, base + (size - 1), Kind::kDevice, nullptr, &device, std::move(rules), window,
                0, device.Name()});
}

void AddressSpace::AddAlias(uint64_t alias_base, uint64_t size, uint64_t target_base,
                            std::string name) {
  if (size == 0) throw std::logic_error("empty alias " + name);
  Insert(Region{alias_base, alias_base + (size - 1), Kind::kAlias, nullptr, nullptr, {}, {},
                target_base, std::move(name)});
}

void AddressSpace::Remove(uint64_t base) {
  // Only the exact start of a region matches; an address inside one, or one that is not mapped,
  // changes nothing.
  auto it = std::find_if(regions_.begin(), regions_.end(),
                         [base](const Region& r) { return r.base == base; });
  if (it == regions_.end()) return;
  if (it->kind == Kind::kRam) {
    RamRegion* ram = it->ram;
    // Destroying the RamRegion unmaps its memory, so references from AddRam and pointers from
    // RamPointer into it end here.
    ram_.erase(std::remove_if(ram_.begin(), ram_.end(),
                              [ram](const auto& p) { return p.get() == ram; }),
               ram_.end());
  }
  regions_.erase(it);
  last_hit_ = 0;
}

const AddressSpace::Region* AddressSpace::Lookup(uint64_t address) const {
  // Tries the region of the last successful search first. Its range is checked again, so an
  // outdated index costs a search but cannot give a wrong region.
  if (last_hit_ < regions_.size()) {
    const Region& r = regions_[last_hit_];
    if (address >= r.base && address <= r.last) return &r;
  }
  // The candidate is the last region that starts at or below the address. With regions at 0x1000
  // to 0x1FFF and from 0x8000, address 0x2500 finds the second, steps back to the first and fails
  // because it lies past 0x1FFF.
  auto it = std::upper_bound(regions_.begin(), regions_.end(), address,
                             [](uint64_t a, const Region& r) { return a < r.base; });
  if (it == regions_.begin()) return nullptr;
  --it;
  if (address > it->last) return nullptr;
  last_hit_ = static_cast<size_t>(it - regions_.begin());
  return &*it;
}

uint8_t* AddressSpace::RamPointer(uint64_t address, uint64_t length) {
  if (length == 0) return nullptr;
  for (int depth = 0; depth < kMaxAliasDepth; ++depth) {
    const Region* r = Lookup(address);
    uint64_t last = address + (length - 1);
    // The middle test catches a range that wraps past the top of the address space. The range must
    // fit within each alias on the way as well as within the RAM region.
    if (r == nullptr || last < address || last > r->last) return nullptr;
    if (r->kind == Kind::kRam) return r->ram->HostPointer(address);
    if (r->kind != Kind::kAlias) return nullptr;
    // An alias at 0x8000 with target 0x1000 turns 0x8010 into 0x1010, which the next pass looks up
    // afresh.
    address = r->alias_target + (address - r->base);
  }
  return nullptr;
}

uint64_t AddressSpace::Fail(uint64_t address, unsigned width, AccessKind kind, uint64_t value,
                            FaultKind fault_kind, std::string detail, std::string source) {
  Fault fault;
  fault.kind = fault_kind;
  fault.access = BusAccess{address, static_cast<uint8_t>(width), kind, value, clock_.Now()};
  fault.source = std::move(source);
  fault.detail = std::move(detail);
  faults_.Record(std::move(fault));
  // All ones in the width of the access is what a failed read returns; Write drops the result.
  return WidthMask(width);
}

void AddressSpace::RecordDeviceMisuse(std::string source, uint64_t address, unsigned width,
                                      bool write, uint64_t value, std::string detail) {
  Fail(address, width, write ? AccessKind::kWrite : AccessKind::kRead, value, FaultKind::kDevice,
       std::move(detail), std::move(source));
}

uint64_t AddressSpace::AddressOf(const MmioDevice& device, uint64_t offset) const {
  // The address of the access minus its offset is where device offset 0 would appear. If 0x9010
  // became offset 0x110, offset 0x118 is shown at 0x9018.
  auto in_flight = [this, offset] { return in_flight_.address - in_flight_.offset + offset; };
  if (in_flight_.device == &device) return in_flight();
  for (const Region& r : regions_) {
    // Comparing with window.offset first keeps the subtraction that follows from wrapping.
    if (r.kind == Kind::kDevice && r.device == &device && offset >= r.window.offset &&
        offset - r.window.offset <= r.last - r.base) {
      return r.base + (offset - r.window.offset);
    }
  }
  return in_flight_.device != nullptr ? in_flight() : offset;
}

uint64_t AddressSpace::AccessDevice(const Region& region, uint64_t address, unsigned width,
                                    AccessKind kind, uint64_t value) {
  // Actions that run while the clock advances, and the device itself, may
  // change the map: nothing of region is used after the advance.
  MmioDevice* device = region.device;
  unsigned index = region.window.region;
  // In a window at 0x9000 with window.offset 0x100, an access to 0x9010 reaches the device at
  // offset 0x110.
  uint64_t offset = region.window.offset + (address - region.base);
  if (!region.rules.Allows(offset, width)) {
    // The text is copied before the clock advances, since the rules belong to the region. A
    // refused access costs the same time as an allowed one.
    std::string refusal = region.rules.Text();
    clock_.Advance(device_access_ns_);
    return Fail(address, width, kind, value, FaultKind::kDevice, std::move(refusal),
                device->Name());
  }
  clock_.Advance(device_access_ns_);

  // A device may issue accesses of its own while it handles this one. The destructor puts the
  // outer access back on return and also when the device throws, so AddressOf keeps answering for
  // the right one.
  struct Restore {
    InFlight& slot;
    InFlight saved;
    ~Restore() { slot = saved; }
  } restore{in_flight_, in_flight_};
  in_flight_ = InFlight{device, address, offset};
  if (kind == AccessKind::kRead) return device->ReadRegion(index, offset, width) & WidthMask(width);
  device->WriteRegion(index, offset, width, value);
  return value;
}

uint64_t AddressSpace::Route(uint64_t address, unsigned width, AccessKind kind, uint64_t value,
                             int depth) {
  const Region* r = Lookup(address);
  if (r == nullptr) {
    // Allocated memory is addressed by its host address, so once Covers accepts the range the
    // address itself serves as the pointer.
    if (memory_.Covers(address, width)) {
      return AccessHostBytes(reinterpret_cast<uint8_t*>(address), width, kind, value);
    }
    // An address that Find knows although Covers refused the full width is reported as crossing an
    // edge, not as unmapped.
    return Fail(address, width, kind, value,
                memory_.Find(address) ? FaultKind::kCrossingAccess : FaultKind::kUnmappedAccess,
                {});
  }
  // An access is never split between neighbours: 4 bytes at 0x1FFE reach 0x2001 and fail in a
  // region that ends at 0x1FFF. The second test catches an end that wraps to 0.
  if (address + (width - 1) > r->last || address + (width - 1) < address) {
    return Fail(address, width, kind, value, FaultKind::kCrossingAccess, "region " + r->name);
  }
  switch (r->kind) {
    case Kind::kRam:
      return AccessHostBytes(r->ram->HostPointer(address), width, kind, value);
    case Kind::kDevice:
      return AccessDevice(*r, address, width, kind, value);
    case Kind::kAlias:
      if (depth >= kMaxAliasDepth) {
        return Fail(address, width, kind, value, FaultKind::kUnmappedAccess,
                    "alias chain too deep at " + r->name);
      }
      // The target address is passed on, so a fault found there names the translated address,
      // while the trace in Read and Write keeps the one the firmware used.
      return Route(r->alias_target + (address - r->base), width, kind, value, depth + 1);
  }
  return WidthMask(width);
}

uint64_t AddressSpace::Read(uint64_t address, unsigned width) {
  if (!ValidWidth(width)) throw std::invalid_argument("bad access width");
  uint64_t value = Route(address, width, AccessKind::kRead, 0, 0) & WidthMask(width);
  // Recorded after the access because only then is the value known, so the time includes the cost
  // of a device access.
  if (trace_.Active()) {
    trace_.Record(BusAccess{address, static_cast<uint8_t>(width), AccessKind::kRead, value,
                            clock_.Now()});
  }
  return value;
}

void AddressSpace::Write(uint64_t address, unsigned width, uint64_t value) {
  if (!ValidWidth(width)) throw std::invalid_argument("bad access width");
  // Cuts the value to the width, so that trace, fault and device see the same one: 0x12345 written
  // with width 2 becomes 0x2345.
  value &= WidthMask(width);
  // Recorded before the access is carried out, so accesses that the write sets off follow it in
  // the trace and its time leaves out the device cost.
  if (trace_.Active()) {
    trace_.Record(BusAccess{address, static_cast<uint8_t>(width), AccessKind::kWrite, value,
                            clock_.Now()});
  }
  Route(address, width, AccessKind::kWrite, value, 0);
}

bool AddressSpace::DmaTransfer(uint64_t address, uint8_t* bytes, uint64_t length,
                               AccessKind kind, std::string_view device) {
  if (length == 0) return true;
  uint8_t* p = RamPointer(address, length);
  // Asked only when no single RAM region holds the range, aliases followed. This function records
  // no fault itself, adds no device access time and writes nothing to the trace.
  if (p == nullptr && memory_.CheckDma(address, length, false, device)) {
    p = reinterpret_cast<uint8_t*>(address);
  }
  if (p == nullptr) {
    // A failed read still fills the buffer, so the device model does not go on with old contents;
    // a failed write leaves memory as it was.
    if (kind == AccessKind::kRead) std::memset(bytes, 0xFF, length);
    return false;
  }
  if (kind == AccessKind::kRead) {
    std::memcpy(bytes, p, length);
  } else {
    std::memcpy(p, bytes, length);
  }
  return true;
}

bool AddressSpace::DmaRead(uint64_t address, void* bytes, uint64_t length,
                           std::string_view device) {
  return DmaTransfer(address, static_cast<uint8_t*>(bytes), length, AccessKind::kRead, device);
}

bool AddressSpace::DmaWrite(uint64_t address, const void* bytes, uint64_t length,
                            std::string_view device) {
  // Dropping const is sound because the write direction only reads from the buffer.
  return DmaTransfer(address, const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes)), length,
                     AccessKind::kWrite, device);
}

}  // namespace host
