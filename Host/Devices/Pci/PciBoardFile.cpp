/*
 * Turns the "pci" section of a board file into a PciBoard, reporting a bad value at the path of
 * its key. The readers nest as the file does: section, segment, function, then BARs, capabilities
 * and PCI I/O faults, each returning a filled spec to the one above. Values that bound others are
 * read first, such as the bus count before the functions. Code after a Fail relies on it not
 * returning. CheckPciBoard comes last, once the sections of all files have been read into the same
 * board.
 */
#include "Host/Devices/Pci/PciBoardFile.h"

#include <bit>

#include "Host/Machine/MemoryMap.h"
#include "Host/Machine/MemoryRegistry.h"

namespace host::pci {

using board::Choice;
using board::Json;
using board::Narrow;
using board::Where;

namespace {

// A missing key leaves out untouched, so the caller's or the struct's default stands. T comes from
// the field, which thus decides what the number is narrowed to.
template <typename T>
void ReadIf(const Json& object, const char* key, const Where& where, T& out) {
  if (object.contains(key)) out = Narrow<T>(object[key], where.At(key));
}

// For a key that must be there; callers with an optional key test for it first. Both bounds are
// allowed values. The comparison is made in 64 bits before the cast, so 0x100000001 is refused
// rather than becoming 1.
unsigned InRange(const Json& object, const char* key, const Where& where, unsigned low, unsigned high) {
  if (!object.contains(key)) where.Fail(std::string("needs ") + key);
  uint64_t value = board::Number(object[key], where.At(key));
  if (value < low || value > high) {
    where.At(key).Fail("is " + std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<unsigned>(value);
}

// The kind is read before the size and address, because their limits depend on it.
BarSpec ReadBar(const Json& entry, const Where& at, HeaderKind kind) {
  board::CheckKeys(entry, at, {"bar", "kind", "prefetchable", "size", "address", "registers"});
  BarSpec spec;
  // The header type decides how many BARs there are, and so the highest index accepted.
  unsigned bars = kind == HeaderKind::kBridge ? kBridgeBars : kEndpointBars;
  spec.index = InRange(entry, "bar", at, 0, bars - 1);
  if (!entry.contains("kind")) at.Fail("needs a kind");
  spec.bar.kind = Choice<BarKind>(entry["kind"], at.At("kind"),
                                  {{"memory32", BarKind::kMemory32}, {"memory64", BarKind::kMemory64}, {"io", BarKind::kIo}});
  if (spec.bar.kind == BarKind::kMemory64 && spec.index + 1 >= bars) {
    at.At("bar").Fail("leaves no BAR for the upper half of a 64-bit BAR");
  }
  if (entry.contains("prefetchable")) spec.bar.prefetchable = board::Bool(entry["prefetchable"], at.At("prefetchable"));
  if (spec.bar.prefetchable && spec.bar.kind == BarKind::kIo) at.At("prefetchable").Fail("is for memory BARs");
  if (!entry.contains("size")) at.Fail("needs a size");
  spec.bar.size = board::Number(entry["size"], at.At("size"));
  // The low bits of a BAR hold its type flags, four in a memory BAR and two in an I/O BAR, hence
  // the smallest sizes of 16 and 4.
  uint64_t low = spec.bar.kind == BarKind::kIo ? 4 : 16;
  uint64_t high = spec.bar.kind == BarKind::kIo ? 256 : spec.bar.kind == BarKind::kMemory32 ? (1ull << 31) : (1ull << 63);
  // Zero has no single bit set and is refused here, which also keeps the alignment test below from
  // dividing by zero.
  if (!std::has_single_bit(spec.bar.size) || spec.bar.size < low || spec.bar.size > high) {
    at.At("size").Fail("must be a power of two from " + std::to_string(low) + " to " + std::to_string(high));
  }
  if (entry.contains("address")) {
    uint64_t address = board::Number(entry["address"], at.At("address"));
    if (address % spec.bar.size != 0) at.At("address").Fail("is not aligned to the BAR's size");
    // Testing the start is enough: the address is already known to be a multiple of a size of at
    // most 2 GiB, so a BAR that starts below 4 GiB also ends below it. 0x80000000 with size
    // 0x80000000 ends at 0xFFFFFFFF.
    if (spec.bar.kind != BarKind::kMemory64 && address > 0xFFFFFFFFull) at.At("address").Fail("does not fit 32 bits");
    if (spec.bar.size - 1 > ~address) at.At("address").Fail("runs past the top of the address space");
    spec.address = address;
  }
  if (entry.contains("registers")) {
    spec.registers = board::Number(entry["registers"], at.At("registers"));
    // Zero is refused because the field's 0 already means that no bytes are given; leaving the key
    // out says that.
    if (spec.registers == 0 || spec.registers > spec.bar.size || spec.registers > (1u << 20)) {
      at.At("registers").Fail("must be 1 byte to the BAR's size, at most 1 MiB");
    }
  }
  return spec;
}

PcieCapability ReadPcie(const Json& value, const Where& at) {
  board::CheckKeys(value, at, {"portType", "maxLinkSpeed", "maxLinkWidth", "linkSpeed", "linkWidth",
                               "dataLinkActive", "portNumber", "maxPayload", "slot", "slotNumber"});
  PcieCapability cap;
  if (!value.contains("portType")) at.Fail("needs a portType");
  cap.port_type = Choice<PciePortType>(
      value["portType"], at.At("portType"),
      {{"endpoint", PciePortType::kEndpoint}, {"legacyEndpoint", PciePortType::kLegacyEndpoint},
       {"rootPort", PciePortType::kRootPort}, {"upstreamPort", PciePortType::kUpstreamPort},
       {"downstreamPort", PciePortType::kDownstreamPort}, {"pcieToPciBridge", PciePortType::kPcieToPciBridge},
       {"pciToPcieBridge", PciePortType::kPciToPcieBridge},
       {"integratedEndpoint", PciePortType::kIntegratedEndpoint},
       {"eventCollector", PciePortType::kEventCollector}});
  // The maximum speed and width are required and come first, since they cap the current ones. A
  // current value that is not given is 0.
  cap.max_link_speed = InRange(value, "maxLinkSpeed", at, 1, 6);
  cap.max_link_width = InRange(value, "maxLinkWidth", at, 1, 32);
  cap.link_speed = value.contains("linkSpeed") ? InRange(value, "linkSpeed", at, 0, cap.max_link_speed) : 0;
  cap.link_width = value.contains("linkWidth") ? InRange(value, "linkWidth", at, 0, cap.max_link_width) : 0;
  if (value.contains("dataLinkActive")) cap.data_link_active = board::Bool(value["dataLinkActive"], at.At("dataLinkActive"));
  ReadIf(value, "portNumber", at, cap.port_number);
  if (value.contains("maxPayload")) {
    uint64_t payload = board::Number(value["maxPayload"], at.At("maxPayload"));
    // A single set bit within these bounds leaves just the six sizes in the message, and they fit
    // the 16-bit field.
    if (!std::has_single_bit(payload) || payload < 128 || payload > 4096) {
      at.At("maxPayload").Fail("must be 128, 256, 512, 1024, 2048 or 4096");
    }
    cap.max_payload = static_cast<uint16_t>(payload);
  }
  if (value.contains("slot")) cap.slot = board::Bool(value["slot"], at.At("slot"));
  if (value.contains("slotNumber")) {
    cap.slot_number = InRange(value, "slotNumber", at, 0, 255);
    // This test needs slot to have been read already, so the two keys must stay in this order.
    if (!cap.slot) at.At("slotNumber").Fail("needs \"slot\": true");
  }
  bool port = cap.port_type == PciePortType::kRootPort || cap.port_type == PciePortType::kDownstreamPort;
  if (cap.slot && !port) at.At("slot").Fail("is for root and downstream ports");
  return cap;
}

// Fills only the capabilities that are named. The dependency on pciExpress is tested at the end,
// so the order of the keys in the file does not matter.
void ReadCapabilities(const Json& value, const Where& at, FunctionSpec& spec) {
  board::CheckKeys(value, at, {"pciExpress", "powerManagement", "aer", "ari", "sriov"});
  if (value.contains("pciExpress")) spec.pcie = ReadPcie(value["pciExpress"], at.At("pciExpress"));
  if (value.contains("powerManagement")) spec.power_management = board::Bool(value["powerManagement"], at.At("powerManagement"));
  if (value.contains("aer")) spec.aer = board::Bool(value["aer"], at.At("aer"));
  if (value.contains("ari")) {
    Where ari = at.At("ari");
    board::CheckKeys(value["ari"], ari, {"nextFunction"});
    // The capability exists as soon as the "ari" object does; without nextFunction it is added
    // with 0.
    uint8_t next = 0;
    ReadIf(value["ari"], "nextFunction", ari, next);
    spec.ari_next_function = next;
  }
  if (value.contains("sriov")) {
    Where where = at.At("sriov");
    const Json& s = value["sriov"];
    board::CheckKeys(s, where, {"initialVfs", "totalVfs", "firstVfOffset", "vfStride", "vfDeviceId"});
    SriovCapability sriov;
    ReadIf(s, "totalVfs", where, sriov.total_vfs);
    // The initial count follows the total unless it is given, so the total has to be read first:
    // totalVfs 8 alone gives 8 and 8, and initialVfs 4 beside it gives 4 and 8.
    sriov.initial_vfs = sriov.total_vfs;
    ReadIf(s, "initialVfs", where, sriov.initial_vfs);
    ReadIf(s, "firstVfOffset", where, sriov.first_vf_offset);
    ReadIf(s, "vfStride", where, sriov.vf_stride);
    ReadIf(s, "vfDeviceId", where, sriov.vf_device_id);
    if (sriov.initial_vfs > sriov.total_vfs) where.At("initialVfs").Fail("is more than totalVfs");
    spec.sriov = sriov;
  }
  // The optionals are tested for presence, not value, so an ARI next function of 0 still counts.
  // Extended capabilities start at offset 0x100, in the part of the space that PCI Express added.
  bool extended = spec.aer || spec.ari_next_function || spec.sriov;
  if (extended && !spec.pcie) at.Fail("extended capabilities need the pciExpress capability");
}

// Keeps the faults in file order. Only the call is required; a status, skip or count that is left
// out keeps the default of PciIoFault.
std::vector<board::PciIoFault> ReadPciIoFaults(const Json& value, const Where& at) {
  std::vector<board::PciIoFault> faults;
  const Json& list = board::List(value, "faults", at);
  for (size_t i = 0; i < list.size(); ++i) {
    Where where = at.At("faults").At(i);
    const Json& f = list[i];
    board::CheckKeys(f, where, {"call", "status", "skip", "count"});
    board::PciIoFault fault;
    if (!f.contains("call")) where.Fail("needs a call");
    using board::PciIoCall;
    fault.call = Choice<PciIoCall>(
        f["call"], where.At("call"),
        {{"pollMem", PciIoCall::kPollMem}, {"pollIo", PciIoCall::kPollIo}, {"memRead", PciIoCall::kMemRead},
         {"memWrite", PciIoCall::kMemWrite}, {"ioRead", PciIoCall::kIoRead}, {"ioWrite", PciIoCall::kIoWrite},
         {"pciRead", PciIoCall::kPciRead}, {"pciWrite", PciIoCall::kPciWrite}, {"map", PciIoCall::kMap},
         {"allocateBuffer", PciIoCall::kAllocateBuffer}, {"getLocation", PciIoCall::kGetLocation},
         {"attributes", PciIoCall::kAttributes}, {"getBarAttributes", PciIoCall::kGetBarAttributes}});
    if (f.contains("status")) {
      fault.status = Choice<EFI_STATUS>(f["status"], where.At("status"),
                                        {{"deviceError", EFI_DEVICE_ERROR}, {"unsupported", EFI_UNSUPPORTED},
                                         {"invalidParameter", EFI_INVALID_PARAMETER},
                                         {"outOfResources", EFI_OUT_OF_RESOURCES}, {"timeout", EFI_TIMEOUT},
                                         {"notReady", EFI_NOT_READY}});
    }
    ReadIf(f, "skip", where, fault.skip);
    ReadIf(f, "count", where, fault.count);
    faults.push_back(fault);
  }
  return faults;
}

// Location and identity come first, then the header kind, because the bus numbers, the subsystem
// ids and the BARs are each judged by it. buses is the segment's bus count and bounds the
// location.
FunctionSpec ReadFunction(const Json& entry, const Where& at, unsigned buses) {
  board::CheckKeys(entry, at, {"bus", "device", "function", "vendorId", "deviceId", "classCode", "revision",
                               "subsystemVendorId", "subsystemId", "interruptPin", "header", "primaryBus",
                               "secondaryBus", "subordinateBus", "bars", "capabilities", "pciIo"});
  FunctionSpec spec;
  spec.location.bus = InRange(entry, "bus", at, 0, buses - 1);
  spec.location.device = InRange(entry, "device", at, 0, kDevicesPerBus - 1);
  spec.location.function = InRange(entry, "function", at, 0, kFunctionsPerDevice - 1);
  if (!entry.contains("vendorId")) at.Fail("needs a vendorId");
  spec.identity.vendor_id = Narrow<uint16_t>(entry["vendorId"], at.At("vendorId"));
  if (spec.identity.vendor_id == 0xFFFF) at.At("vendorId").Fail("0xFFFF is what an absent function reads");
  ReadIf(entry, "deviceId", at, spec.identity.device_id);
  if (entry.contains("classCode")) {
    uint64_t code = board::Number(entry["classCode"], at.At("classCode"));
    if (code > 0xFFFFFF) at.At("classCode").Fail("is three bytes: base class, sub-class, interface");
    spec.identity.class_code = static_cast<uint32_t>(code);
  }
  ReadIf(entry, "revision", at, spec.identity.revision);
  // 0 means no interrupt pin, and 1 to 4 stand for INTA to INTD.
  if (entry.contains("interruptPin")) spec.identity.interrupt_pin = InRange(entry, "interruptPin", at, 0, 4);
  if (entry.contains("header")) {
    spec.kind = Choice<HeaderKind>(entry["header"], at.At("header"),
                                   {{"endpoint", HeaderKind::kEndpoint}, {"bridge", HeaderKind::kBridge}});
  }
  // The kind is an endpoint unless the file says otherwise, so bus number keys without "header":
  // "bridge" are refused.
  bool bridge = spec.kind == HeaderKind::kBridge;
  for (const char* key : {"primaryBus", "secondaryBus", "subordinateBus"}) {
    if (entry.contains(key) && !bridge) at.At(key).Fail("is for bridges");
  }
  for (const char* key : {"subsystemVendorId", "subsystemId"}) {
    if (entry.contains(key) && bridge) at.At(key).Fail("is for endpoints");
  }
  ReadIf(entry, "subsystemVendorId", at, spec.identity.subsystem_vendor_id);
  ReadIf(entry, "subsystemId", at, spec.identity.subsystem_id);
  // A bridge's primary bus is normally the bus it sits on; this must be set before the key is
  // read, or it would overwrite the file's value.
  spec.primary_bus = spec.location.bus;
  ReadIf(entry, "primaryBus", at, spec.primary_bus);
  ReadIf(entry, "secondaryBus", at, spec.secondary_bus);
  ReadIf(entry, "subordinateBus", at, spec.subordinate_bus);
  // Both are 0 when not given, which passes. A bridge with only secondaryBus 2 fails, as its
  // subordinate bus is still 0.
  if (spec.subordinate_bus < spec.secondary_bus) at.At("subordinateBus").Fail("is below secondaryBus");

  const Json& bars = board::List(entry, "bars", at);
  // Sized for the larger header and used for bridges too. ReadBar refuses a 64-bit BAR at the last
  // index, so index + 1 below stays in range.
  std::vector<bool> taken(kEndpointBars, false);
  for (size_t i = 0; i < bars.size(); ++i) {
    Where where = at.At("bars").At(i);
    BarSpec bar = ReadBar(bars[i], where, spec.kind);
    bool wide = bar.bar.kind == BarKind::kMemory64;
    // A 64-bit BAR at index 2 takes 2 and 3, so a later entry for 3 fails, and so does a 64-bit
    // one at 1.
    if (taken[bar.index] || (wide && taken[bar.index + 1])) where.At("bar").Fail("overlaps another BAR");
    taken[bar.index] = true;
    if (wide) taken[bar.index + 1] = true;
    spec.bars.push_back(bar);
  }
  if (entry.contains("capabilities")) ReadCapabilities(entry["capabilities"], at.At("capabilities"), spec);
  if (entry.contains("pciIo")) {
    const Json& pci_io = entry["pciIo"];
    // true or false sets the flag directly, while an object implies true and adds the faults to
    // inject.
    if (pci_io.is_boolean()) {
      spec.pci_io = pci_io.get<bool>();
    } else {
      board::CheckKeys(pci_io, at.At("pciIo"), {"faults"});
      spec.pci_io = true;
      spec.pci_io_faults = ReadPciIoFaults(pci_io, at.At("pciIo"));
    }
  }
  return spec;
}

// The bus count is read ahead of the root bus, the window and the functions, since it limits all
// three.
SegmentSpec ReadSegment(const Json& entry, const Where& at) {
  board::CheckKeys(entry, at, {"segment", "ecamBase", "buses", "rootBus", "functions"});
  SegmentSpec spec;
  spec.file = at.file;
  spec.number = InRange(entry, "segment", at, 0, 0xFFFF);
  if (entry.contains("buses")) spec.buses = InRange(entry, "buses", at, 1, 256);
  if (entry.contains("rootBus")) spec.root_bus = InRange(entry, "rootBus", at, 0, spec.buses - 1);
  if (entry.contains("ecamBase")) {
    spec.ecam_base = board::Number(entry["ecamBase"], at.At("ecamBase"));
    // One bus covers 1 MiB of the window, so an aligned base keeps the bus number in whole address
    // bits.
    if (spec.ecam_base % (1u << 20) != 0) at.At("ecamBase").Fail("is not 1 MiB aligned");
    // ~base is the distance from the base to the last address, so nothing is added that could
    // wrap. At base 0xFFFFFFFFFFF00000 that is 0xFFFFF, and two buses need 0x1FFFFF.
    if ((uint64_t{spec.buses} << 20) - 1 > ~spec.ecam_base) at.At("ecamBase").Fail("leaves no room for the buses");
    uint64_t size = uint64_t{spec.buses} << 20;
    uint64_t arena = MemoryRegistry::LowArenaBase();
    // The arena test treats both ranges as half-open, so a window that ends exactly where the
    // arena begins is accepted.
    if (memory_map::InDeviceArea(spec.ecam_base, size) ||
        (spec.ecam_base < arena + MemoryRegistry::LowArenaSize() && arena < spec.ecam_base + size)) {
      at.At("ecamBase").Fail("puts the window over the machine's devices or memory");
    }
  } else if (spec.number < memory_map::kPciSegments) {
    spec.ecam_base = memory_map::PciEcamBase(spec.number);
  } else {
    at.Fail("needs an ecamBase: the memory map places segments 0 to " +
            std::to_string(memory_map::kPciSegments - 1));
  }
  const Json& functions = board::List(entry, "functions", at);
  for (size_t i = 0; i < functions.size(); ++i) {
    FunctionSpec function = ReadFunction(functions[i], at.At("functions").At(i), spec.buses);
    // The map entry is found or made from the location before the assignment moves the function's
    // contents, so the key is still intact. An entry at a location already present replaces it
    // whole; no field of the earlier one survives.
    spec.functions[function.location] = std::move(function);
  }
  return spec;
}

}  // namespace

// Adds to what earlier files left in the board. A file without pciIoAt keeps the earlier choice,
// while "start" clears a GUID set before it.
void ReadPciSection(const Json& section, const Where& where, PciBoard& board) {
  board::CheckKeys(section, where, {"segments", "pciIoAt"});
  if (section.contains("pciIoAt")) {
    const Json& at = section["pciIoAt"];
    if (at.is_string() && at.get_ref<const std::string&>() == "start") {
      board.pci_io_at.reset();
    } else {
      board.pci_io_at = board::Guid(at, where.At("pciIoAt"));
    }
  }
  const Json& segments = board::List(section, "segments", where);
  for (size_t i = 0; i < segments.size(); ++i) {
    SegmentSpec segment = ReadSegment(segments[i], where.At("segments").At(i));
    // Segments are replaced, not merged: a file that gives segment 0 again must repeat the
    // functions it wants to keep from the earlier one.
    board.segments[segment.number] = std::move(segment);
  }
}

// Has to run on the finished board, because a later file may replace a segment whose window would
// have collided.
void CheckPciBoard(const PciBoard& board) {
  for (auto a = board.segments.begin(); a != board.segments.end(); ++a) {
    // Starting after a compares each pair once and never a segment with itself.
    for (auto b = std::next(a); b != board.segments.end(); ++b) {
      // Uses the last byte rather than the end, so a window up to the top address does not become
      // 0. With 256 buses at 0xE0000000 the last byte is 0xEFFFFFFF: a window at 0xF0000000 is
      // clear of it, one at 0xEFF00000 overlaps.
      uint64_t a_last = a->second.ecam_base + (uint64_t{a->second.buses} << 20) - 1;
      uint64_t b_last = b->second.ecam_base + (uint64_t{b->second.buses} << 20) - 1;
      if (a->second.ecam_base <= b_last && b->second.ecam_base <= a_last) {
        // The message points at the file that gave the higher-numbered segment of the pair, which
        // is why each segment keeps its file name.
        Where{b->second.file, "pci.segments"}.Fail("the ECAM windows of segments " + std::to_string(a->first) +
                                                    " and " + std::to_string(b->first) + " overlap");
      }
    }
  }
}

}  // namespace host::pci
