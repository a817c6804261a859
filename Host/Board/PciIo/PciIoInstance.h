// One EFI_PCI_IO_PROTOCOL instance of the platform's PCI bus driver: a
// PCI function of the model on its own handle, with its device path, both
// installed by the core image. The protocol structure and the device path
// bytes live in model-owned memory.
//
// What the members do:
//   Pci.Read/Write     the function's configuration access (masks and hooks
//                      apply); 64-bit units are two dword accesses
//   Mem.Read/Write     the address space at the BAR's current address plus
//                      the offset (a BAR not decoded is an unmapped access),
//                      or at the offset itself for EFI_PCI_IO_PASS_THROUGH_BAR
//   Io.Read/Write      the BAR's I/O model (the machine has no I/O space)
//   PollMem/PollIo     bounded on the virtual clock by Delay
//   GetLocation        the segment, bus, device and function
//   Attributes         Get, Supported, Set, Enable, Disable: the I/O, memory
//                      and bus-master attributes act on the command
//                      register; the others are kept (VGA ones for display
//                      functions, dual address cycle for every function)
//   GetBarAttributes   no settable attributes, and one ACPI address space
//                      descriptor of the BAR with an end tag, in pool the
//                      caller frees
//   Map/Unmap          the identity (host addresses are bus addresses)
//   AllocateBuffer     pages of the caller's, below 4 GiB unless dual
//   FreeBuffer, Flush  address cycle is asked for
// and EFI_UNSUPPORTED (recorded as a kUnsupported fault, so a driver that
// comes to need one is noticed) from CopyMem and SetBarAttributes; there is
// no option ROM (RomSize 0).
//
// Failures the board sets per instance (PciIoFault) answer a call with
// their status before it acts, so drivers can take their error roads.

#pragma once

#include <Protocol/DevicePath.h>
#include <Protocol/PciIo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Host/Devices/Pci/PciSegment.h"
#include "Host/DxeCore/DxeCore.h"

namespace host::board {

enum class PciIoCall : uint8_t {
  kPollMem,
  kPollIo,
  kMemRead,
  kMemWrite,
  kIoRead,
  kIoWrite,
  kPciRead,
  kPciWrite,
  kMap,
  kAllocateBuffer,
  kGetLocation,
  kAttributes,
  kGetBarAttributes,
};

// Calls of `call` fail with status: after `skip` matching calls, `count`
// of them (0: every one from then on).
struct PciIoFault {
  PciIoCall call = PciIoCall::kPciRead;
  EFI_STATUS status = EFI_DEVICE_ERROR;
  uint32_t skip = 0;
  uint32_t count = 1;
};

class PciIoInstance {
 public:
  // Installs the instance of `function`, reached from the root bus by
  // `path` (the bridges, then the function: PciSegment::PathTo).
  PciIoInstance(dxe::DxeCore& core, pci::PciFunction& function,
                const std::vector<const pci::PciFunction*>& path, std::vector<PciIoFault> faults);
  ~PciIoInstance();
  PciIoInstance(const PciIoInstance&) = delete;
  PciIoInstance& operator=(const PciIoInstance&) = delete;

  EFI_HANDLE handle() const { return handle_; }
  EFI_PCI_IO_PROTOCOL* protocol() const;
  EFI_DEVICE_PATH_PROTOCOL* device_path() const;
  size_t device_path_size() const { return path_size_; }
  pci::PciFunction& function() const { return function_; }

 private:
  struct Record;
  struct Members;
  friend struct Members;

  static PciIoInstance* From(EFI_PCI_IO_PROTOCOL* protocol);
  // The board's failure for this call, if one is due.
  std::optional<EFI_STATUS> Injected(PciIoCall call);
  void Unsupported(const char* member);
  uint64_t SupportedAttributes() const;

  EFI_STATUS ConfigAccess(bool write, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
                          void* buffer);
  EFI_STATUS BarAccess(bool io, bool write, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT8 bar,
                       UINT64 offset, UINTN count, void* buffer);
  EFI_STATUS Poll(bool io, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT8 bar, UINT64 offset, UINT64 mask,
                  UINT64 value, UINT64 delay, UINT64* result);
  EFI_STATUS Attributes(EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION operation, UINT64 attributes,
                        UINT64* result);
  EFI_STATUS BarAttributes(UINT8 bar, UINT64* supports, void** resources);
  EFI_STATUS AllocateBuffer(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                            void** host_address, UINT64 attributes);

  dxe::DxeCore& core_;
  pci::PciFunction& function_;
  std::vector<PciIoFault> faults_;
  std::vector<uint32_t> fault_hits_;  // matching calls seen, per fault
  uint64_t kept_attributes_ = 0;      // those that are not command register bits
  Record* record_ = nullptr;          // model-owned memory
  uint8_t* path_ = nullptr;           // model-owned memory
  size_t path_size_ = 0;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace host::board
