/*
 * Publishes a slot-table protocol in a DXE core and answers its calls from the slots and failure
 * rules given at construction. Install comes first: it builds the protocol and the root-port
 * device paths in machine memory and sets installed_, through which the static entry points find
 * their object. List calls run through PcieList or NoList, which ask Injected for a due failure
 * and record the call; UpdateProtocol also notes which members have been replaced. Uninstall frees
 * the memory, while the records stay readable until the object is destroyed.
 */
#include "Host/Board/Mba/MbaInstaller.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host::board {
namespace {

// The PCI root bridge's plug-and-play ID, and the UID step per socket.
constexpr UINT32 kPciRootBridge = 0x0A03;
// Socket 2, for example, has its root bridge at UID 12.
constexpr UINT32 kUidPerSocket = 6;

#pragma pack(1)
// Packed because a device path is walked by node lengths, so the nodes must follow each other
// without gaps: 12 + 6 + 4 = 22 bytes.
struct RootPortPathNodes {
  ACPI_HID_DEVICE_PATH root;
  PCI_DEVICE_PATH port;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack()
static_assert(sizeof(RootPortPathNodes) == 22);

// The length field is two separate bytes, low byte first; a 12-byte node gets 0x0C, 0x00.
template <typename Node>
void SetHeader(Node& node, UINT8 type, UINT8 sub_type) {
  node.Header.Type = type;
  node.Header.SubType = sub_type;
  node.Header.Length[0] = static_cast<UINT8>(sizeof(Node));
  node.Header.Length[1] = static_cast<UINT8>(sizeof(Node) >> 8);
}

// Splits an index made as socket x 20 + port: 45 gives socket 2, so UID 12, and device 5.
RootPortPathNodes PathOf(unsigned port_index) {
  RootPortPathNodes path{};
  SetHeader(path.root, ACPI_DEVICE_PATH, ACPI_DP);
  path.root.HID = EISA_PNP_ID(kPciRootBridge);
  path.root.UID = kUidPerSocket * (port_index / MbaInstaller::kRootPortsPerSocket);
  SetHeader(path.port, HARDWARE_DEVICE_PATH, HW_PCI_DP);
  path.port.Device = static_cast<UINT8>(port_index % MbaInstaller::kRootPortsPerSocket);
  path.port.Function = 0;
  path.end = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}};
  return path;
}

}  // namespace

MbaInstaller* MbaInstaller::installed_ = nullptr;

// These names are also the ones MbaPart::LoadFault accepts for a fault's member, so the two lists
// must change together.
const char* MbaInstaller::MemberName(Member member) {
  switch (member) {
    case Member::kUpdate: return "updateProtocol";
    case Member::kPcieSlots: return "pcieSlotList";
    case Member::kInstallerPcieSlots: return "installerPcieSlotList";
    case Member::kNvmeSlots: return "nvmeSlotList";
    case Member::kOcpSlots: return "ocpSlotList";
    case Member::kLabels: return "labelList";
  }
  return "?";
}

MbaInstaller::MbaInstaller(std::vector<Slot> pcie_slots, bool caller_frees, std::vector<Failure> failures)
    : slots_(std::move(pcie_slots)), caller_frees_(caller_frees) {
  // Each rule starts with both its counters at 0.
  for (Failure& failure : failures) rules_.push_back({failure});
}

// Clears only the static pointer; the machine memory is given back by Uninstall, which must have
// run before.
MbaInstaller::~MbaInstaller() {
  if (installed_ == this) installed_ = nullptr;
}

// Returns zeroed memory or throws, so callers need no null check. It does not add the block to
// kept_; a caller that wants it freed with the lists does that itself.
void* MbaInstaller::Keep(size_t size, const char* tag) {
  void* memory = core_->machine().memory().Allocate(size, 8, ~uint64_t{0}, dxe::kCoreImage, tag);
  if (memory == nullptr) throw std::runtime_error(std::string("slot-table protocol model: no memory for ") + tag);
  std::memset(memory, 0, size);
  return memory;
}

