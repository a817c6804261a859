/*
 * Turns the boot outcomes a Simulator has gathered into JSON text, a short plain summary and the
 * reasons to fail a strict run. The JSON is built from the inside out: faults go into images,
 * images and driver binding calls into a boot, boots into the report. The functions only read the
 * simulator, so once Run has returned they can be called in any order. The state and end texts of
 * the outcomes decide which fields and counts apply, so a text changed where it is set must change
 * in the comparisons here too.
 */
#include "Host/DxeSim/Report.h"

#include <Library/PrintLib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "Host/DxeCore/Runtime/VariableStore.h"

namespace host::sim {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The status as the firmware's own log prints it ("Invalid Parameter").
std::string StatusName(EFI_STATUS status) {
  // PrintLib's %r writes the status text, or hex digits for a status it has no name for; a result
  // longer than the buffer is cut short.
  CHAR8 text[64];
  AsciiSPrint(text, sizeof(text), "%r", status);
  return text;
}

// Written as text because a JSON reader that holds numbers as doubles would lose digits above
// 2^53. The longest result, 0x and 16 digits, fits the buffer.
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// 1500000000 ns gives "1.500000 s"; anything finer than a microsecond is rounded.
std::string Seconds(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.6f s", static_cast<double>(ns) / 1e9);
  return text;
}

Json FaultJson(const Fault& fault) {
  Json j;
  j["kind"] = FaultKindName(fault.kind);
  if (!fault.source.empty()) j["source"] = fault.source;
  if (!fault.detail.empty()) j["detail"] = fault.detail;
  // A width of zero means there is no full access to show: the address alone is kept if it is not
  // zero, and otherwise neither key appears. The time is written in each case.
  if (fault.access.width != 0) {
    j["access"] = Json{{"address", Hex(fault.access.address)},
                       {"width", fault.access.width},
                       {"direction", fault.access.kind == AccessKind::kRead ? "read" : "write"},
                       {"value", Hex(fault.access.value)}};
  } else if (fault.access.address != 0) {
    j["address"] = Hex(fault.access.address);
  }
  j["timeNs"] = fault.access.time_ns;
  j["text"] = Describe(fault);
  return j;
}

Json ImageJson(const ImageOutcome& image) {
  Json j;
  j["name"] = image.name;
  j["present"] = image.present;
  j["state"] = image.state;
  // An image whose entry was not run has just the three keys above, so a reader must not expect a
  // status, protocols or faults here.
  if (image.state == "not built" || image.state == "not dispatched") return j;
  // An image that ended the boot did not return from its entry, so it has no status to give; the
  // keys after this one are still written.
  if (image.state != "ended the boot") {
    j["entryStatus"] = StatusName(image.entry_status);
    j["entryStatusValue"] = Hex(image.entry_status);
  }
  j["virtualTimeNs"] = image.entry_ns;
  Json protocols = Json::array();
  for (const auto& p : image.protocols) {
    Json entry{{"guid", dxe::GuidText(p.guid)}};
    if (!p.name.empty()) entry["name"] = p.name;
    protocols.push_back(entry);
  }
  j["protocols"] = protocols;
  Json faults = Json::array();
  for (const Fault& f : image.faults) faults.push_back(FaultJson(f));
  j["faults"] = faults;
  uint64_t bytes = 0;
  Json held = Json::array();
  for (const auto& h : image.held_at_exit) {
    bytes += h.size;
    held.push_back(Json{{"address", Hex(h.address)},
                        {"size", h.size},
                        {"memoryType", h.type},
                        {"kind", h.pages ? "pages" : "pool"}});
  }
  j["heldAtExitBootServices"] = Json{{"bytes", bytes}, {"allocations", held}};
  return j;
}

Json BindingCallJson(const BindingCallOutcome& call) {
  Json j{{"call", call.call}, {"driver", call.driver}};
  j["controller"] = call.device_path.empty() ? Json{{"protocols", call.protocols}}
                                             : Json{{"devicePath", call.device_path}};
  if (call.call == "Stop") j["children"] = call.children;
  j["status"] = StatusName(call.status);
  return j;
}

Json BootJson(const BootOutcome& boot) {
  Json j;
  j["boot"] = boot.number;
  j["order"] = boot.order;
  Json end{{"kind", boot.end}};
  if (!boot.end_detail.empty()) end["detail"] = boot.end_detail;
  if (!boot.end_image.empty()) end["image"] = boot.end_image;
  if (boot.reset_type) end["resetType"] = *boot.reset_type;
  j["end"] = end;
  j["virtualTimeNs"] = boot.virtual_ns;
  Json images = Json::array();
  for (const ImageOutcome& image : boot.images) images.push_back(ImageJson(image));
  j["images"] = images;
  Json binding_calls = Json::array();
  for (const BindingCallOutcome& call : boot.binding_calls) {
    binding_calls.push_back(BindingCallJson(call));
  }
  j["driverBinding"] = binding_calls;
  Json faults = Json::array();
  for (const Fault& f : boot.core_faults) faults.push_back(FaultJson(f));
  j["coreFaults"] = faults;
  Json tables = Json::array();
  for (const auto& [signature, length] : boot.acpi_tables) {
    tables.push_back(Json{{"signature", signature}, {"length", length}});
  }
  j["acpiTables"] = tables;
  j["smbiosBytes"] = boot.smbios_bytes;
  // The parts' fields go in at the same level as the ones above. A part using a key such as
  // "images" would replace that value, so the names must stay distinct.
  for (const auto& [key, value] : boot.report.items()) j[key] = value;
  return j;
}

}  // namespace

