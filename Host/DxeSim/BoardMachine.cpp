#include "Host/DxeSim/BoardMachine.h"

#include <BootConfigBlock.h>
#include <Library/BoardAccessLib.h>
#include <Library/PlatformSupport/DebugSerialPort.h>
#include <PlatformBuildSettings.h>

#include "Host/Machine/RegisterFile.h"

namespace host::sim {
namespace {

constexpr unsigned kSockets = 4;
constexpr uint32_t kSocketVersionBit = 1u << 23;

void FillBootConfigBlock(Machine& machine, const BoardProfile& board) {
  RamRegion& block = machine.bus().AddRam(BOOT_CONFIG_BLOCK_BASE, BOOT_CONFIG_BLOCK_SIZE,
                                          "boot configuration block");
  // The earlier boot stages leave the maker's own number in the override
  // word, so OEM requests go out unchanged unless a board says otherwise.
  uint32_t own_number = MAKER_IANA_ENTERPRISE_NUMBER;
  block.Write(BOOT_CONFIG_BLOCK_BASE + BootConfigEnterpriseNumberOverride.Offset, &own_number,
              sizeof(own_number));
  for (const BlockBytes& bytes : board.boot_config_block) {
    if (bytes.offset > BOOT_CONFIG_BLOCK_SIZE ||
        bytes.bytes.size() > BOOT_CONFIG_BLOCK_SIZE - bytes.offset) {
      throw BoardError(board.source + ": bootConfigBlock: offset " + std::to_string(bytes.offset) +
                       " runs past the block");
    }
    block.Write(BOOT_CONFIG_BLOCK_BASE + bytes.offset, bytes.bytes.data(), bytes.bytes.size());
  }
}

BmcFault FaultOf(const std::string& name) {
  static const std::pair<const char*, BmcFault> kFaults[] = {
      {"noAnswer", BmcFault::kNoAnswer},         {"completionCode", BmcFault::kCompletionCode},
      {"badChecksum", BmcFault::kBadChecksum},   {"shortReply", BmcFault::kShortReply},
      {"earlyLastChunk", BmcFault::kEarlyLastChunk}, {"wrongNetFn", BmcFault::kWrongNetFn},
      {"cutFrame", BmcFault::kCutFrame}};
  for (auto [text, fault] : kFaults) {
    if (name == text) return fault;
  }
  throw BoardError("unknown BMC fault " + name);
}

}  // namespace

BoardDevices BuildBoardMachine(Machine& machine, const BoardProfile& board, BmcModel& bmc,
                               const CpldState& cpld_state) {
  BoardDevices devices;
  FillBootConfigBlock(machine, board);

  RamRegion& gate = machine.bus().AddRam(kDebugGatePage, 0x1000, "debug gate page");
  uint32_t word = board.debug_gate_word.value_or(0);
  gate.Write(DEBUG_GATE_WORD, &word, sizeof(word));

  devices.uart = &machine.Add<Pl011Uart>(machine);
  machine.bus().AddDevice(devices.uart->base(), Pl011Uart::kSize, *devices.uart);

  devices.cpld = &machine.Add<Cpld>(machine);
  for (const auto& [reg, value] : board.cpld_registers) devices.cpld->Preset(reg, value);
  for (const auto& [reg, value] : cpld_state) devices.cpld->Preset(reg, value);
  if (board.cpld_mailbox_status) devices.cpld->SetMailboxStatus(*board.cpld_mailbox_status);
  if (board.cpld_stuck_busy) devices.cpld->SetStuckBusy(true);
  if (board.cpld_busy_for_ms) devices.cpld->BusyFor(*board.cpld_busy_for_ms * 1'000'000);
  machine.bus().AddDevice(Cpld::kBase, Cpld::kSize, *devices.cpld);

  devices.trng = &machine.Add<Trng>(machine, board.trng_seed.value_or(1));
  for (const TrngWordSetting& w : board.trng_words) {
    if (w.no_output_reads != 0) devices.trng->SetNoOutput(w.word, w.no_output_reads);
    if (!w.sequence.empty()) devices.trng->SetSequence(w.word, w.sequence);
  }
  machine.bus().AddDevice(Trng::kOutputBase, Trng::kSize, *devices.trng);

  // Each socket's version register: bit 23 selects the newer settings set.
  for (unsigned socket = 0; socket < kSockets; ++socket) {
    auto& reg = machine.Add<RegisterFile>("socket " + std::to_string(socket) + " version",
                                          machine.faults());
    uint64_t address = SOCKET_VERSION_REGISTER + (uint64_t{socket} << 45);
    bool newer = socket < board.socket_version_bits.size() && board.socket_version_bits[socket];
    reg.Define(address, 4, newer ? kSocketVersionBit : 0, "version").writable = 0;
    machine.bus().AddDevice(address, 4, reg);
  }

  devices.lpc = &machine.Add<LpcController>(machine);
  machine.bus().AddDevice(devices.lpc->base(), LpcController::kSize, *devices.lpc);
  BtInterface::Config bt;
  if (board.bt_base_port) bt.base_port = *board.bt_base_port;
  if (board.bmc.response_us) bt.response_ns = *board.bmc.response_us * 1000;
  devices.bt = &devices.lpc->Add<BtInterface>(machine, bmc, bt);
  devices.bt->AttachTo(*devices.lpc);

  devices.secure_firmware = std::make_unique<SecureFirmware>(machine);
  for (const auto& [function, x0] : board.smc_answers) {
    uint64_t answer = x0;
    devices.secure_firmware->On(function, [answer](SmcCall& call) { call.x[0] = answer; });
  }
  return devices;
}

CpldState SaveCpldState(const Cpld& cpld) {
  // The owner, status, doorbell, time-out flag and command word belong to
  // a mailbox transaction, not to the board's state.
  CpldState state;
  for (unsigned reg = Cpld::kLength; reg < Cpld::kWord; ++reg) state[reg] = cpld.Get(reg);
  state[Cpld::kWord] = cpld.Get(Cpld::kWord);
  return state;
}

void ConfigureBmc(BmcModel& bmc, const BoardProfile& board) {
  if (board.bmc.enterprise_number) bmc.SetEnterpriseNumber(*board.bmc.enterprise_number);
  bmc.SetSettingFileChanged(board.bmc.setting_file_changed);
  for (const auto& [file, content] : board.bmc.files) bmc.SetFile(file, content);
  for (const BmcFaultSetting& f : board.bmc.faults) {
    BmcFaultRule rule;
    rule.match.netfn = f.netfn;
    rule.match.cmd = f.cmd;
    if (!f.after_iana.empty()) {
      rule.match.prefix = f.after_iana;
      rule.match.prefix_at = 3;
    }
    rule.fault = FaultOf(f.fault);
    rule.skip = f.skip;
    rule.count = f.count;
    rule.code = f.code;
    rule.length = f.length;
    bmc.Inject(rule);
  }
}

}  // namespace host::sim