void MbaInstaller::Install(dxe::DxeCore& core) {
  // The list members carry no instance, so a second installer would receive the calls meant for
  // the first.
  if (installed_ != nullptr && installed_ != this) {
    throw std::logic_error("slot-table protocol model: another one is installed");
  }
  core_ = &core;
  protocol_ = static_cast<MBA_PROTOCOL*>(Keep(sizeof(MBA_PROTOCOL), "slot-table protocol"));
  protocol_->UpdateProtocol = &MbaInstaller::UpdateProtocol;
  protocol_->GetPcieSlotList = &MbaInstaller::GetPcieSlotList;
  protocol_->GetInstallerPcieSlotList = &MbaInstaller::GetInstallerPcieSlotList;
  protocol_->GetNvmeSlotList = &MbaInstaller::GetNvmeSlotList;
  protocol_->GetOcpSlotList = &MbaInstaller::GetOcpSlotList;
  protocol_->GetSilkLabelList = &MbaInstaller::GetSilkLabelList;
  // One block for all 80 paths, with path i at byte i x 22; RootPortPath relies on the same step.
  paths_ = static_cast<uint8_t*>(Keep(kPortIndexes * sizeof(RootPortPathNodes), "root-port device paths"));
  for (unsigned i = 0; i < kPortIndexes; ++i) {
    RootPortPathNodes path = PathOf(i);
    std::memcpy(paths_ + i * sizeof(RootPortPathNodes), &path, sizeof(path));
  }
  // A null handle makes the core create a new one.
  handle_ = nullptr;
  if (EFI_ERROR(core.boot().InstallProtocol(&handle_, gMbaProtocolGuid, protocol_, dxe::kCoreImage))) {
    throw std::runtime_error("slot-table protocol model: the protocol could not be installed");
  }
  // Set only once everything has succeeded, so a failed installation does not make this object the
  // target of the static members.
  installed_ = this;
}

void MbaInstaller::Uninstall() {
  // Makes a call before Install, or a second Uninstall, do nothing.
  if (core_ == nullptr) return;
  // After ExitBootServices the protocol database is closed; the memory
  // goes with the boot.
  if (!core_->BootServicesEnded()) core_->boot().UninstallProtocol(handle_, gMbaProtocolGuid, protocol_);
  // The lists go together with the paths their entries point to, so no RootPort may be followed
  // after this.
  for (void* table : kept_) core_->machine().memory().Free(table, "slot-table protocol");
  core_->machine().memory().Free(paths_, "slot-table protocol");
  core_->machine().memory().Free(protocol_, "slot-table protocol");
  kept_.clear();
  paths_ = nullptr;
  protocol_ = nullptr;
  handle_ = nullptr;
  core_ = nullptr;
  if (installed_ == this) installed_ = nullptr;
}

const EFI_DEVICE_PATH_PROTOCOL* MbaInstaller::RootPortPath(unsigned port_index) const {
  if (paths_ == nullptr || port_index >= kPortIndexes) return nullptr;
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(paths_ + port_index * sizeof(RootPortPathNodes));
}

// Every matching rule counts the call, even when an earlier rule has already supplied the status;
// the first due rule decides the answer. With skip 1 and count 2, call 1 passes, calls 2 and 3
// fail, and call 4 passes again.
std::optional<EFI_STATUS> MbaInstaller::Injected(Member member, uint8_t socket) {
  std::optional<EFI_STATUS> status;
  for (Rule& rule : rules_) {
    const Failure& f = rule.failure;
    // A rule without a socket matches all sockets.
    if (f.member != member || (f.socket && *f.socket != socket)) continue;
    ++rule.seen;
    // seen counts matching calls and acted the failures due; a count of 0 removes the upper limit.
    if (rule.seen <= f.skip || (f.count != 0 && rule.acted >= f.count)) continue;
    ++rule.acted;
    if (!status) status = f.status;
  }
  return status;
}

EFI_STATUS MbaInstaller::PcieList(Member member, UINT8 socket, MBA_SLOT_ENTRY** table, UINT8* count,
                                  BOOLEAN* caller_frees) {
  Call call{member, socket};
  // Each return below goes through here, so refused and failed calls are recorded as well, with
  // entries left at 0.
  auto done = [&](EFI_STATUS status) {
    call.status = status;
    calls_.push_back(call);
    return status;
  };
  // Tested before the rules, so a call with a null output uses up no skip or count.
  if (table == nullptr || count == nullptr || caller_frees == nullptr) return done(EFI_INVALID_PARAMETER);
  if (std::optional<EFI_STATUS> failure = Injected(member, socket)) return done(*failure);
  std::vector<MBA_SLOT_ENTRY> entries;
  for (const Slot& slot : slots_) {
    if (slot.socket != socket) continue;
    MBA_SLOT_ENTRY entry{};
    entry.SlotId = slot.slot_id;
    entry.Socket = slot.socket;
    entry.SlotType = slot.slot_type;
    entry.SlotDataBusWidth = slot.bus_width;
    // Socket 1 with root port 3 points at path 23. The cast is needed because the entry's field is
    // not const; the path is shared by all lists and is not the caller's to change or free.
    entry.RootPort = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(
        RootPortPath(unsigned{slot.socket} * kRootPortsPerSocket + slot.root_port));
    entries.push_back(entry);
  }
  if (entries.empty()) return done(EFI_NOT_FOUND);
  size_t size = entries.size() * sizeof(MBA_SLOT_ENTRY);
  void* memory = nullptr;
  if (caller_frees_) {
    // Through the boot services, so that the pool is the calling image's.
    EFI_STATUS status = core_->system_table()->BootServices->AllocatePool(EfiBootServicesData, size, &memory);
    if (EFI_ERROR(status)) return done(status);
  } else {
    memory = Keep(size, "slot-table protocol list");
    // Remembered so that Uninstall can free it, since the caller is told not to.
    kept_.push_back(memory);
  }
  // The outputs are written only from here on, so every failure above leaves them untouched.
  std::memcpy(memory, entries.data(), size);
  *table = static_cast<MBA_SLOT_ENTRY*>(memory);
  *count = static_cast<UINT8>(entries.size());
  *caller_frees = caller_frees_ ? TRUE : FALSE;
  call.entries = *count;
  call.caller_frees = caller_frees_;
  return done(EFI_SUCCESS);
}

