/*
 * Connects the slot-table protocol model to a board's JSON settings and to the stages of a boot.
 * Load collects slots and failure rules, AttachCore builds an installer from copies of them and
 * installs it, DetachCore uninstalls it, and EndBoot writes its records to the boot report and
 * destroys it. DetachCore has to come before EndBoot, because destroying the installer does not
 * uninstall the protocol.
 */
#include "Host/Board/Mba/MbaPart.h"

#include <Library/PrintLib.h>

namespace host::board {
namespace {

using Member = MbaInstaller::Member;

// PrintLib's %r turns a status into its text, cut to the buffer if it were longer.
std::string StatusName(EFI_STATUS status) {
  CHAR8 text[64];
  AsciiSPrint(text, sizeof(text), "%r", status);
  return text;
}

}  // namespace

// A missing "installed" or "callerFrees" leaves the current value alone, while slots and faults
// are added to those already loaded.
void MbaPart::Load(std::string_view, const Json& value, const Where& where) {
  CheckKeys(value, where, {"installed", "pcieSlots", "callerFrees", "faults"});
  if (value.contains("installed")) installed_ = Bool(value["installed"], where.At("installed"));
  if (value.contains("callerFrees")) caller_frees_ = Bool(value["callerFrees"], where.At("callerFrees"));
  const Json& slots = List(value, "pcieSlots", where);
  for (size_t i = 0; i < slots.size(); ++i) LoadSlot(slots[i], where.At("pcieSlots").At(i));
  const Json& faults = List(value, "faults", where);
  for (size_t i = 0; i < faults.size(); ++i) LoadFault(faults[i], where.At("faults").At(i));
}

void MbaPart::LoadSlot(const Json& s, const Where& w) {
  CheckKeys(s, w, {"socket", "slot", "rootPort", "slotType", "busWidth"});
  MbaInstaller::Slot slot;
  slot.socket = Narrow<uint8_t>(s.value("socket", Json(0)), w.At("socket"));
  // With sockets to 3 and ports to 19 the highest path index is 3 x 20 + 19 = 79, the last of the
  // installer's 80 paths.
  if (slot.socket > 3) w.At("socket").Fail("is 0 to 3");
  // The slot and root port have no default here, unlike the socket: a missing key is passed on as
  // a null value.
  slot.slot_id = Narrow<uint8_t>(s.value("slot", Json()), w.At("slot"));
  slot.root_port = Narrow<uint8_t>(s.value("rootPort", Json()), w.At("rootPort"));
  if (slot.root_port >= MbaInstaller::kRootPortsPerSocket) w.At("rootPort").Fail("is 0 to 19");
  if (s.contains("slotType")) slot.slot_type = Narrow<uint8_t>(s["slotType"], w.At("slotType"));
  if (s.contains("busWidth")) slot.bus_width = Narrow<uint8_t>(s["busWidth"], w.At("busWidth"));
  // A repeated socket and slot number replaces the earlier entry whole and in its place, so a
  // later setting can override a slot without changing the list's order.
  for (MbaInstaller::Slot& earlier : slots_) {
    if (earlier.socket == slot.socket && earlier.slot_id == slot.slot_id) {
      earlier = slot;
      return;
    }
  }
  slots_.push_back(slot);
}

void MbaPart::LoadFault(const Json& f, const Where& w) {
  CheckKeys(f, w, {"member", "socket", "status", "skip", "count"});
  // Keys left out keep the defaults of Failure: every socket, EFI_DEVICE_ERROR, no calls skipped,
  // one failure.
  MbaInstaller::Failure failure;
  failure.member = Choice<Member>(f.value("member", Json()), w.At("member"),
                                  {{"updateProtocol", Member::kUpdate},
                                   {"pcieSlotList", Member::kPcieSlots},
                                   {"installerPcieSlotList", Member::kInstallerPcieSlots},
                                   {"nvmeSlotList", Member::kNvmeSlots},
                                   {"ocpSlotList", Member::kOcpSlots},
                                   {"labelList", Member::kLabels}});
  if (f.contains("socket")) failure.socket = Narrow<uint8_t>(f["socket"], w.At("socket"));
  if (f.contains("status")) {
    failure.status = Choice<EFI_STATUS>(f["status"], w.At("status"),
                                        {{"deviceError", EFI_DEVICE_ERROR},
                                         {"notFound", EFI_NOT_FOUND},
                                         {"unsupported", EFI_UNSUPPORTED},
                                         {"outOfResources", EFI_OUT_OF_RESOURCES},
                                         {"notReady", EFI_NOT_READY}});
  }
  if (f.contains("skip")) failure.skip = Narrow<uint32_t>(f["skip"], w.At("skip"));
  if (f.contains("count")) failure.count = Narrow<uint32_t>(f["count"], w.At("count"));
  faults_.push_back(failure);
}

void MbaPart::AttachCore(Boot& boot) {
  if (!installed_) return;
  // A new installer for each core, so the rules' counters and the call records start afresh.
  installer_ = std::make_unique<MbaInstaller>(slots_, caller_frees_, faults_);
  installer_->Install(*boot.core);
}

void MbaPart::DetachCore(Boot&) {
  // The installer is kept, since EndBoot still reads its records.
  if (installer_) installer_->Uninstall();
}

void MbaPart::EndBoot(Boot&, BootRecord& record) {
  // Without an installer the report gets no "mba" section at all.
  if (!installer_) return;
  nlohmann::ordered_json calls = nlohmann::ordered_json::array();
  for (const MbaInstaller::Call& call : installer_->calls()) {
    nlohmann::ordered_json c = {{"member", MbaInstaller::MemberName(call.member)}};
    // These two members take no socket, and the recorded 0 would be misleading.
    if (call.member != Member::kUpdate && call.member != Member::kLabels) c["socket"] = call.socket;
    c["status"] = StatusName(call.status);
    // Only a list call that succeeded has a count and an ownership flag to show.
    if (call.status == EFI_SUCCESS && call.member != Member::kUpdate) {
      c["entries"] = call.entries;
      c["callerFrees"] = call.caller_frees;
    }
    calls.push_back(std::move(c));
  }
  nlohmann::ordered_json updates = nlohmann::ordered_json::array();
  // One element per accepted update, with an empty "replaced" list when nothing had changed.
  for (const std::vector<Member>& replaced : installer_->updates()) {
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (Member member : replaced) names.push_back(MbaInstaller::MemberName(member));
    updates.push_back({{"replaced", names}});
  }
  record.report["mba"] = {{"calls", calls}, {"updates", updates}};
  installer_.reset();
}

}  // namespace host::board
