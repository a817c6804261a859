// The platform's slot-table protocol as the board installs it (MbaProtocol,
// <Protocol/MbaProtocol.h>), before the drivers run: its PCIe slot lists,
// per socket, come from the board file.
//
// The installer's members:
//   +0     UpdateProtocol: takes the members as they now stand (records the
//          call and which members were replaced); EFI_INVALID_PARAMETER for
//          another instance
//   +8     the PCIe slot list, until the slot-table filler replaces it: the
//          same list as +0x10
//   +0x10  the installer's own PCIe slot list: the socket's slots from the
//          board, in the board's order; EFI_NOT_FOUND for a socket without
//          slots; EFI_INVALID_PARAMETER for a NULL output
//   +0x18, +0x20  the NVMe and OCP lists: EFI_UNSUPPORTED, the board has
//          none until the filler puts its own
//   +0x28  the NVMe label list: EFI_UNSUPPORTED, likewise
//
// A list the installer hands out is a fresh boot-services pool allocation
// of the calling image with CallerMustFree TRUE, or, when the board says
// the caller does not free, a table the installer keeps (one per socket,
// given back when it is uninstalled) with CallerMustFree FALSE. An entry's
// RootPort points into the installer's table of 80 root-port device paths:
// ACPI(PNP0A03, UID 6 x socket) / PCI(root port, 0) / End.
//
// Failures by rule: a member (for one socket or every one) answers a status
// after `skip` matching calls, for `count` of them (0: every one), leaving
// its outputs untouched. Every call is recorded.
//
// The list members take no instance, so the installer installed in the
// running core is the one they reach (one core runs at a time).

#pragma once

#include <Uefi.h>

#include <Protocol/MbaProtocol.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Host/DxeCore/DxeCore.h"

namespace host::board {

class MbaInstaller {
 public:
  enum class Member : uint8_t { kUpdate, kPcieSlots, kInstallerPcieSlots, kNvmeSlots, kOcpSlots, kLabels };
  static const char* MemberName(Member member);

  struct Slot {
    uint8_t socket = 0;
    uint8_t slot_id = 0;
    uint8_t root_port = 0;  // 0..19 on the socket
    uint8_t slot_type = 1;
    uint8_t bus_width = 0;
  };
  struct Failure {
    Member member = Member::kInstallerPcieSlots;
    std::optional<uint8_t> socket;  // every socket when empty
    EFI_STATUS status = EFI_DEVICE_ERROR;
    uint32_t skip = 0;
    uint32_t count = 1;  // 0: every matching call
  };
  struct Call {
    Member member;
    uint8_t socket = 0;  // the list members
    EFI_STATUS status = EFI_SUCCESS;
    uint8_t entries = 0;
    bool caller_frees = false;
  };

  static constexpr unsigned kRootPortsPerSocket = 20;
  static constexpr unsigned kPortIndexes = 80;

  MbaInstaller(std::vector<Slot> pcie_slots, bool caller_frees, std::vector<Failure> failures);
  ~MbaInstaller();
  MbaInstaller(const MbaInstaller&) = delete;
  MbaInstaller& operator=(const MbaInstaller&) = delete;

  // Installs the protocol on a new handle of core; Uninstall takes it out
  // again and gives back what the installer kept (before the core goes).
  void Install(dxe::DxeCore& core);
  void Uninstall();
  MBA_PROTOCOL* protocol() const { return protocol_; }
  // Where RootPort of the entries of port index points.
  const EFI_DEVICE_PATH_PROTOCOL* RootPortPath(unsigned port_index) const;

  const std::vector<Call>& calls() const { return calls_; }
  // The members found replaced at each UpdateProtocol call.
  const std::vector<std::vector<Member>>& updates() const { return updates_; }

 private:
  static EFI_STATUS EFIAPI UpdateProtocol(IN MBA_PROTOCOL* This);
  static EFI_STATUS EFIAPI GetPcieSlotList(IN UINT8 Socket, OUT MBA_SLOT_ENTRY** Table, OUT UINT8* Count,
                                           OUT BOOLEAN* CallerMustFree);
  static EFI_STATUS EFIAPI GetInstallerPcieSlotList(IN UINT8 Socket, OUT MBA_SLOT_ENTRY** Table,
                                                    OUT UINT8* Count, OUT BOOLEAN* CallerMustFree);
  static EFI_STATUS EFIAPI GetNvmeSlotList(IN UINT8 Socket, OUT MBA_SLOT_ENTRY** Table, OUT UINT8* Count,
                                           OUT BOOLEAN* CallerMustFree);
  static EFI_STATUS EFIAPI GetOcpSlotList(IN UINT8 Socket, OUT MBA_SLOT_ENTRY** Table, OUT UINT8* Count,
                                          OUT BOOLEAN* CallerMustFree);
  static EFI_STATUS EFIAPI GetSilkLabelList(OUT UINT8* Count, OUT MBA_LABEL_LIST_ENTRY** List);

  EFI_STATUS PcieList(Member member, UINT8 socket, MBA_SLOT_ENTRY** table, UINT8* count, BOOLEAN* caller_frees);
  EFI_STATUS NoList(Member member, UINT8 socket);
  // The status an injected failure answers for this call, if one is due.
  std::optional<EFI_STATUS> Injected(Member member, uint8_t socket);
  void* Keep(size_t size, const char* tag);

  std::vector<Slot> slots_;
  bool caller_frees_;
  struct Rule {
    Failure failure;
    uint32_t seen = 0;
    uint32_t acted = 0;
  };
  std::vector<Rule> rules_;
  std::vector<Call> calls_;
  std::vector<std::vector<Member>> updates_;

  dxe::DxeCore* core_ = nullptr;
  MBA_PROTOCOL* protocol_ = nullptr;  // model-owned memory of the core's machine
  uint8_t* paths_ = nullptr;          // the root-port device paths, likewise
  std::vector<void*> kept_;           // tables the installer keeps
  EFI_HANDLE handle_ = nullptr;

  static MbaInstaller* installed_;
};

}  // namespace host::board
