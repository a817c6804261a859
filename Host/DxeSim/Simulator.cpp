#include "Host/DxeSim/Simulator.h"

#include <Guid/EventGroup.h>
#include <Protocol/LoadedImage.h>

#include <algorithm>
#include <random>
#include <unistd.h>

#include "Host/Board/IpmiProvider.h"
#include "Host/DxeCore/DxeCore.h"
#include "Host/DxeSim/BoardMachine.h"
#include "Host/DxeSim/GuidNames.h"

namespace host::sim {
namespace {

namespace fs = std::filesystem;

dxe::PcdType PcdTypeOf(PcdKind kind) {
  switch (kind) {
    case PcdKind::kUint8: return dxe::PcdType::kUint8;
    case PcdKind::kUint16: return dxe::PcdType::kUint16;
    case PcdKind::kUint32: return dxe::PcdType::kUint32;
    case PcdKind::kUint64: return dxe::PcdType::kUint64;
    case PcdKind::kBool: return dxe::PcdType::kBool;
    case PcdKind::kPointer: return dxe::PcdType::kPointer;
  }
  return dxe::PcdType::kUint8;
}

const char* EndName(BootEndReason reason) {
  switch (reason) {
    case BootEndReason::kDeadLoop: return "dead loop";
    case BootEndReason::kResetSystem: return "ResetSystem";
    case BootEndReason::kHang: return "hang";
  }
  return "ended";
}

}  // namespace

Simulator::Simulator(SimOptions options)
    : options_(std::move(options)), board_(LoadBoard(options_.board, options_.boards_dir)) {
  if (options_.boots < 1) options_.boots = 1;
  scratch_root_ = fs::temp_directory_path() / ("dxe-sim-" + std::to_string(getpid()));
  for (const VariableSetting& v : board_.variables) {
    variables_.Put(v.name, v.guid, v.attributes, v.data);
  }
  for (const VariableFaultSetting& f : board_.variable_faults) {
    variables_.FailNext(f.name, f.guid,
                        f.write ? dxe::VariableStore::Access::kWrite : dxe::VariableStore::Access::kRead,
                        f.status, f.count == 0 ? dxe::VariableStore::kEveryTime : f.count);
  }
  ConfigureBmc(bmc_, board_);
  i2c_devices_ = MakeI2cDevices(board_);
}

Simulator::~Simulator() {
  std::error_code ignored;
  fs::remove_all(scratch_root_, ignored);
}

std::vector<std::string> Simulator::DispatchOrder() const {
  std::vector<std::string> order = board_.drivers;
  if (options_.shuffle_seed) {
    std::mt19937_64 random(*options_.shuffle_seed);
    std::shuffle(order.begin(), order.end(), random);
  }
  return order;
}

void Simulator::Run() {
  for (int number = 1; number <= options_.boots; ++number) {
    boots_.push_back(RunBoot(number));
    if (boots_.back().end != "ResetSystem") break;
  }
}

BootOutcome Simulator::RunBoot(int number) {
  BootOutcome outcome;
  outcome.number = number;
  outcome.order = DispatchOrder();

  bmc_.BeginBoot();
  Machine machine;
  BoardDevices devices = BuildBoardMachine(machine, board_, bmc_, cpld_state_, i2c_devices_);
  if (!rtc_) {
    rtc_ = std::make_unique<dxe::RealTimeClock>(machine.clock());
    rtc_->Set(board_.rtc);
  } else {
    rtc_->MoveTo(machine.clock());
  }
  variables_.BeginBoot();

  auto core = std::make_unique<dxe::DxeCore>(
      machine, variables_, *rtc_,
      dxe::CoreOptions{options_.image_dir, scratch_root_ / ("boot-" + std::to_string(number))});
  for (const PcdSetting& pcd : board_.pcds) {
    if (pcd.kind == PcdKind::kPointer) {
      core->pcds().DefinePointer(pcd.token, pcd.max_size, pcd.bytes);
    } else {
      core->pcds().Define(pcd.token, PcdTypeOf(pcd.kind), pcd.value);
    }
  }
  for (const GuidHob& hob : board_.hobs) core->hobs().AddGuidHob(hob.name, hob.data);
  core->PublishHobList();
  board::IpmiProvider::Config ipmi;
  if (board_.bt_base_port) ipmi.bt_base_port = *board_.bt_base_port;
  if (board_.ipmi_poll_count) ipmi.poll_count = *board_.ipmi_poll_count;
  auto provider = std::make_unique<board::IpmiProvider>(*core, bmc_, ipmi);

  // Dispatch, then the end of DXE, ReadyToBoot and ExitBootServices. A
  // reset, a dead loop or a hang ends the boot wherever it happens.
  std::map<std::string, bool> present;
  for (const std::string& name : outcome.order) {
    present[name] = fs::exists(options_.image_dir / (name + ".so"));
  }
  try {
    for (const std::string& name : outcome.order) {
      if (present[name]) core->Dispatch(name);
    }
    core->boot().SignalEventGroup(gEfiEndOfDxeEventGroupGuid);
    core->boot().SignalEventGroup(gEfiEventReadyToBootGuid);
    core->boot().ExitBootServices(core->image_handle());
    outcome.end = "ExitBootServices";
  } catch (const BootEnded& ended) {
    outcome.end = EndName(ended.reason);
    outcome.end_detail = ended.detail;
    if (const auto& reset = core->runtime().last_reset()) {
      outcome.reset_type = dxe::ResetTypeName(reset->type);
    }
  }
  outcome.virtual_ns = machine.clock().Now();

  // What each image did, in dispatch order.
  std::vector<dxe::ImageInfo> loaded = core->images().List();
  for (const dxe::ImageInfo& info : loaded) {
    // The innermost image still in its entry when the boot ended.
    if (info.state == dxe::ImageState::kEndedBoot) outcome.end_image = info.name;
  }
  const auto& held_at_exit = core->boot().HeldAtExitBootServices();
  std::vector<dxe::BootServices::InstalledProtocol> installed = core->boot().Installed();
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
      image.state = image.present ? "not dispatched" : "not built";
    }
    outcome.images.push_back(std::move(image));
  }

  // The outputs are read before the core goes, since its tables die with it.
  outcome.console = core->console().TranscriptText();
  for (const auto& table : core->acpi().Tables()) {
    outcome.acpi_tables.emplace_back(table.SignatureText(), table.bytes);
  }
  outcome.smbios = core->smbios().Blob();
  provider.reset();
  core.reset();

  // Faults, with the image each one happened in.
  for (const Fault& fault : machine.faults().All()) {
    auto image = std::find_if(outcome.images.begin(), outcome.images.end(),
                              [&](const ImageOutcome& i) { return i.name == fault.image; });
    if (image != outcome.images.end()) {
      image->faults.push_back(fault);
    } else {
      outcome.core_faults.push_back(fault);
    }
  }
  outcome.serial = devices.uart->Transmitted();
  for (const IpmiExchange& exchange : bmc_.Transcript()) {
    if (exchange.boot == bmc_.boot()) ++outcome.ipmi_exchanges;
  }
  outcome.smc_calls = devices.secure_firmware->Calls().size();
  outcome.smc = devices.secure_firmware->Transcript();
  outcome.cpld = devices.cpld->Transcript() + "\n" + devices.cpld->mailbox().Transcript() + "\n" +
                 devices.cpld->Dump();
  cpld_state_ = SaveCpldState(*devices.cpld);
  if (devices.flash != nullptr) outcome.flash = devices.flash->image();
  outcome.variables_text = variables_.Dump();
  outcome.variables_raw = variables_.Serialize();
  return outcome;
}

}  // namespace host::sim
