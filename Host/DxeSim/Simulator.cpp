/*
 * Loads and checks a board, then boots its driver images one boot at a time and records what
 * happened. Run carries the kind of reset from one boot to the next and hands each outcome to the
 * caller before dropping its files. RunBoot dispatches the images, connects controllers and
 * signals the closing events; a BootEnded exception from any of these steps cuts the boot short,
 * and the collecting after it runs either way. That collecting has a fixed order: the core's
 * tables, then the release of the core, then the faults, then the board's own record.
 */
#include "Host/DxeSim/Simulator.h"

#include <Guid/EventGroup.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

#include "Host/Board/PartsTable.h"
#include "Host/DxeCore/DxeCore.h"
#include "Host/DxeSim/Deliverables.h"
#include "Host/DxeSim/DevicePathText.h"
#include "Host/DxeSim/GuidNames.h"

namespace host::sim {
namespace {

namespace fs = std::filesystem;

// These texts are compared as well as printed: Run and the summary look for "ResetSystem", so
// another spelling here would end each run after its first boot.
const char* EndName(BootEndReason reason) {
  switch (reason) {
    case BootEndReason::kDeadLoop: return "dead loop";
    case BootEndReason::kResetSystem: return "ResetSystem";
    case BootEndReason::kHang: return "hang";
  }
  return "ended";
}

// The DXE core's own outputs: the console, the ACPI tables as installed
// (acpi/<SIGNATURE>.dat, a second table of one signature <SIGNATURE>2.dat)
// and the SMBIOS table.
void CollectCoreOutputs(dxe::DxeCore& core, BootOutcome& outcome) {
  outcome.files.Add("console.txt", core.console().TranscriptText());
  std::map<std::string, int> seen;
  for (const auto& table : core.acpi().Tables()) {
    std::string signature = table.SignatureText();
    // Two tables signed SSDT become acpi/SSDT.dat and acpi/SSDT2.dat, so the second does not take
    // the first one's name; acpi_tables lists both under the plain signature.
    int n = ++seen[signature];
    outcome.acpi_tables.emplace_back(signature, table.bytes.size());
    outcome.files.Add("acpi/" + signature + (n > 1 ? std::to_string(n) : "") + ".dat", table.bytes);
  }
  outcome.files.AddFolder("acpi");
  std::vector<uint8_t> smbios = core.smbios().Blob();
  // The size is taken first, because the move below leaves the vector without its bytes.
  outcome.smbios_bytes = smbios.size();
  outcome.files.Add("smbios.bin", std::move(smbios));
}

// What a boot manager that connects everything does before it boots: every
// handle, oldest first, connected with its children.
void ConnectEveryController(dxe::DxeCore& core) {
  for (EFI_HANDLE handle : core.boot().Handles()) {
    // Connecting one handle can start drivers that remove others, so each is checked again just
    // before use. The status is ignored: a handle that no driver supports is normal.
    if (core.boot().IsHandle(handle)) {
      core.boot().table()->ConnectController(handle, nullptr, nullptr, TRUE);
    }
  }
}

// Every Start and Stop the core made, with the controller as it was then.
void CollectBindingCalls(dxe::DxeCore& core, BootOutcome& outcome) {
  // Holds controllers, not calls: two drivers started on one controller count once, and a later
  // Stop does not take it out. A failed Start adds nothing.
  std::set<EFI_HANDLE> connected;
  for (const auto& call : core.boot().BindingTrace()) {
    BindingCallOutcome entry;
    bool start = call.kind == dxe::BootServices::BindingCall::Kind::kStart;
    entry.call = start ? "Start" : "Stop";
    entry.driver = core.ImageName(call.driver);
    if (!call.controller_path.empty()) {
      entry.device_path = DevicePathText(call.controller_path);
    } else {
      for (const EFI_GUID& guid : call.controller_protocols) {
        std::string name = GuidName(guid);
        entry.protocols.push_back(name.empty() ? dxe::GuidText(guid) : name);
      }
    }
    entry.children = call.children.size();
    entry.status = call.status;
    if (start && call.status == EFI_SUCCESS) connected.insert(call.controller);
    outcome.binding_calls.push_back(std::move(entry));
  }
  outcome.controllers_connected = connected.size();
}

}  // namespace

Simulator::Simulator(SimOptions options)
    : options_(std::move(options)), board_(board::MakeBoardParts()) {
  if (options_.boots < 1) options_.boots = 1;
  board_.Load(options_.board, board::BoardSearch{options_.boards_dir, options_.drivers_dir});
  CheckDrivers();
  // The process id keeps simulators running at the same time in different processes out of each
  // other's scratch files.
  scratch_root_ = fs::temp_directory_path() / ("dxe-sim-" + std::to_string(getpid()));
}

// Each name of the board's list must be a deliverable of the system or an
// image of the images folder (a test image), and be listed once.
void Simulator::CheckDrivers() const {
  const board::BoardInfo& info = board_.info();
  std::set<std::string> seen;
  for (size_t i = 0; i < info.drivers.size(); ++i) {
    const std::string& name = info.drivers[i];
    board::Where where{info.drivers_source, "drivers[" + std::to_string(i) + "]"};
    bool deliverable = std::find(kDeliverables.begin(), kDeliverables.end(), name) != kDeliverables.end();
    // A known deliverable passes even without its .so file and is later reported as "not built".
    // For any other name the image file is the only proof that it exists, so a misspelt name fails
    // here.
    if (!deliverable && !fs::exists(options_.image_dir / (name + ".so"))) {
      where.Fail("\"" + name + "\" is not a driver of this system, nor an image in " +
                 options_.image_dir.string());
    }
    // RunBoot matches images, presence and faults by name, so a name listed twice could not be
    // told apart.
    if (!seen.insert(name).second) where.Fail("\"" + name + "\" is listed twice");
  }
}

Simulator::~Simulator() {
  // The overload with an error code is used because an exception leaving a destructor would end
  // the program.
  std::error_code ignored;
  fs::remove_all(scratch_root_, ignored);
}

std::vector<std::string> Simulator::DispatchOrder() const {
  std::vector<std::string> order = board_.info().drivers;
  if (options_.shuffle_seed) {
    // The generator is seeded anew on each call, so all boots of a run share one order and the
    // same seed repeats it. The standard does not fix how std::shuffle draws, so another standard
    // library may give another order.
    std::mt19937_64 random(*options_.shuffle_seed);
    std::shuffle(order.begin(), order.end(), random);
  }
  return order;
}

void Simulator::Run(const std::function<void(const BootOutcome&)>& after_boot,
                    const std::function<bool()>& stop) {
  board::ResetKind reset = board::ResetKind::kPowerOn;
  for (int number = 1; number <= options_.boots; ++number) {
    // The next push_back may move the elements, so after_boot must not keep the reference it is
    // given. It must also take the files during the call, as they are cleared right after it; the
    // rest of the outcome stays for the report.
    boots_.push_back(RunBoot(number, reset));
    if (after_boot) after_boot(boots_.back());
    boots_.back().files = {};
    if (boots_.back().end != "ResetSystem") break;
    // Asked only after a reset, so a run that came to its own end is not marked as stopped.
    if (stop && stop()) {
      stopped_ = true;
      break;
    }
    reset = boots_.back().next_reset;
  }
  run_files_ = board_.EndRun();
}

BootOutcome Simulator::RunBoot(int number, board::ResetKind reset) {
  BootOutcome outcome;
  outcome.number = number;
  outcome.order = DispatchOrder();

  board_.StartBoot(reset, dxe::CoreOptions{options_.image_dir,
                                           scratch_root_ / ("boot-" + std::to_string(number))});
  Machine& machine = board_.machine();
  dxe::DxeCore& core = board_.core();

  // Dispatch, connecting every controller, then the end of DXE, ReadyToBoot
  // and ExitBootServices. A reset, a dead loop or a hang ends the boot
  // wherever it happens.
  std::map<std::string, bool> present;
  // Looked up once before anything runs, so that dispatch and the report below agree on which
  // images are there.
  for (const std::string& name : outcome.order) {
    present[name] = fs::exists(options_.image_dir / (name + ".so"));
  }
  try {
    for (const std::string& name : outcome.order) {
      if (present[name]) core.Dispatch(name);
    }
    ConnectEveryController(core);
    core.boot().SignalEventGroup(gEfiEndOfDxeEventGroupGuid);
    core.boot().SignalEventGroup(gEfiEventReadyToBootGuid);
    core.boot().ExitBootServices(core.image_handle());
    outcome.end = "ExitBootServices";
  } catch (const BootEnded& ended) {
    outcome.end = EndName(ended.reason);
    outcome.end_detail = ended.detail;
    if (const auto& reset_record = core.runtime().last_reset()) {
      outcome.reset_type = dxe::ResetTypeName(reset_record->type);
      // Only a warm reset keeps its kind; each other type, shutdown included, starts the next boot
      // as a cold one.
      outcome.next_reset = reset_record->type == EfiResetWarm ? board::ResetKind::kWarm
                                                              : board::ResetKind::kCold;
    }
  }
  outcome.virtual_ns = machine.clock().Now();

  // What each image did, in dispatch order.
  std::vector<dxe::ImageInfo> loaded = core.images().List();
  for (const dxe::ImageInfo& info : loaded) {
    // The innermost image still in its entry when the boot ended.
    if (info.state == dxe::ImageState::kEndedBoot) outcome.end_image = info.name;
  }
  const auto& held_at_exit = core.boot().HeldAtExitBootServices();
  std::vector<dxe::BootServices::InstalledProtocol> installed = core.boot().Installed();
  for (const std::string& name : outcome.order) {
    ImageOutcome image;
    image.name = name;
    image.present = present[name];
    auto info = std::find_if(loaded.begin(), loaded.end(),
                             [&](const dxe::ImageInfo& i) { return i.name == name; });
    if (info != loaded.end()) {
      image.state = dxe::ImageStateName(info->state);
      image.entry_status = info->entry_status;
      image.entry_ns = info->entry_ns;
      for (const auto& p : installed) {
        if (p.installer == info->id) image.protocols.push_back({p.protocol, GuidName(p.protocol)});
      }
      auto held = held_at_exit.find(info->id);
      if (held != held_at_exit.end()) {
        for (const auto& h : held->second) {
          image.held_at_exit.push_back({h.address, h.size, static_cast<uint32_t>(h.type), h.pages});
        }
      }
    } else {
      // When the first of three built images resets the machine, the other two were not loaded and
      // get "not dispatched".
      image.state = image.present ? "not dispatched" : "not built";
    }
    outcome.images.push_back(std::move(image));
  }

  // The core's outputs are read before it goes, since its tables die with
  // it; its faults after, since letting go of it may record some.
  CollectCoreOutputs(core, outcome);
  CollectBindingCalls(core, outcome);
  board_.ReleaseCore();
  for (const Fault& fault : machine.faults().All()) {
    // A fault whose image name matches none in the dispatch order goes to the core's list, so no
    // fault is lost.
    auto image = std::find_if(outcome.images.begin(), outcome.images.end(),
                              [&](const ImageOutcome& i) { return i.name == fault.image; });
    if (image != outcome.images.end()) {
      image->faults.push_back(fault);
    } else {
      outcome.core_faults.push_back(fault);
    }
  }
  board::BootRecord record = board_.EndBoot();
  for (board::OutputFile& file : record.files.files()) outcome.files.files().push_back(std::move(file));
  outcome.report = std::move(record.report);
  return outcome;
}

}  // namespace host::sim