std::string ReportJson(const Simulator& simulator) {
  Json j;
  j["board"] = Json{{"name", simulator.board().name},
                    {"description", simulator.board().description},
                    {"file", simulator.board().source}};
  j["deliverables"] = simulator.board().drivers.size();
  if (simulator.options().shuffle_seed) j["shuffleSeed"] = *simulator.options().shuffle_seed;
  Json boots = Json::array();
  for (const BootOutcome& boot : simulator.boots()) boots.push_back(BootJson(boot));
  j["boots"] = boots;
  // ordered_json writes keys in the order they were set, so the assignments above fix the layout.
  // dump throws on a string that is not valid UTF-8.
  return j.dump(2) + "\n";
}

namespace {

// An image whose entry returned an error other than EFI_UNSUPPORTED (a
// feature switched off). An image that ended the boot failed only if the
// boot's end was a fault (a dead loop or a hang records one).
bool EntryFailed(const ImageOutcome& image) {
  // In other states there is no returned status to judge. Warnings do not count as failures, since
  // EFI_ERROR tests only the top bit.
  bool returned = image.state == "started" || image.state == "unloaded";
  return returned && EFI_ERROR(image.entry_status) && image.entry_status != EFI_UNSUPPORTED;
}

}  // namespace

std::string Summary(const Simulator& simulator) {
  std::string text = "dxe-sim: board " + simulator.board().name + " (" +
                     simulator.board().source + ")\n";
  if (simulator.options().shuffle_seed) {
    text += "dispatch order shuffled with seed " + std::to_string(*simulator.options().shuffle_seed) + "\n";
  }
  for (const BootOutcome& boot : simulator.boots()) {
    size_t present = 0;
    size_t faults = boot.core_faults.size();
    // Counts by status text. The map sorts them, so the line reads for example "7 Success, 1
    // Unsupported" whatever the dispatch order was.
    std::map<std::string, int> statuses;
    std::string failed;
    for (const ImageOutcome& image : boot.images) {
      if (!image.present) continue;
      ++present;
      faults += image.faults.size();
      // Counted by state, since there is no returned status. An image that was present but not
      // dispatched is left out, so a boot in which no entry ran prints "none ran".
      if (image.state == "ended the boot") {
        ++statuses["ended the boot"];
      } else if (image.state != "not dispatched") {
        ++statuses[StatusName(image.entry_status)];
      }
      if (EntryFailed(image)) {
        failed += (failed.empty() ? "" : ", ") + image.name + " (" + StatusName(image.entry_status) + ")";
      }
    }
    text += "boot " + std::to_string(boot.number) + ": " + std::to_string(present) + " of " +
            std::to_string(boot.images.size()) + " drivers present";
    if (present < boot.images.size()) {
      text += " (" + std::to_string(boot.images.size() - present) + " not built)";
    }
    text += "\n  entries:";
    if (statuses.empty()) text += " none ran";
    bool first = true;
    for (const auto& [name, count] : statuses) {
      text += (first ? " " : ", ") + std::to_string(count) + " " + name;
      first = false;
    }
    if (!failed.empty()) text += "\n  failed: " + failed;
    text += "\n  controllers connected: " + std::to_string(boot.controllers_connected);
    text += "\n  faults: " + std::to_string(faults) + "\n  ended: " + boot.end;
    if (boot.reset_type) text += " (" + *boot.reset_type + ")";
    if (!boot.end_image.empty()) text += " in " + boot.end_image;
    text += " after " + Seconds(boot.virtual_ns) + " of virtual time\n";
  }
  const auto& boots = simulator.boots();
  int allowed = simulator.options().boots;
  if (!boots.empty() && allowed > 1) {
    const BootOutcome& last = boots.back();
    std::string ran = std::to_string(boots.size()) + " of at most " + std::to_string(allowed) + " boots";
    // This case must come first: Run asks stop only after a reset, so a stopped run's last boot
    // also ended in ResetSystem and would otherwise be described as out of boots.
    if (simulator.stopped()) {
      text += "stopped after " + ran + ": told to stop\n";
    } else if (last.end != "ResetSystem" && static_cast<int>(boots.size()) < allowed) {
      text += "ran " + ran + ": boot " + std::to_string(last.number) + " ended without a reset\n";
    } else if (last.end == "ResetSystem") {
      text += "ran " + ran + ": boot " + std::to_string(last.number) + " reset, but --boots allows no more\n";
    }
  }
  return text;
}

std::vector<std::string> StrictFailures(const Simulator& simulator) {
  std::vector<std::string> reasons;
  for (const BootOutcome& boot : simulator.boots()) {
    std::string in_boot = " in boot " + std::to_string(boot.number);
    // A boot's faults make one reason, such as "2 faults in boot 1", while each failed image makes
    // its own, so an image that fails in two boots is listed twice. An image that ended the boot
    // shows up here only through its faults.
    size_t faults = boot.core_faults.size();
    for (const ImageOutcome& image : boot.images) faults += image.faults.size();
    if (faults != 0) reasons.push_back(std::to_string(faults) + (faults == 1 ? " fault" : " faults") + in_boot);
    for (const ImageOutcome& image : boot.images) {
      if (EntryFailed(image)) {
        reasons.push_back(image.name + " returned " + StatusName(image.entry_status) + in_boot);
      }
    }
  }
  return reasons;
}

}  // namespace host::sim
