/*
 * Offers one modelled PCI function to drivers as an EFI_PCI_IO_PROTOCOL. The constructor builds a
 * record in machine memory, points its members at static functions and installs it together with a
 * device path on one handle. A call arrives with This, which From turns back into the instance;
 * where the member has a PciIoCall, the fault rules are asked before the work is done. The work
 * then goes to the function's config space, its I/O model, the machine's bus or the boot services.
 * The destructor uninstalls the protocols before it frees their memory.
 */
#include "Host/Board/PciIo/PciIoInstance.h"

#include <cstring>
#include <stdexcept>

#include "Host/Board/PciIo/PciDevicePath.h"
#include "Host/Devices/Pci/PciRegisters.h"
#include "Host/Machine/Machine.h"

namespace host::board {

// What a driver's protocol pointer really points into. The two fields behind the protocol let From
// recognise the record and reach the C++ object.
struct PciIoInstance::Record {
  EFI_PCI_IO_PROTOCOL Protocol;  // first: This points at the record
  UINT64 Signature;
  PciIoInstance* Owner;
};

namespace {

constexpr UINT64 kSignature = 0x6F69696370ull;  // "pciio"

// How a width steps through the device and through the buffer.
struct Unit {
  unsigned bytes;
  bool step_device;
  bool step_buffer;
};
// The widths come in groups of four, so the quotient gives the kind and the remainder the size.
// EfiPciIoWidthFifoUint16 is 5: kind 1 and 2 bytes, with the device address standing still while
// the buffer advances. EfiPciIoWidthFillUint32 is 10: kind 2 and 4 bytes, with one buffer value
// written along the device.
std::optional<Unit> UnitOf(EFI_PCI_IO_PROTOCOL_WIDTH width) {
  if (width >= EfiPciIoWidthMaximum) return std::nullopt;
  unsigned kind = static_cast<unsigned>(width) / 4;  // 0 plain, 1 FIFO, 2 fill
  return Unit{1u << (static_cast<unsigned>(width) % 4), kind != 1, kind != 2};
}

// The command register bits the attributes stand for.
constexpr uint64_t kCommandAttributes =
    EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER;
// Offered only for display functions. They have no bit in CommandOf, so they are merely
// remembered.
constexpr uint64_t kVgaAttributes = EFI_PCI_IO_ATTRIBUTE_VGA_MEMORY | EFI_PCI_IO_ATTRIBUTE_VGA_IO |
                                    EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO | EFI_PCI_IO_ATTRIBUTE_VGA_IO_16 |
                                    EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO_16;
constexpr uint8_t kDisplayClass = 0x03;
// What AllocateBuffer accepts. Of these only the dual address cycle changes where the buffer lies.
constexpr uint64_t kBufferAttributes = EFI_PCI_IO_ATTRIBUTE_MEMORY_WRITE_COMBINE |
                                       EFI_PCI_IO_ATTRIBUTE_MEMORY_CACHED |
                                       EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;

// Attributes other than these three are dropped, so the caller must keep them elsewhere.
uint16_t CommandOf(uint64_t attributes) {
  uint16_t command = 0;
  if (attributes & EFI_PCI_IO_ATTRIBUTE_IO) command |= pci::kCommandIo;
  if (attributes & EFI_PCI_IO_ATTRIBUTE_MEMORY) command |= pci::kCommandMemory;
  if (attributes & EFI_PCI_IO_ATTRIBUTE_BUS_MASTER) command |= pci::kCommandBusMaster;
  return command;
}

// The reverse of CommandOf; other command bits have no attribute here and are ignored.
uint64_t AttributesOf(uint16_t command) {
  uint64_t attributes = 0;
  if (command & pci::kCommandIo) attributes |= EFI_PCI_IO_ATTRIBUTE_IO;
  if (command & pci::kCommandMemory) attributes |= EFI_PCI_IO_ATTRIBUTE_MEMORY;
  if (command & pci::kCommandBusMaster) attributes |= EFI_PCI_IO_ATTRIBUTE_BUS_MASTER;
  return attributes;
}

// One poll waits this long between reads, longer for very long delays so
// that no poll takes more than about 100 000 reads.
constexpr uint64_t kPollStepNs = 1000;
constexpr uint64_t kMaxPollReads = 100000;

}  // namespace

// The EFIAPI members: each finds its instance and hands over.
struct PciIoInstance::Members {
  // The protocol's function pointers carry no context, so the address space and the fault key are
  // fixed as template arguments. The fault rules come before the argument checks: an injected
  // status wins over EFI_INVALID_PARAMETER, and a call with bad arguments still counts as a hit.
  template <bool kIo, PciIoCall kCall>
  static EFI_STATUS EFIAPI Poll(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                UINT8 BarIndex, UINT64 Offset, UINT64 Mask, UINT64 Value,
                                UINT64 Delay, UINT64* Result) {
    PciIoInstance* self = From(This);
    if (self == nullptr) return EFI_INVALID_PARAMETER;
    if (auto status = self->Injected(kCall)) return *status;
    return self->Poll(kIo, Width, BarIndex, Offset, Mask, Value, Delay, Result);
  }
  // One body serves Mem.Read, Mem.Write, Io.Read and Io.Write; the constructor picks the four
  // combinations.
  template <bool kIo, bool kWrite, PciIoCall kCall>
  static EFI_STATUS EFIAPI BarAccess(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                     UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) {
    PciIoInstance* self = From(This);
    if (self == nullptr) return EFI_INVALID_PARAMETER;
    if (auto status = self->Injected(kCall)) return *status;
    return self->BarAccess(kIo, kWrite, Width, BarIndex, Offset, Count, Buffer);
  }
  template <bool kWrite, PciIoCall kCall>
  static EFI_STATUS EFIAPI Config(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                  UINT32 Offset, UINTN Count, VOID* Buffer) {
    PciIoInstance* self = From(This);
    if (self == nullptr) return EFI_INVALID_PARAMETER;
    if (auto status = self->Injected(kCall)) return *status;
    return self->ConfigAccess(kWrite, Width, Offset, Count, Buffer);
  }
  static EFI_STATUS EFIAPI CopyMem(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8,
                                   UINT64, UINT8, UINT64, UINTN) {
    PciIoInstance* self = From(This);
    // Recorded as a fault as well as refused, so the use shows up even if the driver ignores the
    // status.
    if (self != nullptr) self->Unsupported("CopyMem");
    return EFI_UNSUPPORTED;
  }
  // Devices see host memory at the same address, so mapping hands the host address back and leaves
  // NumberOfBytes as requested: the whole range is mapped. Unlike in the BAR calls, the arguments
  // are checked first, so a bad call does not use up a fault.
  static EFI_STATUS EFIAPI Map(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_OPERATION Operation,
                               VOID* HostAddress, UINTN* NumberOfBytes,
                               EFI_PHYSICAL_ADDRESS* DeviceAddress, VOID** Mapping) {
    PciIoInstance* self = From(This);
    if (self == nullptr || Operation >= EfiPciIoOperationMaximum || HostAddress == nullptr ||
        NumberOfBytes == nullptr || DeviceAddress == nullptr || Mapping == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    if (auto status = self->Injected(PciIoCall::kMap)) return *status;
    *DeviceAddress = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress);
    *Mapping = HostAddress;
    return EFI_SUCCESS;
  }
  // Map allocates nothing, so there is nothing to release and the mapping value is not looked at.
  static EFI_STATUS EFIAPI Unmap(EFI_PCI_IO_PROTOCOL* This, VOID*) {
    return From(This) == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_IO_PROTOCOL* This, EFI_ALLOCATE_TYPE Type,
                                          EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                          VOID** HostAddress, UINT64 Attributes) {
    PciIoInstance* self = From(This);
    if (self == nullptr) return EFI_INVALID_PARAMETER;
    if (auto status = self->Injected(PciIoCall::kAllocateBuffer)) return *status;
    return self->AllocateBuffer(Type, MemoryType, Pages, HostAddress, Attributes);
  }
  // The counterpart of AllocateBuffer, whose memory comes from AllocatePages. The caller gets the
  // status of FreePages, and no fault rule applies.
  static EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_IO_PROTOCOL* This, UINTN Pages, VOID* HostAddress) {
    PciIoInstance* self = From(This);
    if (self == nullptr || HostAddress == nullptr) return EFI_INVALID_PARAMETER;
    return self->core_.system_table()->BootServices->FreePages(
        reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress), Pages);
  }
  // BarAccess carries out each write at once, so this class has none waiting to be flushed.
  static EFI_STATUS EFIAPI Flush(EFI_PCI_IO_PROTOCOL* This) {
    return From(This) == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* Segment, UINTN* Bus,
                                       UINTN* Device, UINTN* Function) {
    PciIoInstance* self = From(This);
    if (self == nullptr || Segment == nullptr || Bus == nullptr || Device == nullptr ||
        Function == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // Asked after the pointer checks, as in Map, so only a well-formed call counts as a hit.
    if (auto status = self->Injected(PciIoCall::kGetLocation)) return *status;
    pci::PciLocation location = self->function_.location();
    *Segment = self->function_.segment();
    *Bus = location.bus;
    *Device = location.device;
    *Function = location.function;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Attributes(EFI_PCI_IO_PROTOCOL* This,
                                      EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                      UINT64 Attributes, UINT64* Result) {
    PciIoInstance* self = From(This);
    if (self == nullptr) return EFI_INVALID_PARAMETER;
    if (auto status = self->Injected(PciIoCall::kAttributes)) return *status;
    return self->Attributes(Operation, Attributes, Result);
  }
  static EFI_STATUS EFIAPI GetBarAttributes(EFI_PCI_IO_PROTOCOL* This, UINT8 BarIndex,
                                            UINT64* Supports, VOID** Resources) {
    PciIoInstance* self = From(This);
    if (self == nullptr) return EFI_INVALID_PARAMETER;
    if (auto status = self->Injected(PciIoCall::kGetBarAttributes)) return *status;
    return self->BarAttributes(BarIndex, Supports, Resources);
  }
  static EFI_STATUS EFIAPI SetBarAttributes(EFI_PCI_IO_PROTOCOL* This, UINT64, UINT8, UINT64*,
                                            UINT64*) {
    PciIoInstance* self = From(This);
    if (self != nullptr) self->Unsupported("SetBarAttributes");
    return EFI_UNSUPPORTED;
  }
};

// The hit counters are sized from the member faults_, because the parameter has been moved from by
// then. This needs faults_ to be declared ahead of fault_hits_.
PciIoInstance::PciIoInstance(dxe::DxeCore& core, pci::PciFunction& function,
                             const std::vector<const pci::PciFunction*>& path,
                             std::vector<PciIoFault> faults)
    : core_(core), function_(function), faults_(std::move(faults)), fault_hits_(faults_.size(), 0) {
  MemoryRegistry& memory = core_.machine().memory();
  std::vector<uint8_t> path_bytes = PciDevicePath(function.segment(), path);
  record_ = static_cast<Record*>(memory.Allocate(sizeof(Record), 8, ~uint64_t{0}, dxe::kCoreImage,
                                                 "PCI I/O instance"));
  path_ = static_cast<uint8_t*>(memory.Allocate(path_bytes.size(), 8, ~uint64_t{0}, dxe::kCoreImage,
                                                "PCI I/O device path"));
  if (record_ == nullptr || path_ == nullptr) throw std::runtime_error("PCI I/O: no memory for an instance");
  path_size_ = path_bytes.size();
  // The protocol is installed as a pointer, so the path needs memory that outlives the local
  // vector.
  std::memcpy(path_, path_bytes.data(), path_size_);

  // Members not set below stay zero, among them RomImage and RomSize, so drivers see no option
  // ROM.
  std::memset(record_, 0, sizeof(Record));
  EFI_PCI_IO_PROTOCOL& p = record_->Protocol;
  p.PollMem = &Members::Poll<false, PciIoCall::kPollMem>;
  p.PollIo = &Members::Poll<true, PciIoCall::kPollIo>;
  p.Mem.Read = &Members::BarAccess<false, false, PciIoCall::kMemRead>;
  p.Mem.Write = &Members::BarAccess<false, true, PciIoCall::kMemWrite>;
  p.Io.Read = &Members::BarAccess<true, false, PciIoCall::kIoRead>;
  p.Io.Write = &Members::BarAccess<true, true, PciIoCall::kIoWrite>;
  p.Pci.Read = &Members::Config<false, PciIoCall::kPciRead>;
  p.Pci.Write = &Members::Config<true, PciIoCall::kPciWrite>;
  p.CopyMem = &Members::CopyMem;
  p.Map = &Members::Map;
  p.Unmap = &Members::Unmap;
  p.AllocateBuffer = &Members::AllocateBuffer;
  p.FreeBuffer = &Members::FreeBuffer;
  p.Flush = &Members::Flush;
  p.GetLocation = &Members::GetLocation;
  p.Attributes = &Members::Attributes;
  p.GetBarAttributes = &Members::GetBarAttributes;
  p.SetBarAttributes = &Members::SetBarAttributes;
  // The signature and owner must be in place before the record is installed, because From rejects
  // or misdirects every call without them.
  record_->Signature = kSignature;
  record_->Owner = this;

  dxe::BootServices& boot = core_.boot();
  // The first install supplies the handle and the second adds to it. The device path goes first,
  // so whoever finds PCI I/O on the handle also finds the path.
  if (EFI_ERROR(boot.InstallProtocol(&handle_, gEfiDevicePathProtocolGuid, path_, dxe::kCoreImage)) ||
      EFI_ERROR(boot.InstallProtocol(&handle_, gEfiPciIoProtocolGuid, &record_->Protocol, dxe::kCoreImage))) {
    throw std::runtime_error("PCI I/O: the instance of " + function.Name() + " could not be installed");
  }
}

PciIoInstance::~PciIoInstance() {
  // After ExitBootServices the protocol database is closed; the memory goes
  // with the boot either way.
  if (!core_.BootServicesEnded()) {
    // Taken off in the reverse order of installation, and before the memory is freed, so the
    // database is not left pointing at freed memory.
    core_.boot().UninstallProtocol(handle_, gEfiPciIoProtocolGuid, &record_->Protocol);
    core_.boot().UninstallProtocol(handle_, gEfiDevicePathProtocolGuid, path_);
  }
  // From no longer accepts the record once this is cleared.
  record_->Signature = 0;
  core_.machine().memory().Free(record_, "PCI I/O");
  core_.machine().memory().Free(path_, "PCI I/O");
}

EFI_PCI_IO_PROTOCOL* PciIoInstance::protocol() const { return &record_->Protocol; }

EFI_DEVICE_PATH_PROTOCOL* PciIoInstance::device_path() const {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path_);
}