// Answers EFI_UNSUPPORTED unless a rule is due, and records the call either way.
EFI_STATUS MbaInstaller::NoList(Member member, UINT8 socket) {
  EFI_STATUS status = Injected(member, socket).value_or(EFI_UNSUPPORTED);
  calls_.push_back({member, socket, status});
  return status;
}

EFI_STATUS EFIAPI MbaInstaller::UpdateProtocol(IN MBA_PROTOCOL* This) {
  MbaInstaller* self = installed_;
  if (self == nullptr) return EFI_NOT_READY;
  // The instance is checked first, so a call with a wrong one is recorded but does not advance any
  // rule.
  EFI_STATUS status = This != self->protocol_ ? EFI_INVALID_PARAMETER
                                              : self->Injected(Member::kUpdate, 0).value_or(EFI_SUCCESS);
  self->calls_.push_back({Member::kUpdate, 0, status});
  // Only an accepted update is noted. A member counts as replaced when its pointer is no longer
  // the installer's own function; if none is, an empty list is stored, which keeps one entry per
  // accepted call.
  if (status == EFI_SUCCESS) {
    const MBA_PROTOCOL& p = *self->protocol_;
    std::vector<Member> replaced;
    if (p.GetPcieSlotList != &MbaInstaller::GetPcieSlotList) replaced.push_back(Member::kPcieSlots);
    if (p.GetInstallerPcieSlotList != &MbaInstaller::GetInstallerPcieSlotList) {
      replaced.push_back(Member::kInstallerPcieSlots);
    }
    if (p.GetNvmeSlotList != &MbaInstaller::GetNvmeSlotList) replaced.push_back(Member::kNvmeSlots);
    if (p.GetOcpSlotList != &MbaInstaller::GetOcpSlotList) replaced.push_back(Member::kOcpSlots);
    if (p.GetSilkLabelList != &MbaInstaller::GetSilkLabelList) replaced.push_back(Member::kLabels);
    self->updates_.push_back(std::move(replaced));
  }
  return status;
}

EFI_STATUS EFIAPI MbaInstaller::GetPcieSlotList(IN UINT8 Socket, OUT MBA_SLOT_ENTRY** Table, OUT UINT8* Count,
                                                OUT BOOLEAN* CallerMustFree) {
  if (installed_ == nullptr) return EFI_NOT_READY;
  // Gives the same list as GetInstallerPcieSlotList; the separate member value keeps their records
  // and failure rules apart.
  return installed_->PcieList(Member::kPcieSlots, Socket, Table, Count, CallerMustFree);
}

EFI_STATUS EFIAPI MbaInstaller::GetInstallerPcieSlotList(IN UINT8 Socket, OUT MBA_SLOT_ENTRY** Table,
                                                         OUT UINT8* Count, OUT BOOLEAN* CallerMustFree) {
  if (installed_ == nullptr) return EFI_NOT_READY;
  return installed_->PcieList(Member::kInstallerPcieSlots, Socket, Table, Count, CallerMustFree);
}

EFI_STATUS EFIAPI MbaInstaller::GetNvmeSlotList(IN UINT8 Socket, OUT MBA_SLOT_ENTRY**, OUT UINT8*, OUT BOOLEAN*) {
  if (installed_ == nullptr) return EFI_NOT_READY;
  return installed_->NoList(Member::kNvmeSlots, Socket);
}

EFI_STATUS EFIAPI MbaInstaller::GetOcpSlotList(IN UINT8 Socket, OUT MBA_SLOT_ENTRY**, OUT UINT8*, OUT BOOLEAN*) {
  if (installed_ == nullptr) return EFI_NOT_READY;
  return installed_->NoList(Member::kOcpSlots, Socket);
}

EFI_STATUS EFIAPI MbaInstaller::GetSilkLabelList(OUT UINT8*, OUT MBA_LABEL_LIST_ENTRY**) {
  if (installed_ == nullptr) return EFI_NOT_READY;
  // There is no socket argument, so 0 is used, and a rule bound to another socket never matches
  // this call.
  return installed_->NoList(Member::kLabels, 0);
}

}  // namespace host::board
