#include "Host/DxeSim/Report.h"

#include <Library/PrintLib.h>

#include <cstdio>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "Host/DxeCore/Runtime/VariableStore.h"

namespace host::sim {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The status as the firmware's own log prints it ("Invalid Parameter").
std::string StatusName(EFI_STATUS status) {
  CHAR8 text[64];
  AsciiSPrint(text, sizeof(text), "%r", status);
  return text;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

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
  if (image.state == "not built" || image.state == "not dispatched") return j;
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
  Json faults = Json::array();
  for (const Fault& f : boot.core_faults) faults.push_back(FaultJson(f));
  j["coreFaults"] = faults;
  Json tables = Json::array();
  for (const auto& [signature, bytes] : boot.acpi_tables) {
    tables.push_back(Json{{"signature", signature}, {"length", bytes.size()}});
  }
  j["acpiTables"] = tables;
  j["smbiosBytes"] = boot.smbios.size();
  j["ipmiExchanges"] = boot.ipmi_exchanges;
  j["smcCalls"] = boot.smc_calls;
  return j;
}

void WriteFile(const fs::path& path, const void* data, size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, text.data(), text.size());
}

// One boot's tables and store under dir: acpi/<SIGNATURE>.dat (a second
// table of one signature is <SIGNATURE>2.dat, and so on), smbios.bin,
// variables.txt and variables.bin, console.txt, cpld.txt and smc.txt.
void WriteBootFiles(const BootOutcome& boot, const fs::path& dir) {
  std::error_code ignored;
  fs::remove_all(dir / "acpi", ignored);
  fs::create_directories(dir / "acpi");
  std::map<std::string, int> seen;
  for (const auto& [signature, bytes] : boot.acpi_tables) {
    int n = ++seen[signature];
    std::string name = signature + (n > 1 ? std::to_string(n) : "") + ".dat";
    WriteFile(dir / "acpi" / name, bytes.data(), bytes.size());
  }
  WriteFile(dir / "smbios.bin", boot.smbios.data(), boot.smbios.size());
  WriteText(dir / "variables.txt", boot.variables_text);
  WriteFile(dir / "variables.bin", boot.variables_raw.data(), boot.variables_raw.size());
  WriteText(dir / "console.txt", boot.console);
  WriteText(dir / "cpld.txt", boot.cpld);
  WriteText(dir / "smc.txt", boot.smc);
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
  return j.dump(2) + "\n";
}

void WriteOutputs(const Simulator& simulator, const fs::path& out_dir) {
  fs::create_directories(out_dir);
  const auto& boots = simulator.boots();
  std::string serial;
  for (const BootOutcome& boot : boots) serial += boot.serial;
  WriteText(out_dir / "serial.log", serial);
  WriteText(out_dir / "report.json", ReportJson(simulator));
  std::error_code ignored;
  fs::remove_all(out_dir / "bmc", ignored);
  for (const BmcOutputFile& output : simulator.bmc().Outputs()) {
    fs::path path = out_dir / "bmc" / output.path;
    if (output.is_folder) {
      fs::create_directories(path);
    } else {
      WriteFile(path, output.bytes.data(), output.bytes.size());
    }
  }
  fs::remove_all(out_dir / "i2c", ignored);
  for (const I2cDevice& device : simulator.i2c_devices()) {
    if (device.eeprom == nullptr) continue;
    char name[32];
    std::snprintf(name, sizeof(name), "%u.%u.0x%02X.bin", device.socket, device.port, device.address);
    const auto& contents = device.eeprom->contents();
    WriteFile(out_dir / "i2c" / name, contents.data(), contents.size());
  }
  if (boots.empty()) return;
  WriteBootFiles(boots.back(), out_dir);
  // Nothing in DXE writes the flash, so the last boot's image is every
  // boot's: written once, at the top.
  const std::vector<uint8_t>& flash = boots.back().flash;
  if (!flash.empty()) WriteFile(out_dir / "flash.bin", flash.data(), flash.size());
  if (boots.size() > 1) {
    for (const BootOutcome& boot : boots) {
      fs::path dir = out_dir / ("boot-" + std::to_string(boot.number));
      WriteText(dir / "serial.log", boot.serial);
      WriteBootFiles(boot, dir);
    }
  }
}

std::string Summary(const Simulator& simulator) {
  std::string text = "dxe-sim: board " + simulator.board().name + " (" +
                     simulator.board().source + ")\n";
  for (const BootOutcome& boot : simulator.boots()) {
    size_t present = 0;
    size_t faults = boot.core_faults.size();
    std::map<std::string, int> statuses;
    for (const ImageOutcome& image : boot.images) {
      if (!image.present) continue;
      ++present;
      faults += image.faults.size();
      if (image.state == "ended the boot") {
        ++statuses["ended the boot"];
      } else if (image.state != "not dispatched") {
        ++statuses[StatusName(image.entry_status)];
      }
    }
    text += "boot " + std::to_string(boot.number) + ": " + std::to_string(present) + " of " +
            std::to_string(boot.images.size()) + " drivers present";
    if (present < boot.images.size()) {
      text += " (" + std::to_string(boot.images.size() - present) + " not built)";
    }
    text += "\n  entry status:";
    if (statuses.empty()) text += " none ran";
    bool first = true;
    for (const auto& [name, count] : statuses) {
      text += (first ? " " : ", ") + std::to_string(count) + " " + name;
      first = false;
    }
    text += "\n  faults: " + std::to_string(faults) + "\n  ended: " + boot.end;
    if (boot.reset_type) text += " (" + *boot.reset_type + ")";
    if (!boot.end_image.empty()) text += " in " + boot.end_image;
    text += " after " + Seconds(boot.virtual_ns) + " of virtual time\n";
  }
  return text;
}

bool AnyFailure(const Simulator& simulator) {
  for (const BootOutcome& boot : simulator.boots()) {
    if (!boot.core_faults.empty()) return true;
    for (const ImageOutcome& image : boot.images) {
      if (!image.faults.empty()) return true;
      // An image that ended the boot failed only if the boot's end was a
      // fault (a dead loop or a hang records one).
      bool returned = image.state == "started" || image.state == "unloaded";
      if (returned && EFI_ERROR(image.entry_status) && image.entry_status != EFI_UNSUPPORTED) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace host::sim