// The cast works only because Protocol is the record's first field. Null and a record without the
// signature both give null, which the members turn into an error status.
PciIoInstance* PciIoInstance::From(EFI_PCI_IO_PROTOCOL* protocol) {
  if (protocol == nullptr) return nullptr;
  auto* record = reinterpret_cast<Record*>(protocol);
  return record->Signature == kSignature ? record->Owner : nullptr;
}

// Each rule counts the matching calls it sees. With skip 1 and count 2, call 0 passes, calls 1 and
// 2 fail, and later ones pass; count 0 keeps failing after the skip. The first rule that fires
// ends the search, so later rules for the same member do not count that call.
std::optional<EFI_STATUS> PciIoInstance::Injected(PciIoCall call) {
  for (size_t i = 0; i < faults_.size(); ++i) {
    const PciIoFault& fault = faults_[i];
    if (fault.call != call) continue;
    uint32_t seen = fault_hits_[i]++;
    if (seen < fault.skip) continue;
    if (fault.count == 0 || seen - fault.skip < fault.count) return fault.status;
  }
  return std::nullopt;
}

void PciIoInstance::Unsupported(const char* member) {
  core_.RecordFault(FaultKind::kUnsupported, "PCI I/O",
                    std::string(member) + " of " + function_.Name() + " is not modelled");
}

EFI_STATUS PciIoInstance::ConfigAccess(bool write, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                       UINTN count, void* buffer) {
  std::optional<Unit> unit = UnitOf(width);
  if (!unit || buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (offset % unit->bytes != 0) return EFI_INVALID_PARAMETER;
  // A FIFO access stays on one register, so it spans a single unit however large the count is.
  uint64_t span = unit->step_device ? uint64_t{count} * unit->bytes : unit->bytes;
  // A count of zero succeeds even beyond the end of config space, but only with a valid width,
  // buffer and alignment.
  if (count == 0) return EFI_SUCCESS;
  // Compares with the room left instead of adding, so a large offset cannot wrap around. The first
  // test keeps the subtraction from going below zero.
  if (offset >= pci::kConfigSize || span > pci::kConfigSize - offset) return EFI_UNSUPPORTED;
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (UINTN i = 0; i < count; ++i) {
    unsigned at = offset + (unit->step_device ? static_cast<unsigned>(i) * unit->bytes : 0);
    uint8_t* data = bytes + (unit->step_buffer ? i * unit->bytes : 0);
    // A 64-bit unit is two dword accesses, the low one first.
    for (unsigned part = 0; part < unit->bytes; part += 4) {
      // One, two and four bytes go through in a single pass; eight bytes give two passes of four.
      unsigned width_part = unit->bytes < 4 ? unit->bytes : 4;
      uint32_t value = 0;
      if (write) {
        // Copying needs no alignment of the caller's buffer, and the zeroed value keeps the unused
        // upper bytes clear for narrow writes.
        std::memcpy(&value, data + part, width_part);
        function_.ConfigWrite(at + part, width_part, value);
      } else {
        value = function_.ConfigRead(at + part, width_part);
        std::memcpy(data + part, &value, width_part);
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PciIoInstance::BarAccess(bool io, bool write, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT8 bar,
                                    UINT64 offset, UINTN count, void* buffer) {
  std::optional<Unit> unit = UnitOf(width);
  if (!unit || buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (count == 0) return EFI_SUCCESS;
  uint64_t span = unit->step_device ? uint64_t{count} * unit->bytes : unit->bytes;
  uint64_t base = 0;
  // For the pass-through BAR the base stays 0 and the offset is itself the bus address, with no
  // BAR size to check against.
  bool pass_through = bar == EFI_PCI_IO_PASS_THROUGH_BAR;
  if (!pass_through) {
    const pci::Bar* b = function_.BarAt(bar);
    // The BAR's kind must suit the call: a memory access to an I/O BAR is refused, and so is the
    // reverse.
    if (b == nullptr || (b->kind == pci::BarKind::kIo) != io) return EFI_UNSUPPORTED;
    // In a BAR of 0x1000 bytes, offset 0xFFC leaves 4 bytes: one 32-bit unit fits, while two would
    // span 8 and are refused.
    if (offset >= b->size || span > b->size - offset) return EFI_UNSUPPORTED;
    // Asked for at each call, so an address programmed since the last one takes effect.
    base = function_.BarAddress(bar);
  } else if (io) {
    return EFI_UNSUPPORTED;  // no I/O space to pass through to
  }
  AddressSpace& space = core_.machine().bus();
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (UINTN i = 0; i < count; ++i) {
    uint64_t at = offset + (unit->step_device ? i * unit->bytes : 0);
    uint8_t* data = bytes + (unit->step_buffer ? i * unit->bytes : 0);
    uint64_t value = 0;
    if (write) std::memcpy(&value, data, unit->bytes);
    // I/O accesses go straight to the function with an offset inside the BAR. Memory accesses take
    // the full address over the machine's bus.
    if (io && write) {
      function_.IoWrite(bar, at, unit->bytes, value);
    } else if (io) {
      value = function_.IoRead(bar, at, unit->bytes);
    } else if (write) {
      space.Write(base + at, unit->bytes, value);
    } else {
      value = space.Read(base + at, unit->bytes);
    }
    if (!write) std::memcpy(data, &value, unit->bytes);
  }
  return EFI_SUCCESS;
}

EFI_STATUS PciIoInstance::Poll(bool io, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT8 bar, UINT64 offset,
                               UINT64 mask, UINT64 value, UINT64 delay, UINT64* result) {
  // Only the four plain widths are allowed, since a poll reads a single value.
  if (result == nullptr || width > EfiPciIoWidthUint64) return EFI_INVALID_PARAMETER;
  VirtualClock& clock = core_.machine().clock();
  uint64_t waited = 0;
  // Sticks at the largest value where the multiplication would overflow.
  uint64_t limit = delay > ~uint64_t{0} / 100 ? ~uint64_t{0} : delay * 100;  // 100 ns units
  // A delay of 10 000 000 units is one second, which gives steps of 10 000 ns. A delay of 10 units
  // is 1000 ns, which gives one step and at most two reads.
  uint64_t step = std::max(kPollStepNs, limit / kMaxPollReads);
  // The read comes before the time check, so a delay of 0 still reads once and a change at the
  // very limit is still seen.
  for (;;) {
    *result = 0;
    // BarAccess fills only as many bytes as the width has, so the result is zeroed before each
    // read to keep its upper bytes from holding old data.
    EFI_STATUS status = BarAccess(io, false, width, bar, offset, 1, result);
    if (EFI_ERROR(status)) return status;
    // The expected value is not masked, so a bit set in it outside the mask can never match.
    if ((*result & mask) == value) return EFI_SUCCESS;
    if (waited >= limit) return EFI_TIMEOUT;
    // The last step is cut short to end exactly at the limit. Only the virtual clock moves, so
    // long delays cost no real waiting.
    uint64_t wait = std::min(step, limit - waited);
    clock.Advance(wait);
    waited += wait;
  }
}

uint64_t PciIoInstance::SupportedAttributes() const {
  uint64_t supported = kCommandAttributes | EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;
  // The class code takes three bytes, and the base class is the highest of them.
  uint8_t base_class = static_cast<uint8_t>(function_.config().Get(pci::kClassCode + 2, 1));
  if (base_class == kDisplayClass) supported |= kVgaAttributes;
  return supported;
}

EFI_STATUS PciIoInstance::Attributes(EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION operation,
                                     UINT64 attributes, UINT64* result) {
  // Taken from the command register each time, so a driver's direct config write shows up here.
  // The attributes without a register bit come from kept_attributes_.
  uint64_t current = AttributesOf(function_.Command()) | kept_attributes_;
  switch (operation) {
    case EfiPciIoAttributeOperationGet:
    case EfiPciIoAttributeOperationSupported:
      if (result == nullptr) return EFI_INVALID_PARAMETER;
      *result = operation == EfiPciIoAttributeOperationGet ? current : SupportedAttributes();
      return EFI_SUCCESS;
    case EfiPciIoAttributeOperationSet:
    case EfiPciIoAttributeOperationEnable:
    case EfiPciIoAttributeOperationDisable:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  // One unsupported bit refuses the whole request before anything has changed, even when
  // disabling.
  if ((attributes & ~SupportedAttributes()) != 0) return EFI_UNSUPPORTED;
  // With I/O and memory on, enabling bus master gives all three, setting bus master leaves just
  // that one, and disabling memory leaves I/O.
  uint64_t next = operation == EfiPciIoAttributeOperationSet      ? attributes
                  : operation == EfiPciIoAttributeOperationEnable ? current | attributes
                                                                  : current & ~attributes;
  // Clears only the three bits that attributes control and keeps the rest of the command register.
  uint16_t command = (function_.Command() & ~CommandOf(kCommandAttributes)) | CommandOf(next);
  function_.ConfigWrite(pci::kCommand, 2, command);
  kept_attributes_ = next & ~kCommandAttributes;
  return EFI_SUCCESS;
}

EFI_STATUS PciIoInstance::BarAttributes(UINT8 bar, UINT64* supports, void** resources) {
  if (supports == nullptr && resources == nullptr) return EFI_INVALID_PARAMETER;
  const pci::Bar* b = function_.BarAt(bar);
  if (b == nullptr) return EFI_UNSUPPORTED;
  // No attribute can be set per BAR, in keeping with SetBarAttributes being unsupported.
  if (supports != nullptr) *supports = 0;
  if (resources == nullptr) return EFI_SUCCESS;

  // Packed, so that the end tag follows the BAR's descriptor without a gap, as a reader walking
  // the list expects.
  struct Descriptors {
    EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR Bar;
    EFI_ACPI_END_TAG_DESCRIPTOR End;
  } __attribute__((packed));
  void* pool = nullptr;
  // The descriptors are handed over in pool memory that the caller must free.
  EFI_STATUS status =
      core_.system_table()->BootServices->AllocatePool(EfiBootServicesData, sizeof(Descriptors), &pool);
  if (EFI_ERROR(status)) return status;
  Descriptors d{};
  d.Bar.Desc = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR;
  // The length leaves out the tag byte and the two length bytes: 46 - 3 = 43.
  d.Bar.Len = sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) - 3;
  if (b->kind == pci::BarKind::kIo) {
    d.Bar.ResType = ACPI_ADDRESS_SPACE_TYPE_IO;
  } else {
    d.Bar.ResType = ACPI_ADDRESS_SPACE_TYPE_MEM;
    d.Bar.AddrSpaceGranularity = b->kind == pci::BarKind::kMemory64 ? 64 : 32;
    if (b->prefetchable) d.Bar.SpecificFlag = EFI_ACPI_MEMORY_RESOURCE_SPECIFIC_FLAG_CACHEABLE_PREFETCHABLE;
  }
  d.Bar.AddrRangeMin = function_.BarAddress(bar);
  // The last address is inclusive: base 0x40000000 with size 0x1000 ends at 0x40000FFF.
  d.Bar.AddrRangeMax = d.Bar.AddrRangeMin + b->size - 1;
  d.Bar.AddrLen = b->size;
  d.End.Desc = ACPI_END_TAG_DESCRIPTOR;
  std::memcpy(pool, &d, sizeof(d));
  *resources = pool;
  return EFI_SUCCESS;
}

EFI_STATUS PciIoInstance::AllocateBuffer(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type,
                                         UINTN pages, void** host_address, UINT64 attributes) {
  if (host_address == nullptr || type != AllocateAnyPages ||
      (memory_type != EfiBootServicesData && memory_type != EfiRuntimeServicesData)) {
    return EFI_INVALID_PARAMETER;
  }
  if ((attributes & ~kBufferAttributes) != 0) return EFI_UNSUPPORTED;
  // The highest address allowed when the caller does not ask for dual address cycles, which keeps
  // the buffer within 32-bit reach. With AllocateAnyPages this input value is ignored.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  EFI_ALLOCATE_TYPE how =
      (attributes & EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE) != 0 ? AllocateAnyPages : AllocateMaxAddress;
  EFI_STATUS status =
      core_.system_table()->BootServices->AllocatePages(how, memory_type, pages, &address);
  // The caller's pointer is written only on success.
  if (!EFI_ERROR(status)) *host_address = reinterpret_cast<void*>(address);
  return status;
}

}  // namespace host::board
